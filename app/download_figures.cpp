// SizeText and TimeText: see download_figures.h.
#include "app/download_figures.h"

#include <cstdio>

namespace pindrel {

std::string SizeText(double bytes) {
  static const char* const kNames[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides by 1024 until below 1024 or at TiB, the fifth name. 1536 gives 1.5 KiB, and anything
  // larger than TiB stays in TiB.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kNames[unit]);
  return text;
}

std::string TimeText(std::int64_t seconds) {
  if (seconds < 0) return {};
  char text[32];
  // Hours appear only from 3600 seconds on. 3725 gives 1 hour, 62 % 60 = 2 minutes, 5 seconds, so
  // "1:02:05".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

}  // namespace pindrel

// The figures of a download as text, for the terminal view and the download
// window alike: a size in units of 1024, a time left as minutes and seconds.
//
//   SizeText(1536, SizeUnits::kBinary) == "1.5 KiB"
//   SizeText(1536, SizeUnits::kDesktop) == "1.5 KB"   // as file managers show it
//   TimeText(75) == "1:15", TimeText(3725) == "1:02:05", TimeText(-1) == ""
#pragma once

#include <cstdint>
#include <string>

namespace pindrel {

// The unit names: "KiB", "MiB", ... or "KB", "MB", ... (both of 1024).
enum class SizeUnits { kBinary, kDesktop };

// Whole bytes below 1024 ("0 B", "1023 B"), one decimal above.
std::string SizeText(double bytes, SizeUnits units);

// Empty for a time that is not known (negative).
std::string TimeText(std::int64_t seconds);

}  // namespace pindrel

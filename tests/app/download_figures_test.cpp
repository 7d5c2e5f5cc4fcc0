// A download's figures as text: sizes in units of 1024 under their own
// names, times left as minutes and seconds.
#include "app/download_figures.h"

#include <gtest/gtest.h>

#include <string>

namespace pindrel {
namespace {

TEST(DownloadFigures, SizesStepUpAt1024AndStopAtTebibytes) {
  struct Row {
    double bytes;
    const char* text;
  };
  const double kKi = 1024;
  const Row rows[] = {
      {0, "0 B"},
      {1023, "1023 B"},  // one below the step: still whole bytes
      {kKi, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {kKi * kKi * 5 / 4, "1.2 MiB"},  // 1.25 rounds as printf rounds it
      {kKi * kKi * kKi * 3, "3.0 GiB"},
      {kKi * kKi * kKi * kKi * kKi, "1024.0 TiB"},  // no unit past TiB
  };
  for (const Row& r : rows) EXPECT_EQ(SizeText(r.bytes), r.text) << r.bytes;
}

TEST(DownloadFigures, TimesShowHoursOnlyFromAnHourOn) {
  struct Row {
    long long seconds;
    const char* text;
  };
  const Row rows[] = {
      {-1, ""},  // not known
      {0, "0:00"},         {59, "0:59"},          {75, "1:15"},
      {3599, "59:59"},     {3600, "1:00:00"},     {3725, "1:02:05"},
      {100 * 3600, "100:00:00"},
  };
  for (const Row& r : rows) EXPECT_EQ(TimeText(r.seconds), r.text) << r.seconds;
}

}  // namespace
}  // namespace pindrel

// The figures of a download as text, for the terminal view and the download
// window alike: a size in units of 1024 under their own names (KiB, MiB, as
// Qt's file dialog shows sizes too), a time left as minutes and seconds.
//
//   SizeText(1536) == "1.5 KiB"
//   TimeText(75) == "1:15", TimeText(3725) == "1:02:05", TimeText(-1) == ""
#pragma once

#include <cstdint>
#include <string>

namespace pindrel {

// Whole bytes below 1024 ("0 B", "1023 B"), one decimal above, up to TiB.
std::string SizeText(double bytes);

// Empty for a time that is not known (negative).
std::string TimeText(std::int64_t seconds);

}  // namespace pindrel

// How many skins the program carries, the one place this number is written:
// skins.txt lists exactly this many (make_skins refuses another count), the
// stored skins are numbered 1 to kSkinCount, and so are the numbers that
// `pindrel --skin N` takes.
#pragma once

namespace pindrel {

inline constexpr int kSkinCount = 33;

}  // namespace pindrel

// The whole of a file as bytes, for a test that checks what was written;
// empty when it cannot be read.
//
//   EXPECT_EQ(testing::read_file(dir + "/song.mp3"), served_bytes);
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace pindrel::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pindrel::testing

// Little-endian loads and stores, the one home of them: PE/COFF fields, the
// ".SHE" skin format, UTF-16LE code units, the stack words of an emulated
// call. The caller has already bounded the pointer (the checked readers of
// loader/byte_view.h do that for untrusted bytes); the value is the same
// whatever the host's own byte order.
//   load_le16("\x2D\x4E") == 0x4E2D
//   store_le32(p, 0x12345678): p[0..3] == 78 56 34 12
#pragma once

#include <cstdint>

namespace pindrel {

inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void store_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The same over the char bytes of a std::string (UTF-16LE text).
inline uint16_t load_le16(const char* p) { return load_le16(reinterpret_cast<const uint8_t*>(p)); }
inline void store_le16(char* p, uint16_t v) { store_le16(reinterpret_cast<uint8_t*>(p), v); }

}  // namespace pindrel

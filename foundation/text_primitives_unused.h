// The rest of the primitive table: byte, address, bit and number primitives
// that belong to the same family as text_primitives.h but that nothing in
// the program calls today. They stay, tested, so that the table is whole;
// a reader looking for what the program relies on starts at
// text_primitives.h.
//
//   concat_bytes(a, b) keeps zero bytes; bytes_read_int32("\x01\x02") == 0x0201
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/text.h"

namespace pindrel {

// char_from_code(0x41) == "A"; code 0 gives the empty Text.
Text char_from_code(int code);

int bytes_length(const ByteArray& b);
ByteArray bytes_left(const ByteArray& b, int n);
ByteArray concat_bytes(std::initializer_list<ByteArray> parts);
template <typename... Parts>
ByteArray concat_bytes(const Parts&... parts) {
  return concat_bytes({ByteArray(parts)...});
}
// Little-endian; missing bytes of a shorter array count as zero.
int32_t bytes_read_int32(const ByteArray& b);
// Address of the first byte, nullptr for the empty array; valid while b lives unchanged.
const void* bytes_address(const ByteArray& b);
// The caller guarantees the memory is readable up to a zero byte / for n bytes.
Text text_at_address(const void* address);
ByteArray bytes_at_address(const void* address, int n);

int32_t bit_and(std::initializer_list<int32_t> values);
int32_t bit_or(std::initializer_list<int32_t> values);
int32_t real_to_int(double value);

}  // namespace pindrel

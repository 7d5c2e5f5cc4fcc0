// The primitives of text_primitives_unused.h.
#include "foundation/text_primitives_unused.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/little_endian.h"

namespace pindrel {

Text char_from_code(int code) {
  // Only the low eight bits count, so 0x141 gives the same one-byte text as 0x41; a low byte of 0
  // gives an empty text.
  const char c = static_cast<char>(code & 0xFF);
  if (c == '\0') return {};
  return Text::from_clean_bytes(std::string(1, c));
}

int bytes_length(const ByteArray& b) { return b.length(); }

ByteArray bytes_left(const ByteArray& b, int n) {
  if (n <= 0) return {};
  return ByteArray::from_view(b.view().substr(0, static_cast<std::size_t>(n)));
}

ByteArray concat_bytes(std::initializer_list<ByteArray> parts) {
  ByteArray out;
  for (const auto& p : parts) out.append(p.view());
  return out;
}

int32_t bytes_read_int32(const ByteArray& b) {
  // Fewer than four bytes are padded with zeros: a two-byte array 01 02 reads as 0x0201, 513.
  uint8_t four[4] = {};
  std::memcpy(four, b.data(), std::min<std::size_t>(sizeof four, b.size()));
  return static_cast<int32_t>(load_le32(four));
}

const void* bytes_address(const ByteArray& b) { return b.empty() ? nullptr : b.data(); }

Text text_at_address(const void* address) {
  if (!address) return {};
  return Text::from_bytes(static_cast<const char*>(address));
}

ByteArray bytes_at_address(const void* address, int n) {
  // Copies n bytes from address; a null address or n of 0 or less gives an empty array.
  if (!address || n <= 0) return {};
  return ByteArray(std::string_view(static_cast<const char*>(address), static_cast<std::size_t>(n)));
}

int32_t bit_and(std::initializer_list<int32_t> values) {
  // Starts from all bits set, so an empty list gives -1; bit_or below starts from 0 and gives 0.
  uint32_t v = 0xFFFFFFFFu;
  for (auto x : values) v &= static_cast<uint32_t>(x);
  return static_cast<int32_t>(v);
}

int32_t bit_or(std::initializer_list<int32_t> values) {
  uint32_t v = 0;
  for (auto x : values) v |= static_cast<uint32_t>(x);
  return static_cast<int32_t>(v);
}

int32_t real_to_int(double value) {
  // Truncation toward zero; out-of-range values saturate instead of being
  // undefined behaviour, NaN gives 0.
  if (std::isnan(value)) return 0;
  // For example 3e9 saturates to 2147483647 and -2.7 truncates to -2.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace pindrel

/*
 * Decodes UTF-8 one sequence at a time: decode_utf8_step checks a sequence's lead byte and
 * continuation bytes against the well-formed ranges, and utf8_to_utf16le repeats that step over
 * the whole string, writing one or two UTF-16LE units per step, so an ill-formed subpart becomes
 * the single unit U+FFFD.
 */
#include "foundation/code_page/internal/utf8_decoder.h"

#include "foundation/code_page/internal/byte_range.h"
#include "foundation/little_endian.h"

namespace pindrel::detail {

Utf8Step decode_utf8_step(std::string_view rest) {
  const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  // Lengths and second-byte ranges of the well-formed sequences (Unicode
  // table 3-7); anything else is cut into maximal subparts.
  std::size_t need = 0;
  // Only the second byte gets these narrowed bounds; later bytes are always checked against
  // 0x80..0xBF.
  unsigned lo = 0x80, hi = 0xBF;
  if (byte_in_range(b0, 0xC2, 0xDF)) need = 1;
  else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
  else if (byte_in_range(b0, 0xE1, 0xEC) || byte_in_range(b0, 0xEE, 0xEF)) need = 2;
  else if (b0 == 0xED) { need = 2; hi = 0x9F; }
  else if (b0 == 0xF0) { need = 3; lo = 0x90; }
  else if (byte_in_range(b0, 0xF1, 0xF3)) need = 3;
  else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
  uint32_t cp = need == 1 ? (b0 & 0x1Fu) : need == 2 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  std::size_t k = 1;
  // A truncated sequence also stops here: "\xE4\xB8" at the end leaves k at 2, so it gives U+FFFD
  // with length 2.
  for (; k <= need && k < rest.size(); ++k) {
    const unsigned char b = p[k];
    if (!(k == 1 ? byte_in_range(b, lo, hi) : byte_in_range(b, 0x80, 0xBF))) break;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // A lead byte that opens no sequence (need 0) never enters the loop, so it gives length 1.
  if (need == 0 || k != need + 1) return {0xFFFD, k, false};
  return {cp, k, true};
}

std::string utf8_to_utf16le(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);  // at most one unit per input byte
  auto put = [&out](uint32_t u) {
    out.append(2, '\0');
    store_le16(out.data() + out.size() - 2, static_cast<uint16_t>(u));
  };
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = decode_utf8_step(s.substr(i));
    i += step.length;
    uint32_t cp = step.code_point;  // U+FFFD for an ill-formed subpart
    // U+1F600: 0xF600 gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace pindrel::detail

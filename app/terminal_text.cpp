// Text for a terminal: see terminal_text.h.
#include "app/terminal_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace pindrel {

namespace {

// One UTF-8 character at `s`: its code point and length; length 0 for a
// byte that does not begin a well-formed character.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

// `s` must not be empty, because b(0) reads s[0]; every caller checks this first. For example, C3
// A9: C3 & E0 is C0, so n=2 and code=3; then (3<<6)|0x29 = 0xE9, which is at least 0x80, giving
// {0xE9, 2}.
Decoded DecodeOne(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char first = b(0);
  if (first < 0x80) return {first, 1};
  std::size_t n = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((first & 0xE0) == 0xC0) {
    n = 2, code = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    n = 3, code = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    n = 4, code = first & 0x07, least = 0x10000;
  } else {
    // A lone continuation byte (80–BF) or a byte from F8 up begins no character.
    return {};
  }
  // A sequence cut off by the end of the text is invalid.
  if (s.size() < n) return {};
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (b(i) & 0x3F);
  }
  // This rejects overlong forms (C0 80 decodes to 0, below 0x80), code points past 0x10FFFF and
  // UTF-16 surrogates.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, n};
}

bool IsControl(char32_t c) {
  // Tab and line breaks fall under C0 here and are replaced as well. 202A–202E are the
  // bidirectional embeddings and overrides, and 2066–2069 the isolates.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

int ColumnsOf(char32_t c) {
  // Zero columns only for the combining diacriticals, the zero-width spaces and direction marks,
  // and the variation selectors.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                    (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                    (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                    (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string TerminalSafeText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Decoded d = DecodeOne(utf8);
    if (d.length == 0) {
      out += '?';
      // Only one byte is skipped, so decoding starts again at the very next byte.
      utf8.remove_prefix(1);
      continue;
    }
    if (IsControl(d.code)) {
      out += '?';
    } else {
      // A valid character is copied byte for byte, not encoded again.
      out.append(utf8.substr(0, d.length));
    }
    utf8.remove_prefix(d.length);
  }
  return out;
}

int TerminalColumnsOf(std::string_view utf8) {
  int columns = 0;
  while (!utf8.empty()) {
    const Decoded d = DecodeOne(utf8);
    // An invalid byte counts one column, the width of the "?" that TerminalSafeText puts in its
    // place.
    columns += d.length == 0 ? 1 : ColumnsOf(d.code);
    utf8.remove_prefix(d.length == 0 ? 1 : d.length);
  }
  return columns;
}

std::string CutToColumns(std::string_view utf8, int columns) {
  std::size_t at = 0;
  int used = 0;
  while (at < utf8.size()) {
    const Decoded d = DecodeOne(utf8.substr(at));
    const std::size_t length = d.length == 0 ? 1 : d.length;
    const int width = d.length == 0 ? 1 : ColumnsOf(d.code);
    // A character that would pass the limit is left out whole. For example, "ab烟" cut to 3
    // columns: a makes 1, b makes 2, and 烟 would make 4, so the result is "ab".
    if (used + width > columns) break;
    used += width;
    at += length;
  }
  return std::string(utf8.substr(0, at));
}

int TerminalWidth(std::FILE* out) {
  winsize size{};
  // The ioctl fails when `out` is not a terminal, such as a pipe or a file, and a reported width
  // of 0 is also passed over.
  if (out != nullptr && ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    // Text that is not a number gives 0 from strtol and is rejected like any value outside 1–9999.
    const long n = std::strtol(columns, nullptr, 10);
    if (n > 0 && n < 10000) return static_cast<int>(n);
  }
  return 80;
}

}  // namespace pindrel

// The text and byte primitives. Where a primitive steps by characters it uses
// the top-bit rule of internal/char_walk.h; a lone lead byte at the very end of a Text is
// treated as a one-byte character and copied unchanged.
#include "foundation/text_primitives.h"

#include <cstring>
#include <string>

#include "foundation/ascii_case.h"
#include "foundation/internal/char_walk.h"

namespace pindrel {

using detail::char_size;
using detail::find_forward;
using detail::is_lead;
using detail::kNotFound;

namespace {

// Length of the space character at i (1 for 0x20, 2 for 0xA1 0xA1), or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  // Callers pass i below s.size(); the second byte of a full-width space is checked against the
  // size first, so a lone 0xA1 at the end is no space.
  if (s[i] == ' ') return 1;
  if (static_cast<unsigned char>(s[i]) == 0xA1 && i + 1 < s.size() &&
      static_cast<unsigned char>(s[i + 1]) == 0xA1)
    return 2;
  return 0;
}

}  // namespace

int text_length(const Text& t) { return t.length(); }

Text concat_text(std::initializer_list<Text> parts) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.bytes().size();
  std::string out;
  out.reserve(total);
  for (const auto& p : parts) out.append(p.bytes());
  return Text::from_clean_bytes(out);
}

// Compares bytes as unsigned values, folded through ascii_lower when case is ignored; when one is
// a prefix of the other the shorter sorts first, so "ab" against "abc" gives -1.
int compare_text(const Text& a, const Text& b, bool case_sensitive) {
  const auto x = a.bytes();
  const auto y = b.bytes();
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char cx = case_sensitive ? x[i] : ascii_lower(x[i]);
    const char cy = case_sensitive ? y[i] : ascii_lower(y[i]);
    if (cx != cy) return static_cast<unsigned char>(cx) < static_cast<unsigned char>(cy) ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

Text text_left(const Text& t, int n) {
  if (n <= 0) return {};
  return Text::from_clean_bytes(t.bytes().substr(0, static_cast<std::size_t>(n)));
}

Text text_right(const Text& t, int n) {
  if (n <= 0) return {};
  // Counts back from the end: with length 5 and n 2 the copy starts at index 3, the last two
  // bytes.
  if (n >= t.length()) return t;
  return Text::from_clean_bytes(t.bytes().substr(static_cast<std::size_t>(t.length() - n)));
}

Text text_mid(const Text& t, int start, int n) {
  // Start is 1-based; substr clamps n to what remains, so text_mid("abc", 3, 5) copies the one
  // byte at index 2.
  if (start < 1 || start > t.length() || n <= 0) return {};
  return Text::from_clean_bytes(
      t.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

int find_text(const Text& t, const Text& sub, std::optional<int> start, bool ignore_case) {
  const int s = std::max(1, start.value_or(1));
  // Checked before the empty-sub case, so an empty sub is found at 1 only when the start lies
  // inside the text.
  if (s > t.length()) return -1;  // empty window
  if (sub.empty()) return 1;
  // find_text("abcabc", "c", 4) walks from index 3 and turns the hit at index 5 into 6.
  const auto hit = find_forward(t.bytes(), sub.bytes(), static_cast<std::size_t>(s - 1), ignore_case);
  return hit == kNotFound ? -1 : static_cast<int>(hit) + 1;
}

int find_text_reverse(const Text& t, const Text& sub, std::optional<int> start, bool ignore_case) {
  // w is the window's length in bytes: a match must end at or before byte w, so start 4 keeps the
  // first three bytes.
  int w = start ? std::max(0, *start - 1) : t.length();
  w = std::min(w, t.length());
  if (sub.empty()) return w >= 1 ? 1 : -1;
  const std::string_view window = t.bytes().substr(0, static_cast<std::size_t>(w));
  std::size_t last = kNotFound;
  std::size_t from = 0;
  for (;;) {
    // Repeats forward searches and keeps the last hit: for "a.b.c" with start 4 the window is
    // "a.b", the only hit is index 1, and 2 is returned.
    const auto hit = find_forward(window, sub.bytes(), from, ignore_case);
    if (hit == kNotFound) break;
    last = hit;
    // Resuming at a hit's trail byte would make find_forward, which takes `from` as a character
    // start, misread the pairing of the bytes after it.
    from = hit + char_size(window, hit);  // the walk goes on by one character
  }
  return last == kNotFound ? -1 : static_cast<int>(last) + 1;
}

Text to_lower(const Text& t) {
  std::string out(t.bytes());
  for (std::size_t i = 0; i < out.size();) {
    // Stepping over a lead byte with char_size is what keeps a trail byte in the A-Z range
    // unchanged.
    if (is_lead(out[i])) {
      i += char_size(out, i);
    } else {
      out[i] = ascii_lower(out[i]);
      ++i;
    }
  }
  return Text::from_clean_bytes(out);
}

int32_t text_to_int(const Text& t) {
  // Full-width forms first: 0xA3 x (x in 0xA1..0xFE) is the ASCII byte x - 0x80,
  // 0xA1 0xA1 a space.
  const auto in = t.bytes();
  std::string s;
  s.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t len = char_size(in, i);
    const auto b0 = static_cast<unsigned char>(in[i]);
    const auto b1 = len == 2 ? static_cast<unsigned char>(in[i + 1]) : 0;
    // For example 0xA3 0xB1 becomes 0x31, the digit 1, before parsing; other two-byte characters
    // are copied whole.
    if (len == 2 && b0 == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE)
      s.push_back(static_cast<char>(b1 - 0x80));
    else if (len == 2 && b0 == 0xA1 && b1 == 0xA1)
      s.push_back(' ');
    else
      s.append(in.substr(i, len));
    i += len;
  }
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t value = 0;  // unsigned: overflow wraps as the 32-bit platform's does
  // Digits stop at the first non-digit, so "  -12abc" reads 12 and is then negated; "4294967297"
  // wraps to 1.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text trim_spaces(const Text& t) {
  const auto s = t.bytes();
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t sp = space_at(s, begin);
    if (!sp) break;
    begin += sp;
  }
  // Stepping by characters keeps the trail byte 0xA1 of another character
  // from being taken for half of a full-width space.
  std::size_t run = kNotFound;
  // run holds where the trailing spaces began and any other character resets it: for "  a b\t "
  // begin is 2, the tab resets run, the last space sets it to 6, and bytes 2 to 5 remain.
  for (std::size_t i = begin; i < s.size();) {
    const std::size_t sp = space_at(s, i);
    if (sp) {
      if (run == kNotFound) run = i;
      i += sp;
    } else {
      run = kNotFound;
      i += char_size(s, i);
    }
  }
  const std::size_t end = run == kNotFound ? s.size() : run;
  return Text::from_clean_bytes(s.substr(begin, end - begin));
}

Text remove_spaces(const Text& t) {
  const auto s = t.bytes();
  std::string out;
  out.reserve(s.size());
  // A two-byte character is copied whole before space_at sees its trail byte, so 0xB0 0xA1
  // followed by 0xA1 0xA1 keeps the first pair and drops the second.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t sp = space_at(s, i);
    if (sp) {
      i += sp;
      continue;
    }
    const std::size_t len = char_size(s, i);
    out.append(s.substr(i, len));
    i += len;
  }
  return Text::from_clean_bytes(out);
}

Text replace_text(const Text& t, const Text& sub, const Text& replacement, std::optional<int> start,
                  std::optional<int> count, bool case_sensitive) {
  const auto s = t.bytes();
  const std::size_t from = start ? static_cast<std::size_t>(std::max(0, *start - 1)) : 0;
  // Bytes before start are copied unchanged and never searched; a start at or past the end, an
  // empty text or sub, or a count of 0 returns t as it is.
  if (s.empty() || sub.empty() || from >= s.size() || (count && *count == 0)) return t;
  int remaining = count.value_or(-1);  // negative: every occurrence
  std::string out(s.substr(0, from));
  std::size_t pos = from;
  while (remaining != 0) {
    // The next match walking by characters from pos is exactly where the
    // byte-by-byte copy of the walk would have stopped.
    const auto hit = find_forward(s, sub.bytes(), pos, !case_sensitive);
    if (hit == kNotFound) break;
    out.append(s.substr(pos, hit - pos));
    out.append(replacement.bytes());
    // Resuming after the matched bytes is what keeps the replacement from being searched again.
    pos = hit + sub.bytes().size();
    if (remaining > 0) --remaining;
  }
  out.append(s.substr(pos));
  return Text::from_clean_bytes(out);
}

TextList split_text(const Text& t, const Text& delimiter, std::optional<int> max_count) {
  TextList list;
  // An empty text gives an empty list, not one empty piece; an empty delimiter gives the whole
  // text as the only piece.
  if (t.empty() || (max_count && *max_count <= 0)) return list;
  if (delimiter.empty()) {
    list.push_back(t);
    return list;
  }
  const auto s = t.bytes();
  const auto d = delimiter.bytes();
  std::size_t piece = 0;
  for (;;) {
    const auto hit = find_forward(s, d, piece, false);
    if (hit == kNotFound) break;
    list.push_back(Text::from_clean_bytes(s.substr(piece, hit - piece)));
    piece = hit + d.size();
    // Reaching max_count pieces ends the split and drops the rest: "a,b,c" with 2 gives {"a",
    // "b"}.
    if (max_count && list.count() >= *max_count) return list;
  }
  // The remainder is added only when not empty, which is why a trailing delimiter leaves no final
  // empty piece.
  if (piece < s.size()) list.push_back(Text::from_clean_bytes(s.substr(piece)));
  return list;
}

Text blank_text(int n) {
  if (n < 1) return {};
  return Text::from_clean_bytes(std::string(static_cast<std::size_t>(n), ' '));
}

ByteArray text_to_bytes(const Text& t) { return ByteArray::from_view(t.bytes()); }

Text bytes_to_text(const ByteArray& b) { return Text::from_bytes(b.view()); }

Text bytes_to_text(ByteArray&& b) { return Text::from_bytes(std::move(b)); }

ByteArray blank_bytes(int n) {
  if (n <= 0) return {};
  return ByteArray(std::string(static_cast<std::size_t>(n), '\0'));
}

}  // namespace pindrel

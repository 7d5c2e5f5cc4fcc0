// ASCII letter case, the one home of it: protocol tokens (header names,
// schemes, proxy list keys), module names, the case-ignoring text searches.
// Only A-Z and a-z change, whatever the process locale and whatever the code
// page of the texts around them (a byte of 0x80 or more never changes).
//   ascii_lower('Q') == 'q', ascii_upper('q') == 'Q', ascii_lower('\xC1') == '\xC1'
//   ascii_upper("mp3") == "MP3", ascii_lower("Flv") == "flv"
//   starts_with_ascii_lower("Location: /x", "location:") == true
//   equals_ascii_lower("HTTPS", "https") == true
#pragma once

#include <string>
#include <string_view>

namespace pindrel {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A copy of `s` with every ASCII letter in the one case.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}
inline std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// `s` begins with `lower_prefix` (written in lower case), letter case ignored.
inline bool starts_with_ascii_lower(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(s[i]) != lower_prefix[i]) return false;
  }
  return true;
}

inline bool equals_ascii_lower(std::string_view s, std::string_view lower) {
  return s.size() == lower.size() && starts_with_ascii_lower(s, lower);
}

// Both sides in any letter case: equals_ignoring_ascii_case("Content-Type", "content-TYPE") == true
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace pindrel

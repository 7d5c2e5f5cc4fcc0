// The field readers of the loopback servers: see http_fields.h.
#include "tools/loopback_server/http_fields.h"

#include <charconv>

#include "foundation/ascii_case.h"

namespace pindrel {
namespace {

// Decimal digits only, the whole text, no overflow.
template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
  // The first character must be a digit, so empty text, a leading space and a sign are all refused
  // here; for `int`, `from_chars` would otherwise accept "-1".
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  Number n{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // An out-of-range value gives a non-zero error, and an `end` short of the text means trailing
  // characters. For "80x", parsing stops at 'x', so the result is nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

std::string_view trim_field_value(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  return whole_number<std::uint64_t>(trim_field_value(value));
}

std::size_t content_length_of_head(std::string_view head) {
  for (std::size_t pos = 0; pos < head.size();) {
    std::size_t eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = head.size();
    const std::string_view line = head.substr(pos, eol - pos);
    // On a last line without "\r\n", `pos` goes past `size()` and the loop condition ends the
    // scan.
    pos = eol + 2;
    const std::size_t colon = line.find(':');
    // The name is compared untrimmed, so a space before the colon does not match. The request line
    // has no colon and is skipped.
    if (colon == std::string_view::npos || !equals_ascii_lower(line.substr(0, colon), "content-length")) continue;
    const std::optional<std::uint64_t> n = parse_content_length(line.substr(colon + 1));
    // Only the first matching line counts, and an unreadable value gives 0 rather than a later
    // line's value. For example, "content-length: 3" passes " 3", which is trimmed to "3" and read
    // as 3.
    return n ? static_cast<std::size_t>(*n) : 0;
  }
  return 0;
}

std::optional<int> parse_port(std::string_view text, int lowest, int highest) {
  const std::optional<int> n = whole_number<int>(text);
  if (!n || *n < lowest || *n > highest) return std::nullopt;
  return n;
}

}  // namespace pindrel

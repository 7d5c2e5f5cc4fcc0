/*
 * Decides the status, first body byte and Content-Range for a request for part of one file.
 * `answer_range` accepts only the open form "bytes=N-". It also needs the file to serve ranges and
 * the If-Range value to match, and then it picks 206 or 416. Every other case returns the default
 * `RangeAnswer`: 200 from byte 0 with no Content-Range.
 */
#include "tools/loopback_server/range_answer.h"

#include <optional>

#include "tools/loopback_server/http_fields.h"

namespace pindrel {

namespace {

// N of "bytes=N-", digits only.
std::optional<std::uint64_t> open_range_start(std::string_view range) {
  constexpr std::string_view kUnit = "bytes=";
  // At least "bytes=", one digit and '-' are needed, so "bytes=-" is refused.
  if (range.size() < kUnit.size() + 2 || range.substr(0, kUnit.size()) != kUnit || range.back() != '-')
    return std::nullopt;
  const std::string_view digits = range.substr(kUnit.size(), range.size() - kUnit.size() - 1);
  // `parse_content_length` would accept spaces around the digits; this check refuses "bytes= 7 -".
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return parse_content_length(digits);
}

// If-Range holds when absent or when it names this version exactly.
bool same_version(std::string_view if_range, const FileVersion& file) {
  // The comparison is byte for byte, and an empty tag or date never matches a non-empty If-Range.
  return if_range.empty() || (!file.etag.empty() && if_range == file.etag) ||
         (!file.last_modified.empty() && if_range == file.last_modified);
}

}  // namespace

RangeAnswer answer_range(std::string_view range, std::string_view if_range, const FileVersion& file) {
  const std::optional<std::uint64_t> from = open_range_start(range);
  if (!file.ranges || !from || !same_version(if_range, file)) return {};
  const std::string size = std::to_string(file.size);
  if (*from >= file.size) return {416, 0, "bytes */" + size};
  // With N = 7 and size 10, the answer is from 7 with "bytes 7-9/10".
  return {206, static_cast<std::size_t>(*from),
          "bytes " + std::to_string(*from) + "-" + std::to_string(file.size - 1) + "/" + size};
}

}  // namespace pindrel

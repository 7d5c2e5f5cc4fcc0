// How a file server of these tools answers a request for part of a file, the
// one home of the rule the download tests' server and the stand-in sites
// share: an open range "bytes=N-" gets 206 with the rest of the file from N,
// or 416 when N is at or past its end; any other form, a range the server
// does not serve, or an If-Range that names another version gets the whole
// file (RFC 9110 §14.2 lets a server ignore a range).
//
//   answer_range("bytes=7-", "", 10, "\"v1\"")     -> {206, 7, "bytes 7-9/10"}
//   answer_range("bytes=7-", "\"v0\"", 10, "\"v1\"") -> {200, 0, ""}
//   answer_range("bytes=10-", "", 10, "\"v1\"")    -> {416, 0, "bytes */10"}
//   answer_range("bytes=0-4", "", 10, "\"v1\"")    -> {200, 0, ""}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pindrel {

struct FileVersion {
  std::size_t size = 0;
  std::string_view etag;           // empty: none
  std::string_view last_modified;  // empty: none
  bool ranges = true;              // false: the server serves no ranges
};

struct RangeAnswer {
  int status = 200;           // 200, 206 or 416
  std::size_t from = 0;       // the first byte of the body sent
  std::string content_range;  // the Content-Range value; empty with 200
};

// `range` and `if_range` are the request's field values, empty when absent.
RangeAnswer answer_range(std::string_view range, std::string_view if_range, const FileVersion& file);

}  // namespace pindrel

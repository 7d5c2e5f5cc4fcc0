// What a download keeps beside its part file, and the pieces of a response
// head that decide what happens to the part.
//
//   "Movie.mp4.part"       the bytes received so far, a prefix of the file
//   "Movie.mp4.part.meta"  where they came from and how the server named that
//                          version of the file:
//                            pindrel-part 1
//                            url http://127.0.0.1:8080/mp4/av1.mp4
//                            etag "5f2-1a"
//                            last-modified Tue, 15 Nov 1994 08:12:31 GMT
//                            total 20971520
//
// A resume sends "Range: bytes=N-" and, when the meta file names one, the
// entity tag (a strong one) or else the date as "If-Range" (RFC 9110 §13.1.5),
// so a server whose file changed answers 200 with the whole new file instead
// of a range to be spliced onto the old bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pindrel {

struct PartMeta {
  std::string url;
  std::string etag;           // as the server sent it, quotes included
  std::string last_modified;  // as the server sent it
  std::int64_t total = -1;    // the whole file's length; -1 when not announced
};

// "Movie.mp4" -> "Movie.mp4.part", "Movie.mp4.part.meta".
std::string PartPath(const std::string& target);
std::string PartMetaPath(const std::string& target);

// The meta file as text, and back; nullopt for anything that is not one.
std::string FormatPartMeta(const PartMeta& meta);
std::optional<PartMeta> ParsePartMeta(std::string_view text);

// Reads and writes the meta file beside `target`'s part. The write goes to a
// temporary name first and is renamed over the former one, so a meta file is
// never half-written. False on any failure (errno tells why).
std::optional<PartMeta> ReadPartMeta(const std::string& target);
bool WritePartMeta(const std::string& target, const PartMeta& meta);

// The If-Range value a resume may send: a strong entity tag, else the date;
// empty when the meta holds neither (W/"x" is weak and may not be sent).
std::string IfRangeValue(const PartMeta& meta);

// "bytes 100-199/200" -> {100, 199, 200}; "bytes */200" -> {-1, -1, 200};
// "bytes 0-9/*" -> {0, 9, -1}. nullopt for anything else (RFC 9110 §14.4).
struct ContentRange {
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace pindrel

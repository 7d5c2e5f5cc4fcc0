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
// of a range to be spliced onto the old bytes. Without either, the range
// begins kResumeOverlap bytes before the part's end, and those bytes must
// come again as the part holds them (ResumeFrom).
//
// PlanPart decides what the final response's head means for the part; the
// writes themselves are PartFile's (part_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pindrel {

// Why a resumed part started again from zero.
enum class DownloadRestart {
  kNone,
  kRangeIgnored,   // 200 to a Range request from a server without ranges
  kFileChanged,    // 200 with another entity tag or date, another length, or
                   // overlap bytes that differ: the file changed
  kRangeRefused,   // 416 for a part that is not a prefix of the file
};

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

// Reads and writes the meta file beside `target`'s part; only a regular file
// is read (no link followed, no FIFO waited on). The write goes to a
// temporary name ("...meta.new", created exclusively, never through a link)
// first and is renamed over the former one, so a meta file is never
// half-written. False on any failure (errno tells why; EEXIST: something
// other than a regular file stands at the temporary name).
std::optional<PartMeta> ReadPartMeta(const std::string& target);
bool WritePartMeta(const std::string& target, const PartMeta& meta);

// The If-Range value a resume may send: a strong entity tag, else the date;
// empty when the meta holds neither (W/"x" is weak and may not be sent).
std::string IfRangeValue(const PartMeta& meta);

// Bytes a resume without a validator asks for again before the part's end,
// to see that the file is still the one the part began.
inline constexpr std::uint64_t kResumeOverlap = 64 * 1024;

// Where the Range of a resume of a `part` bytes long part begins: the part's
// end with a validator to guard it, else up to kResumeOverlap before.
std::uint64_t ResumeFrom(std::uint64_t part, const PartMeta& meta);

// "bytes 100-199/200" -> {100, 199, 200}; "bytes */200" -> {-1, -1, 200};
// "bytes 0-9/*" -> {0, 9, -1}. nullopt for anything else (RFC 9110 §14.4).
struct ContentRange {
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What a download asked for: the part it holds and its meta file.
struct PartAsk {
  std::uint64_t part = 0;   // bytes in the part; 0 when nothing is resumed
  std::uint64_t from = 0;   // the Range's first byte ("bytes=from-"), <= part
  PartMeta meta;            // the meta file of the part, when part > 0
  bool refuse_html = false;
};

// The final response's head, as far as the part cares.
struct PartAnswer {
  int status = 0;
  std::string content_range;  // the header's value; empty when none
  std::int64_t length = -1;   // Content-Length; -1 when none
  std::string etag;
  std::string last_modified;
  std::string content_type;
};

enum class PartStep {
  kAppend,        // a 206 that continues the part: the body goes on at `from`
  kFromZero,      // the body is the whole file: it replaces the part, once
                  // it has begun to come
  kAlreadyWhole,  // 416 naming the part's own length: the part is the file
  kRestart,       // ask again for the whole file (restart says why)
  kFail,          // refusal says why
};

enum class PartRefusal {
  kNone,
  kHttpStatus,         // an error status (a 416 to a request without Range too)
  kPageInsteadOfFile,  // an HTML page where a media file must come
  kBadRange,           // a 206 to a request without Range, or with another
                       // range than the one asked for
};

struct PartPlan {
  PartStep step = PartStep::kFail;
  DownloadRestart restart = DownloadRestart::kNone;  // kFromZero over a part, kRestart
  PartRefusal refusal = PartRefusal::kNone;          // kFail
  std::int64_t total = -1;  // the whole file's length; -1 while unknown
  // Body bytes that belong to the file; -1 when only the end of the body
  // tells. Anything past them is not written.
  std::int64_t body = -1;
};

// What the answer to `ask` means for the part:
//   416 "bytes */N", N the part's length   already whole
//   416 otherwise, to a resume             restart from zero (range refused)
//   206 "bytes from-L/T" to a resume       append (restart when T is not the
//                                           meta's total, or below the part)
//   206 otherwise                          fail: another range than asked
//   200                                    from zero (over a part: ignored
//                                           range, or changed file)
//   anything else                          fail: HTTP status
PartPlan PlanPart(const PartAsk& ask, const PartAnswer& answer);

}  // namespace pindrel

// PartMeta and ContentRange: see download_part.h.
#include "net/download_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "foundation/ascii_case.h"

namespace pindrel {

namespace {

constexpr std::string_view kMagic = "pindrel-part 1";

// A header value or URL never holds a line break, but one taken from a
// server is checked all the same: it would end the line early.
bool OneLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// "123" -> 123; nullopt for an empty, signed or overlong number.
std::optional<std::int64_t> WholeNumber(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end != s.data() + s.size() || n < 0) return std::nullopt;
  return n;
}

}  // namespace

std::string PartPath(const std::string& target) { return target + ".part"; }
std::string PartMetaPath(const std::string& target) { return target + ".part.meta"; }

std::string FormatPartMeta(const PartMeta& meta) {
  std::string out(kMagic);
  out += "\n";
  const std::pair<const char*, const std::string*> lines[] = {
      {"url", &meta.url}, {"etag", &meta.etag}, {"last-modified", &meta.last_modified}};
  for (const auto& [key, value] : lines) {
    if (value->empty() || !OneLine(*value)) continue;
    out += key;
    out += " ";
    out += *value;
    out += "\n";
  }
  if (meta.total >= 0) out += "total " + std::to_string(meta.total) + "\n";
  return out;
}

std::optional<PartMeta> ParsePartMeta(std::string_view text) {
  if (text.substr(0, kMagic.size()) != kMagic || text.size() == kMagic.size() || text[kMagic.size()] != '\n')
    return std::nullopt;
  text.remove_prefix(kMagic.size() + 1);
  PartMeta meta;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    if (key == "url") {
      meta.url = value;
    } else if (key == "etag") {
      meta.etag = value;
    } else if (key == "last-modified") {
      meta.last_modified = value;
    } else if (key == "total") {
      const auto n = WholeNumber(value);
      if (!n) return std::nullopt;
      meta.total = *n;
    }  // an unknown key is skipped: a later version may add some
  }
  if (meta.url.empty()) return std::nullopt;
  return meta;
}

std::optional<PartMeta> ReadPartMeta(const std::string& target) {
  const int fd = ::open(PartMetaPath(target).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[1024];
    ssize_t n = 0;
    // A meta file is a few hundred bytes; anything past 64 KiB is not one.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ParsePartMeta(text);
}

namespace {

// Creates `path` for writing, never through a link nor over anything else
// that stands there; a regular file left by an earlier run is removed first.
int CreateExclusive(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  ::unlink(path.c_str());
  return ::open(path.c_str(), kFlags, 0644);
}

}  // namespace

bool WritePartMeta(const std::string& target, const PartMeta& meta) {
  const std::string path = PartMetaPath(target);
  const std::string temporary = path + ".new";
  const std::string text = FormatPartMeta(meta);
  const int fd = CreateExclusive(temporary);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (done != text.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int why = done != text.size() ? saved : errno;
    ::unlink(temporary.c_str());
    errno = why;
    return false;
  }
  return true;
}

std::string IfRangeValue(const PartMeta& meta) {
  if (meta.etag.size() >= 2 && meta.etag.front() == '"' && meta.etag.back() == '"') return meta.etag;
  return meta.last_modified;
}

std::uint64_t ResumeFrom(std::uint64_t part, const PartMeta& meta) {
  if (!IfRangeValue(meta).empty()) return part;
  return part > kResumeOverlap ? part - kResumeOverlap : 0;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = value.substr(0, slash);
  const std::string_view total = value.substr(slash + 1);
  ContentRange out;
  if (total != "*") {
    const auto n = WholeNumber(total);
    if (!n) return std::nullopt;
    out.total = *n;
  }
  if (range == "*") {
    // "bytes */*" says nothing at all.
    if (out.total < 0) return std::nullopt;
    return out;
  }
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = WholeNumber(range.substr(0, dash));
  const auto last = WholeNumber(range.substr(dash + 1));
  if (!first || !last || *last < *first || (out.total >= 0 && *last >= out.total)) return std::nullopt;
  out.first = *first;
  out.last = *last;
  return out;
}

PartPlan PlanPart(const PartAsk& ask, const PartAnswer& answer) {
  PartPlan plan;
  const bool resuming = ask.part > 0;
  const auto fail = [&](PartRefusal why) {
    plan.step = PartStep::kFail;
    plan.refusal = why;
    return plan;
  };
  const auto restart = [&](DownloadRestart why) {
    plan.step = PartStep::kRestart;
    plan.restart = why;
    return plan;
  };
  if (answer.status == 416 && resuming) {
    // The part is as long as the file, or the file is no longer the one the
    // part began: RFC 9110 §15.5.17 gives the length as "bytes */N".
    const auto range = ParseContentRange(answer.content_range);
    if (range && range->total >= 0 && static_cast<std::uint64_t>(range->total) == ask.part) {
      plan.step = PartStep::kAlreadyWhole;
      plan.total = range->total;
      return plan;
    }
    return restart(DownloadRestart::kRangeRefused);
  }
  if (answer.status != 200 && answer.status != 206) return fail(PartRefusal::kHttpStatus);
  if (ask.refuse_html && starts_with_ascii_lower(answer.content_type, "text/html"))
    return fail(PartRefusal::kPageInsteadOfFile);
  if (answer.status == 206) {
    // Only a Range request may be answered with a range, and only with the
    // one asked for: from its first byte to the end of the file.
    if (!resuming) return fail(PartRefusal::kBadRange);
    const auto range = ParseContentRange(answer.content_range);
    if (!range || range->first < 0 || static_cast<std::uint64_t>(range->first) != ask.from)
      return fail(PartRefusal::kBadRange);
    if (range->total >= 0 && range->last != range->total - 1) return fail(PartRefusal::kBadRange);
    // Without a validator to send, the length is one more check that the
    // file is still the one the part began.
    if (range->total >= 0 && ((ask.meta.total >= 0 && range->total != ask.meta.total) ||
                              static_cast<std::uint64_t>(range->total) < ask.part))
      return restart(DownloadRestart::kFileChanged);
    plan.step = PartStep::kAppend;
    plan.total = range->total >= 0 ? range->total : ask.meta.total;
    plan.body = range->last - range->first + 1;
    return plan;
  }
  // 200: the whole file from its first byte.
  plan.step = PartStep::kFromZero;
  if (resuming) {
    const PartMeta& old = ask.meta;
    const bool changed = (!old.etag.empty() && answer.etag != old.etag) ||
                         (old.etag.empty() && !old.last_modified.empty() && answer.last_modified != old.last_modified);
    plan.restart = changed ? DownloadRestart::kFileChanged : DownloadRestart::kRangeIgnored;
  }
  plan.total = answer.length;
  plan.body = answer.length;
  return plan;
}

}  // namespace pindrel

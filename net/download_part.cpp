// PartMeta and ContentRange: see download_part.h.
#include "net/download_part.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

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
  std::FILE* f = std::fopen(PartMetaPath(target).c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buf[1024];
  std::size_t n = 0;
  // A meta file is a few hundred bytes; anything past 64 KiB is not one.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(f);
  return ParsePartMeta(text);
}

bool WritePartMeta(const std::string& target, const PartMeta& meta) {
  const std::string path = PartMetaPath(target);
  const std::string temporary = path + ".new";
  const std::string text = FormatPartMeta(meta);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

}  // namespace pindrel

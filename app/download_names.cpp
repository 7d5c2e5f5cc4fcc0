// The file names of downloads: see download_names.h.
#include "app/download_names.h"

#include <algorithm>
#include <cstdint>

#include "app/site_hosts.h"
#include "foundation/ascii_case.h"
#include "foundation/code_page/code_page.h"

namespace pindrel {

namespace {

// The fixed order walked by DownloadKindFromName and DownloadLinks, which is why links come out
// mp3 first and cover last.
constexpr DownloadKind kAllKinds[] = {DownloadKind::kMp3, DownloadKind::kMp4, DownloadKind::kAss, DownloadKind::kXml,
                                      DownloadKind::kCover};

// The length of the UTF-8 sequence at `s[i]` (1 to 4), or 0 when it is not a
// well-formed one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t SequenceLength(std::string_view s, std::size_t i, std::uint32_t* code_point) {
  // Reads relative to i. Bytes past the lead are only read after the size check below.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms and are refused, as are 0xF5 and
  // above, and stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Catches what the lead byte alone cannot. For example, E0 80 80 decodes to 0 with n == 3, is
  // overlong, and is refused.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  *code_point = cp;
  return n;
}

// Characters that make a name print as something else, or not at all.
bool HiddenCharacter(std::uint32_t cp) {
  // Besides C0, DEL and C1, this covers the left-to-right and right-to-left marks, the embeddings
  // and overrides U+202A to U+202E, and the isolates U+2066 to U+2069.
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// `s` cut to at most `max_bytes`, never inside a UTF-8 sequence.
std::string CutAtCharacter(std::string s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

// The length of the scheme with its ":" at the very start of a link, 0 when
// it has none (RFC 3986 3.1: a letter, then letters, digits, "+", "-", ".").
// SchemeLength("http://h/a") == 5; SchemeLength("/x://h.mp4") == 0.
std::size_t SchemeLength(std::string_view link) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (link.empty() || !letter(link[0])) return 0;
  for (std::size_t i = 1; i < link.size(); ++i) {
    const char c = link[i];
    if (c == ':') return i + 1;
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
  }
  // Reached when the text ends with no ":", so there is no scheme.
  return 0;
}

}  // namespace

const char* DownloadKindName(DownloadKind kind) {
  switch (kind) {
    case DownloadKind::kMp3: return "mp3";
    case DownloadKind::kMp4: return "mp4";
    case DownloadKind::kAss: return "ass";
    case DownloadKind::kXml: return "xml";
    case DownloadKind::kCover: return "cover";
  }
  // Only for a value outside the enum's five.
  return "?";
}

std::optional<DownloadKind> DownloadKindFromName(std::string_view name) {
  for (DownloadKind k : kAllKinds)
    if (name == DownloadKindName(k)) return k;
  return std::nullopt;
}

// Splits on commas. An empty piece, as in "" or "mp3,,cover", fails as an unknown name. A repeated
// name is kept once, at its first place.
std::optional<std::vector<DownloadKind>> DownloadKindsFromList(std::string_view list) {
  std::vector<DownloadKind> kinds;
  while (true) {
    const std::size_t comma = list.find(',');
    const auto kind = DownloadKindFromName(list.substr(0, comma));
    if (!kind) return std::nullopt;
    if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return kinds;
}

std::string SafeFileStem(std::string_view utf8, std::size_t max_bytes) {
  std::string clean;
  clean.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = SequenceLength(utf8, i, &cp);
    // A malformed byte becomes one space, and only that byte is skipped, so the next byte is
    // checked on its own.
    if (n == 0) {
      clean += ' ';
      ++i;
      continue;
    }
    if (cp == '/') {
      clean += '_';
    } else if (HiddenCharacter(cp)) {
      clean += ' ';
    } else {
      clean.append(utf8.substr(i, n));
    }
    i += n;
  }
  std::string_view s = clean;
  const auto trim_spaces = [&] {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  };
  trim_spaces();
  while (!s.empty() && (s.front() == '.' || s.front() == '-' || s.front() == ' ')) s.remove_prefix(1);
  // The cut comes after the stripping, and trailing spaces go again because the cut may end on
  // one.
  std::string stem = CutAtCharacter(std::string(s), max_bytes);
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  return stem;
}

std::string FileNameFor(std::string_view title_utf8, std::string_view video_id, std::string_view extension,
                        std::string_view suffix) {
  // What follows the stem ("SUFFIX.EXT") takes its bytes first; the stem,
  // whichever source gives it, gets the room that is left, and none when
  // there is none.
  const std::size_t tail = suffix.size() + (extension.empty() ? 0 : 1 + extension.size());
  // For example, suffix " (2)" and extension "mp4" make a tail of 4 + 1 + 3 = 8 bytes, leaving 192
  // for the stem. A tail of 200 or more leaves 0.
  const std::size_t room = tail < kMaxFileNameBytes ? kMaxFileNameBytes - tail : 0;
  std::string stem = SafeFileStem(title_utf8, room);
  if (stem.empty()) stem = SafeFileStem(video_id, room);
  // "download" is cut to the room as well, for example "downloa" with 7 bytes.
  if (stem.empty()) stem = std::string_view("download").substr(0, room);
  std::string name = stem + std::string(suffix);
  if (!extension.empty()) name += "." + std::string(extension);
  // This cut only shortens anything when the tail alone exceeds the limit.
  return CutAtCharacter(std::move(name), kMaxFileNameBytes);
}

std::string FreeFileName(std::string_view title_utf8, std::string_view video_id, std::string_view extension,
                         const std::function<bool(const std::string& name)>& taken) {
  // Starts at 2, since the plain name is the one that is taken, and counts up until taken refuses
  // a name.
  for (int n = 2;; ++n) {
    std::string name = FileNameFor(title_utf8, video_id, extension, " (" + std::to_string(n) + ")");
    if (!taken(name)) return name;
  }
}

bool IsMediaLink(DownloadKind kind) { return kind == DownloadKind::kMp3 || kind == DownloadKind::kMp4; }

std::string LinkExtension(std::string_view url, DownloadKind kind) {
  // The query and fragment go first, so "a.mp3?x=1" ends its path at "a.mp3".
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  path.remove_prefix(SchemeLength(path));
  // After "//" comes a host; only what follows its first "/" is path, and a bare host leaves none.
  if (path.substr(0, 2) == "//") {  // an authority: the host names no file
    const std::size_t slash = path.find('/', 2);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  const std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = last.substr(dot + 1);
    // One to five ASCII letters or digits count as an extension. "a.tar.gz" gives "gz", while "a."
    // or a longer tail falls back to the kind's own.
    const bool plain = !ext.empty() && ext.size() <= 5 && std::all_of(ext.begin(), ext.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (plain) return ascii_lower(ext);
  }
  switch (kind) {
    case DownloadKind::kMp3: return "mp3";
    case DownloadKind::kMp4: return "mp4";
    case DownloadKind::kAss: return "ass";
    case DownloadKind::kXml: return "xml";
    case DownloadKind::kCover: return "jpg";
  }
  return "bin";
}

std::vector<DownloadLink> DownloadLinks(const ParseResultTexts& result, const std::vector<DownloadKind>& kinds) {
  // Title and id are converted to UTF-8 once, for every name built below.
  const std::string title = local_to_utf8(result.title);
  const std::string id = local_to_utf8(result.videoId);
  const Text prefix = MirrorLinkPrefix();
  std::vector<DownloadLink> links;
  for (DownloadKind kind : kAllKinds) {
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    const Text* field = nullptr;
    switch (kind) {
      case DownloadKind::kMp3: field = &result.mp3Url; break;
      case DownloadKind::kMp4: field = &result.mp4Url; break;
      case DownloadKind::kAss: field = &result.assUrl; break;
      case DownloadKind::kXml: field = &result.xmlUrl; break;
      case DownloadKind::kCover: field = &result.coverUrl; break;
    }
    // Missing when the field is empty or holds only the mirror prefix.
    DownloadLink link{kind, local_to_utf8(*field), {}, field->empty() || *field == prefix};
    const std::string ext = LinkExtension(link.url, kind);
    link.file_name = FileNameFor(title, id, ext);
    // Told apart from the names before it: "name (2).ext", "name (3).ext"...
    for (int n = 2; std::any_of(links.begin(), links.end(),
                                [&](const DownloadLink& l) { return l.file_name == link.file_name; });
         ++n) {
      // Two links can share a name when their extensions match; for example, two links ending in
      // ".xml" give "烟火.xml" and then "烟火 (2).xml".
      link.file_name = FileNameFor(title, id, ext, " (" + std::to_string(n) + ")");
    }
    links.push_back(std::move(link));
  }
  return links;
}

}  // namespace pindrel

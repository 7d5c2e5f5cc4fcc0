// The files a parse can be downloaded into: the five links of ParseResult,
// each with a safe file name made from the title.
//
//   SafeFileStem("../a/b\x01") == "_a_b"   (see the rules below)
//   FileNameFor("烟火", "av1", "mp4") == "烟火.mp4"
//   DownloadLinks(ParseResult, {}) -> mp3, mp4, ass, xml, cover in that order
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/parse_result.h"

namespace pindrel {

enum class DownloadKind { kMp3, kMp4, kAss, kXml, kCover };

// "mp3", "mp4", "ass", "xml", "cover": the names the command line takes.
const char* DownloadKindName(DownloadKind kind);
std::optional<DownloadKind> DownloadKindFromName(std::string_view name);
// "mp3,cover" -> {kMp3, kCover}; nullopt for an empty or unknown name.
std::optional<std::vector<DownloadKind>> DownloadKindsFromList(std::string_view list);

// The longest file name made here, in bytes ("NAME.part.meta" still fits a
// file system's 255).
inline constexpr std::size_t kMaxFileNameBytes = 200;

// A file name stem from UTF-8 text that is safe to create in a folder: "/"
// becomes "_"; control bytes (C0, DEL), C1 controls, the bidirectional
// overrides and isolates, and bytes that are not UTF-8 become spaces; spaces
// at both ends go, then every leading "." and "-" (no hidden files, nothing
// a command takes for an option); at most `max_bytes`, never cutting a
// character. Empty when nothing is left.
std::string SafeFileStem(std::string_view utf8, std::size_t max_bytes = kMaxFileNameBytes);

// stem + suffix + "." + extension, the stem from the title, else from the
// video id, else "download", each cut to the room the suffix and the
// extension leave ("downloa" with 7 bytes, nothing with none); at most
// kMaxFileNameBytes in all, the suffix (" (2)") always kept. (Only a suffix
// and extension that alone pass the limit are cut too, at the limit.)
std::string FileNameFor(std::string_view title_utf8, std::string_view video_id, std::string_view extension,
                        std::string_view suffix = {});

// The first of FileNameFor(..., " (2)"), FileNameFor(..., " (3)"), ... that
// `taken` refuses: the name a new file gets when its own is taken and both
// are kept.
//   FreeFileName("烟火", "av1", "mp4", taken) == "烟火 (2).mp4"   (when only "烟火.mp4" is taken)
std::string FreeFileName(std::string_view title_utf8, std::string_view video_id, std::string_view extension,
                         const std::function<bool(const std::string& name)>& taken);

// MP3 and MP4 links must give a media file: a page in their place means the
// link is not one (DownloadRequest::refuse_html).
bool IsMediaLink(DownloadKind kind);

// The extension of the link's last path segment ("/mp3/a.MP3?x=1" -> "mp3",
// lower case, letters and digits, 1 to 5 of them), else the kind's own
// ("mp3", "mp4", "ass", "xml", "jpg"). The path is what follows a scheme at
// the very start and the host after "//"; a "://" further on is part of the
// path ("/x://h.mp4" -> "mp4").
std::string LinkExtension(std::string_view url, DownloadKind kind);

struct DownloadLink {
  DownloadKind kind;
  std::string url;        // UTF-8
  std::string file_name;  // distinct among the links returned
  // The page gave no link for this file: an empty field, or the mirror's bare
  // prefix that a cut without a match leaves.
  bool missing = false;
};

// The links of a parse result (all five when `kinds` is empty, else those,
// in the order mp3, mp4, ass, xml, cover), named after its title. Two links
// that would get the same name are told apart: "name (2).mp4".
std::vector<DownloadLink> DownloadLinks(const ParseResultTexts& result, const std::vector<DownloadKind>& kinds);

}  // namespace pindrel

// Tags in a downloaded MP3 or MP4 file: the title, the uploader, the cover
// and the video page's address, written with TagLib into a whole part before
// it takes its final name.
//
//   MediaTags tags{"烟火", "某UP主", "http://v.example/video/av1/", "av1", jpeg, false};
//   WriteMp3Tags("/d/烟火.mp3.part", tags)   -> {done: true}
//   WriteMp3Tags("/d/page.mp3.part", tags)   -> {done: false, note: "not an MP3 file that can be read"}
//
// MP3: an ID3v2.4 tag in UTF-8 with TIT2 (title), TPE1 (the uploader as
// artist), APIC (the cover as front cover), WOAS (the page address) and a
// TXXX "Video ID"; frames of other kinds that the file had stay, those of
// these kinds are replaced. An ID3v1 or APE tag at the end is left alone.
// MP4: ©nam, ©ART, covr and the address as the comment ©cmt.
// An empty text or cover is left out (what the file had of it stays).
//
// TagLib writes through a stream that sees every failed write. It edits the
// part in place while the bytes it replaces can be kept aside (a few MiB: a
// tag that fits, an MP4 whose moov comes last) and put back on a failure;
// a tag that needs room made ahead of most of the file (an MP3 that had no
// tag) is written into a copy beside it ("NAME.part.tags") that replaces the
// part once it is on the disk. Whatever fails (a file TagLib cannot read, a
// disk without room for the tags), the part keeps the bytes as served and
// the answer says why.
#pragma once

#include <string>
#include <string_view>

#include "net/download_engine.h"

namespace pindrel {

struct MediaTags {
  std::string title;     // UTF-8, as are the other texts
  std::string artist;    // the uploader
  std::string address;   // the video page
  std::string video_id;
  std::string cover;     // JPEG or PNG bytes; empty: no picture
  bool cover_is_png = false;
};

PartFinish WriteMp3Tags(const std::string& path, const MediaTags& tags);
PartFinish WriteMp4Tags(const std::string& path, const MediaTags& tags);

// Why tags were not written, from a PartFinish these functions gave, for
// views that say it in their own words.
enum class TagProblem {
  kNone,
  kNotReadable,   // not a file of its kind that TagLib reads
  kNoRoom,        // the disk (or the file size limit) had no room for the tags
  kWriteFailed,   // another failure to read, copy or write the file
};
TagProblem TagProblemOf(const PartFinish& finish);

// The TXXX description of the video id in an MP3.
inline constexpr std::string_view kVideoIdDescription = "Video ID";

}  // namespace pindrel

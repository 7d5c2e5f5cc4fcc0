// The downloads of pindrel-parse: after a parse, the links become files in a
// folder, with one progress line per file on a terminal (percent, size,
// speed, time left, redrawn in place) and plain lines otherwise:
//
//   start mp3 /tmp/d/烟火.mp3
//   done mp3 /tmp/d/烟火.mp3 49110 bytes
//   failed mp4 /tmp/d/烟火.mp4: connection cut short by 127.0.0.1:8080 (part kept: /tmp/d/烟火.mp4.part, 5242880 bytes)
//   skipped ass: the page has no link for it
//   skipped xml /tmp/d/烟火.xml: the file is there already (--overwrite replaces it)
//   tags mp3: written                  (with finish_part_of: --embed-tags)
//
// A part left in the folder by an earlier run is resumed; a file that stands
// under the name already is left as it is unless `overwrite`. Text from the
// page (the title in a name, a link) is printed with its control characters
// replaced, and the progress lines are cut to the terminal's width.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/download_names.h"
#include "app/parse_result.h"
#include "net/download_engine.h"

namespace pindrel {

struct DownloadCliOptions {
  std::string folder;
  std::vector<DownloadKind> kinds;  // empty: all five
  DownloadSettings settings;
  bool overwrite = false;           // replace files that are there already
  // --embed-tags: the finish_part of a file of each kind (an empty one for a
  // kind that carries no tags). Without it the files stay as served.
  std::function<std::function<PartFinish(const std::string&)>(DownloadKind)> finish_part_of;
};

struct DownloadedFile {
  DownloadKind kind = DownloadKind::kMp3;
  std::string url;
  std::string path;
  bool arrived = false;
  bool skipped = false;     // the file was there already and stays as it was
  std::uint64_t bytes = 0;  // in the file, or in the part that stays
  std::string cause;        // why it did not arrive
  bool tags_written = false;
  std::string tags_note;    // why not: "--embed-tags not given", TagLib's refusal...
};

// Downloads the links of `result` into options.folder and reports on `out`
// as it goes; `terminal` picks the redrawn progress lines. Returns one entry
// per link asked for.
std::vector<DownloadedFile> RunCliDownloads(const ParseResultTexts& result, const DownloadCliOptions& options,
                                            std::FILE* out, bool terminal);

// Why a download did not arrive, in words: "HTTP status 404 from 127.0.0.1:80",
// "the server answered with a web page, not the MP3 file: ...",
// "connection refused by 127.0.0.1:9" (the host that failed, after any
// redirection).
std::string DownloadCauseText(const DownloadStatus& status, DownloadKind kind, const TransferLimits& limits);

// ,"downloads":[{"kind":"mp3","url":...,"path":...,"arrived":true,"skipped":false,"bytes":N,"cause":"",
//                "tags_written":false,"tags_note":"--embed-tags not given"},...]
// to go inside the parse tool's JSON object.
std::string DownloadsJsonMember(const std::vector<DownloadedFile>& files);

// A JSON string of UTF-8 text: quotes, backslashes and control bytes escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace pindrel

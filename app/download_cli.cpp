// The downloads of pindrel-parse: see download_cli.h.
#include "app/download_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "app/download_figures.h"
#include "app/terminal_text.h"
#include "foundation/ascii_case.h"
#include "foundation/folder_access.h"
#include "net/download_part.h"

namespace pindrel {

namespace {

// An empty folder yields the bare name, and a folder with its own trailing slash gets none added:
// ("d", "a.mp3") and ("d/", "a.mp3") both give "d/a.mp3".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "--:--" while the time left is not known.
std::string TimeLeftText(std::int64_t seconds) {
  // TimeText gives an empty string for a negative count, so an unknown time left such as -1 shows
  // as "--:--" and keeps the column filled.
  const std::string text = TimeText(seconds);
  return text.empty() ? "--:--" : text;
}

// One line of the terminal view.
std::string ProgressLine(DownloadKind kind, const DownloadStatus& s, const std::string& name) {
  // Starts as three spaces so the column keeps its width when the total is unknown. A completed
  // download of unknown size still shows "100%".
  char percent[16] = "   ";
  if (s.total > 0) {
    // The percent is bytes * 100 / total, truncated. For example, 49110 of 98220 bytes gives 50,
    // printed as " 50%".
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(s.bytes * 100 / static_cast<std::uint64_t>(s.total)));
  } else if (s.state == DownloadState::kCompleted) {
    std::snprintf(percent, sizeof percent, "100%%");
  }
  std::string size = SizeText(static_cast<double>(s.bytes));
  // A negative total stands for an unknown size, so only the bytes so far are shown. A total of 0
  // shows "0 B / 0 B" but no percent, because the branch above needs total > 0.
  if (s.total >= 0) size += " / " + SizeText(static_cast<double>(s.total));
  std::string state;
  switch (s.state) {
    case DownloadState::kQueued: state = "waiting"; break;
    case DownloadState::kRunning:
      // Only a running download shows speed and time left, for example "1.5 KiB/s  1:15".
      state = SizeText(s.bytes_per_second) + "/s  " + TimeLeftText(s.seconds_left);
      break;
    case DownloadState::kCompleted: state = "done"; break;
    case DownloadState::kPaused:
    case DownloadState::kCancelled:
    case DownloadState::kFailed: state = DownloadStateName(s.state); break;
  }
  char line[128];
  // The kind, percent, size and state go into fixed-width columns so the lines of the block line
  // up. snprintf truncates anything past the 127 characters the buffer holds.
  std::snprintf(line, sizeof line, "%-5s %4s  %-22s %-22s ", DownloadKindName(kind), percent, size.c_str(),
                state.c_str());
  // The name is appended after the buffer, so its length is not bound by the 128 bytes. The cut to
  // the terminal's width happens later, in CutToColumns.
  return line + TerminalSafeText(name);
}

// Only called for a restart other than kNone. The empty result for kNone is there so the switch
// covers every value.
std::string RestartNote(DownloadRestart restart) {
  switch (restart) {
    case DownloadRestart::kNone: return {};
    case DownloadRestart::kRangeIgnored: return "the server does not resume downloads; started again from zero";
    case DownloadRestart::kFileChanged: return "the file changed on the server; started again from zero";
    case DownloadRestart::kRangeRefused: return "the part did not fit the server's file; started again from zero";
  }
  return {};
}

// Why a file carries no tags; empty when it does.
std::string TagsNote(const DownloadStatus& s, bool asked) {
  // The causes are checked in order. First, tags were not asked for. Then the finish step ran and
  // reported. Then the kind had no tag step, because finish_part_of gave an empty function. Last,
  // the download never reached the step.
  if (!asked) return "--embed-tags not given";
  if (s.part_finish) return s.part_finish->done ? std::string() : s.part_finish->note;
  if (!s.request.finish_part) return "only MP3 and MP4 files carry tags";
  return "the file did not arrive";
}

// " (part kept: PATH, N bytes)" when a part of this download stands with
// bytes in it; empty otherwise (none was made, or the part at that name is
// not this download's).
std::string PartKeptNote(const DownloadStatus& s) {
  // With these two failures the part at that name belongs to another holder or is not a regular
  // file, so reporting it as kept would point at something this download did not write.
  if (s.failure == DownloadFailure::kAlreadyDownloading || s.failure == DownloadFailure::kNotAFile) return {};
  const std::string part = PartPath(s.request.path);
  struct stat st {};
  // lstat does not follow a symbolic link. Only a regular file with at least one byte counts as a
  // kept part.
  if (::lstat(part.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
  return " (part kept: " + TerminalSafeText(part) + ", " + std::to_string(st.st_size) + " bytes)";
}

}  // namespace

std::string DownloadCauseText(const DownloadStatus& s, DownloadKind kind, const TransferLimits& limits) {
  // The host that failed is shown through TerminalSafeText, because it comes from the server's
  // side, possibly after redirection.
  const std::string where = TerminalSafeText(s.transfer.where);
  switch (s.failure) {
    case DownloadFailure::kNone: return {};
    case DownloadFailure::kNotWebAddress: return "not an http:// or https:// link: " + TerminalSafeText(s.request.url);
    case DownloadFailure::kFolderMissing: return "the folder does not exist";
    case DownloadFailure::kFolderNotWritable:
      // error_number is the errno the engine recorded; strerror turns it into words.
      return std::string("the folder cannot be written (") + std::strerror(s.error_number) + ")";
    case DownloadFailure::kAlreadyDownloading: return "this file is being downloaded already, here or by another program";
    case DownloadFailure::kNotAFile:
      return "something other than a regular file stands at " + TerminalSafeText(PartPath(s.request.path)) +
             " or its meta file's name; nothing was written through it";
    // Transfer failures are worded by DescribeTransferEnd, which gets the configured limits and
    // the host.
    case DownloadFailure::kTransfer: return DescribeTransferEnd(s.transfer.end, limits, where);
    case DownloadFailure::kHttpStatus: return "HTTP status " + std::to_string(s.transfer.status) + " from " + where;
    case DownloadFailure::kPageInsteadOfFile:
      return "the server answered with a web page, not the " + ascii_upper(DownloadKindName(kind)) +
             " file: the link is not one (a parse that finds no link leaves only the mirror's address)";
    case DownloadFailure::kBadRange:
      return "the answer of " + where + " does not fit what was asked (another range, more bytes than announced, "
             "or nothing to resume with)";
    case DownloadFailure::kDiskFull: return "the disk is full";
    case DownloadFailure::kWriteFailed:
      return std::string("the file cannot be written (") + std::strerror(s.error_number) + ")";
    case DownloadFailure::kTargetExists: return "the file is there already (--overwrite replaces it)";
  }
  // Reached only for a failure value that has no case above; its bare name is shown instead.
  return DownloadFailureName(s.failure);
}

// Every byte of 0x20 or above, DEL and every UTF-8 lead and continuation byte included, is copied
// unchanged, so multibyte text stays as it was. Only the quote, backslash and C0 control bytes are
// escaped.
void AppendJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string DownloadsJsonMember(const std::vector<DownloadedFile>& files) {
  // Starts with a comma because it is appended after other members of an open object. An empty
  // vector gives ,"downloads":[].
  std::string out = ",\"downloads\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DownloadedFile& f = files[i];
    if (i > 0) out += ",";
    out += "{\"kind\":";
    AppendJsonString(out, DownloadKindName(f.kind));
    out += ",\"url\":";
    AppendJsonString(out, f.url);
    out += ",\"path\":";
    AppendJsonString(out, f.path);
    out += ",\"arrived\":";
    out += f.arrived ? "true" : "false";
    out += ",\"skipped\":";
    out += f.skipped ? "true" : "false";
    out += ",\"bytes\":" + std::to_string(f.bytes) + ",\"cause\":";
    AppendJsonString(out, f.cause);
    out += f.tags_written ? ",\"tags_written\":true,\"tags_note\":" : ",\"tags_written\":false,\"tags_note\":";
    AppendJsonString(out, f.tags_note);
    out += "}";
  }
  out += "]";
  return out;
}

std::vector<DownloadedFile> RunCliDownloads(const ParseResultTexts& result, const DownloadCliOptions& options,
                                            std::FILE* out, bool terminal) {
  // The links come in the order mp3, mp4, ass, xml, cover, filtered by options.kinds.
  const std::vector<DownloadLink> links = DownloadLinks(result, options.kinds);
  std::vector<DownloadedFile> files;
  for (const DownloadLink& link : links) {
    DownloadedFile f;
    f.kind = link.kind;
    f.url = link.url;
    // An entry is made for every link before anything can fail, so even the early return below
    // gives one entry per link. files[i] and links[i] stay paired by index.
    f.path = JoinPath(options.folder, link.file_name);
    // This note stays in place until a later step knows more: the kTargetExists case or the final
    // pass over started downloads.
    f.tags_note = options.finish_part_of ? "the file did not arrive" : "--embed-tags not given";
    files.push_back(std::move(f));
  }

  // Said once for the folder rather than once for each file.
  const char* folder_problem = nullptr;
  // The folder is checked once here, so a missing or read-only folder gives one message instead of
  // one failure per file.
  switch (check_folder(options.folder).access) {
    case FolderAccess::kMissing: folder_problem = "the folder does not exist"; break;
    case FolderAccess::kNotWritable: folder_problem = "the folder cannot be written"; break;
    case FolderAccess::kWritable: break;
  }
  if (folder_problem != nullptr) {
    std::fprintf(out, "cannot download into %s: %s\n", options.folder.c_str(), folder_problem);
    // Every file gets the same cause, and nothing is handed to the engine.
    for (DownloadedFile& f : files) f.cause = folder_problem;
    return files;
  }

  DownloadEngine engine(options.settings);
  // Holds only the downloads the engine really took on. Its values index files, which share their
  // order with links.
  std::map<DownloadId, std::size_t> started;  // id -> index in files
  for (std::size_t i = 0; i < links.size(); ++i) {
    const char* kind = DownloadKindName(links[i].kind);
    if (links[i].missing) {
      // A link the page lacks is reported with a cause but not marked skipped; skipped is kept for
      // files that already stand in the folder.
      files[i].cause = "the page has no link for it";
      std::fprintf(out, "skipped %s: %s\n", kind, files[i].cause.c_str());
      continue;
    }
    DownloadRequest request;
    request.url = links[i].url;
    request.path = files[i].path;
    // MP3 and MP4 links must give media, so an HTML answer counts as a failure for them.
    request.refuse_html = IsMediaLink(links[i].kind);
    request.overwrite = options.overwrite;
    // For a kind without tags, finish_part_of returns an empty function, so the request gets no
    // finish step.
    if (options.finish_part_of) request.finish_part = options.finish_part_of(links[i].kind);
    const DownloadId id = engine.Add(std::move(request));
    // The status is read straight after Add, so a target that already stands is reported as
    // skipped here rather than as a failure in the loop below.
    const DownloadStatus s = *engine.Status(id);
    if (s.failure == DownloadFailure::kTargetExists) {
      // Whole from an earlier run, or somebody else's: it stays as it is.
      files[i].skipped = true;
      files[i].cause = DownloadCauseText(s, files[i].kind, options.settings.limits);
      if (options.finish_part_of) files[i].tags_note = "the file was there already";
      std::fprintf(out, "skipped %s %s: %s\n", kind, TerminalSafeText(files[i].path).c_str(), files[i].cause.c_str());
      continue;
    }
    // Only downloads reaching this point enter the progress loop and the final pass.
    started.emplace(id, i);
  }

  // In plain mode, a line is printed only when a download's state differs from the one last
  // printed. Likewise, a restart note is printed only when the restart value differs from the one
  // last noted.
  std::map<DownloadId, DownloadState> shown;   // the state each plain line last told
  std::map<DownloadId, DownloadRestart> noted;
  std::size_t drawn = 0;                        // terminal lines drawn so far
  // Change counter handed to WaitForChange and replaced by what it returns, so each wait starts
  // from the last change seen.
  std::uint64_t seen = 0;
  // Each pass polls every started download, prints or redraws, and stops only once all have
  // finished.
  for (;;) {
    bool unfinished = false;
    std::vector<std::string> lines;
    for (const auto& [id, index] : started) {
      const DownloadStatus s = *engine.Status(id);
      const DownloadedFile& f = files[index];
      const char* kind = DownloadKindName(f.kind);
      const std::string path = TerminalSafeText(f.path);
      unfinished = unfinished || !IsFinished(s.state);
      if (terminal) {
        // In terminal mode the block is redrawn instead of printing event lines; failures are
        // printed after the loop ends.
        lines.push_back(ProgressLine(f.kind, s, f.path));
        continue;
      }
      if (s.restart != DownloadRestart::kNone && noted[id] != s.restart) {
        noted[id] = s.restart;
        std::fprintf(out, "note %s: %s\n", kind, RestartNote(s.restart).c_str());
      }
      // The first pass always prints, because no state is recorded yet. Queued, paused and
      // cancelled states print nothing, but they are still recorded below.
      if (shown.count(id) != 0 && shown[id] == s.state) continue;
      if (s.state == DownloadState::kRunning) {
        // A running download that picked up an earlier part tells the offset it resumed from.
        if (s.resumed_from > 0) {
          std::fprintf(out, "start %s %s (resuming at %llu bytes)\n", kind, path.c_str(),
                       static_cast<unsigned long long>(s.resumed_from));
        } else {
          std::fprintf(out, "start %s %s\n", kind, path.c_str());
        }
      } else if (s.state == DownloadState::kCompleted) {
        std::fprintf(out, "done %s %s %llu bytes\n", kind, path.c_str(), static_cast<unsigned long long>(s.bytes));
      } else if (s.state == DownloadState::kFailed) {
        std::fprintf(out, "failed %s %s: %s%s\n", kind, path.c_str(),
                     DownloadCauseText(s, f.kind, options.settings.limits).c_str(), PartKeptNote(s).c_str());
      }
      shown[id] = s.state;
    }
    if (terminal) {
      // Back to the first line of the block, then each line anew, each cut
      // to one row less than the width so that none wraps.
      const int width = std::max(TerminalWidth(out) - 1, 1);
      // ESC [ n A moves the cursor up over the n lines drawn last time. The first pass has drawn
      // nothing and does not move.
      if (drawn > 0) std::fprintf(out, "\x1b[%zuA", drawn);
      // The carriage return goes to column 0, and ESC [ K erases to the end of the line, so a
      // shorter new line leaves no trace of the old one.
      for (const std::string& line : lines) std::fprintf(out, "\r\x1b[K%s\n", CutToColumns(line, width).c_str());
      drawn = lines.size();
    }
    // Flushed each pass so progress shows even when out is a pipe or a file.
    std::fflush(out);
    if (!unfinished) break;
    // Waits for a change or for the timeout. The shorter 250 ms on a terminal keeps speed and time
    // left refreshing; plain lines only need state changes.
    seen = engine.WaitForChange(seen, std::chrono::milliseconds(terminal ? 250 : 1000));
  }

  for (const auto& [id, index] : started) {
    const DownloadStatus s = *engine.Status(id);
    DownloadedFile& f = files[index];
    // Only a completed download counts as arrived. bytes is taken in either case, so a failed one
    // reports what it got.
    f.arrived = s.state == DownloadState::kCompleted;
    f.bytes = s.bytes;
    if (!f.arrived) f.cause = DownloadCauseText(s, f.kind, options.settings.limits);
    // In terminal mode this is the only failure line, printed once below the finished block.
    if (terminal && !f.arrived)
      std::fprintf(out, "failed %s %s: %s%s\n", DownloadKindName(f.kind), TerminalSafeText(f.path).c_str(),
                   f.cause.c_str(), PartKeptNote(s).c_str());
    // Tags count as written only when a finish step ran and reported done.
    f.tags_written = s.part_finish && s.part_finish->done;
    f.tags_note = TagsNote(s, options.finish_part_of != nullptr);
    // The tags line is printed only for files that arrived and had a finish step.
    if (f.arrived && s.part_finish)
      std::fprintf(out, "tags %s: %s%s\n", DownloadKindName(f.kind), f.tags_written ? "written" : "not written: ",
                   TerminalSafeText(f.tags_note).c_str());
  }
  std::fflush(out);
  return files;
}

}  // namespace pindrel

// pindrel-parse: the parse of the window program from the command line.
//
//   pindrel-parse [--json] [--video-site-host HOST] [--mirror-host HOST]
//                 [--connect-timeout SECONDS] [--idle-timeout SECONDS]
//                 [--low-speed-window SECONDS] [--deadline SECONDS]
//                 [--max-page-bytes BYTES]
//                 [--download DIR [--only KINDS] [--overwrite] [--embed-tags]] ADDRESS
//
// Runs the same fetch and cuts as the parse button and prints the eight
// report lines as UTF-8 on standard output (each ending in LF), or with --json one JSON object
// with the nine ParseResult fields and "complete". A failed parse prints the
// window program's message and then one line "cause: ..." on standard error.
// A parse of a page that came cut short (a time limit, a connection lost in
// the middle) stands, as in the window program, with one line "warning: ..."
// on standard error. The host options replace the hosts the program was built
// with, e.g. to parse against a local mirror; the limits default to the
// transport's own.
// --download then fetches the parse's files into DIR (download_cli.h);
// --embed-tags writes the title, uploader, cover and page address into the
// MP3 and MP4 before they take their names (download_tags.h).
//
//   $ pindrel-parse --mirror-host 127.0.0.1:9 http://v.example/video/av1/
//   亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~
//   cause: connection refused by 127.0.0.1:9
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/download_cli.h"
#if PINDREL_MEDIA_TAGS
#include "app/download_tags.h"
#endif
#include "app/parse_result.h"
#include "app/site_hosts.h"
#include "app/video_page_parse.h"
#include "foundation/code_page/code_page.h"
#include "net/transfer_end.h"

namespace {

using namespace pindrel;

constexpr int kExitParsed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotDownloaded = 3;

constexpr const char* kHelp =
    "usage: pindrel-parse [OPTIONS] ADDRESS\n"
    "\n"
    "Parses a video page address the way the parse button does and prints the\n"
    "report as UTF-8.\n"
    "\n"
    "options:\n"
    "  --json                    print one JSON object (UTF-8) with the fields\n"
    "                            videoId, title, uploader, coverUrl, mp3Url, mp4Url,\n"
    "                            assUrl, xmlUrl and pageText, and complete (false\n"
    "                            when the page came cut short)\n"
    "  --video-site-host HOST    host of the video site (built in: %s)\n"
    "  --mirror-host HOST        host of the mirror site (built in: %s)\n"
    "  --connect-timeout SECONDS time allowed to connect (default 60)\n"
    "  --idle-timeout SECONDS    time allowed without a byte (default 30)\n"
    "  --low-speed-window SECONDS\n"
    "                            fewer than 1024 bytes received in this time\n"
    "                            ends the fetch (default 30)\n"
    "  --deadline SECONDS        time allowed for the whole fetch, redirections\n"
    "                            included (default 300)\n"
    "  --max-page-bytes BYTES    the largest page accepted (default 67108864)\n"
    "  --download DIR            after the parse, download its files into DIR,\n"
    "                            named after the title (a part left by an\n"
    "                            earlier run is resumed); progress on standard\n"
    "                            error, redrawn on a terminal, else plain start,\n"
    "                            done and failed lines; with --json the object\n"
    "                            gets \"downloads\" with the paths written;\n"
    "                            a file that is there already is skipped\n"
    "  --only KINDS              with --download: some of mp3,mp4,ass,xml,cover\n"
    "  --overwrite               with --download: replace files that are there\n"
    "  --embed-tags              with --download: write the title, the uploader\n"
    "                            (artist), the cover and the page address as tags\n"
    "                            into the MP3 (ID3v2.4) and the MP4; without it\n"
    "                            the files stay as the server sent them; a file\n"
    "                            whose tags cannot be written still arrives, and\n"
    "                            a line \"tags KIND: not written: ...\" says why\n"
    "  -h, --help                this text\n"
    "\n"
    "exit status:\n"
    "  0  parsed: the report (or the JSON object) is on standard output; when\n"
    "     the page came cut short, a line \"warning: ...\" on standard error\n"
    "     names what cut it (one of the causes below)\n"
    "  1  not parsed: the failure message and a line \"cause: ...\" are on\n"
    "     standard error, or the output could not be written. The causes:\n"
    "       no video identifier in the address\n"
    "%s"
    "       HTTP status N from HOST:PORT\n"
    "       the page was empty\n"
    "       the page starts with a zero byte\n"
    "       the page is not UTF-8 the conversion can read\n"
    "       the page had no title\n"
    "  2  wrong usage\n"
    "  3  parsed, but not every file asked for arrived or was there already\n"
    "     (--download)\n";

// `problem` names what was wrong, the offending argument included.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "pindrel-parse: %s\n", problem.c_str());
  std::fputs("usage: pindrel-parse [--json] [--video-site-host HOST] [--mirror-host HOST]\n"
             "                     [--connect-timeout SECONDS] [--idle-timeout SECONDS]\n"
             "                     [--low-speed-window SECONDS] [--deadline SECONDS]\n"
             "                     [--max-page-bytes BYTES]\n"
             "                     [--download DIR [--only KINDS] [--overwrite] [--embed-tags]]\n"
             "                     ADDRESS\n"
             "       pindrel-parse --help\n",
             stderr);
  return kExitUsage;
}

// The causes a transfer can end with, from the transfer's own table, with
// the default limits (this tool never calls a transfer off).
std::string TransferCauses() {
  std::string out;
  for (int i = static_cast<int>(TransferEnd::kBadAddress); i <= static_cast<int>(TransferEnd::kOtherFailure); ++i) {
    if (static_cast<TransferEnd>(i) == TransferEnd::kCancelled) continue;
    out += "       " + DescribeTransferEnd(static_cast<TransferEnd>(i), TransferLimits{}, "HOST:PORT") + "\n";
  }
  return out;
}

int Help() {
  std::printf(kHelp, local_to_utf8(CurrentSiteHosts().videoSiteHost).c_str(), local_to_utf8(CurrentSiteHosts().mirrorHost).c_str(),
              TransferCauses().c_str());
  return std::fflush(stdout) == 0 ? kExitParsed : kExitFailed;
}

// Command-line arguments arrive as UTF-8; the program's texts are code page 936.
Text ArgumentText(const char* arg) { return utf8_to_local(Text::from_bytes(arg)); }

// "1.5" -> 1500 ms; false for anything but a positive number.
bool SecondsOption(const char* arg, std::chrono::milliseconds* out) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(arg, &end);
  if (end == arg || *end != '\0' || errno != 0 || !(s > 0) || s > 86400) return false;
  *out = std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5));
  return out->count() > 0;
}

// "4096" -> 4096; false for anything but a positive whole number.
bool BytesOption(const char* arg, std::size_t* out) {
  if (*arg < '0' || *arg > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(arg, &end, 10);
  if (*end != '\0' || errno != 0 || n == 0) return false;
  *out = static_cast<std::size_t>(n);
  return true;
}

void AppendJsonText(std::string& out, const Text& text) { AppendJsonString(out, local_to_utf8(text)); }

// `extra` goes in before the closing brace ("downloads").
std::string JsonObject(const ParseResultTexts& r, bool complete, const std::string& extra = {}) {
  const std::pair<const char*, const Text*> fields[] = {
      {"videoId", &r.videoId}, {"title", &r.title},   {"uploader", &r.uploader},
      {"coverUrl", &r.coverUrl}, {"mp3Url", &r.mp3Url}, {"mp4Url", &r.mp4Url},
      {"assUrl", &r.assUrl},   {"xmlUrl", &r.xmlUrl}, {"pageText", &r.pageText},
  };
  std::string out = "{";
  for (const auto& [name, text] : fields) {
    if (out.size() > 1) out += ",";
    out += "\"";
    out += name;
    out += "\":";
    AppendJsonText(out, *text);
  }
  out += complete ? ",\"complete\":true" : ",\"complete\":false";
  out += extra;
  out += "}\n";
  return out;
}

// The window's report lines end in CR LF; a terminal and a script get LF.
std::string ReportText(const ParseResultTexts& r) {
  std::string out;
  for (const Text& line : VideoReportLines(r)) out += local_to_utf8(line);
  std::string lf;
  lf.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) lf.push_back(out[i]);
  return lf;
}

// "host:port" the exchange ended at, in UTF-8 (the report spells it in the
// program's code page).
std::string WhereUtf8(const TransferReport& report) { return local_to_utf8(Text::from_bytes(report.where)); }

// How the exchange ended, as a cause line.
std::string TransferCause(const TransferReport& report, const TransferLimits& limits) {
  // A transfer that completed without a head it could read had no response.
  const TransferEnd end = report.end == TransferEnd::kCompleted && report.status == 0 ? TransferEnd::kNoResponse
                                                                                     : report.end;
  return DescribeTransferEnd(end, limits, WhereUtf8(report));
}

// The first reason, in the order of the parse, why no title came out: the
// address, the exchange (when no response came), the response's status, what
// cut the page short, the page itself.
std::string FailureCause(const ParseResultTexts& r, const WatchedFetch& fetch, const TransferLimits& limits) {
  if (r.videoId.empty()) return "no video identifier in the address";
  const TransferReport& report = fetch.report;
  if (report.status == 0) return TransferCause(report, limits);
  if (report.status != 200) return "HTTP status " + std::to_string(report.status) + " from " + WhereUtf8(report);
  if (!report.Complete()) return TransferCause(report, limits);
  if (fetch.body_bytes == 0) return "the page was empty";
  if (fetch.page_bytes == 0) return "the page starts with a zero byte";
  if (r.pageText.empty()) return "the page is not UTF-8 the conversion can read";
  return "the page had no title";
}

bool WriteAll(const std::string& out) {
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (RLIMIT_FSIZE) would otherwise end the program with
  // SIGXFSZ at the download write that passes it; ignored, the write fails
  // with EFBIG and only that download ends.
  std::signal(SIGXFSZ, SIG_IGN);
  const char* address = nullptr;
  bool json = false;
  bool overwrite = false;
  const char* download_folder = nullptr;
  std::vector<DownloadKind> kinds;
  bool embed_tags = false;
  CurlTransportSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    // Once the value is taken, argv[i] is the value.
    const auto bad_value = [&] { return Usage("bad value for " + std::string(a) + ": " + argv[i]); };
    if (a == "-h" || a == "--help") {
      return Help();
    } else if (a == "--json") {
      json = true;
    } else if (a == "--overwrite") {
      overwrite = true;
    } else if (a == "--embed-tags") {
      embed_tags = true;
    } else if ((a == "--video-site-host" || a == "--mirror-host") && has_value) {
      (a == "--mirror-host" ? CurrentSiteHosts().mirrorHost : CurrentSiteHosts().videoSiteHost) = ArgumentText(argv[++i]);
    } else if (a == "--connect-timeout" && has_value) {
      if (!SecondsOption(argv[++i], &settings.limits.connect_timeout)) return bad_value();
    } else if (a == "--idle-timeout" && has_value) {
      if (!SecondsOption(argv[++i], &settings.limits.idle_timeout)) return bad_value();
    } else if (a == "--low-speed-window" && has_value) {
      if (!SecondsOption(argv[++i], &settings.limits.low_speed_window)) return bad_value();
    } else if (a == "--deadline" && has_value) {
      if (!SecondsOption(argv[++i], &settings.limits.deadline)) return bad_value();
    } else if (a == "--max-page-bytes" && has_value) {
      if (!BytesOption(argv[++i], &settings.limits.max_body_bytes)) return bad_value();
    } else if (a == "--download" && has_value) {
      download_folder = argv[++i];
    } else if (a == "--only" && has_value) {
      const auto list = DownloadKindsFromList(argv[++i]);
      if (!list) return bad_value();
      kinds = *list;
    } else if (a == "--video-site-host" || a == "--mirror-host" || a == "--connect-timeout" ||
               a == "--idle-timeout" || a == "--low-speed-window" || a == "--deadline" ||
               a == "--max-page-bytes" || a == "--download" || a == "--only") {
      return Usage("missing value for " + std::string(a));
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option: " + std::string(a));
    } else if (address == nullptr) {
      address = argv[i];
    } else {
      return Usage("more than one address: " + std::string(a));
    }
  }
  if (address == nullptr) return Usage("no address given");
  if (!kinds.empty() && download_folder == nullptr) return Usage("--only needs --download");
  if (overwrite && download_folder == nullptr) return Usage("--overwrite needs --download");
  if (embed_tags && download_folder == nullptr) return Usage("--embed-tags needs --download");
#if !PINDREL_MEDIA_TAGS
  if (embed_tags) return Usage("--embed-tags: this build has no tag writer");
#endif

  const WatchedFetch fetch = ParseVideoAddressWatched(ArgumentText(address), settings);
  if (ParseResult.title.empty()) {
    const std::string message = local_to_utf8(ParseFailureMessage()) + "\ncause: " +
                                FailureCause(ParseResult, fetch, settings.limits) + "\n";
    std::fputs(message.c_str(), stderr);
    return kExitFailed;
  }
  const bool complete = fetch.report.Complete();
  if (!complete) {
    const std::string warning = "warning: " + TransferCause(fetch.report, settings.limits) + "; parsed what came\n";
    std::fputs(warning.c_str(), stderr);
  }
  if (download_folder == nullptr)
    return WriteAll(json ? JsonObject(ParseResult, complete) : ReportText(ParseResult)) ? kExitParsed
                                                                                         : kExitFailed;

  // The report comes first, then the files; the JSON object, which names
  // them, once they are all done.
  if (!json && !WriteAll(ReportText(ParseResult))) return kExitFailed;
  DownloadCliOptions options;
  options.folder = download_folder;
  options.kinds = kinds;
  options.overwrite = overwrite;
  options.settings.limits = settings.limits;
#if PINDREL_MEDIA_TAGS
  // One cover for the batch, fetched in memory while the files download,
  // under the limits of the cover window (and the options').
  std::shared_ptr<TagCover> cover;
  const bool media = kinds.empty() || std::count(kinds.begin(), kinds.end(), DownloadKind::kMp3) > 0 ||
                     std::count(kinds.begin(), kinds.end(), DownloadKind::kMp4) > 0;
  if (embed_tags && media) {
    TransferLimits cover_limits;
    cover_limits.connect_timeout = settings.limits.connect_timeout;
    cover_limits.idle_timeout = settings.limits.idle_timeout;
    cover_limits.low_speed_window = settings.limits.low_speed_window;
    cover_limits.deadline = settings.limits.deadline;
    const bool no_link = DownloadLinks(ParseResult, {DownloadKind::kCover}).front().missing;
    cover = std::make_shared<TagCover>(no_link ? Text() : ParseResult.coverUrl, cover_limits);
    const MediaTags texts = TagsOfParse(ParseResult);
    options.finish_part_of = [texts, cover](DownloadKind kind) { return TagStep(kind, texts, cover); };
  }
#endif
  const auto files = RunCliDownloads(ParseResult, options, stderr, isatty(STDERR_FILENO) == 1);
#if PINDREL_MEDIA_TAGS
  if (cover && !cover->Picture().note.empty())
    std::fprintf(stderr, "note cover: the tags carry no picture: %s\n", cover->Picture().note.c_str());
#endif
  if (json && !WriteAll(JsonObject(ParseResult, complete, DownloadsJsonMember(files)))) return kExitFailed;
  for (const DownloadedFile& f : files)
    if (!f.arrived && !f.skipped) return kExitNotDownloaded;
  return kExitParsed;
}

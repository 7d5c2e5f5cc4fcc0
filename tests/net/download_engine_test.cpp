// DownloadEngine against real servers on 127.0.0.1: whole files byte for
// byte, parts resumed (or restarted, when the server or the file gives
// reason), the limits, pause and cancel, a write that fails part-way, and the
// queue of three running downloads.
#include "net/download_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "net/download_part.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/read_file.h"
#include "tests/net/download_server.h"
#include "tools/loopback_server/loopback_server.h"

namespace pindrel {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::DownloadServer;
using testing::Served;
using testing::ServedFile;
namespace fs = std::filesystem;

// One mebibyte, the unit of most sizes below.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// ios::trunc drops any former content; the stream is a temporary, closed at the end of the
// statement, so the bytes are on disk before the next line runs.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// symlink_status does not follow links, so a dangling link or a FIFO counts as standing at the
// name, where a plain fs::exists would follow the link.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// refuse_html stays false unless asked for; only the page-for-a-media-link case sets it.
DownloadRequest request_for(std::string url, std::string path, bool refuse_html = false) {
  DownloadRequest r;
  r.url = std::move(url);
  r.path = std::move(path);
  r.refuse_html = refuse_html;
  return r;
}

// Waits (on the engine's own signal, without a time limit of its own: the
// test runner's time-out is the backstop) until `done` holds for the status.
DownloadStatus wait_for(const DownloadEngine& engine, DownloadId id,
                        const std::function<bool(const DownloadStatus&)>& done) {
  // seen is the change counter last returned by the engine; each value WaitForChange returns is
  // passed back to it, so the status is read again after each change or after a second at most.
  std::uint64_t seen = 0;
  for (;;) {
    const auto s = engine.Status(id);
    // An unknown id gives a default status at once instead of waiting on it.
    if (!s) return {};
    if (done(*s)) return *s;
    seen = engine.WaitForChange(seen, std::chrono::seconds(1));
  }
}

// Paused counts as an end here because a paused download does not go on by itself; tests that
// resume wait with IsFinished alone.
DownloadStatus wait_finished(const DownloadEngine& engine, DownloadId id) {
  return wait_for(engine, id, [](const DownloadStatus& s) {
    return IsFinished(s.state) || s.state == DownloadState::kPaused;
  });
}

class DownloadEngineTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so pattern names the new folder afterwards; each test
  // gets a folder of its own.
  void SetUp() override {
    char pattern[] = "/tmp/pindrel-download-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(server_.start());
  }
  // remove_all takes the parts, meta files and links each test leaves behind.
  void TearDown() override {
    server_.stop();
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  DownloadServer server_;
};

// The former file must stand until the download completes, then be replaced in one step, with no
// part or meta file left over.
TEST_F(DownloadEngineTest, TwentyMebibytesArriveByteForByteAndReplaceTheFormerFileOnlyAtTheEnd) {
  const std::string body = Bytes(20 * kMiB);
  server_.set_file(Served(body, "\"v1\""));
  const std::string target = path("big.bin");
  write_file(target, "the former file");
  DownloadEngine engine;
  DownloadRequest request = request_for(server_.url("/big.bin"), target);
  // Without overwrite an existing file under the name fails the download with kTargetExists, as a
  // later test shows.
  request.overwrite = true;
  const DownloadId id = engine.Add(request);
  const DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_EQ(s.bytes, body.size());
  EXPECT_EQ(s.total, static_cast<std::int64_t>(body.size()));
  // EXPECT_TRUE on == keeps a mismatch from printing twenty mebibytes of bytes.
  EXPECT_TRUE(read_file(target) == body) << "the file differs from the one served";
  EXPECT_FALSE(exists(PartPath(target)));
  EXPECT_FALSE(exists(PartMetaPath(target)));
  // One request without Range: no part stood, so there was nothing to ask a range for.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].range, "") << "nothing to resume: no Range";
}

// A chunked body carries no length, so the download can only know it is whole when the last chunk
// comes.
TEST_F(DownloadEngineTest, AChunkedBodyIsWholeAtItsLastChunk) {
  ServedFile file = Served(Bytes(3 * kMiB + 17));
  file.chunked = true;
  server_.set_file(file);
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/c.bin"), path("c.bin")));
  const DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  // -1 is the total reported when the server gives no length.
  EXPECT_EQ(s.total, -1);
  EXPECT_TRUE(read_file(path("c.bin")) == file.body);
}

// A first run that the server cuts off at 96 KiB, then a second run of the
// same download against what the server serves then.
constexpr std::size_t kCut = 96 * 1024;

struct ResumeCase {
  const char* name;
  // PrintTo makes gtest show the case's name rather than the struct's raw bytes.
  friend void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }
  ServedFile first;
  ServedFile second;
  // range and if_range are the header texts the server recorded on the second request; an empty
  // text means the header was not sent.
  const char* range;            // sent with the second request
  const char* if_range;         // sent with the second request
  DownloadRestart restart;      // what the second run says
  // Counts every request the server saw over both runs.
  std::size_t requests;         // in all
};

class DownloadResumeTest : public DownloadEngineTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(DownloadResumeTest, CutOffThenDownloadedAgain) {
  const ResumeCase& c = GetParam();
  ServedFile first = c.first;
  // cut_times 1 cuts only the first answer, so every later request is served whole.
  first.cut_after = kCut;
  first.cut_times = 1;
  server_.set_file(first);
  const std::string target = path("movie.mp4");
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/movie.mp4"), target));
  DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kTransfer);
  EXPECT_EQ(s.transfer.end, TransferEnd::kCutShort);
  EXPECT_FALSE(exists(target)) << "nothing stands under the final name";
  const std::string part = read_file(PartPath(target));
  // Exactly kCut bytes: the part keeps what came and nothing more.
  ASSERT_EQ(part.size(), kCut) << "the part keeps every byte that came";
  EXPECT_TRUE(part == first.body.substr(0, part.size()));

  server_.set_file(c.second);
  // Resume reuses the same id; the part and its meta from the first run decide how the second
  // request is made.
  engine.Resume(id);
  s = wait_for(engine, id, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_EQ(s.restart, c.restart);
  // A file that changed must be the new body alone, never old bytes with new ones after them.
  EXPECT_TRUE(read_file(target) == c.second.body) << "the file is the served one, not a splice";
  EXPECT_FALSE(exists(PartPath(target)));
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), c.requests);
  // seen[0] was the first run; seen[1] is the resume request.
  EXPECT_EQ(seen[1].range, c.range);
  EXPECT_EQ(seen[1].if_range, c.if_range);
  // A third request is made only when the overlap showed changed bytes and the whole file was
  // fetched again.
  if (c.requests > 2) {
    EXPECT_EQ(seen[2].range, "") << "then the whole file";
  }
}

// Served file that answers every request with 200 and the whole body, whatever Range asks.
ServedFile no_ranges(std::string body, std::string etag) {
  ServedFile f = Served(std::move(body), std::move(etag));
  f.ranges = false;
  return f;
}

// Same length, different bytes: length alone cannot tell these two bodies apart.
const std::string kBody = Bytes(256 * 1024, 1);
const std::string kNewBody = Bytes(256 * 1024, 2);
// A date in place of an entity tag; the ResumedOnTheDate case expects it back as If-Range.
const char* const kDate = "Tue, 15 Nov 1994 08:12:31 GMT";
// With a validator the range goes on at the part's end; without one it
// begins 64 KiB before, to see those bytes again.
const char* const kAtThePartsEnd = "bytes=98304-";
// 32768 is 98304 minus 65536: the range begins 64 KiB before the part's end so those bytes can be
// compared with what the part holds.
const char* const kOverlapped = "bytes=32768-";

// The last argument names each instance after its case, so a failure reads as e.g. FileChanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadResumeTest,
    ::testing::Values(
        // The range is honoured: the part goes on at 96 KiB.
        ResumeCase{"Resumed", Served(kBody, "\"v1\""), Served(kBody, "\"v1\""), kAtThePartsEnd, "\"v1\"",
                   DownloadRestart::kNone, 2},
        // Only a date to go by: it guards the range instead.
        ResumeCase{"ResumedOnTheDate", Served(kBody, "", kDate), Served(kBody, "", kDate), kAtThePartsEnd, kDate,
                   DownloadRestart::kNone, 2},
        // The server ignores Range (200): the part starts again from zero.
        ResumeCase{"RangeIgnored", Served(kBody, "\"v1\""), no_ranges(kBody, "\"v1\""), kAtThePartsEnd, "\"v1\"",
                   DownloadRestart::kRangeIgnored, 2},
        // The file changed (a new entity tag): If-Range makes the server send
        // the whole new file, which is not spliced onto the old bytes.
        ResumeCase{"FileChanged", Served(kBody, "\"v1\""), Served(kNewBody, "\"v2\""), kAtThePartsEnd, "\"v1\"",
                   DownloadRestart::kFileChanged, 2},
        // A weak tag may not guard a range: the overlap does, and the same
        // file goes on after it.
        ResumeCase{"WeakTagNotSent", Served(kBody, "W/\"v1\""), Served(kBody, "W/\"v1\""), kOverlapped, "",
                   DownloadRestart::kNone, 2},
        // No validator and another file of the same length: the overlap
        // differs, and the whole new file is fetched.
        ResumeCase{"ChangedWithoutValidators", Served(kBody), Served(kNewBody), kOverlapped, "",
                   DownloadRestart::kFileChanged, 3}),
    [](const ::testing::TestParamInfo<ResumeCase>& p) { return p.param.name; });

// Neither run has a validator, and the second file is 1000 bytes longer; the differing length is
// the engine's reason to fetch the whole file after the range.
TEST_F(DownloadEngineTest, AChangedLengthWithoutValidatorsRestartsFromZero) {
  ServedFile first = Served(kBody);
  first.cut_after = kCut;
  first.cut_times = 1;
  server_.set_file(first);
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/f"), path("f")));
  ASSERT_EQ(wait_finished(engine, id).transfer.end, TransferEnd::kCutShort);
  // Built with another second argument than kBody, so even the overlapped bytes differ.
  const std::string longer = Bytes(kBody.size() + 1000, 3);
  server_.set_file(Served(longer));
  engine.Resume(id);
  const DownloadStatus s = wait_for(engine, id, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_EQ(s.restart, DownloadRestart::kFileChanged);
  EXPECT_TRUE(read_file(path("f")) == longer);
  const auto seen = server_.requests();
  // Three requests: the first run, the range, then the whole file.
  ASSERT_EQ(seen.size(), 3u) << "the range, then the whole file";
  EXPECT_EQ(seen[2].range, "");
}

// A part left by an earlier run, and what a 416 makes of it.
struct RangeRefusedCase {
  const char* name;
  friend void PrintTo(const RangeRefusedCase& c, std::ostream* os) { *os << c.name; }
  // Length of the part written before the engine starts.
  std::size_t part_bytes;       // of the 1 MiB file served
  DownloadRestart restart;
  std::size_t requests;
};

class DownloadRangeRefusedTest : public DownloadEngineTest,
                                 public ::testing::WithParamInterface<RangeRefusedCase> {};

// The part and a meta naming the same URL and tag are planted before the engine starts, so the
// engine resumes at part_bytes and the server answers 416, the range starting at or past the
// file's end.
TEST_P(DownloadRangeRefusedTest, PartLeftByAnEarlierRun) {
  const RangeRefusedCase& c = GetParam();
  const std::string body = Bytes(kMiB);
  server_.set_file(Served(body, "\"v1\""));
  const std::string target = path("song.mp3");
  // The body with 64 extra bytes, cut to part_bytes: up to kMiB this is a true prefix, while kMiB
  // + 64 is the whole file plus 64 bytes that are not in it.
  write_file(PartPath(target), (body + Bytes(64, 9)).substr(0, c.part_bytes));
  ASSERT_TRUE(WritePartMeta(target, PartMeta{server_.url("/song.mp3"), "\"v1\"", "", -1}));
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/song.mp3"), target));
  const DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_EQ(s.restart, c.restart);
  EXPECT_TRUE(read_file(target) == body);
  EXPECT_FALSE(exists(PartPath(target)));
  EXPECT_FALSE(exists(PartMetaPath(target)));
  // The whole part needs no second request; the too-long part costs one more, fetched without a
  // range.
  EXPECT_EQ(server_.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRangeRefusedTest,
    ::testing::Values(
        // 416 with the part's own length: the part was whole already.
        RangeRefusedCase{"PartWhole", kMiB, DownloadRestart::kNone, 1},
        // 416 for a part longer than the file: not a prefix of it; fetched
        // again without a range.
        RangeRefusedCase{"PartTooLong", kMiB + 64, DownloadRestart::kRangeRefused, 2}),
    [](const ::testing::TestParamInfo<RangeRefusedCase>& p) { return p.param.name; });

// One part has no meta and the other's meta names another address; neither may be resumed, so no
// request carries Range.
TEST_F(DownloadEngineTest, APartWithoutItsMetaFileOrFromAnotherAddressIsNotResumed) {
  const std::string body = Bytes(kMiB);
  server_.set_file(Served(body, "\"v1\""));
  const std::string other = path("other.bin");
  // The meta is missing, so these 1000 bytes must not count as the file's beginning.
  write_file(PartPath(path("a.bin")), Bytes(1000, 5));  // no meta
  write_file(PartPath(other), Bytes(1000, 5));
  ASSERT_TRUE(WritePartMeta(other, PartMeta{server_.url("/elsewhere"), "\"v1\"", "", -1}));
  DownloadEngine engine;
  const DownloadId a = engine.Add(request_for(server_.url("/a.bin"), path("a.bin")));
  const DownloadId b = engine.Add(request_for(server_.url("/other.bin"), other));
  ASSERT_EQ(wait_finished(engine, a).state, DownloadState::kCompleted);
  ASSERT_EQ(wait_finished(engine, b).state, DownloadState::kCompleted);
  EXPECT_TRUE(read_file(path("a.bin")) == body);
  EXPECT_TRUE(read_file(other) == body);
  for (const auto& r : server_.requests()) EXPECT_EQ(r.range, "") << r.request_line;
}

// 1024 bytes per 400 ms window is more than the trickle gives, so the transfer ends on the
// low-speed limit and what came stays as a part.
TEST_F(DownloadEngineTest, ATrickleEndsOnTheLowSpeedLimitAndKeepsThePart) {
  ServedFile file = Served(Bytes(kMiB), "\"v1\"");
  file.trickle = std::chrono::milliseconds(20);
  server_.set_file(file);
  DownloadSettings settings;
  settings.limits.low_speed_window = std::chrono::milliseconds(400);
  settings.limits.low_speed_bytes = 1024;
  DownloadEngine engine(settings);
  const std::string target = path("slow.bin");
  const DownloadId id = engine.Add(request_for(server_.url("/slow.bin"), target));
  const DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kTransfer);
  EXPECT_EQ(s.transfer.end, TransferEnd::kLowSpeed);
  EXPECT_FALSE(exists(target));
  const std::string part = read_file(PartPath(target));
  EXPECT_GT(part.size(), 0u);
  // bytes counts only what reached the part.
  EXPECT_EQ(part.size(), s.bytes);
  EXPECT_TRUE(part == file.body.substr(0, part.size()));
  // The meta stays next to the part so a later run can resume it.
  EXPECT_TRUE(exists(PartMetaPath(target)));
}

// The server sends 1000 bytes and then holds the connection open without a byte more, which only
// the 300 ms idle limit can end.
TEST_F(DownloadEngineTest, AServerThatStopsSendingEndsOnTheIdleLimit) {
  ServedFile file = Served(Bytes(kMiB), "\"v1\"");
  file.hold_after = 1000;
  server_.set_file(file);
  DownloadSettings settings;
  settings.limits.idle_timeout = std::chrono::milliseconds(300);
  DownloadEngine engine(settings);
  const DownloadId id = engine.Add(request_for(server_.url("/held.bin"), path("held.bin")));
  const DownloadStatus s = wait_finished(engine, id);
  EXPECT_EQ(s.failure, DownloadFailure::kTransfer);
  EXPECT_EQ(s.transfer.end, TransferEnd::kIdleTimeout);
  // The part holds exactly the 1000 bytes sent before the server went quiet.
  EXPECT_EQ(read_file(PartPath(path("held.bin"))), file.body.substr(0, 1000));
}

// Stopped by the user while the server holds the body at 5 MiB, then taken
// up again.
struct StopCase {
  const char* name;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
  // true stops with Cancel, false with Pause.
  bool cancel;          // otherwise pause
  bool add_again;       // go on with a new add() of the same file, else resume()
};

class DownloadStopTest : public DownloadEngineTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DownloadStopTest, ThePartStaysAndTheDownloadGoesOnFromIt) {
  const StopCase& c = GetParam();
  ServedFile file = Served(Bytes(12 * kMiB), "\"v1\"");
  file.hold_after = 5 * kMiB;
  server_.set_file(file);
  const std::string target = path("clip.mp4");
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/clip.mp4"), target));
  // The server holds at 5 MiB, so the download is still running here when it is stopped.
  wait_for(engine, id, [](const DownloadStatus& s) { return s.bytes == 5 * kMiB; });
  // Either way the engine must stop the transfer and keep the part.
  c.cancel ? engine.Cancel(id) : engine.Pause(id);
  DownloadStatus s = wait_finished(engine, id);
  EXPECT_EQ(s.state, c.cancel ? DownloadState::kCancelled : DownloadState::kPaused);
  EXPECT_FALSE(exists(target));
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, 5 * kMiB));
  // A stopped download no longer takes one of the running places.
  EXPECT_EQ(engine.ActiveCount(), 0);

  // Lets the server send past 5 MiB from here on, so the second request is served to the end.
  server_.release();
  DownloadId again = id;
  if (c.add_again) {
    again = engine.Add(request_for(server_.url("/clip.mp4"), target));
  } else {
    engine.Resume(id);
  }
  s = wait_for(engine, again, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  // Even a cancelled download, added again, goes on from its part: cancel keeps the part and its
  // meta.
  EXPECT_EQ(s.resumed_from, 5 * kMiB);
  EXPECT_TRUE(read_file(target) == file.body);
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  // 5242880 is 5 * 1048576, the part's length.
  EXPECT_EQ(seen[1].range, "bytes=5242880-");
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadStopTest,
                         ::testing::Values(StopCase{"PausedThenResumed", false, false},
                                           StopCase{"CancelledThenResumed", true, false},
                                           StopCase{"CancelledThenDownloadedAgain", true, true}),
                         [](const ::testing::TestParamInfo<StopCase>& p) { return p.param.name; });

// Writes past the size limit fail with EFBIG; the part keeps a whole prefix up to the limit, and
// the former file stays since the rename never comes.
TEST_F(DownloadEngineTest, AWriteThatFailsPartWayKeepsAWholePrefixAndTheFormerFile) {
  const std::string body = Bytes(8 * kMiB);
  server_.set_file(Served(body, "\"v1\""));
  const std::string target = path("full.bin");
  write_file(target, "the former file");
  DownloadStatus s;
  {
    // Past 3 MiB + 1234 bytes, writes to files fail.
    testing::FileSizeLimit limit(3 * kMiB + 1234);
    ASSERT_TRUE(limit.ok());
    DownloadEngine engine;
    DownloadRequest request = request_for(server_.url("/full.bin"), target);
    request.overwrite = true;
    const DownloadId id = engine.Add(request);
    // The engine, made after the limit, ends before it; both are gone before the files are read.
    s = wait_finished(engine, id);
  }
  ASSERT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kWriteFailed);
  EXPECT_EQ(s.error_number, EFBIG);
  const std::string part = read_file(PartPath(target));
  EXPECT_EQ(part.size(), 3 * kMiB + 1234);
  EXPECT_EQ(s.bytes, part.size());
  EXPECT_TRUE(part == body.substr(0, part.size()));
  // overwrite was set, yet the former file stands, since only a whole download replaces it.
  EXPECT_EQ(read_file(target), "the former file");
}

// The server holds every body at 1 MiB, so three downloads stay running and the other two must
// wait in the queue.
TEST_F(DownloadEngineTest, ThreeRunAtOnceAndTheRestWaitInOrder) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  DownloadEngine engine;
  std::vector<DownloadId> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(engine.Add(request_for(server_.url("/f"), path("f" + std::to_string(i)))));
  // The server holds every body it is sending; only three can be in it.
  std::uint64_t seen = 0;
  while (server_.holding() < 3) seen = engine.WaitForChange(seen, std::chrono::milliseconds(50));
  // A snapshot taken once the server holds three bodies, while no download can move on.
  std::vector<DownloadState> states;
  for (DownloadId id : ids) states.push_back(engine.Status(id)->state);
  // The queued two are the last added: downloads start in Add order.
  EXPECT_EQ(states, (std::vector<DownloadState>{DownloadState::kRunning, DownloadState::kRunning,
                                                DownloadState::kRunning, DownloadState::kQueued,
                                                DownloadState::kQueued}));
  // Only the running three have reached the server; a queued download makes no request.
  EXPECT_EQ(server_.requests().size(), 3u);
  // With the bodies released, places free up and the queued two run in turn.
  server_.release();
  for (DownloadId id : ids) {
    const DownloadStatus s = wait_finished(engine, id);
    EXPECT_EQ(s.state, DownloadState::kCompleted) << s.request.path;
    EXPECT_TRUE(read_file(s.request.path) == file.body) << s.request.path;
  }
}

// Downloads that cannot run, or that end on the server's answer, with the
// cause they give; nothing is left under the final name and a part of an
// earlier run stays as it was.
struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  // Built per test from the folder and the server, both made only in SetUp.
  std::function<DownloadRequest(const std::string& dir, DownloadServer& server)> request;
  ServedFile served;
  DownloadFailure failure;
  // 0 for causes found before any answer came.
  int http_status;
};

class DownloadRefusalTest : public DownloadEngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DownloadRefusalTest, FailsWithItsCause) {
  const RefusalCase& c = GetParam();
  server_.set_file(c.served);
  const DownloadRequest request = c.request(dir_, server_);
  // When the folder is missing no part can stand, so none is planted.
  const bool folder_exists = fs::is_directory(fs::path(request.path).parent_path());
  if (folder_exists) {
    // A part from an earlier run with a tag of its own; whatever the cause, it must be left as it
    // was.
    write_file(PartPath(request.path), "earlier bytes");
    WritePartMeta(request.path, PartMeta{request.url, "\"v0\"", "", -1});
  }
  DownloadEngine engine;
  const DownloadStatus s = wait_finished(engine, engine.Add(request));
  EXPECT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, c.failure) << DownloadFailureName(s.failure);
  // The HTTP status the transfer ended on, checked against the case.
  EXPECT_EQ(s.transfer.status, c.http_status);
  EXPECT_FALSE(exists(request.path));
  if (folder_exists) {
    EXPECT_EQ(read_file(PartPath(request.path)), "earlier bytes");
  }
}

// A text/html answer to a request that refuses HTML.
ServedFile html_page() {
  ServedFile f = Served("<html><body>the mirror's home page</body></html>");
  f.content_type = "text/html; charset=utf-8";
  f.ranges = false;
  return f;
}

// A 404 with a body, which must not be taken for the file.
ServedFile not_found() {
  ServedFile f = Served("<html>no such file</html>");
  f.status = 404;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRefusalTest,
    ::testing::Values(
        RefusalCase{"NotAWebAddress",
                    [](const std::string& d, DownloadServer&) {
                      // The file scheme is refused before any request is made.
                      return request_for("file:///etc/passwd", d + "/passwd");
                    },
                    {}, DownloadFailure::kNotWebAddress, 0},
        RefusalCase{"BareScheme",
                    [](const std::string& d, DownloadServer&) { return request_for("http://", d + "/x"); }, {},
                    DownloadFailure::kNotWebAddress, 0},
        RefusalCase{"FolderMissing",
                    [](const std::string& d, DownloadServer& s) {
                      // The parent folder does not exist; the engine must refuse rather than make
                      // it.
                      return request_for(s.url("/a.mp3"), d + "/no/such/folder/a.mp3");
                    },
                    {}, DownloadFailure::kFolderMissing, 0},
        RefusalCase{"PageForAMediaLink",
                    [](const std::string& d, DownloadServer& s) {
                      // The server's root answers with a page; refuse_html makes that a failure.
                      return request_for(s.url(""), d + "/song.mp3", /*refuse_html=*/true);
                    },
                    html_page(), DownloadFailure::kPageInsteadOfFile, 200},
        RefusalCase{"HttpErrorStatus",
                    [](const std::string& d, DownloadServer& s) {
                      DownloadRequest r = request_for(s.url("/gone.mp4"), d + "/gone.mp4");
                      return r;
                    },
                    not_found(), DownloadFailure::kHttpStatus, 404}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// The second path spells the same file another way, and the engine still finds the clash.
TEST_F(DownloadEngineTest, ASecondDownloadToTheSameFileIsRefusedWhileTheFirstRuns) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  DownloadEngine engine;
  const DownloadId first = engine.Add(request_for(server_.url("/f"), path("f")));
  const DownloadId second = engine.Add(request_for(server_.url("/f"), dir_ + "/./f"));
  // The refusal is set at Add, so the status holds it at once.
  EXPECT_EQ(engine.Status(second)->failure, DownloadFailure::kAlreadyDownloading);
  server_.release();
  EXPECT_EQ(wait_finished(engine, first).state, DownloadState::kCompleted);
}

// The redirection comes from a second server; the resume must go to the file's own server, guarded
// by that file's tag, and the 302's body must not land in the file.
TEST_F(DownloadEngineTest, ARedirectionIsFollowedToTheFileAndItsValidatorsAreTheFiles) {
  const std::string body = Bytes(2 * kMiB);
  ServedFile file = Served(body, "\"v1\"");
  file.cut_after = kMiB;
  file.cut_times = 1;
  server_.set_file(file);
  LoopbackServer old_place;
  // The 302's body "moved" is the one bytes that must stay out of the file.
  old_place.route("GET", "/old.mp4", ScriptedResponse{302, {{"Location", server_.url("/new.mp4")}}, "moved"});
  ASSERT_TRUE(old_place.start());
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(old_place.base_url() + "/old.mp4", path("moved.mp4")));
  EXPECT_EQ(wait_finished(engine, id).transfer.end, TransferEnd::kCutShort);
  engine.Resume(id);
  const DownloadStatus s = wait_for(engine, id, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_TRUE(read_file(path("moved.mp4")) == body) << "the redirection's body is not part of the file";
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  // 1048576 is kMiB, where the first answer was cut.
  EXPECT_EQ(seen[1].range, "bytes=1048576-");
  EXPECT_EQ(seen[1].if_range, "\"v1\"");
}

// Stopping the server frees its port, so the request meets no listener.
TEST_F(DownloadEngineTest, NothingListeningIsARefusedConnection) {
  const std::string url = server_.url("/x");
  server_.stop();
  DownloadEngine engine;
  const DownloadStatus s = wait_finished(engine, engine.Add(request_for(url, path("x"))));
  EXPECT_EQ(s.failure, DownloadFailure::kTransfer);
  EXPECT_EQ(s.transfer.end, TransferEnd::kRefused);
}

// Something other than a regular file of ours at a name the download writes:
// a link to a file outside, or a FIFO. Nothing is written through it, the
// download fails with its cause, and the engine ends.
struct ForeignNameCase {
  const char* name;
  friend void PrintTo(const ForeignNameCase& c, std::ostream* os) { *os << c.name; }
  // Appended to the target's name: the part, or the meta file's temporary.
  const char* suffix;  // after the target's name
  bool fifo;           // else a link to a file outside the folder
  // When true, a part is written under the target's part name before the engine starts.
  bool with_part;      // a part with its meta stands too (to be resumed)
};

class DownloadForeignNameTest : public DownloadEngineTest,
                                public ::testing::WithParamInterface<ForeignNameCase> {};

// Whatever stands at the name, nothing is written through it and the download fails with
// kNotAFile.
TEST_P(DownloadForeignNameTest, IsNeverWrittenThrough) {
  const ForeignNameCase& c = GetParam();
  server_.set_file(Served(Bytes(4096), "\"v1\""));
  const std::string target = path("song.mp3");
  // The file a link would lead to; it must still hold "not yours" at the end.
  const std::string outside = path("outside/victim");
  fs::create_directory(path("outside"));
  write_file(outside, "not yours");
  if (c.with_part) write_file(PartPath(target), Bytes(1000));
  const std::string foreign = target + c.suffix;
  if (c.fifo) {
    // Opening a FIFO for writing would block with no reader.
    ASSERT_EQ(::mkfifo(foreign.c_str(), 0644), 0);
  } else {
    fs::create_symlink(outside, foreign);
  }
  DownloadStatus s;
  {
    DownloadEngine engine;
    s = wait_finished(engine, engine.Add(request_for(server_.url("/song.mp3"), target)));
  }  // the engine ends here, whatever stood there
  // The engine was destroyed above, so it neither hangs on the FIFO nor leaves a thread running.
  EXPECT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kNotAFile) << DownloadFailureName(s.failure);
  EXPECT_FALSE(exists(target));
  EXPECT_EQ(read_file(outside), "not yours");
  // The foreign entry is not removed or replaced.
  EXPECT_TRUE(c.fifo ? fs::is_fifo(foreign) : fs::is_symlink(foreign)) << "it stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadForeignNameTest,
                         ::testing::Values(ForeignNameCase{"LinkAtThePart", ".part", false, false},
                                           ForeignNameCase{"FifoAtThePart", ".part", true, false},
                                           ForeignNameCase{"LinkAtTheMetasTemporary", ".part.meta.new", false, false},
                                           ForeignNameCase{"FifoAtTheMetasTemporary", ".part.meta.new", true, true}),
                         [](const ::testing::TestParamInfo<ForeignNameCase>& p) { return p.param.name; });

// A FIFO or a link at the meta file's own name is not read through: the part
// restarts from zero and the download completes, the link's target untouched.
TEST_F(DownloadEngineTest, AFifoOrALinkAtTheMetaFileIsNotReadThrough) {
  // Both downloads must ignore what stands at their meta name and start the part from zero.
  const std::string body = Bytes(4096);
  server_.set_file(Served(body, "\"v1\""));
  write_file(path("outside"), "not yours");
  const std::string a = path("a.bin");
  const std::string b = path("b.bin");
  write_file(PartPath(a), Bytes(100));
  write_file(PartPath(b), Bytes(100));
  // Reading through a FIFO at a's meta name would block.
  ASSERT_EQ(::mkfifo(PartMetaPath(a).c_str(), 0644), 0);
  // A link at b's meta name leads to the outside file, which must not be read or written.
  fs::create_symlink(path("outside"), PartMetaPath(b));
  DownloadEngine engine;
  for (const std::string& target : {a, b}) {
    const DownloadStatus s = wait_finished(engine, engine.Add(request_for(server_.url("/f"), target)));
    ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
    EXPECT_TRUE(read_file(target) == body);
  }
  EXPECT_EQ(read_file(path("outside")), "not yours");
  // Neither part was taken up: no request carries Range.
  for (const auto& r : server_.requests()) EXPECT_EQ(r.range, "") << "nothing was resumed";
}

// The answer must fit the request; what does not costs no byte of the part.
TEST_F(DownloadEngineTest, A206ToARequestWithoutRangeIsNotAppendedToAStalePart) {
  // always_partial answers 206 even to a request without Range.
  ServedFile file = Served(Bytes(20000), "\"v1\"");
  file.always_partial = true;
  server_.set_file(file);
  const std::string target = path("clip.mp4");
  const std::string stale = Bytes(5000, 7);
  write_file(PartPath(target), stale);  // without its meta: not resumed
  DownloadEngine engine;
  const DownloadStatus s = wait_finished(engine, engine.Add(request_for(server_.url("/clip.mp4"), target)));
  EXPECT_EQ(s.state, DownloadState::kFailed);
  // A 206 to a request that asked no range cannot be placed in the file.
  EXPECT_EQ(s.failure, DownloadFailure::kBadRange) << DownloadFailureName(s.failure);
  EXPECT_EQ(s.transfer.status, 206);
  EXPECT_FALSE(exists(target));
  // The stale part keeps its 5000 bytes untouched.
  EXPECT_TRUE(read_file(PartPath(target)) == stale);
  EXPECT_EQ(server_.requests().at(0).range, "");
}

// An empty 200 to a resume request would leave a zero-byte file; the engine must fail instead and
// keep the part.
TEST_F(DownloadEngineTest, AnEmpty200ToAResumeKeepsThePart) {
  const std::string body = Bytes(512 * 1024);
  const std::string target = path("song.mp3");
  const std::string part = body.substr(0, 100000);
  write_file(PartPath(target), part);
  ASSERT_TRUE(WritePartMeta(target, PartMeta{server_.url("/song.mp3"), "\"v1\"", "", -1}));
  // The same tag, no ranges and an empty body.
  server_.set_file(no_ranges("", "\"v1\""));
  DownloadEngine engine;
  const DownloadId id = engine.Add(request_for(server_.url("/song.mp3"), target));
  DownloadStatus s = wait_finished(engine, id);
  EXPECT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kBadRange) << DownloadFailureName(s.failure);
  // No empty file takes the final name.
  EXPECT_FALSE(exists(target)) << "no empty file takes the name";
  EXPECT_TRUE(read_file(PartPath(target)) == part) << "the part is not lost";
  // Once the server answers properly, the part goes on.
  server_.set_file(Served(body, "\"v1\""));
  engine.Resume(id);
  s = wait_for(engine, id, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  // resumed_from is the part's 100000 bytes.
  EXPECT_EQ(s.resumed_from, part.size());
  EXPECT_TRUE(read_file(target) == body);
}

// The server sends 150000 bytes past the range's end; the engine keeps exactly the file's 300000
// bytes and fails with kBadRange.
TEST_F(DownloadEngineTest, ABodyPastItsRangeLeavesThePartHoldingExactlyTheFile) {
  const std::string body = Bytes(300000);
  ServedFile file = Served(body, "\"v1\"");
  file.past_range = Bytes(150000, 4);
  server_.set_file(file);
  const std::string target = path("big.bin");
  write_file(PartPath(target), body.substr(0, 100000));
  ASSERT_TRUE(WritePartMeta(target, PartMeta{server_.url("/big.bin"), "\"v1\"", "", -1}));
  DownloadEngine engine;
  const DownloadStatus s = wait_finished(engine, engine.Add(request_for(server_.url("/big.bin"), target)));
  EXPECT_EQ(s.state, DownloadState::kFailed);
  EXPECT_EQ(s.failure, DownloadFailure::kBadRange) << DownloadFailureName(s.failure);
  EXPECT_TRUE(read_file(PartPath(target)) == body) << "the file's bytes and none past them";
  // bytes stops at the file's length, the extra bytes uncounted.
  EXPECT_EQ(s.bytes, body.size());
}

// Two writers of one file: a second engine (as another program would) finds
// the part locked, is refused, and writes nothing.
TEST_F(DownloadEngineTest, ASecondEngineOnTheSameFileIsRefusedAndWritesNothing) {
  ServedFile file = Served(Bytes(300000), "\"v1\"");
  file.hold_after = 100000;
  server_.set_file(file);
  const std::string target = path("f.bin");
  DownloadEngine first;
  const DownloadId a = first.Add(request_for(server_.url("/f"), target));
  // The server holds at 100000 bytes, so the first engine still has its part open.
  wait_for(first, a, [](const DownloadStatus& s) { return s.bytes == 100000; });
  {
    // The second engine lives in braces and is destroyed before the first is released.
    DownloadEngine second;
    const DownloadStatus s = wait_finished(second, second.Add(request_for(server_.url("/f"), target)));
    EXPECT_EQ(s.failure, DownloadFailure::kAlreadyDownloading) << DownloadFailureName(s.failure);
  }
  // The second engine made no request: it was refused before asking.
  EXPECT_EQ(server_.requests().size(), 1u) << "the second asked for nothing";
  server_.release();
  ASSERT_EQ(wait_finished(first, a).state, DownloadState::kCompleted);
  EXPECT_TRUE(read_file(target) == file.body);
}

// A file under the final name stays unless the request says overwrite: at
// add(), and at the final rename when it came while the download ran.
TEST_F(DownloadEngineTest, AnExistingFileIsReplacedOnlyWithOverwrite) {
  // Add refuses an existing file unless overwrite is set.
  ServedFile file = Served(Bytes(200000), "\"v1\"");
  server_.set_file(file);
  const std::string target = path("song.mp3");
  write_file(target, "mine");
  DownloadEngine engine;
  DownloadStatus s = wait_finished(engine, engine.Add(request_for(server_.url("/song.mp3"), target)));
  EXPECT_EQ(s.failure, DownloadFailure::kTargetExists);
  EXPECT_EQ(read_file(target), "mine");
  // The refusal comes before any request.
  EXPECT_TRUE(server_.requests().empty());

  DownloadRequest replace = request_for(server_.url("/song.mp3"), target);
  replace.overwrite = true;
  s = wait_finished(engine, engine.Add(replace));
  ASSERT_EQ(s.state, DownloadState::kCompleted) << DownloadFailureName(s.failure);
  EXPECT_TRUE(read_file(target) == file.body);

  // A file that takes the name while the download runs is not replaced
  // either; the whole part stays for a later try.
  const std::string late = path("late.mp3");
  // Holding at 1000 bytes leaves time to make the file while the download runs.
  file.hold_after = 1000;
  server_.set_file(file);
  const DownloadId id = engine.Add(request_for(server_.url("/late.mp3"), late));
  wait_for(engine, id, [](const DownloadStatus& st) { return st.bytes == 1000; });
  // A file that comes while the download runs; it must survive the final rename.
  write_file(late, "came meanwhile");
  server_.release();
  s = wait_finished(engine, id);
  EXPECT_EQ(s.failure, DownloadFailure::kTargetExists) << DownloadFailureName(s.failure);
  EXPECT_EQ(read_file(late), "came meanwhile");
  // The whole part stays for a later try.
  EXPECT_TRUE(read_file(PartPath(late)) == file.body);
}

// The cause names the host that failed: after a redirection, the one
// redirected to.
TEST_F(DownloadEngineTest, TheReportNamesTheHostARedirectionLedTo) {
  const std::string dead = server_.url("/gone.mp4");
  const std::string dead_host = dead.substr(7, dead.find('/', 7) - 7);
  // Nothing listens at the address the redirection names.
  server_.stop();
  LoopbackServer old_place;
  old_place.route("GET", "/old.mp4", ScriptedResponse{302, {{"Location", dead}}, "moved"});
  ASSERT_TRUE(old_place.start());
  DownloadEngine engine;
  const DownloadStatus s = wait_finished(engine, engine.Add(request_for(old_place.base_url() + "/old.mp4", path("x.mp4"))));
  EXPECT_EQ(s.failure, DownloadFailure::kTransfer);
  EXPECT_EQ(s.transfer.end, TransferEnd::kRefused);
  // The report names the host redirected to, not the first one.
  EXPECT_EQ(s.transfer.where, dead_host);
}

// finish_part runs once the part is whole, before the final name, never for
// a part cut short; a resumed download gets it at its end.
TEST_F(DownloadEngineTest, FinishPartRunsOnTheWholePartBeforeTheRename) {
  // Cut once at 50000 bytes, so the hook must not run on the first run and must run once on the
  // whole part after the resume.
  const std::string body = Bytes(200000);
  ServedFile file = Served(body, "\"v1\"");
  file.cut_after = 50000;
  file.cut_times = 1;
  server_.set_file(file);
  const std::string target = path("tagged.mp3");
  // The part's content each time the hook ran, or "renamed already" if the final name stood.
  std::vector<std::string> seen;  // what the hook found, each time it ran
  DownloadRequest request = request_for(server_.url("/tagged.mp3"), target);
  // The hook reads the part, then appends "TAG" to it.
  request.finish_part = [&](const std::string& part) {
    seen.push_back(exists(target) ? "renamed already" : read_file(part));
    std::ofstream(part, std::ios::binary | std::ios::app) << "TAG";
    // The download still completes with the first member false, and the note comes back in
    // part_finish.
    return PartFinish{false, "no tags for this test"};
  };
  DownloadEngine engine;
  const DownloadId id = engine.Add(request);
  DownloadStatus s = wait_finished(engine, id);
  // The first run was cut short.
  ASSERT_EQ(s.transfer.end, TransferEnd::kCutShort);
  EXPECT_TRUE(seen.empty()) << "not for a part cut short";
  EXPECT_FALSE(s.part_finish.has_value());
  engine.Resume(id);
  s = wait_for(engine, id, [](const DownloadStatus& st) { return IsFinished(st.state); });
  ASSERT_EQ(s.state, DownloadState::kCompleted);
  ASSERT_EQ(seen.size(), 1u);
  // The hook ran on the part while it was still under its part name.
  EXPECT_TRUE(seen[0] == body) << "the whole part, under its part name";
  ASSERT_TRUE(s.part_finish.has_value());
  EXPECT_EQ(s.part_finish->note, "no tags for this test");
  // The rename takes the part as the hook left it.
  EXPECT_TRUE(read_file(target) == body + "TAG") << "what the hook wrote is in the file";
}

}  // namespace
}  // namespace pindrel

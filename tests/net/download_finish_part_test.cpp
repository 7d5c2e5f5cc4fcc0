// DownloadRequest::finish_part: it runs once per download, on the whole part
// under its part name before the final name stands, also after a resume and
// not on a run that failed; its answer is kept, and a "not done" answer still
// ends the download as completed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "net/download_engine.h"
#include "net/download_part.h"
#include "tests/net/download_server.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DownloadServer;
using testing::Served;
using testing::ServedFile;

// One mebibyte, 1,048,576 bytes. The bodies of 3 and 4 MiB and the 1 MiB cut point are all built
// from it.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Reads the whole file as raw bytes. If the file is missing, the stream fails and the result is an
// empty string rather than an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until the download reaches a finished state. wait_for_change is given the last change
// counter seen and returns the next one, waiting at most a second, so the loop does not spin. An
// id the engine does not know ends the wait with a default status.
DownloadStatus wait_finished(const DownloadEngine& engine, DownloadId id) {
  std::uint64_t seen = 0;
  for (;;) {
    const auto s = engine.status(id);
    if (!s) return {};
    if (IsFinished(s->state)) return *s;
    seen = engine.wait_for_change(seen, std::chrono::seconds(1));
  }
}

// What the step saw each time it ran.
struct Seen {
  // Guards the three vectors, which the step fills and the test reads. They grow together by one
  // entry per run of the step, so index i in each vector describes the same run.
  std::mutex mutex;
  std::vector<std::string> paths;
  std::vector<std::string> bytes;
  std::vector<bool> target_stood;
};

class FinishPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, which is why this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/pindrel-finish-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(server_.start());
  }
  void TearDown() override {
    server_.stop();
    fs::remove_all(dir_);
  }

  // A request whose step records what it saw, appends `mark` to the part
  // and answers `answer`.
  DownloadRequest request(const std::string& target, PartFinish answer, std::string mark) {
    DownloadRequest r{server_.url("/a.mp3"), target, false, false, {}};
    // target, answer and mark are captured by value, so they outlive this call. seen_ is reached
    // through this, so the fixture must outlive every engine that can still call the step.
    r.finish_part = [this, target, answer, mark](const std::string& part) {
      std::lock_guard<std::mutex> lock(seen_.mutex);
      seen_.paths.push_back(part);
      seen_.bytes.push_back(read_file(part));
      // Records whether the final name already existed when the step ran. The first test expects
      // this to be false.
      seen_.target_stood.push_back(fs::exists(target));
      // The mark is appended after the bytes were read, so the final file shows whether it was
      // taken from the part as the step left it.
      std::ofstream(part, std::ios::binary | std::ios::app) << mark;
      return answer;
    };
    return r;
  }

  std::string dir_;
  DownloadServer server_;
  Seen seen_;
};

// Each row uses a fresh engine but the same seen_, which is cleared at the end of the row. With
// "not done", the download still completes and both done and note come back unchanged.
TEST_F(FinishPartTest, RunsOnceOnTheWholePartBeforeTheNameAndItsAnswerIsKept) {
  const std::string body = Bytes(3 * kMiB);
  server_.set_file(Served(body, "\"v1\""));
  const struct {
    const char* name;
    PartFinish answer;
  } rows[] = {{"done", {true, ""}}, {"not done", {false, "not an MP3 file that can be read"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string target = dir_ + "/" + row.name + ".mp3";
    DownloadEngine engine;
    const DownloadStatus s = wait_finished(engine, engine.add(request(target, row.answer, "+TAGS")));
    ASSERT_EQ(s.state, DownloadState::kCompleted) << "whatever the step answers";
    ASSERT_TRUE(s.part_finish.has_value());
    EXPECT_EQ(s.part_finish->done, row.answer.done);
    EXPECT_EQ(s.part_finish->note, row.answer.note);
    std::lock_guard<std::mutex> lock(seen_.mutex);
    ASSERT_EQ(seen_.paths.size(), 1u);
    EXPECT_EQ(seen_.paths[0], PartPath(target));
    EXPECT_TRUE(seen_.bytes[0] == body) << "the part is whole when the step runs";
    EXPECT_FALSE(seen_.target_stood[0]) << "before the final name stands";
    // For example, a 3 MiB body plus "+TAGS" gives a final file of 3 MiB plus 5 bytes.
    EXPECT_TRUE(read_file(target) == body + "+TAGS") << "the name goes to what the step left";
    seen_.paths.clear();
    seen_.bytes.clear();
    seen_.target_stood.clear();
  }
}

// The server cuts only its first response, after 1 MiB. The first run fails without calling the
// step, and the resume calls it once on the whole 4 MiB.
TEST_F(FinishPartTest, ARunCutShortIsNotFinishedAndTheResumedOneIsOnceAtItsEnd) {
  const std::string body = Bytes(4 * kMiB);
  ServedFile cut = Served(body, "\"v1\"");
  cut.cut_after = kMiB;
  cut.cut_times = 1;
  server_.set_file(cut);
  const std::string target = dir_ + "/resumed.mp3";
  DownloadEngine engine;
  const DownloadId id = engine.add(request(target, {true, ""}, ""));
  DownloadStatus s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kFailed);
  EXPECT_FALSE(s.part_finish.has_value());
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_TRUE(seen_.paths.empty()) << "a part cut short is not whole";
  }
  engine.resume(id);
  s = wait_finished(engine, id);
  ASSERT_EQ(s.state, DownloadState::kCompleted);
  // Being equal to the cut point shows the second run continued the part instead of starting again
  // from zero.
  EXPECT_EQ(s.resumed_from, kMiB);
  ASSERT_TRUE(s.part_finish.has_value());
  std::lock_guard<std::mutex> lock(seen_.mutex);
  ASSERT_EQ(seen_.bytes.size(), 1u);
  EXPECT_TRUE(seen_.bytes[0] == body);
}

}  // namespace
}  // namespace pindrel

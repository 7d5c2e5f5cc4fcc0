// pindrel-parse --download, run as its own process against the stand-in
// sites: the report, the plain progress lines (its error stream is not a
// terminal here), the files byte for byte, a part resumed, the exit codes
// and the paths in --json.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/download_part.h"
#include "tests/app/tag_reader.h"
#include "tests/app/standin_fixture.h"
#include "tests/support/run_tool.h"
#include "tools/standin_sites/demo_media.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::ToolOutput;

// Runs the binary that PINDREL_PARSE_TOOL names as a separate process with `args`, and returns its
// exit status, standard output and error stream.
ToolOutput run_tool(const std::string& args) { return testing::run_tool(PINDREL_PARSE_TOOL, args); }

// Splits `text` at each '\n' and drops the newline. Any piece after the last newline is dropped
// too, so "a\n\nb" gives {"a", ""}. Text with no newline gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // `start` jumps past each newline found. The loop ends when no newline is left after `start`.
  for (std::size_t eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1)
    out.push_back(text.substr(start, eol - start));
  return out;
}

// The position of `line` among `all`, or -1.
int index_of(const std::vector<std::string>& all, const std::string& line) {
  // Returns the first match, so a duplicated line reports its earliest position.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == line) return static_cast<int>(i);
  return -1;
}

class DownloadTool : public testing::StandinSitesTest {
 protected:
  void SetUp() override {
    StandinSitesTest::SetUp();
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/pindrel-cli-XXXXXX";
    // A null result means no folder was made. The ASSERT ends the test before `dir_` is used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removes the folder with whatever a test left in it: finished files, parts, meta files or a
    // FIFO.
    fs::remove_all(dir_);
    StandinSitesTest::TearDown();
  }
  ToolOutput run(const std::string& options, const std::string& id) const {
    return run_tool("--video-site-host " + sites.video_site_host() + " --mirror-host " + sites.mirror_host() + " " +
                    options + " http://" + sites.video_site_host() + "/video/" + id + "/");
  }
  // The full mirror address for `path`, used to compare the URLs the tool reports or records.
  std::string m(const std::string& path) const { return "http://" + sites.mirror_host() + path; }

  std::string dir_;
};

const std::string kTitle = "【MMD】夏日祭的烟火 ～Vantoro示例～";

TEST_F(DownloadTool, FetchesTheFiveFilesWithAStartAndADoneLineEach) {
  const ToolOutput r = run("--download " + dir_, "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n视频名称：" + kTitle + "\n"), std::string::npos) << "the report comes first";
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "its lines end with LF";
  const struct {
    const char* kind;
    std::string name;
    std::string bytes;
  } files[] = {
      {"mp3", kTitle + ".mp3", standin::tone_mp3()},
      {"mp4", kTitle + ".mp4", standin::demo_mp4()},
      {"ass", kTitle + ".ass", standin::ass_comments(kTitle)},
      {"xml", kTitle + ".xml", standin::xml_comments("av1917648")},
      {"cover", kTitle + ".jpg", standin::cover_picture("av1917648", "JPEG")},
  };
  const auto err = lines(r.err);
  // Five files, each with exactly one start line and one done line, gives ten lines. Any extra
  // line (a retry, a warning) fails the count.
  EXPECT_EQ(err.size(), 10u) << r.err;
  for (const auto& f : files) {
    const std::string path = dir_ + "/" + f.name;
    const int start = index_of(err, std::string("start ") + f.kind + " " + path);
    // The done line ends with the byte count of the served body, so a short or padded file shows
    // up here as well as in the byte comparison.
    const int done = index_of(err, std::string("done ") + f.kind + " " + path + " " + std::to_string(f.bytes.size()) + " bytes");
    EXPECT_GE(start, 0) << f.kind << "\n" << r.err;
    EXPECT_GT(done, start) << f.kind << "\n" << r.err;
    EXPECT_TRUE(read_file(path) == f.bytes) << f.name;
    // A finished download leaves no part file beside it.
    EXPECT_FALSE(fs::exists(PartPath(path)));
  }
}

TEST_F(DownloadTool, ResumesAPartLeftInTheFolder) {
  const std::string mp4 = standin::demo_mp4();
  const std::string path = dir_ + "/" + kTitle + ".mp4";
  // 5 << 20 is 5242880 bytes, the same figure the resume line reports.
  std::ofstream(PartPath(path), std::ios::binary) << mp4.substr(0, 5 << 20);
  // The meta records the mirror link and the full size but no validators, which makes the tool
  // check the overlap instead of trusting a validator.
  ASSERT_TRUE(WritePartMeta(path, PartMeta{m("/mp4/av1917648.mp4"), "", "", static_cast<std::int64_t>(mp4.size())}));
  const ToolOutput r = run("--download " + dir_ + " --only mp4", "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "start mp4 " + path + " (resuming at 5242880 bytes)\ndone mp4 " + path + " " +
                       std::to_string(mp4.size()) + " bytes\n");
  EXPECT_TRUE(read_file(path) == mp4);
  // The last request the mirror saw is the resumed one. Its range starts at 5242880 - 65536 =
  // 5177344.
  const auto seen = sites.mirror().requests();
  ASSERT_FALSE(seen.empty());
  // Without a validator the range begins 64 KiB before the part's end, so
  // that those bytes are seen to be the same.
  EXPECT_EQ(seen.back().header("Range"), "bytes=5177344-");
}

TEST_F(DownloadTool, AMissingLinkAndAPageForAnMp3AreToldAndTheExitCodeSaysSo) {
  // av2000001 has no MP4 block: its MP4 link is the mirror's bare prefix.
  sites.mirror().route("GET", "/mp3/av2000001.mp3",
                       ScriptedResponse{200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html>home</html>"});
  // Three kinds are asked for. The MP4 is skipped, the MP3 fails, and only the XML arrives, so the
  // tool exits with 3.
  const ToolOutput r = run("--json --download " + dir_ + " --only mp3,mp4,xml", "av2000001");
  EXPECT_EQ(r.status, 3);
  // The file names come from this video's title, not from its id.
  const std::string stem = dir_ + "/没有上传者的示例视频";
  const auto err = lines(r.err);
  EXPECT_GE(index_of(err, "skipped mp4: the page has no link for it"), 0) << r.err;
  EXPECT_GE(index_of(err, "failed mp3 " + stem +
                              ".mp3: the server answered with a web page, not the MP3 file: the link is not one (a "
                              "parse that finds no link leaves only the mirror's address)"),
            0)
      << r.err;
  // One file failing does not stop the others: the XML still arrives with its 192 bytes.
  EXPECT_GE(index_of(err, "done xml " + stem + ".xml 192 bytes"), 0) << r.err;
  EXPECT_FALSE(fs::exists(stem + ".mp3"));
  EXPECT_FALSE(fs::exists(stem + ".mp3.part")) << "no empty part is left, and none is promised";
  // --json: the object gets the files with their paths.
  EXPECT_NE(r.out.find(",\"downloads\":[{\"kind\":\"mp3\",\"url\":\"" + m("/mp3/av2000001.mp3") + "\",\"path\":\"" +
                       stem + ".mp3\",\"arrived\":false,\"skipped\":false,\"bytes\":0,\"cause\":\"the server answered"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"kind\":\"xml\",\"url\":\"" + m("/xml/av2000001.xml") + "\",\"path\":\"" + stem +
                       ".xml\",\"arrived\":true,\"skipped\":false,\"bytes\":192,\"cause\":\"\",\"tags_written\":false,"
                       "\"tags_note\":\"--embed-tags not given\"}]}\n"),
            std::string::npos)
      << r.out;
}

TEST_F(DownloadTool, EmbedTagsWritesTheTagsIntoTheMp3AndMp4AndLeavesTheRestAsServed) {
  const ToolOutput r = run("--json --embed-tags --download " + dir_, "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto err = lines(r.err);
  EXPECT_GE(index_of(err, "tags mp3: written"), 0) << r.err;
  EXPECT_GE(index_of(err, "tags mp4: written"), 0) << r.err;
  const std::string cover = standin::cover_picture("av1917648", "JPEG");
  const std::string address = "http://" + sites.video_site_host() + "/video/av1917648/";
  const nlohmann::json id3 = testing::ReadTags(dir_ + "/" + kTitle + ".mp3", "mp3");
  // The reader reports the ID3 version as three numbers. 2.4.0 is expected here.
  EXPECT_EQ(id3["version"], nlohmann::json({2, 4, 0}));
  EXPECT_EQ(id3["title"], kTitle);
  EXPECT_EQ(id3["artist"], "星野小夜");
  EXPECT_EQ(id3["address"], address);
  EXPECT_EQ(id3["video_id"], "av1917648");
  EXPECT_TRUE(testing::FromHex(id3["cover"]) == cover);
  const nlohmann::json ilst = testing::ReadTags(dir_ + "/" + kTitle + ".mp4", "mp4");
  EXPECT_EQ(ilst["title"], kTitle);
  EXPECT_EQ(ilst["artist"], "星野小夜");
  EXPECT_EQ(ilst["comment"], address);
  EXPECT_TRUE(testing::FromHex(ilst["cover"]) == cover);
  // The files without tags arrive as served.
  EXPECT_TRUE(read_file(dir_ + "/" + kTitle + ".ass") == standin::ass_comments(kTitle));
  EXPECT_TRUE(read_file(dir_ + "/" + kTitle + ".jpg") == cover);
  // Tagging leaves no ".part" name behind in the folder.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  // --json says per file whether tags were written, and why not; the bytes
  // are those that came.
  EXPECT_NE(r.out.find("\"path\":\"" + dir_ + "/" + kTitle + ".mp3\",\"arrived\":true,\"skipped\":false,\"bytes\":" +
                       std::to_string(standin::tone_mp3().size()) +
                       ",\"cause\":\"\",\"tags_written\":true,\"tags_note\":\"\"}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(".ass\",\"arrived\":true,\"skipped\":false,\"bytes\":" + std::to_string(standin::ass_comments(kTitle).size()) +
                       ",\"cause\":\"\",\"tags_written\":false,\"tags_note\":\"only MP3 and MP4 files carry tags\"}"),
            std::string::npos)
      << r.out;
}

TEST_F(DownloadTool, ACorruptMp3AndACoverThatFailsStillArriveAndTheLinesSayWhy) {
  // The body starts with "ID3" but no MP3 follows. Its size is 26 + 5000 = 5026 bytes, which is
  // the figure the done line must report.
  const std::string corrupt = "ID3 this is no MP3 at all\n" + std::string(5000, 'x');
  sites.mirror().route("GET", "/mp3/av1917648.mp3", ScriptedResponse{200, {{"Content-Type", "audio/mpeg"}}, corrupt});
  sites.mirror().route("GET", "/cover/av1917648.jpg", ScriptedResponse{404, {}, "<html>gone</html>"});
  // The tool still exits with 0. A tag that cannot be written, or a missing cover picture, is only
  // noted and does not count as a failed download.
  const ToolOutput r = run("--json --embed-tags --download " + dir_ + " --only mp3,mp4", "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto err = lines(r.err);
  EXPECT_GE(index_of(err, "done mp3 " + dir_ + "/" + kTitle + ".mp3 " + std::to_string(corrupt.size()) + " bytes"), 0)
      << r.err;
  // The MP3 tagging fails, but the MP4 is still tagged, without a picture, as the next lines
  // check.
  EXPECT_GE(index_of(err, "tags mp3: not written: not an MP3 file that can be read"), 0) << r.err;
  EXPECT_GE(index_of(err, "tags mp4: written"), 0) << r.err;
  EXPECT_GE(index_of(err, "note cover: the tags carry no picture: the cover is not a JPEG, PNG, GIF or BMP picture"), 0) << r.err;
  EXPECT_TRUE(read_file(dir_ + "/" + kTitle + ".mp3") == corrupt) << "the bytes as served";
  const nlohmann::json ilst = testing::ReadTags(dir_ + "/" + kTitle + ".mp4", "mp4");
  EXPECT_EQ(ilst["title"], kTitle);
  EXPECT_TRUE(ilst["cover"].is_null()) << "tags without a picture";
  EXPECT_NE(r.out.find("\"tags_written\":false,\"tags_note\":\"not an MP3 file that can be read\"}"), std::string::npos)
      << r.out;
}

// Folder problems end with exit code 3. Option misuse ends with 2, followed by the usage text.
TEST_F(DownloadTool, WrongFoldersAndOptions) {
  const struct {
    const char* name;
    std::string options;
    int status;
    std::string err_begins;
  } rows[] = {
      {"no such folder", "--download " + dir_ + "/none", 3,
       "cannot download into " + dir_ + "/none: the folder does not exist\n"},
      {"a file, not a folder", "--download /etc/hostname", 3,
       "cannot download into /etc/hostname: the folder does not exist\n"},
      {"unknown kind", "--download " + dir_ + " --only mp3,flac", 2,
       "pindrel-parse: bad value for --only: mp3,flac\nusage:"},
      {"--only without --download", "--only mp3", 2, "pindrel-parse: --only needs --download\nusage:"},
      {"--overwrite without --download", "--overwrite", 2, "pindrel-parse: --overwrite needs --download\nusage:"},
      {"--embed-tags without --download", "--embed-tags", 2, "pindrel-parse: --embed-tags needs --download\nusage:"},
  };
  for (const auto& row : rows) {
    const ToolOutput r = run(row.options, "av1917648");
    EXPECT_EQ(r.status, row.status) << row.name;
    // Only the start of the error stream is compared, since the usage text that follows is not
    // checked.
    EXPECT_EQ(r.err.substr(0, row.err_begins.size()), row.err_begins) << row.name << "\n" << r.err;
  }
  // No row, good or bad, left anything in the test folder.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A second run finds the files there and leaves them as they are, saying so;
// --overwrite replaces them.
TEST_F(DownloadTool, AFileThatIsThereIsSkippedUnlessOverwrite) {
  const std::string mp3 = dir_ + "/" + kTitle + ".mp3";
  const std::string xml = dir_ + "/" + kTitle + ".xml";
  // The first run puts both files in place. Its status must be 0 before the skipping can be
  // checked.
  ASSERT_EQ(run("--download " + dir_ + " --only mp3,xml", "av1917648").status, 0);
  // The MP3 is replaced with other bytes, so that a refetch would show as changed content.
  std::ofstream(mp3, std::ios::binary | std::ios::trunc) << "mine";
  // Counts the mirror's requests for the MP3 and XML paths. Each bool match adds 0 or 1.
  const auto files_asked = [&] {
    std::size_t n = 0;
    for (const auto& request : sites.mirror().requests())
      n += request.path.starts_with("/mp3/") || request.path.starts_with("/xml/");
    return n;
  };
  // The count after the first run. The second run must not add to it.
  const std::size_t asked = files_asked();
  ToolOutput r = run("--json --download " + dir_ + " --only mp3,xml", "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "skipped mp3 " + mp3 + ": the file is there already (--overwrite replaces it)\n"
                   "skipped xml " + xml + ": the file is there already (--overwrite replaces it)\n");
  EXPECT_NE(r.out.find("\"arrived\":false,\"skipped\":true,"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(mp3), "mine");
  EXPECT_EQ(files_asked(), asked) << "nothing was fetched again";

  // With --overwrite the served MP3 replaces "mine".
  r = run("--download " + dir_ + " --only mp3 --overwrite", "av1917648");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(mp3) == standin::tone_mp3());
}

// A FIFO at the part's name: the program is not held by it, ends, and says
// why; no part is promised.
TEST_F(DownloadTool, AFifoAtThePartsNameEndsTheDownloadWithItsCause) {
  const std::string mp3 = dir_ + "/" + kTitle + ".mp3";
  // The FIFO is made where the part file would go. Opening a FIFO for writing with no reader would
  // normally block.
  ASSERT_EQ(::mkfifo(PartPath(mp3).c_str(), 0644), 0);
  const ToolOutput r = run("--download " + dir_ + " --only mp3", "av1917648");
  // The tool finishes instead of blocking and reports the failure with exit code 3.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "failed mp3 " + mp3 + ": something other than a regular file stands at " + PartPath(mp3) +
                       " or its meta file's name; nothing was written through it\n");
  // The final file is not created either.
  EXPECT_FALSE(fs::exists(mp3));
}

}  // namespace
}  // namespace pindrel

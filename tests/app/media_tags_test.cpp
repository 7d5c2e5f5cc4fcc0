// Tags in MP3 and MP4 files, read back by an independent reader (mutagen):
// the texts in and outside ASCII and the BMP, the cover as served or as the
// PNG made from a GIF or BMP, the page address; the media bytes untouched; and
// the failures that leave a part as served (a file TagLib cannot read, a disk
// without room for the tags), with the cover fetched for a batch from a
// loopback server, failing, or called off.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/download_tags.h"
#include "app/media_tags.h"
#include "app/tag_cover.h"
#include "foundation/local_text.h"
#include "tests/app/tag_reader.h"
#include "tests/support/black_hole_listener.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/standin_sites/demo_media.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;
using testing::FromHex;
using testing::ReadTags;

ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What follows an ID3v2 tag at the start of `mp3` (ID3v2.4 §3.1: a ten-byte
// header, a size of four 7-bit bytes, a footer when flag bit 4 is set).
std::string audio_after_id3v2(const std::string& mp3) {
  if (mp3.size() < 10 || mp3.compare(0, 3, "ID3") != 0) return mp3;
  std::size_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(mp3[i]) & 0x7F);
  const std::size_t footer = (static_cast<unsigned char>(mp3[5]) & 0x10) != 0 ? 10 : 0;
  return mp3.substr(std::min(mp3.size(), 10 + size + footer));
}

// The payload of the first top-level box of `type` in an MP4.
std::string box_payload(const std::string& mp4, const char* type) {
  for (std::size_t at = 0; at + 8 <= mp4.size();) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(mp4[at + i]);
    if (size < 8 || at + size > mp4.size()) return {};
    if (mp4.compare(at + 4, 4, type) == 0) return mp4.substr(at + 8, size - 8);
    at += size;
  }
  return {};
}

std::string bmp_picture() {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 90));
  image.setPixel(3, 2, qRgb(0, 255, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A 2x1 GIF89a: a red and a blue pixel (GIF89a layout: header,
// logical screen with a two-colour table, one image, LZW minimum code size 2).
std::string gif_picture() {
  static constexpr char kGif[] =
      "GIF89a\x02\x00\x01\x00\x80\x00\x00"  // 2x1, a global table of two colours
      "\xFF\x00\x00\x00\x00\xFF"              // red, blue
      ",\x00\x00\x00\x00\x02\x00\x01\x00\x00"  // the image
      "\x02\x02\x44\x0A\x00"                  // codes clear, 0, 1, end in 3 bits
      ";";
  return std::string(kGif, sizeof kGif - 1);
}

QImage decoded(const std::string& bytes) {
  QImage image;
  image.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return image.convertToFormat(QImage::Format_RGB32);
}

class MediaTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pindrel-tags-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string part(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_ + "/" + name + ".part";
    write_file(path, bytes);
    return path;
  }
  // Nothing but the part itself is left in the folder.
  void expect_only(const std::string& path) const {
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().string(), path);
  }

  std::string dir_;
};

MediaTags tags_with(std::string title, std::string cover, bool png) {
  return MediaTags{std::move(title), "某UP主 uploader", "http://v.example/video/av1917648/", "av1917648",
                   std::move(cover), png};
}

TEST_F(MediaTagsTest, Mp3AndMp4CarryTheTextsTheCoverAndTheAddressAsAnotherReaderSeesThem) {
  const std::string jpeg = standin::cover_picture("av1", "JPEG");
  const std::string png = standin::cover_picture("av2", "PNG");
  const std::string mp3 = standin::tone_mp3();  // no tag at all: one has to be made room for
  const std::string mp4 = standin::demo_mp4(std::size_t{1} << 20);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(png.empty());
  const struct {
    const char* name;
    std::string title;
    std::string cover;
    bool png;
  } rows[] = {
      {"ascii", "Fireworks", jpeg, false},
      {"chinese", "【MMD】夏日祭的烟火 ～示例～", png, true},
      // Outside the BMP: four UTF-8 bytes each, a surrogate pair in UTF-16.
      {"astral", "烟火 \xF0\x9F\x8E\x86 \xF0\xA0\x80\x80", jpeg, false},
      {"no cover", "无封面", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const MediaTags tags = tags_with(row.title, row.cover, row.png);

    const std::string mp3_path = part(std::string(row.name) + ".mp3", mp3);
    const ino_t mp3_inode = inode(mp3_path);
    const PartFinish mp3_done = WriteMp3Tags(mp3_path, tags);
    EXPECT_NE(inode(mp3_path), mp3_inode) << "without a tag: a copy, the tag ahead of the frames";
    EXPECT_TRUE(mp3_done.done) << mp3_done.note;
    EXPECT_EQ(mp3_done.note, "");
    const nlohmann::json id3 = ReadTags(mp3_path, "mp3");
    ASSERT_TRUE(id3.is_object()) << id3.dump();
    EXPECT_EQ(id3["version"], nlohmann::json({2, 4, 0}));
    EXPECT_EQ(id3["title"], row.title);
    EXPECT_EQ(id3["artist"], "某UP主 uploader");
    EXPECT_EQ(id3["address"], "http://v.example/video/av1917648/");
    EXPECT_EQ(id3["video_id"], "av1917648");
    for (const auto& encoding : id3["encodings"]) EXPECT_EQ(encoding, 3) << "UTF-8 (ID3v2.4 §4)";
    if (row.cover.empty()) {
      EXPECT_EQ(id3["covers"], 0);
    } else {
      EXPECT_EQ(id3["covers"], 1);
      EXPECT_TRUE(FromHex(id3["cover"]) == row.cover);
      EXPECT_EQ(id3["cover_mime"], row.png ? "image/png" : "image/jpeg");
    }
    EXPECT_TRUE(audio_after_id3v2(read_file(mp3_path)) == mp3) << "the frames stay as served";

    const std::string mp4_path = part(std::string(row.name) + ".mp4", mp4);
    const ino_t mp4_inode = inode(mp4_path);
    const PartFinish mp4_done = WriteMp4Tags(mp4_path, tags);
    EXPECT_EQ(inode(mp4_path), mp4_inode) << "the moov comes last: tagged in place";
    EXPECT_TRUE(mp4_done.done) << mp4_done.note;
    const nlohmann::json ilst = ReadTags(mp4_path, "mp4");
    ASSERT_TRUE(ilst.is_object()) << ilst.dump();
    EXPECT_EQ(ilst["title"], row.title);
    EXPECT_EQ(ilst["artist"], "某UP主 uploader");
    EXPECT_EQ(ilst["comment"], "http://v.example/video/av1917648/");
    if (row.cover.empty()) {
      EXPECT_TRUE(ilst["cover"].is_null());
    } else {
      EXPECT_TRUE(FromHex(ilst["cover"]) == row.cover);
      EXPECT_EQ(ilst["cover_format"], row.png ? "png" : "jpeg");
    }
    EXPECT_TRUE(box_payload(read_file(mp4_path), "mdat") == box_payload(mp4, "mdat"));
  }
}

TEST_F(MediaTagsTest, TagsAlreadyThereAreReplacedAndTheOthersKept) {
  // A first pass with one set of tags, a second with another: one title, one
  // front cover, one video id; what the second pass leaves empty stays.
  const std::string path = part("again.mp3", standin::tone_mp3());
  ASSERT_TRUE(WriteMp3Tags(path, tags_with("first", standin::cover_picture("a", "JPEG"), false)).done);
  MediaTags second = tags_with("second", standin::cover_picture("b", "PNG"), true);
  second.artist.clear();
  const ino_t before = inode(path);
  ASSERT_TRUE(WriteMp3Tags(path, second).done);
  EXPECT_EQ(inode(path), before) << "with a tag already: in place";
  const nlohmann::json id3 = ReadTags(path, "mp3");
  EXPECT_EQ(id3["title"], "second");
  EXPECT_EQ(id3["artist"], "某UP主 uploader");
  EXPECT_EQ(id3["covers"], 1);
  EXPECT_TRUE(FromHex(id3["cover"]) == standin::cover_picture("b", "PNG"));
  EXPECT_TRUE(audio_after_id3v2(read_file(path)) == standin::tone_mp3());
}

TEST_F(MediaTagsTest, AFileTagLibCannotReadStaysAsServedAndTheAnswerSaysWhy) {
  const std::string page = "<html><body>not an MP3</body></html>\n";
  const std::string truncated_mp4 = standin::demo_mp4(std::size_t{1} << 20).substr(0, 4096);  // no moov
  const struct {
    const char* name;
    std::string bytes;
    bool mp3;
    const char* note;
  } rows[] = {
      {"a page for an MP3", page, true, "not an MP3 file that can be read"},
      {"zero bytes for an MP3", std::string(70000, '\0'), true, "not an MP3 file that can be read"},
      {"an empty MP3", "", true, "not an MP3 file that can be read"},
      {"an MP4 without its moov", truncated_mp4, false, "not an MP4 file that can be read"},
      {"an MP3 for an MP4", standin::tone_mp3(), false, "not an MP4 file that can be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = part("bad", row.bytes);
    const MediaTags tags = tags_with("t", standin::cover_picture("a", "JPEG"), false);
    const PartFinish answer = row.mp3 ? WriteMp3Tags(path, tags) : WriteMp4Tags(path, tags);
    EXPECT_FALSE(answer.done);
    EXPECT_EQ(answer.note, row.note);
    EXPECT_EQ(TagProblemOf(answer), TagProblem::kNotReadable);
    EXPECT_TRUE(read_file(path) == row.bytes);
    expect_only(path);
  }
}

// The tone's frames over and over: `bytes` of an MP3 without a tag.
std::string long_mp3(std::size_t bytes) {
  const std::string tone = standin::tone_mp3();
  std::string out;
  while (out.size() < bytes) out += tone;
  return out;
}

TEST_F(MediaTagsTest, NoRoomForTheTagsLeavesTheFileAsServed) {
  // The file size limit stands in for a full disk: the file (and a copy of
  // it) fits, the file with its tags (a cover of some kilobytes) does not.
  // An MP3 with a small tag already is tagged in place and put back; one
  // without a tag through a copy that is dropped; an MP4 gets its tags at the
  // end, in place.
  std::string tagged_mp3;
  {
    const std::string path = part("small-tag.mp3", standin::tone_mp3());
    ASSERT_TRUE(WriteMp3Tags(path, tags_with("t", "", false)).done);
    tagged_mp3 = read_file(path);
    fs::remove(path);
  }
  const struct {
    const char* name;
    std::string bytes;
    bool mp3;
  } rows[] = {
      {"an MP3 with a tag, in place", tagged_mp3, true},
      {"an MP3 without a tag, through a copy", long_mp3(std::size_t{10} << 20), true},
      {"an MP4", standin::demo_mp4(std::size_t{1} << 20), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = part("full", row.bytes);
    struct sigaction former {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &former), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = row.bytes.size() + 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const MediaTags tags = tags_with("t", standin::cover_picture("a", "JPEG"), false);
    const PartFinish answer = row.mp3 ? WriteMp3Tags(path, tags) : WriteMp4Tags(path, tags);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &former, nullptr);

    EXPECT_FALSE(answer.done);
    EXPECT_EQ(TagProblemOf(answer), TagProblem::kNoRoom) << answer.note;
    EXPECT_EQ(answer.note, "no room on the disk for the tags (File too large)");
    EXPECT_TRUE(read_file(path) == row.bytes) << "the bytes as served";
    expect_only(path);
  }
}

TEST_F(MediaTagsTest, ALongMp3WhoseFramesMustAllMoveIsTaggedThroughACopy) {
  const std::string mp3 = long_mp3(std::size_t{10} << 20);
  const std::string path = part("long.mp3", mp3);
  const ino_t before = inode(path);
  const PartFinish answer = WriteMp3Tags(path, tags_with("长的", standin::cover_picture("a", "PNG"), true));
  EXPECT_TRUE(answer.done) << answer.note;
  const nlohmann::json id3 = ReadTags(path, "mp3");
  EXPECT_EQ(id3["title"], "长的");
  EXPECT_TRUE(FromHex(id3["cover"]) == standin::cover_picture("a", "PNG"));
  EXPECT_TRUE(audio_after_id3v2(read_file(path)) == mp3);
  EXPECT_NE(inode(path), before) << "a copy took the part's place";
  expect_only(path);
}

TEST(CoverForTags, JpegAndPngAsTheyCameGifAndBmpAsPngAnythingElseNone) {
  const std::string jpeg = standin::cover_picture("av1", "JPEG");
  const std::string png = standin::cover_picture("av1", "PNG");
  EXPECT_TRUE(CoverForTags(jpeg).bytes == jpeg);
  EXPECT_FALSE(CoverForTags(jpeg).png);
  EXPECT_TRUE(CoverForTags(png).bytes == png);
  EXPECT_TRUE(CoverForTags(png).png);

  for (const std::string& other : {gif_picture(), bmp_picture()}) {
    const TagPicture picture = CoverForTags(other);
    ASSERT_TRUE(picture.png) << picture.note;
    EXPECT_EQ(picture.bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_FALSE(decoded(other).isNull());
    EXPECT_EQ(decoded(picture.bytes), decoded(other)) << "the same pixels";
  }

  const struct {
    const char* name;
    std::string bytes;
    const char* note;
  } refused[] = {
      {"nothing came", "", "the cover could not be fetched"},
      {"an error page", "<html>404</html>", "the cover is not a JPEG, PNG, GIF or BMP picture"},
      {"a GIF header alone", "GIF89a\x02\x00", "the GIF cover could not be read"},
      {"a BMP header alone", "BM\x10\x00\x00\x00", "the BMP cover could not be read"},
  };
  for (const auto& row : refused) {
    const TagPicture picture = CoverForTags(row.bytes);
    EXPECT_TRUE(picture.bytes.empty()) << row.name;
    EXPECT_EQ(picture.note, row.note) << row.name;
  }
}

class TagCoverTest : public MediaTagsTest {
 protected:
  void SetUp() override {
    MediaTagsTest::SetUp();
    server_.route("GET", "/cover.jpg", ScriptedResponse{200, {{"Content-Type", "image/jpeg"}}, jpeg_});
    server_.route("GET", "/cover.gif", ScriptedResponse{200, {{"Content-Type", "image/gif"}}, gif_picture()});
    ASSERT_TRUE(server_.start());
  }
  Text at(const std::string& path) const {
    return Text::from_bytes("http://127.0.0.1:" + std::to_string(server_.port()) + path);
  }

  const std::string jpeg_ = standin::cover_picture("av7", "JPEG");
  LoopbackServer server_;
};

TEST_F(TagCoverTest, OneFetchServesTheWholeBatchAndAFailedOneGivesTagsWithoutAPicture) {
  const struct {
    const char* name;
    Text address;
    std::string picture;  // empty: none
    const char* note;
  } rows[] = {
      {"a JPEG", at("/cover.jpg"), jpeg_, ""},
      {"a GIF", at("/cover.gif"), CoverForTags(gif_picture()).bytes, ""},
      {"404", at("/missing.jpg"), "", "the cover could not be fetched"},
      {"refused", Text::from_bytes("http://127.0.0.1:9/cover.jpg"), "", "the cover could not be fetched"},
      {"no address", Text(), "", "the page has no cover address"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = server_.requests().size();
    auto cover = std::make_shared<TagCover>(row.address);
    const MediaTags texts = tags_with("批次", "", false);
    const auto mp3_step = TagStep(DownloadKind::kMp3, texts, cover);
    const auto mp4_step = TagStep(DownloadKind::kMp4, texts, cover);
    EXPECT_FALSE(TagStep(DownloadKind::kAss, texts, cover)) << "only MP3 and MP4 carry tags";
    const std::string mp3_path = part(std::string(row.name) + ".mp3", standin::tone_mp3());
    const std::string mp4_path = part(std::string(row.name) + ".mp4", standin::demo_mp4(std::size_t{1} << 18));
    EXPECT_TRUE(mp3_step(mp3_path).done);
    EXPECT_TRUE(mp4_step(mp4_path).done);
    EXPECT_EQ(cover->Picture().note, row.note);
    EXPECT_LE(server_.requests().size(), before + 1) << "one fetch for the batch";
    const nlohmann::json id3 = ReadTags(mp3_path, "mp3");
    const nlohmann::json ilst = ReadTags(mp4_path, "mp4");
    EXPECT_EQ(id3["title"], "批次");
    EXPECT_EQ(ilst["title"], "批次");
    EXPECT_TRUE(FromHex(id3["cover"]) == row.picture);
    EXPECT_TRUE(FromHex(ilst["cover"]) == row.picture);
  }
}

TEST_F(TagCoverTest, ACoverThatHangsIsCalledOffWhenTheProgramCloses) {
  BlackHoleListener hole;  // connections that never come up
  ASSERT_TRUE(hole.start());
  TagCover cover(Text::from_bytes("http://127.0.0.1:" + std::to_string(hole.port()) + "/cover.jpg"));
  AbandonTagCovers();
  // Without the call-off this waits for the 60 s connect time-out; the test
  // runner's time-out is the backstop.
  EXPECT_EQ(cover.Picture().note, "the cover fetch was called off");
  EXPECT_TRUE(cover.Picture().bytes.empty());
}

}  // namespace
}  // namespace pindrel

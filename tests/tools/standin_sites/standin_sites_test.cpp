// The stand-in sites serve what the program and the later actions read: the
// pictures decode, the MP3 is a run of MPEG frames, the player is a whole
// ActionScript 3 SWF, the manifest is code page 936 with its six fields, and
// each site answers at its paths.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <optional>

#include "net/fetch_bytes.h"
#include "foundation/text_between.h"
#include "foundation/text_primitives.h"
#include "tests/app/standin_fixture.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

class StandinSitesServe : public testing::StandinSitesTest {
 protected:
  ByteArray get(const std::string& host, const std::string& path) {
    return fetch_bytes(Text::from_bytes("http://" + host + path));
  }
};

TEST_F(StandinSitesServe, CoverPicturesDecodeInTheirFormats) {
  struct Row {
    const char* path;
    const char* format;
  } rows[] = {{"/cover/av1917648.jpg", "JPEG"}, {"/cover/av2000001.png", "PNG"}, {"/cover/av2000003.png", "PNG"}};
  for (const Row& r : rows) {
    const ByteArray bytes = get(sites.mirror_host(), r.path);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), r.format)) << r.path;
    EXPECT_EQ(image.size(), QSize(320, 200)) << r.path;
  }
}

TEST_F(StandinSitesServe, Mp3IsARunOfMpegLayer3Frames) {
  const ByteArray mp3 = get(sites.mirror_host(), "/mp3/av1917648.mp3");
  ASSERT_EQ(mp3.size() % 417, 0u);
  ASSERT_GT(mp3.size(), 0u);
  for (std::size_t at = 0; at < mp3.size(); at += 417)
    ASSERT_EQ(mp3.view().substr(at, 4), std::string_view("\xFF\xFB\x90\xC0", 4)) << at;
}

TEST_F(StandinSitesServe, ManifestIsCodePage936WithSixFields) {
  const Text manifest = bytes_to_text(get(sites.maker_host(), "/api/qelvo.txt"));
  const Text end = L(u8"【korlan】");
  EXPECT_EQ(TextBetween(manifest, L(u8"[文件版本]："), end), Text::from_bytes("1.1"));
  EXPECT_EQ(TextBetween(manifest, L(u8"[文件名称]："), end), L(u8"Pindrel视频解析 1.1"));
  EXPECT_EQ(TextBetween(manifest, L(u8"[下载地址]："), end),
            Text::from_bytes("http://" + sites.maker_host() + "/download/pindrel-1.1.zip"));
  EXPECT_EQ(TextBetween(manifest, L(u8"[更新说明]："), end), L(u8"1. 支持更多视频页面\r\n2. 修正封面保存"));
  EXPECT_FALSE(TextBetween(manifest, L(u8"[文件大小]："), end).empty());
  EXPECT_FALSE(TextBetween(manifest, L(u8"[文件MD5]："), end).empty());

  sites.set_manifest(std::string(L(u8"[文件版本]：1.0【korlan】").bytes()));
  EXPECT_EQ(TextBetween(bytes_to_text(get(sites.maker_host(), "/api/qelvo.txt")), L(u8"[文件版本]："), end),
            Text::from_bytes("1.0"));
}

// The fields of a SWF file that a player reads before it runs anything.
struct SwfLayout {
  char signature[3];
  int version = 0;
  std::uint32_t declared_length = 0;
  std::uint32_t actual_length = 0;  // 8 + the inflated body
  int width_px = 0, height_px = 0;
  double frame_rate = 0;
  std::vector<int> tags;  // tag codes in order; the End tag (0) last
  bool tags_end_at_the_end = false;
  bool as3 = false;  // FileAttributes says ActionScript 3
};

std::uint32_t le32(const QByteArray& b, qsizetype at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Reads a zlib-compressed ("CWS") SWF; nullopt when it is not one.
std::optional<SwfLayout> read_swf(const ByteArray& file) {
  const QByteArray bytes(file.view().data(), static_cast<qsizetype>(file.size()));
  if (bytes.size() < 8 || !bytes.startsWith("CWS")) return std::nullopt;
  SwfLayout s;
  std::copy_n(bytes.constData(), 3, s.signature);
  s.version = static_cast<unsigned char>(bytes[3]);
  s.declared_length = le32(bytes, 4);
  // qUncompress wants the inflated size first, big-endian.
  QByteArray framed(4, '\0');
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>((s.declared_length - 8) >> (24 - 8 * i));
  const QByteArray body = qUncompress(framed + bytes.mid(8));
  s.actual_length = static_cast<std::uint32_t>(8 + body.size());
  if (body.size() < 5) return s;
  // RECT: 5 bits of field width, then xmin, xmax, ymin, ymax in twips.
  auto bit = [&](qsizetype at) { return (static_cast<unsigned char>(body[at / 8]) >> (7 - at % 8)) & 1; };
  const int nbits = static_cast<unsigned char>(body[0]) >> 3;
  std::int64_t field[4] = {};
  qsizetype at = 5;
  for (std::int64_t& f : field) {
    for (int i = 0; i < nbits; ++i) f = (f << 1) | bit(at++);
    if (nbits > 0 && (f >> (nbits - 1)) & 1) f -= std::int64_t{1} << nbits;  // signed
  }
  s.width_px = static_cast<int>((field[1] - field[0]) / 20);
  s.height_px = static_cast<int>((field[3] - field[2]) / 20);
  qsizetype pos = (at + 7) / 8;
  if (pos + 4 > body.size()) return s;
  s.frame_rate = static_cast<unsigned char>(body[pos + 1]) + static_cast<unsigned char>(body[pos]) / 256.0;
  pos += 4;  // frame rate, frame count
  while (pos + 2 <= body.size()) {
    const int head = static_cast<unsigned char>(body[pos]) | static_cast<unsigned char>(body[pos + 1]) << 8;
    pos += 2;
    qsizetype length = head & 0x3f;
    if (length == 0x3f) {
      if (pos + 4 > body.size()) return s;
      length = le32(body, pos);
      pos += 4;
    }
    const int code = head >> 6;
    if (pos + length > body.size()) return s;
    if (code == 69 && length >= 1) s.as3 = (static_cast<unsigned char>(body[pos]) & 0x08) != 0;
    s.tags.push_back(code);
    pos += length;
    if (code == 0) {
      s.tags_end_at_the_end = pos == body.size();
      break;
    }
  }
  return s;
}

TEST_F(StandinSitesServe, ThePlayerIsAnActionScript3SwfOfTheBoxSize) {
  const std::string url = "http://" + sites.player_host() + "/source/js/libs/player/audioplayer.swf?soundFile=x";
  const ByteArray swf = fetch_bytes(Text::from_bytes(url));
  const std::optional<SwfLayout> s = read_swf(swf);
  ASSERT_TRUE(s.has_value()) << std::string(swf.view().substr(0, 16));
  EXPECT_GE(s->version, 10);  // the Sound and SampleData API of Flash Player 10
  EXPECT_EQ(s->declared_length, s->actual_length);
  EXPECT_EQ(s->width_px, 360);
  EXPECT_EQ(s->height_px, 27);
  EXPECT_EQ(s->frame_rate, 30.0);
  ASSERT_FALSE(s->tags.empty());
  EXPECT_EQ(s->tags.front(), 69);  // FileAttributes first,
  EXPECT_TRUE(s->as3);             // saying ActionScript 3
  const auto has = [&](int code) { return std::find(s->tags.begin(), s->tags.end(), code) != s->tags.end(); };
  EXPECT_TRUE(has(82) || has(72));  // the code (DoABC)
  EXPECT_TRUE(has(76));             // SymbolClass: the document class
  EXPECT_TRUE(has(1));              // ShowFrame
  EXPECT_EQ(s->tags.back(), 0);     // and End, exactly at the end of the data
  EXPECT_TRUE(s->tags_end_at_the_end);
}

TEST_F(StandinSitesServe, EachSiteAnswersAtItsPaths) {
  struct Row {
    std::string host;
    const char* path;
    const char* contains;
  } rows[] = {
      {sites.maker_host(), "/?api_error", "接口暂时不可用"},
      {sites.maker_host(), "/", "Korlan 的小工具"},
      {sites.maker_host(), "/Vantoro-jiexi.html", "Vantoro 视频解析"},
      {sites.player_host(), "/source/js/libs/player/audioplayer.swf?soundFile=x", "CWS"},
      {sites.forum_host(), "/", "Tessaly 论坛"},
      {sites.video_site_host(), "/video/av1917648/", "/video/av1917648'>Sorvek"},
      {sites.mirror_host(), "/ass/av1917648.ass", "[Script Info]"},
      {sites.mirror_host(), "/xml/av1917648.xml", "<chatid>av1917648</chatid>"},
      {sites.mirror_host(), "/mp4/av1917648.mp4", "ftypisom"},
  };
  for (const Row& r : rows) {
    const ByteArray body = get(r.host, r.path);
    EXPECT_NE(body.view().find(r.contains), std::string_view::npos) << r.path;
  }
  // The error page only for the bare key, not for a key that merely starts with it.
  EXPECT_EQ(get(sites.maker_host(), "/?api_errors").view().find("接口暂时不可用"), std::string_view::npos);
}

TEST_F(StandinSitesServe, FixedPortsAreConsecutiveFromTheBase) {
  standin::StandinSites fixed;
  // Ask the system for a free port, then use the next few from there; the
  // start may fail when one of them is taken, and then nothing stays bound.
  const int base = std::stoi(sites.forum_host().substr(sites.forum_host().find(':') + 1)) + 1;
  if (!fixed.start(base)) GTEST_SKIP() << "ports from " << base << " are taken";
  EXPECT_EQ(fixed.video_site_host(), "127.0.0.1:" + std::to_string(base));
  EXPECT_EQ(fixed.forum_host(), "127.0.0.1:" + std::to_string(base + 4));
}

}  // namespace
}  // namespace pindrel

// The file names downloads get: hostile titles made safe, extensions taken
// from the links, and the five links of a parse told apart.
#include "app/download_names.h"

#include <gtest/gtest.h>

#include <set>

#include <string>

#include "app/site_hosts.h"
#include "foundation/code_page/code_page.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {
namespace {

// True when `s` is well-formed UTF-8 (a cut never leaves half a character).
bool whole_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DownloadNamesTest, HostileTitlesBecomeSafeNames) {
  const struct {
    const char* why;
    std::string title;
    std::string name;  // FileNameFor(title, "av1917648", "mp4")
  } rows[] = {
      {"plain", "夏日祭的烟火", "夏日祭的烟火.mp4"},
      {"a slash is no folder", "AC/DC live", "AC_DC live.mp4"},
      {"climbing out", "../../etc/passwd", "_.._etc_passwd.mp4"},
      {"hidden file", ".bashrc", "bashrc.mp4"},
      {"an option to a command", "-rf --no-preserve-root", "rf --no-preserve-root.mp4"},
      {"dots and dashes together", "-.-.x", "x.mp4"},
      {"control bytes", "a\tb\nc\x01" "d\x7f" "e", "a b c d e.mp4"},
      {"nothing but controls", "\x01\x02\r\n", "av1917648.mp4"},
      {"empty title", "", "av1917648.mp4"},
      {"only dots", "..", "av1917648.mp4"},
      {"spaces at the ends", "  spaced out  ", "spaced out.mp4"},
      {"right-to-left override", "clip\u202Egpj.mp4", "clip gpj.mp4.mp4"},
      {"C1 control", "a\u0085b", "a b.mp4"},
      {"not UTF-8", "caf\xE9", "caf.mp4"},
      {"a lone lead byte at the end", "abc\xE7", "abc.mp4"},
      {"an overlong slash", "a\xC0\xAF" "b", "a  b.mp4"},
      {"exactly 200 bytes with the extension", std::string(196, 'x'), std::string(196, 'x') + ".mp4"},
      {"one past: cut", std::string(197, 'x'), std::string(196, 'x') + ".mp4"},
      // 65 characters of three bytes: the cut falls inside the 66th.
      {"cut between characters", repeat("烟", 70), repeat("烟", 65) + ".mp4"},
  };
  for (const auto& row : rows) {
    const std::string name = FileNameFor(row.title, "av1917648", "mp4");
    EXPECT_EQ(name, row.name) << row.why;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << row.why;
    EXPECT_TRUE(whole_utf8(name)) << row.why;
    EXPECT_EQ(name.find('/'), std::string::npos) << row.why;
  }
  EXPECT_EQ(FileNameFor("", "", "mp3"), "download.mp3") << "no title and no id";
}

TEST(DownloadNamesTest, TheSuffixAndExtensionTakeTheirRoomFirstWhateverGivesTheStem) {
  // ".mp3" is 4 bytes: a suffix of 188 bytes leaves 8 for the stem, 189
  // leaves 7, 196 leaves none.
  const std::string s188(188, '_'), s189(189, '_'), s196(196, '_');
  const struct {
    const char* why;
    std::string title, video_id, extension, suffix;
    std::string name;
  } rows[] = {
      {"8 bytes left: download fits whole", "", "", "mp3", s188, "download" + s188 + ".mp3"},
      {"7 bytes left: download is cut", "", "", "mp3", s189, "downloa" + s189 + ".mp3"},
      {"no byte left: no stem at all", "", "", "mp3", s196, s196 + ".mp3"},
      {"7 bytes left: the video id is cut", "", "av1917648", "mp3", s189, "av19176" + s189 + ".mp3"},
      {"7 bytes left: the title is cut between characters", "夏日祭", "av1", "mp3", s189, "夏日" + s189 + ".mp3"},
      {"no extension: no dot counted", "", "", "", std::string(193, '_'), "downloa" + std::string(193, '_')},
      {"a suffix and extension past the limit alone are cut there", "t", "", "mp3", std::string(199, '_'),
       std::string(199, '_') + "."},
  };
  for (const auto& row : rows) {
    const std::string name = FileNameFor(row.title, row.video_id, row.extension, row.suffix);
    EXPECT_EQ(name, row.name) << row.why;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << row.why;
  }
}

TEST(DownloadNamesTest, ExtensionsComeFromTheLinkElseFromTheKind) {
  const struct {
    const char* url;
    DownloadKind kind;
    const char* ext;
  } rows[] = {
      {"http://m/mp3/av1.mp3", DownloadKind::kMp3, "mp3"},
      {"http://m/cover/av1.PNG?size=big#top", DownloadKind::kCover, "png"},
      {"http://m/cover/av1", DownloadKind::kCover, "jpg"},
      {"http://m.example", DownloadKind::kMp4, "mp4"},            // the bare prefix: the host's dot is no extension
      {"http://m/a.b/c", DownloadKind::kAss, "ass"},
      {"http://m/x.tar.gz/", DownloadKind::kXml, "xml"},
      {"http://m/x.mp3?name=evil.sh", DownloadKind::kMp3, "mp3"},  // the query names nothing
      {"http://m/x.m-p3", DownloadKind::kMp3, "mp3"},              // not letters and digits only
      {"http://m/x.toolongext", DownloadKind::kMp4, "mp4"},
      // Only a scheme at the very start ends there; "://" further on is path.
      {"/x://h.mp4", DownloadKind::kMp3, "mp4"},
      {"a/b://c/d.xml", DownloadKind::kMp3, "xml"},          // "a/b" is no scheme: a "/" in it
      {"1http://h/d.xml", DownloadKind::kMp3, "xml"},        // a scheme begins with a letter
      {"http://h/p://q.ass", DownloadKind::kMp3, "ass"},     // a scheme, then "://" in the path
      {"http://h/a.mp3?u=http://x/y.mp4", DownloadKind::kAss, "mp3"},  // in the query
      {"http://h/a.mp3#http://x/y.mp4", DownloadKind::kAss, "mp3"},    // in the fragment
      {"svn+ssh.1-x://h.mp4", DownloadKind::kMp3, "mp3"},    // letters, digits, + - . : a scheme and a host
      {"//h.mp4", DownloadKind::kMp3, "mp3"},                // a host after "//", no path
      {"//h/a.ass", DownloadKind::kMp3, "ass"},
  };
  for (const auto& row : rows) EXPECT_EQ(LinkExtension(row.url, row.kind), row.ext) << row.url;
}

TEST(DownloadNamesTest, TheLinksOfAParseGetDistinctNamesAndMissingOnesAreMarked) {
  const Text prefix = MirrorLinkPrefix();
  ParseResultTexts r;
  r.videoId = Text::from_bytes("av1");
  r.title = local_text(u8"烟火/大会");
  r.mp3Url = concat_text({prefix, Text::from_bytes("/mp3/av1.mp3")});
  r.mp4Url = prefix;                                               // no MP4 block in the page
  r.assUrl = Text();                                               // an empty ASS link
  r.xmlUrl = concat_text({prefix, Text::from_bytes("/xml/av1.mp3")});  // a link whose name clashes with the MP3's
  r.coverUrl = Text::from_bytes("http://c.example/av1.mp3");          // and another
  const auto links = DownloadLinks(r, {});
  ASSERT_EQ(links.size(), 5u);
  const struct {
    DownloadKind kind;
    const char* name;
    bool missing;
  } want[] = {
      {DownloadKind::kMp3, "烟火_大会.mp3", false},
      {DownloadKind::kMp4, "烟火_大会.mp4", true},
      {DownloadKind::kAss, "烟火_大会.ass", true},
      {DownloadKind::kXml, "烟火_大会 (2).mp3", false},
      {DownloadKind::kCover, "烟火_大会 (3).mp3", false},
  };
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].kind, want[i].kind) << i;
    EXPECT_EQ(links[i].file_name, want[i].name) << i;
    EXPECT_EQ(links[i].missing, want[i].missing) << i;
  }
  EXPECT_EQ(links[0].url, local_to_utf8(r.mp3Url));

  const auto some = DownloadLinks(r, {DownloadKind::kCover, DownloadKind::kMp3});
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].kind, DownloadKind::kMp3) << "always in the order mp3, mp4, ass, xml, cover";
  EXPECT_EQ(some[1].file_name, "烟火_大会 (2).mp3");
}

TEST(DownloadNamesTest, ALongTitleKeepsItsNumberWhenTwoNamesClash) {
  ParseResultTexts r;
  r.title = local_text(std::u8string(300, u8'x'));
  r.mp3Url = Text::from_bytes("http://m/a.mp3");
  r.xmlUrl = Text::from_bytes("http://m/b.mp3");
  const auto links = DownloadLinks(r, {DownloadKind::kMp3, DownloadKind::kXml});
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].file_name, std::string(196, 'x') + ".mp3");
  EXPECT_EQ(links[1].file_name, std::string(192, 'x') + " (2).mp3");
}

// The name a kept-both file gets: the first free number from 2 on, from the
// title (else the id), the number kept however long the title.
TEST(DownloadNamesTest, AFreeNameTakesTheFirstNumberNotTaken) {
  const struct {
    const char* what;
    std::string title;
    std::set<std::string> taken;
    std::string expected;
  } rows[] = {
      {"only the plain name taken", "烟火", {"烟火.mp4"}, "烟火 (2).mp4"},
      {"2 and 3 taken as well", "烟火", {"烟火.mp4", "烟火 (2).mp4", "烟火 (3).mp4"}, "烟火 (4).mp4"},
      {"a gap is filled", "烟火", {"烟火 (3).mp4"}, "烟火 (2).mp4"},
      {"a title with nothing safe: the id", "///", {}, "___ (2).mp4"},
      {"an empty title: the id", "", {"av1 (2).mp4"}, "av1 (3).mp4"},
      {"a long title keeps its number", std::string(300, 'x'), {}, std::string(192, 'x') + " (2).mp4"},
  };
  for (const auto& r : rows) {
    const std::string name =
        FreeFileName(r.title, "av1", "mp4", [&](const std::string& n) { return r.taken.count(n) > 0; });
    EXPECT_EQ(name, r.expected) << r.what;
  }
}

TEST(DownloadNamesTest, KindLists) {
  const struct {
    const char* list;
    bool valid;
    std::size_t count;
  } rows[] = {
      {"mp3,mp4,ass,xml,cover", true, 5}, {"cover", true, 1}, {"mp3,mp3", true, 1},
      {"", false, 0},                     {"mp3,", false, 0}, {"MP3", false, 0},
      {"flac", false, 0},
  };
  for (const auto& row : rows) {
    const auto kinds = DownloadKindsFromList(row.list);
    EXPECT_EQ(kinds.has_value(), row.valid) << row.list;
    if (kinds) {
      EXPECT_EQ(kinds->size(), row.count) << row.list;
    }
  }
}

}  // namespace
}  // namespace pindrel

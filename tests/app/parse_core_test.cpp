// The parse core without windows: the identifier cut, the seven marker cuts on
// small pages that show each marker's exact bytes, the report lines, and the
// command-line tool pindrel-parse against the stand-in mirror.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "app/page_fetch.h"
#include "app/video_page_parse.h"
#include "foundation/code_page/code_page.h"
#include "foundation/text_primitives.h"
#include "standin_fixture.h"
#include "tests/support/black_hole_listener.h"
#include "tests/support/hostile_servers.h"
#include "tests/support/loopback.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_text.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

// Fixture for the cuts without windows: each test sees the video site host "v.test" and the mirror
// host "m.test". The host pair that stood before the test is put back afterward, so no test leaks
// its hosts into the next.
class ParseCore : public ::testing::Test {
 protected:
  // CurrentSiteHosts() returns a reference, so the copy must be taken before the two writes below.
  // Taken after them, TearDown would only restore v.test and m.test.
  void SetUp() override {
    saved_ = CurrentSiteHosts();
    CurrentSiteHosts().videoSiteHost = Text::from_bytes("v.test");
    CurrentSiteHosts().mirrorHost = Text::from_bytes("m.test");
  }
  // Assigning the whole struct restores both hosts at once, also after a test that failed part
  // way.
  void TearDown() override { CurrentSiteHosts() = saved_; }

 private:
  // The host pair as it stood before SetUp; only TearDown reads it.
  SiteHosts saved_;
};

TEST_F(ParseCore, VideoIdIsCutBetweenThePrefixAndTheNextSlash) {
  struct Row {
    const char* address;
    const char* id;
  } rows[] = {
      {"http://v.test/video/av1917648/", "av1917648"},
      {"http://v.test/video/av1917648/index_2.html#page", "av1917648"},  // the rest is ignored
      {"http://v.test/video/av1917648", ""},                             // no closing slash
      {"http://v.test/video//", ""},
      {"https://v.test/video/av1/", ""},                                 // another scheme
      {"http://V.TEST/video/av1/", ""},                                  // letter case counts
      {"http://other.test/video/av1/", ""},
      {"see http://v.test/video/av7/ there", "av7"},                     // not anchored
      {"", ""},
  };
  // Each row is checked on its own; the address streamed after the check names the failing row.
  for (const Row& r : rows)
    EXPECT_EQ(VideoIdFromAddress(Text::from_bytes(r.address)), Text::from_bytes(r.id)) << r.address;
  EXPECT_EQ(MirrorPageAddress(Text::from_bytes("av1")), Text::from_bytes("http://m.test/video/av1"));
  // An empty identifier still gives the bare directory address. A failed identifier cut therefore
  // still sends a request for "/video/", which is the request line the window tests expect on
  // their failure rows.
  EXPECT_EQ(MirrorPageAddress(Text()), Text::from_bytes("http://m.test/video/"));
}

// A page with every marker, built from its pieces so that one piece at a time
// can be broken.
struct PagePieces {
  // The three meta markers need a CR right after the closing " />". LF alone makes those three
  // cuts miss, while CR alone is enough.
  std::string line_end = "\r\n";  // after each meta tag
  // Exactly 24 spaces stand between each Data_Title span and its Data_Data span. The MP4 and ASS
  // markers include this run, so 23 spaces, 25 spaces or a tab breaks both cuts.
  std::string spaces = std::string(24, ' ');
  // The MP3 path sits inside PlayMp3("..."); its markers lie outside the run of spaces, so this
  // cut survives when the spaces change.
  std::string mp3 = "/mp3/a.mp3";
};

// Joins the pieces in page order: the title, uploader and cover meta lines, then the MP4/MP3
// block, then the ASS/XML block. The default pieces give the complete page checked in
// SevenFieldsFromACompletePage.
std::string page_from(const PagePieces& p) {
  return "<meta property=\"og:title\" content=\"标题\" />" + p.line_end +
         "<meta property=\"og:video:director\" content=\"上传者\" />" + p.line_end +
         "<meta property=\"og:image\" content=\"http://c.test/c.jpg\" />" + p.line_end +
         "<span class='Data_Title'>MP4/MP3下载</span>" + p.spaces +
         "<span class='Data_Data'><a href='/v.mp4' target='_blank' title='MP4下载'>MP4</a>"
         "<a onclick='PlayMp3(\"" + p.mp3 + "\");' href='#'>MP3</a></span>"
         "<span class='Data_Title'>ASS/XML弹幕下载</span>" + p.spaces +
         "<span class='Data_Data'><a href='http://a.test/a.ass' target='_blank'>ASS<dis480>弹幕</dis480></a>"
         "<a href='/x.xml' target='_blank'>XML<dis480>弹幕</dis480></a></span>\r\n";
}

ParseResultTexts cut(const std::string& utf8_page) {
  // A fresh result, so a field the cut does not write keeps its default empty value.
  ParseResultTexts r;
  CutVideoFields(utf8_to_local(Text::from_bytes(utf8_page)), Text::from_bytes("http://m.test"), r);
  return r;
}

// On the complete page the MP4, MP3 and XML links are relative and get the mirror prefix. The ASS
// link is already absolute and is kept as it stands.
TEST_F(ParseCore, SevenFieldsFromACompletePage) {
  const ParseResultTexts r = cut(page_from({}));
  EXPECT_EQ(r.title, L(u8"标题"));
  EXPECT_EQ(r.uploader, L(u8"上传者"));
  EXPECT_EQ(r.coverUrl, Text::from_bytes("http://c.test/c.jpg"));
  EXPECT_EQ(r.mp4Url, Text::from_bytes("http://m.test/v.mp4"));
  EXPECT_EQ(r.mp3Url, Text::from_bytes("http://m.test/mp3/a.mp3"));
  EXPECT_EQ(r.assUrl, Text::from_bytes("http://a.test/a.ass"));  // no prefix
  EXPECT_EQ(r.xmlUrl, Text::from_bytes("http://m.test/x.xml"));
}

// Each block breaks one piece of page_from and checks which cuts then miss, which shows how exact
// each marker's bytes are.
TEST_F(ParseCore, MarkersMatchOnlyTheirExactBytes) {
  {
    PagePieces p;
    p.line_end = "\n";  // LF without CR: none of the three meta fields
    const ParseResultTexts got = cut(page_from(p));
    EXPECT_TRUE(got.title.empty());
    EXPECT_TRUE(got.uploader.empty());
    EXPECT_TRUE(got.coverUrl.empty());
    // The MP4 cut still succeeds because its markers lie in the span block, where the line end
    // between the meta tags plays no part.
    EXPECT_EQ(got.mp4Url, Text::from_bytes("http://m.test/v.mp4"));
  }
  {
    PagePieces p;
    p.line_end = "\r";  // CR alone is enough
    const ParseResultTexts got = cut(page_from(p));
    EXPECT_EQ(got.title, L(u8"标题"));
    EXPECT_EQ(got.coverUrl, Text::from_bytes("http://c.test/c.jpg"));
  }
  {
    // Only the title line lacks its CR: the cut runs on to the next CR, as
    // the marker pair says.
    const std::string page = "<meta property=\"og:title\" content=\"标题\" />\n<b>x</b>\" />\r\n";
    // The title cut runs from its start marker to the next " /> followed by CR. The first " />
    // here is followed by LF, so the cut continues to the later one, and the title takes in the
    // LF, the b tag and the stray quote.
    EXPECT_EQ(cut(page).title, L(u8"标题\" />\n<b>x</b>"));
  }
  // Rows that break only the run of spaces between the title and data spans.
  struct Row {
    const char* what;
    std::string spaces;
  } rows[] = {{"23 spaces", std::string(23, ' ')}, {"25 spaces", std::string(25, ' ')},
              {"a tab among them", std::string(23, ' ') + "\t"}};
  // With the spaces wrong the MP4 cut finds nothing, so mp4Url is the bare prefix. The ASS link,
  // which gets no prefix, stays empty.
  for (const Row& r : rows) {
    PagePieces p;
    p.spaces = r.spaces;
    const ParseResultTexts got = cut(page_from(p));
    EXPECT_EQ(got.mp4Url, Text::from_bytes("http://m.test")) << r.what;
    EXPECT_TRUE(got.assUrl.empty()) << r.what;
    EXPECT_EQ(got.mp3Url, Text::from_bytes("http://m.test/mp3/a.mp3")) << r.what;  // its markers do not involve the spaces
  }
}

TEST_F(ParseCore, EmptyPageGivesEmptyFieldsAndBarePrefixes) {
  const ParseResultTexts r = cut("");
  EXPECT_TRUE(r.title.empty());
  EXPECT_TRUE(r.uploader.empty());
  EXPECT_TRUE(r.coverUrl.empty());
  EXPECT_TRUE(r.assUrl.empty());
  EXPECT_EQ(r.mp3Url, Text::from_bytes("http://m.test"));
  EXPECT_EQ(r.mp4Url, Text::from_bytes("http://m.test"));
  EXPECT_EQ(r.xmlUrl, Text::from_bytes("http://m.test"));
}

// Each field's search starts at the beginning of the page, not where the previous cut ended. So
// the cover, which stands before the title, is still found, and of two title tags the first gives
// the title.
TEST_F(ParseCore, FirstOccurrenceWinsAndEachCutSearchesFromTheStart) {
  // The cover tag stands before the title tag, and the title tag twice.
  const std::string page =
      "<meta property=\"og:image\" content=\"first.jpg\" />\r"
      "<meta property=\"og:title\" content=\"一\" />\r"
      "<meta property=\"og:title\" content=\"二\" />\r";
  // Each line here ends in CR alone, which the meta markers accept, as shown in
  // MarkersMatchOnlyTheirExactBytes.
  const ParseResultTexts r = cut(page);
  EXPECT_EQ(r.title, L(u8"一"));
  EXPECT_EQ(r.coverUrl, Text::from_bytes("first.jpg"));
}

// VideoReportLines yields eight lines in a fixed order, seven labelled fields and a closing note.
// Each line is framed by CR LF before and after.
TEST(ReportLines, EightLinesWithTheirLabels) {
  ParseResultTexts r;
  r.title = L(u8"标题");
  r.uploader = Text();  // an empty field is a label with nothing after it
  r.coverUrl = Text::from_bytes("c");
  r.mp3Url = Text::from_bytes("m3");
  r.mp4Url = Text::from_bytes("m4");
  r.assUrl = Text::from_bytes("a");
  r.xmlUrl = Text::from_bytes("x");
  // The result is indexed with size_t below, so it is an indexable container of at least eight
  // Texts.
  const auto lines = VideoReportLines(r);
  const Text expected[8] = {
      L(u8"\r\n视频名称：标题\r\n"), L(u8"\r\nUp主：\r\n"),        L(u8"\r\n封面：c\r\n"),
      L(u8"\r\nMp3下载：m3\r\n"),    L(u8"\r\nMp4下载：m4\r\n"),   L(u8"\r\nAss弹幕下载：a\r\n"),
      L(u8"\r\nXML弹幕下载：x\r\n"), L(u8"\r\n温馨提醒：推荐使用迅雷进行下载，感谢Sorvek提供的端口！\r\n"),
  };
  // The index streamed with each failure names the line that differs.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], expected[i]) << i;
}

using FetchAndParse = testing::StandinSitesTest;

// FetchPage returns the response body as Text, and empty text for a 404 with an empty body. The
// mirror records both requests, and the first is a GET with no body.
TEST_F(FetchAndParse, FetchPageGivesTheBodyOrNothing) {
  // The mirror page of this demo video carries an og:title tag, so finding it shows the body came
  // through.
  const Text page = FetchPage(mirror("/video/av1917648"));
  EXPECT_NE(find_text(page, Text::from_bytes("og:title")), -1);
  EXPECT_TRUE(FetchPage(mirror("/no/such/page")).empty());  // a 404 with an empty body
  const auto requests = sites.mirror().requests();
  // Two calls and two recorded requests, so each FetchPage call made exactly one request.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_TRUE(requests[0].body.empty());
}

// ParseVideoAddress writes the global ParseResult. The value left in assUrl beforehand shows the
// field is overwritten even when the page's ASS link is empty.
TEST_F(FetchAndParse, ParseVideoAddressWritesAllNineFields) {
  ParseResult.assUrl = Text::from_bytes("left over");
  ParseVideoAddress(video_page("av2000003/"));
  EXPECT_EQ(ParseResult.videoId, Text::from_bytes("av2000003"));
  EXPECT_EQ(ParseResult.title, L(u8"弹幕链接为空的示例"));
  EXPECT_TRUE(ParseResult.assUrl.empty());
  // This demo page has an empty XML link, so xmlUrl is only the mirror prefix, the same text
  // mirror("") gives.
  EXPECT_EQ(ParseResult.xmlUrl, mirror(""));
}

// pindrel-parse, run as its own process, with its two streams apart.
using testing::ToolOutput;

// Runs the program named by PINDREL_PARSE_TOOL with the given argument string. Exit status,
// standard output and standard error are captured separately in a ToolOutput.
ToolOutput run_tool(const std::string& args) { return testing::run_tool(PINDREL_PARSE_TOOL, args); }

// Builds command lines for the tool against the loopback sites.
class ParseTool : public testing::StandinSitesTest {
 protected:
  // The mirror host is a parameter, so a test can point the tool at a misbehaving or absent
  // server. The video site host stays that of the loopback sites, which the address must match for
  // the identifier cut to succeed.
  std::string hosts(const std::string& mirror_host) const {
    return "--video-site-host " + sites.video_site_host() + " --mirror-host " + mirror_host;
  }
  // Starts with a space so it can be appended straight after hosts(). Whether id_and_rest ends in
  // a slash decides whether an identifier is found.
  std::string address(const std::string& id_and_rest) const {
    return " http://" + sites.video_site_host() + "/video/" + id_and_rest;
  }
};

// On success the tool exits 0, writes nothing to standard error, and prints the eight report lines
// in UTF-8 with each CR LF turned into one LF. For example, "\r\n视频名称：X\r\n" becomes "\n视频名称：X\n".
TEST_F(ParseTool, PrintsTheReportAsUtf8) {
  const ToolOutput ok = run_tool(hosts(sites.mirror_host()) + address("av1917648/"));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  const std::string m = "http://" + sites.mirror_host();
  EXPECT_EQ(ok.out, "\n视频名称：【MMD】夏日祭的烟火 ～Vantoro示例～\n\nUp主：星野小夜\n\n封面：" + m +
                        "/cover/av1917648.jpg\n\nMp3下载：" + m + "/mp3/av1917648.mp3\n\nMp4下载：" + m +
                        "/mp4/av1917648.mp4\n\nAss弹幕下载：" + m + "/ass/av1917648.ass\n\nXML弹幕下载：" + m +
                        "/xml/av1917648.xml\n\n温馨提醒：推荐使用迅雷进行下载，感谢Sorvek提供的端口！\n");
}

// The JSON object, read back by a JSON parser, holds what the same parse
// stores in ParseResult, field for field, as UTF-8, and "complete": the page
// came whole.
TEST_F(ParseTool, JsonHoldsTheNineFieldsOfTheParse) {
  // The three demo videos that parse: the complete one, one without an uploader or MP4 block, and
  // one with empty comment links.
  for (const char* id : {"av1917648", "av2000001", "av2000003"}) {
    const ToolOutput run = run_tool("--json " + hosts(sites.mirror_host()) + address(std::string(id) + "/"));
    ASSERT_EQ(run.status, 0) << id << run.err;
    ASSERT_FALSE(run.out.empty());
    // The output ends in a newline; the JSON parser skips trailing whitespace, so it still reads
    // one value.
    EXPECT_EQ(run.out.back(), '\n');
    const nlohmann::json got = nlohmann::json::parse(run.out);  // throws on anything but one JSON value
    ASSERT_TRUE(got.is_object());

    // The same parse, run in this process, fills ParseResult for comparison. It uses the fixture's
    // hosts, the same ones hosts() passed to the tool.
    ParseVideoAddress(video_page(std::string(id) + "/"));
    const std::pair<const char*, const Text*> fields[] = {
        {"videoId", &ParseResult.videoId}, {"title", &ParseResult.title},     {"uploader", &ParseResult.uploader},
        {"coverUrl", &ParseResult.coverUrl}, {"mp3Url", &ParseResult.mp3Url}, {"mp4Url", &ParseResult.mp4Url},
        {"assUrl", &ParseResult.assUrl},   {"xmlUrl", &ParseResult.xmlUrl},   {"pageText", &ParseResult.pageText},
    };
    // Nine fields plus "complete" makes ten keys, so the object holds no other key.
    EXPECT_EQ(got.size(), std::size(fields) + 1) << id;
    ASSERT_TRUE(got.contains("complete") && got["complete"].is_boolean()) << id;
    EXPECT_TRUE(got["complete"].get<bool>()) << id;
    for (const auto& [name, text] : fields) {
      ASSERT_TRUE(got.contains(name) && got[name].is_string()) << id << " " << name;
      // ParseResult holds local code page text, and local_to_utf8 turns it into UTF-8 so it
      // compares directly with the tool's strings, pageText included.
      EXPECT_EQ(got[name].get<std::string>(), local_to_utf8(*text)) << id << " " << name;
    }
    // The in-process fetch must have returned the page, so the comparisons above were not between
    // empty texts.
    EXPECT_FALSE(ParseResult.pageText.empty());
  }
}

// Gives a server's host text, used both in the host options and in the expected cause lines.
const auto host_of = HostileServers::host;

// Each way a parse fails, on its own loopback case with shortened limits: the
// window program's message, then one line naming the cause; nothing on
// standard output.
TEST_F(ParseTool, FailureNamesItsCause) {
  // Starts a fixed set of misbehaving loopback servers; the references below give them short
  // names.
  HostileServers h;
  ASSERT_TRUE(h.start());
  const RawSocketServer& silent = h.mute;
  const RawSocketServer& closing = h.closing;
  const RawSocketServer& trickle = h.trickle;
  const RawSocketServer& chain = h.chain;
  const RawSocketServer& endless = h.endless;
  // A status, then silence: the status comes first among the causes, and a
  // 200 cut short by a limit is named by the limit.
  RawSocketServer missing_then_silent([](RawConnection& c) {
    // Announces 100 bytes, sends 3, then holds the connection open. The cause reported is the 404
    // status, not the idle time-out that ends the wait.
    c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nnot");
    c.hold();
  });
  // Same shape with status 200. The partial body holds no title, so the parse fails, and the cause
  // reported is the time-out that cut it short rather than the missing title.
  RawSocketServer ok_then_silent([](RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>");
    c.hold();
  });
  // Both servers are started before any row runs; a failed start stops the test.
  for (RawSocketServer* s : {&missing_then_silent, &ok_then_silent}) ASSERT_TRUE(s->start());
  // Its port serves the connect time-out row, whose expected cause is a time-out while connecting.
  BlackHoleListener hole;
  ASSERT_TRUE(hole.start());
  const std::string hole_host = "127.0.0.1:" + std::to_string(hole.port());
  // Its port serves the refused row, whose expected cause is "connection refused".
  const std::string refused_host = "127.0.0.1:" + std::to_string(closed_port());
  // An over-long label fails in the local resolver, before any query is sent.
  const std::string unknown_host = std::string(70, 'a') + ".invalid";

  struct Row {
    const char* what;
    std::string args;
    // Causes name the host together with its port. A host given without a port shows port 80, as
    // in the unknown-host row.
    std::string cause;
  } rows[] = {
      {"no identifier", hosts(sites.mirror_host()) + address("av1917648"), "no video identifier in the address"},
      {"port out of range", hosts("127.0.0.1:70000") + address("av1917648/"),
       "the address cannot be used: 127.0.0.1:70000"},
      {"unknown host", hosts(unknown_host) + address("av1917648/"), "host not found: " + unknown_host + ":80"},
      {"refused", hosts(refused_host) + address("av1917648/"), "connection refused by " + refused_host},
      {"no connection in time", "--connect-timeout 0.3 " + hosts(hole_host) + address("av1917648/"),
       "time-out connecting to " + hole_host},
      {"silent server", "--idle-timeout 0.3 " + hosts(host_of(silent)) + address("av1917648/"),
       "time-out waiting for " + host_of(silent)},
      {"closed without a response", hosts(host_of(closing)) + address("av1917648/"),
       "no response from " + host_of(closing)},
      {"a trickle", "--low-speed-window 0.3 " + hosts(host_of(trickle)) + address("av1917648/"),
       "too slow: fewer than 1024 bytes in 0.3 s from " + host_of(trickle)},
      {"slow redirections", "--deadline 0.7 " + hosts(host_of(chain)) + address("av1917648/"),
       "deadline of 0.7 s passed waiting for " + host_of(chain)},
      {"a body without end", "--max-page-bytes 65536 " + hosts(host_of(endless)) + address("av1917648/"),
       "page larger than 65536 bytes from " + host_of(endless)},
      {"404, then silence", "--idle-timeout 0.3 " + hosts(host_of(missing_then_silent)) + address("av1917648/"),
       "HTTP status 404 from " + host_of(missing_then_silent)},
      {"200, then silence", "--idle-timeout 0.3 " + hosts(host_of(ok_then_silent)) + address("av1917648/"),
       "time-out waiting for " + host_of(ok_then_silent)},
      {"not found", hosts(sites.mirror_host()) + address("av404/"), "HTTP status 404 from " + sites.mirror_host()},
      {"no title (LF line ends)", hosts(sites.mirror_host()) + address("av2000002/"), "the page had no title"},
      {"--json changes nothing", "--json " + hosts(sites.mirror_host()) + address("av2000002/"), "the page had no title"},
  };
  // Every failure exits with status 1 and prints nothing on standard output. Standard error holds
  // the window program's failure message, then a single cause line.
  for (const Row& r : rows) {
    const ToolOutput run = run_tool(r.args);
    EXPECT_EQ(run.status, 1) << r.what;
    EXPECT_EQ(run.out, "") << r.what;
    EXPECT_EQ(run.err, "亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~\ncause: " + r.cause + "\n") << r.what;
  }
}

// A complete 200 response whose Content-Length equals the page size, so the page arrives whole and
// any failure comes from the page itself.
std::string page_response(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
}

// Failures of the exchange that a response came for, or that no request went
// out for, each named as what happened and where: after a redirection, the
// host that failed.
TEST_F(ParseTool, FailureNamesWhatTheServerDid) {
  // A second set of misbehaving servers, for redirections and responses that cannot be read.
  HostileServers h;
  ASSERT_TRUE(h.start());
  const RawSocketServer& loop = h.loop;
  const RawSocketServer& to_file = h.to_file;
  const RawSocketServer& to_gopher = h.to_gopher;
  const RawSocketServer& to_dict = h.to_dict;
  const RawSocketServer& control_location = h.control_location;
  const RawSocketServer& huge_head = h.huge_head;
  const RawSocketServer& negative_length = h.negative_length;
  const RawSocketServer& to_refused = h.to_refused;
  // The port to_refused redirects to. The cause names this host, not the one first asked.
  const std::string refused_host = "127.0.0.1:" + std::to_string(h.refused_port);
  // A page that the tool's UTF-8 conversion rejects, as its cause row states.
  RawSocketServer not_utf8(RawSocketServer::reply(page_response(std::string(2000, '\x81') + "@")));
  // The explicit length of 8 keeps the leading zero byte, which would otherwise end the literal at
  // once.
  RawSocketServer zero_first(RawSocketServer::reply(page_response(std::string("\0<title>", 8))));
  // A 200 response with Content-Length 0.
  RawSocketServer empty(RawSocketServer::reply(page_response("")));
  for (RawSocketServer* s : {&not_utf8, &zero_first, &empty}) ASSERT_TRUE(s->start());
  // A host that is not ASCII, named in UTF-8 like the rest of the output
  // (libcurl cannot make a name to resolve of its bytes in code page 936).
  const std::string wide_host = "\xE4\xBE\x8B\xE5\xAD\x90.invalid";  // 例子.invalid

  struct Row {
    const char* what;
    std::string args;
    // After a redirection, the host named is the one where the exchange failed.
    std::string cause;
  } rows[] = {
      {"a redirection loop", hosts(host_of(loop)) + address("av1917648/"),
       "more than 10 redirections, the last from " + host_of(loop)},
      {"redirected to file:", hosts(host_of(to_file)) + address("av1917648/"),
       "redirection to a scheme other than http or https from " + host_of(to_file)},
      {"redirected to gopher:", hosts(host_of(to_gopher)) + address("av1917648/"),
       "redirection to a scheme other than http or https from " + host_of(to_gopher)},
      {"redirected to dict:", hosts(host_of(to_dict)) + address("av1917648/"),
       "redirection to a scheme other than http or https from " + host_of(to_dict)},
      {"a control byte in Location", hosts(host_of(control_location)) + address("av1917648/"),
       "a response that cannot be read from " + host_of(control_location)},
      {"a head past libcurl's limit", hosts(host_of(huge_head)) + address("av1917648/"),
       "a response that cannot be read from " + host_of(huge_head)},
      {"a negative Content-Length", hosts(host_of(negative_length)) + address("av1917648/"),
       "a response that cannot be read from " + host_of(negative_length)},
      {"redirected to a port where nothing listens", hosts(host_of(to_refused)) + address("av1917648/"),
       "connection refused by " + refused_host},
      {"a host that is not ASCII", hosts(wide_host) + address("av1917648/"),
       "the address cannot be used: " + wide_host + ":80"},
      {"a page the conversion cannot hold", hosts(host_of(not_utf8)) + address("av1917648/"),
       "the page is not UTF-8 the conversion can read"},
      {"a page that starts with a zero byte", hosts(host_of(zero_first)) + address("av1917648/"),
       "the page starts with a zero byte"},
      {"an empty page", hosts(host_of(empty)) + address("av1917648/"), "the page was empty"},
  };
  // Same output rules as FailureNamesItsCause: status 1, nothing on standard output, the message
  // and one cause line on standard error.
  for (const Row& r : rows) {
    const ToolOutput run = run_tool(r.args);
    EXPECT_EQ(run.status, 1) << r.what;
    EXPECT_EQ(run.out, "") << r.what;
    EXPECT_EQ(run.err, "亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~\ncause: " + r.cause + "\n") << r.what;
  }
}

// A video identifier holding a control byte makes a mirror address that is
// never sent: no request reaches the mirror, and the cause says so.
TEST_F(ParseTool, IdentifierWithAControlByteIsNeverSent) {
  // Would answer with a page; it is used only to show that no request reaches it.
  RawSocketServer mirror(RawSocketServer::reply(page_response("<title>")));
  ASSERT_TRUE(mirror.start());
  // CR, LF, tab and DEL each make the mirror address unusable, so the tool stops before
  // connecting.
  for (const char* control : {"\r", "\n", "\t", "\x7f"}) {
    // Inside single quotes the shell passes every byte as it is.
    const std::string quoted = " 'http://" + sites.video_site_host() + "/video/av1" + control + "2/'";
    const ToolOutput run = run_tool(hosts(host_of(mirror)) + quoted);
    // The control byte's value, streamed with each failure, names the failing case.
    EXPECT_EQ(run.status, 1) << static_cast<int>(*control);
    EXPECT_EQ(run.err, "亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~\ncause: the address cannot be used: " +
                           host_of(mirror) + "\n")
        << static_cast<int>(*control);
  }
  // Checked after all four runs: none of them reached the server.
  EXPECT_TRUE(mirror.requests().empty());
}

// A page that came cut short is parsed as far as it came, as the window
// program parses it; the tool says what cut it on standard error, and the
// JSON object says "complete": false.
TEST_F(ParseTool, PageCutShortIsParsedWithAWarning) {
  // A head holding only a title line, so whatever part of the page arrives still yields a title.
  const std::string head = "<meta property=\"og:title\" content=\"T\" />\r\n";
  // The status line, then the given framing header, then the blank line and the head. With
  // Content-Length 100000 the server sends far less than it announces.
  const auto partial = [head](const std::string& framing) { return "HTTP/1.1 200 OK\r\n" + framing + "\r\n" + head; };
  RawSocketServer fewer(RawSocketServer::reply(partial("Content-Length: 100000\r\n")));
  // A chunked body whose first chunk is the head, followed by a chunk size line that is not hex.
  RawSocketServer broken_chunk(RawSocketServer::reply(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + [&head] {
        char size[16];
        // %zx prints the size in lowercase hex. The head is 42 bytes, so this writes "2a\r\n".
        std::snprintf(size, sizeof size, "%zx\r\n", head.size());
        return std::string(size);
      }() + head + "\r\nzz-not-a-size\r\n"));
  // Sends the partial response, waits 50 ms so that it is read, then resets the connection.
  RawSocketServer reset([&partial](RawConnection& c) {
    c.send(partial("Content-Length: 100000\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.reset();
  });
  // Sends the partial response and then stays silent with the connection open, so whichever limit
  // the row sets ends the transfer.
  RawSocketServer silent([&partial](RawConnection& c) {
    c.send(partial("Content-Length: 100000\r\n"));
    c.hold();
  });
  for (RawSocketServer* s : {&fewer, &broken_chunk, &reset, &silent}) ASSERT_TRUE(s->start());
  struct Row {
    const char* what;
    std::string args;
    std::string warning;
  } rows[] = {
      {"fewer bytes than announced", hosts(host_of(fewer)) + address("av1917648/"),
       "the connection to " + host_of(fewer) + " closed before the whole page came"},
      {"a broken chunk", hosts(host_of(broken_chunk)) + address("av1917648/"),
       "the page from " + host_of(broken_chunk) + " broke off"},
      {"a reset", hosts(host_of(reset)) + address("av1917648/"), "connection reset by " + host_of(reset)},
      {"the low-speed limit", "--low-speed-window 0.3 " + hosts(host_of(silent)) + address("av1917648/"),
       "too slow: fewer than 1024 bytes in 0.3 s from " + host_of(silent)},
      {"the deadline", "--deadline 0.3 " + hosts(host_of(silent)) + address("av1917648/"),
       "deadline of 0.3 s passed waiting for " + host_of(silent)},
      {"the idle time-out", "--idle-timeout 0.3 " + hosts(host_of(silent)) + address("av1917648/"),
       "time-out waiting for " + host_of(silent)},
  };
  // A page cut short is not a failure. The tool exits 0, prints a report beginning with the title,
  // and writes one warning line on standard error.
  for (const Row& r : rows) {
    const ToolOutput run = run_tool(r.args);
    EXPECT_EQ(run.status, 0) << r.what;
    EXPECT_TRUE(run.out.starts_with("\n视频名称：T\n")) << r.what << ": " << run.out.substr(0, 80);
    EXPECT_EQ(run.err, "warning: " + r.warning + "; parsed what came\n") << r.what;

    // The same run with --json: "complete" is false, and standard error matches the plain run's
    // warning exactly.
    const ToolOutput json = run_tool("--json " + r.args);
    ASSERT_EQ(json.status, 0) << r.what;
    const nlohmann::json got = nlohmann::json::parse(json.out);
    EXPECT_EQ(got["title"], "T") << r.what;
    EXPECT_EQ(got["complete"], false) << r.what;
    EXPECT_EQ(json.err, run.err) << r.what;
  }
}

// A page with its title at the start, sent without a length in two pieces
// (so that the first has been read when the second passes the cap): one of
// exactly the cap parses; one byte past the cap fails as a whole, although the
// part already read holds the title.
TEST_F(ParseTool, PagePastTheCapFailsWholeEvenWithATitleInIt) {
  // A 42-byte title line plus 100000 spaces, so page.size() is 100042.
  const std::string page = "<meta property=\"og:title\" content=\"T\" />\r\n" + std::string(100'000, ' ');
  // Sends headers with Connection: close and no length, the first 1000 bytes, a 100 ms pause, then
  // the rest. The body ends when the connection closes.
  RawSocketServer server([&page](RawConnection& c) {
    // If the first send fails, the handler returns without sending the rest.
    if (!c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + page.substr(0, 1000))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.send(std::string_view(page).substr(1000));
  });
  ASSERT_TRUE(server.start());
  const std::string args = hosts(host_of(server)) + address("av1917648/");

  // With the cap equal to the page size, all 100042 bytes fit and the title is parsed.
  const ToolOutput at_cap = run_tool("--max-page-bytes " + std::to_string(page.size()) + " " + args);
  EXPECT_EQ(at_cap.status, 0) << at_cap.err;
  EXPECT_TRUE(at_cap.out.starts_with("\n视频名称：T\n")) << at_cap.out.substr(0, 100);

  // With the cap at 100041, the second piece takes the total past it. The run fails with no
  // output, even though the first 1000 bytes hold the title.
  const ToolOutput past = run_tool("--max-page-bytes " + std::to_string(page.size() - 1) + " " + args);
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.out, "");
  EXPECT_EQ(past.err, "亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~\ncause: page larger than " +
                          std::to_string(page.size() - 1) + " bytes from " + host_of(server) + "\n");
}

// --help exits 0, and its text names every option and the exit codes 0, 1 and 2.
TEST_F(ParseTool, UsageAndHelp) {
  const ToolOutput help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--json", "--video-site-host", "--mirror-host", "--connect-timeout", "--idle-timeout",
                             "--low-speed-window", "--deadline", "--max-page-bytes"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // Each code is padded by two spaces on both sides, so a digit elsewhere in the text does not
  // match.
  for (const char* code : {"  0  ", "  1  ", "  2  "}) EXPECT_NE(help.out.find(code), std::string::npos) << code;

  // Each wrong usage names what was wrong before the usage lines.
  const struct {
    const char* args;
    // The text expected right after "pindrel-parse: " at the very start of standard error.
    const char* named;
  } wrong[] = {
      {"", "no address given"},
      {"--bogus x", "unknown option: --bogus"},
      {"x --json=1", "unknown option: --json=1"},
      {"a b", "more than one address: b"},
      {"--idle-timeout 0 x", "bad value for --idle-timeout: 0"},
      {"--idle-timeout -1 x", "bad value for --idle-timeout: -1"},
      {"--connect-timeout 1s x", "bad value for --connect-timeout: 1s"},
      {"--mirror-host", "missing value for --mirror-host"},
      {"x --deadline", "missing value for --deadline"},
      {"--deadline 0 x", "bad value for --deadline: 0"},
      {"--low-speed-window x y", "bad value for --low-speed-window: x"},
      {"--max-page-bytes 0 x", "bad value for --max-page-bytes: 0"},
      {"--max-page-bytes -5 x", "bad value for --max-page-bytes: -5"},
      {"--max-page-bytes 1.5 x", "bad value for --max-page-bytes: 1.5"},
      {"--max-page-bytes 99999999999999999999999 x", "bad value for --max-page-bytes: 99999999999999999999999"},
  };
  // Every wrong usage exits 2 and prints nothing on standard output. Standard error starts with
  // the tool name and what was wrong, and the usage lines follow.
  for (const auto& row : wrong) {
    SCOPED_TRACE(row.args);
    const ToolOutput run = run_tool(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(run.err.rfind(std::string("pindrel-parse: ") + row.named + "\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: pindrel-parse"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace pindrel

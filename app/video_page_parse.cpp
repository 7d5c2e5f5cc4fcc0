/*
 * Turns a typed video-page address into the parse's texts. The identifier is cut from the address
 * and the mirror page for it is fetched. The UTF-8 body is converted to the local code page and
 * stored in ParseResult.pageText, and the fields are cut out of it between fixed markers.
 * Conversion must come before the cuts, because every marker is itself local text and would never
 * match the UTF-8 bytes. Both parse entry points write the global ParseResult in the same order:
 * videoId first, then pageText, then the seven fields. VideoReportLines only reads a result and
 * can be given any ParseResultTexts.
 */
#include "app/video_page_parse.h"

#include "app/page_fetch.h"
#include "app/site_hosts.h"
#include "foundation/code_page/code_page.h"
#include "foundation/local_text.h"
#include "foundation/text_between.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

// The mirror's page layout, byte for byte. The three meta tags end with a
// carriage return alone (the right marker has no line feed), and the two
// download blocks put exactly 24 spaces between their title and data spans.
struct VideoPageMarkers {
  Text meta_end = local_text(u8"\" />\r");
  Text title_left = local_text(u8"<meta property=\"og:title\" content=\"");
  Text uploader_left = local_text(u8"<meta property=\"og:video:director\" content=\"");
  Text mp4_left = concat_text(local_text(u8"<span class='Data_Title'>MP4/MP3下载</span>"), blank_text(24),
                             local_text(u8"<span class='Data_Data'><a href='"));
  Text mp4_right = local_text(u8"' target='_blank' title='MP4下载'>");
  Text mp3_left = local_text(u8"onclick='PlayMp3(\"");
  Text mp3_right = local_text(u8"\");'");
  Text cover_left = local_text(u8"<meta property=\"og:image\" content=\"");
  Text ass_left = concat_text(local_text(u8"<span class='Data_Title'>ASS/XML弹幕下载</span>"), blank_text(24),
                             local_text(u8"<span class='Data_Data'><a href='"));
  Text ass_right = local_text(u8"' target='_blank'>ASS<dis480>");
  // This left marker is the tail of a link's text rather than a label, so the XML address cut is
  // the first link that follows any "弹幕</dis480></a>" in the page.
  Text xml_left = local_text(u8"弹幕</dis480></a><a href='");
  Text xml_right = local_text(u8"' target='_blank'>XML<dis480>");
};

const VideoPageMarkers& Markers() {
  // Built once on first use, so the markers' conversions to local text happen only once.
  static const VideoPageMarkers kM;
  return kM;
}

}  // namespace

Text ParseFailureMessage() { return local_text(u8"亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~"); }

Text VideoIdFromAddress(const Text& address) {
  // Cuts up to the first "/" after the prefix; a slash is the same byte in the local code page and
  // in UTF-8.
  return TextBetween(address, VideoPagePrefix(), Text::from_bytes("/"));
}

void CutVideoFields(const Text& pageText, const Text& link_prefix, ParseResultTexts& into) {
  const VideoPageMarkers& m = Markers();
  into.title = TextBetween(pageText, m.title_left, m.meta_end);
  into.uploader = TextBetween(pageText, m.uploader_left, m.meta_end);
  // The prefix is joined even when the cut is empty, so a missing MP4, MP3 or XML link gives the
  // bare prefix, not empty text. The title is the field to test for failure. coverUrl and assUrl
  // are stored as cut, with no prefix.
  into.mp4Url = concat_text(link_prefix, TextBetween(pageText, m.mp4_left, m.mp4_right));
  into.mp3Url = concat_text(link_prefix, TextBetween(pageText, m.mp3_left, m.mp3_right));
  into.coverUrl = TextBetween(pageText, m.cover_left, m.meta_end);
  into.assUrl = TextBetween(pageText, m.ass_left, m.ass_right);
  into.xmlUrl = concat_text(link_prefix, TextBetween(pageText, m.xml_left, m.xml_right));
}

namespace {

// The fetched page is converted in its own storage and moved into
// ParseResult: from the transport's body to pageText it is never copied.
void StoreFetchedPage(Text&& page) {
  ParseResult.pageText = utf8_to_local(std::move(page));
  CutVideoFields(ParseResult.pageText, MirrorLinkPrefix(), ParseResult);
}

}  // namespace

void ParseVideoAddress(const Text& address) {
  // An empty identifier is stored as it is, and the mirror page is still asked for with it; the
  // failure then shows as an empty title.
  ParseResult.videoId = VideoIdFromAddress(address);
  StoreFetchedPage(FetchPage(MirrorPageAddress(ParseResult.videoId)));
}

WatchedFetch ParseVideoAddressWatched(const Text& address, const CurlTransportSettings& settings) {
  ParseResult.videoId = VideoIdFromAddress(address);
  WatchedFetch fetch = FetchPageWatched(MirrorPageAddress(ParseResult.videoId), settings);
  // The page is moved out of the fetch into ParseResult. Callers should read it from
  // ParseResult.pageText, not from the returned WatchedFetch.
  StoreFetchedPage(std::move(fetch.page));
  return fetch;
}

std::array<Text, 8> VideoReportLines(const ParseResultTexts& r) {
  // Every line starts and ends with CRLF, so the joined report has an empty line between fields:
  // "\r\n视频名称：X\r\n" + "\r\nUp主：Y\r\n".
  const Text crlf = local_text(u8"\r\n");
  return {
      concat_text(local_text(u8"\r\n视频名称："), r.title, crlf),
      concat_text(local_text(u8"\r\nUp主："), r.uploader, crlf),
      concat_text(local_text(u8"\r\n封面："), r.coverUrl, crlf),
      concat_text(local_text(u8"\r\nMp3下载："), r.mp3Url, crlf),
      concat_text(local_text(u8"\r\nMp4下载："), r.mp4Url, crlf),
      concat_text(local_text(u8"\r\nAss弹幕下载："), r.assUrl, crlf),
      concat_text(local_text(u8"\r\nXML弹幕下载："), r.xmlUrl, crlf),
      local_text(u8"\r\n温馨提醒：推荐使用迅雷进行下载，感谢Sorvek提供的端口！\r\n"),
  };
}

}  // namespace pindrel

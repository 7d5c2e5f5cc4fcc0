/*
 * Holds the fixed table of demo videos and builds their mirror and video-site pages as strings.
 * mirror_video_page always writes "\r\n" line ends, and with_line_ends then strips the "\r" of
 * each pair for a video whose line_ends is kLfOnly, so one CRLF layout serves every video.
 * find_demo_video returns a pointer into the static table, which stays valid for the life of the
 * program. Filler comment rows pad a page to a chosen size between the head and the download
 * blocks.
 */
#include "tools/standin_sites/demo_videos.h"

namespace pindrel::standin {

namespace {

// The run of spaces placed between the title span and the data span of each download block.
const std::string kSpaces24(24, ' ');

// Drops a '\r' only where a '\n' directly follows it; a lone '\r', or one at the very end, is
// kept. For example "a\r\nb\r" becomes "a\nb\r".
std::string with_line_ends(std::string page, LineEnds ends) {
  if (ends == LineEnds::kCrLf) return page;
  std::string out;
  out.reserve(page.size());
  for (std::size_t i = 0; i < page.size(); ++i)
    if (!(page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n')) out += page[i];
  return out;
}

// Appends whole rows while they still fit, then pads with spaces so the result is exactly `bytes`
// long; with 0 it is empty. Sizes count UTF-8 bytes, so each Chinese character of a row takes
// three.
std::string filler(std::size_t bytes) {
  std::string out;
  static const std::string kRow =
      "<li class='comment'><span class='user'>观众</span><span class='text'>弹幕好评，前排围观！</span></li>\r\n";
  while (out.size() + kRow.size() <= bytes) out += kRow;
  out.append(bytes - out.size(), ' ');
  return out;
}

}  // namespace

// Built on first call and never changed afterwards, so references and pointers into it stay valid.
const std::vector<DemoVideo>& demo_videos() {
  static const std::vector<DemoVideo> kVideos = {
      {"av1917648", "【MMD】夏日祭的烟火 ～Vantoro示例～", "星野小夜", "/cover/av1917648.jpg", true, false,
       LineEnds::kCrLf},
      {"av2000001", "没有上传者的示例视频", "", "/cover/av2000001.png", false, false, LineEnds::kCrLf},
      {"av2000002", "只有换行符的页面", "换行君", "/cover/av2000002.jpg", true, false, LineEnds::kLfOnly},
      {"av2000003", "弹幕链接为空的示例", "空弹幕", "/cover/av2000003.png", true, true, LineEnds::kCrLf},
  };
  return kVideos;
}

// Linear search by exact id; nullptr for an unknown id.
const DemoVideo* find_demo_video(const std::string& id) {
  for (const DemoVideo& v : demo_videos())
    if (v.id == id) return &v;
  return nullptr;
}

std::string mirror_video_page(const DemoVideo& v, const std::string& mirror_base, std::size_t filler_bytes) {
  // The ASS link is absolute on the mirror base, while the XML link is relative to the page; with
  // empty_comment_links both become empty, leaving href=''.
  const std::string ass = v.empty_comment_links ? "" : mirror_base + "/ass/" + v.id + ".ass";
  const std::string xml = v.empty_comment_links ? "" : "/xml/" + v.id + ".xml";
  std::string p;
  p += "<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n<meta charset=\"utf-8\" />\r\n";
  p += "<title>" + v.title + " - Sorvek</title>\r\n";
  p += "<meta property=\"og:title\" content=\"" + v.title + "\" />\r\n";
  // Without an uploader the director tag is left out entirely rather than written with empty
  // content.
  if (!v.uploader.empty()) p += "<meta property=\"og:video:director\" content=\"" + v.uploader + "\" />\r\n";
  p += "<meta property=\"og:image\" content=\"" + mirror_base + v.cover_file + "\" />\r\n";
  p += "<meta property=\"og:type\" content=\"video\" />\r\n";
  p += "<script>function PlayMp3(u){var a=document.getElementById('mp3');a.src=u;a.play();}</script>\r\n";
  p += "</head>\r\n<body>\r\n<div class='Video'>\r\n<h1>" + v.title + "</h1>\r\n";
  p += "<img src='" + v.cover_file + "' width='320' />\r\n<audio id='mp3'></audio>\r\n</div>\r\n";
  p += "<ul class='Comments'>\r\n" + filler(filler_bytes) + "</ul>\r\n";
  p += "<div class='Data'>\r\n";
  // Without the MP4 block the data span is only opened here, and the MP3 link below closes it, so
  // both branches share that line.
  if (v.has_mp4_block) {
    p += "<span class='Data_Title'>MP4/MP3下载</span>" + kSpaces24 + "<span class='Data_Data'><a href='/mp4/" + v.id +
         ".mp4' target='_blank' title='MP4下载'>MP4下载</a>";
  } else {
    p += "<span class='Data_Title'>MP3下载</span>" + kSpaces24 + "<span class='Data_Data'>";
  }
  p += " <a href='javascript:;' onclick='PlayMp3(\"/mp3/" + v.id + ".mp3\");' title='MP3试听'>MP3试听</a></span><br />\r\n";
  p += "<span class='Data_Title'>ASS/XML弹幕下载</span>" + kSpaces24 + "<span class='Data_Data'><a href='" + ass +
       "' target='_blank'>ASS<dis480>弹幕</dis480></a><a href='" + xml +
       "' target='_blank'>XML<dis480>弹幕</dis480></a></span>\r\n";
  p += "</div>\r\n<p class='Footer'>Sorvek 镜像站 · 本页面由本地替身站点生成</p>\r\n</body>\r\n</html>\r\n";
  // The conversion runs last, so the filler rows lose their "\r" too.
  return with_line_ends(std::move(p), v.line_ends);
}

std::string video_site_page(const DemoVideo& v, const std::string& mirror_base) {
  return "<!DOCTYPE html>\r\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\" /><title>" + v.title +
         " - Vantoro</title></head>\r\n<body><h1>" + v.title + "</h1>\r\n<p><a href='" + mirror_base + "/video/" +
         v.id + "'>Sorvek 镜像</a></p></body></html>\r\n";
}

}  // namespace pindrel::standin

/*
 * Builds the HTML pages of the maker's site and forum, and the update manifests. gbk turns each
 * UTF-8 literal into local bytes through local_text, so the manifest labels and values come out in
 * the local code page, while the "utf8" manifest is that same text converted back to UTF-8.
 * update_manifest picks the fields by name and fills in a download address on the maker base.
 */
#include "tools/standin_sites/site_pages.h"

#include "foundation/code_page/code_page.h"
#include "foundation/local_text.h"

namespace pindrel::standin {

namespace {

std::string gbk(std::u8string_view utf8) { return std::string(local_text(utf8).bytes()); }

std::string html_page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\r\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\" /><title>" + title +
         "</title></head>\r\n<body>" + body + "</body></html>\r\n";
}

}  // namespace

namespace {

// An empty version makes manifest_text skip the version line, so that manifest has five lines
// instead of six.
struct ManifestFields {
  std::string version;  // empty: the manifest has no version field
  std::u8string_view file_name;
  std::string download;
};

// The six fields in code page 936, one a line, each ended by "【korlan】".
std::string manifest_text(const ManifestFields& m) {
  // The marker closing every field, itself converted, so it stays in the same code page as the
  // labels.
  const std::string end = gbk(u8"【korlan】");
  std::string t;
  if (!m.version.empty()) t += gbk(u8"[文件版本]：") + m.version + end + "\r\n";
  t += gbk(u8"[文件名称]：") + gbk(m.file_name) + end + "\r\n";
  // Size and MD5 are the same fixed text in every manifest; only version, name and download
  // differ.
  t += gbk(u8"[文件大小]：") + "1.26 MB" + end + "\r\n";
  t += gbk(u8"[文件MD5]：") + "9e107d9d372bb6826bd81d3542a419d6" + end + "\r\n";
  t += gbk(u8"[下载地址]：") + m.download + end + "\r\n";
  t += gbk(u8"[更新说明]：") + gbk(u8"1. 支持更多视频页面\r\n2. 修正封面保存") + end + "\r\n";
  return t;
}

}  // namespace

const std::vector<std::string>& manifest_names() {
  static const std::vector<std::string> kNames = {"newer", "same", "no-version", "utf8", "not-http"};
  return kNames;
}

// Same text as asking for the manifest named "newer".
std::string update_manifest(const std::string& maker_base) { return update_manifest("newer", maker_base); }

std::string update_manifest(const std::string& name, const std::string& maker_base) {
  const std::string download = maker_base + "/download/pindrel-1.1.zip";
  if (name == "newer") return manifest_text({"1.1", u8"Pindrel视频解析 1.1", download});
  // "same" points at the 1.0 archive rather than the 1.1 download address the others share.
  if (name == "same") return manifest_text({"1.0", u8"Pindrel视频解析 1.0", maker_base + "/download/pindrel-1.0.zip"});
  if (name == "no-version") return manifest_text({"", u8"Pindrel视频解析 1.1", download});
  // Builds the newer text in local bytes and converts it back to UTF-8, so its labels no longer
  // match their code-page form byte for byte.
  if (name == "utf8") return std::string(local_to_utf8(Text::from_bytes(manifest_text({"1.1", u8"Pindrel视频解析 1.1", download}))));
  if (name == "not-http") return manifest_text({"1.2", u8"Pindrel视频解析 1.2", "file:///etc/passwd"});
  return {};
}

std::string maker_error_page() {
  return html_page("接口错误 - Korlan", "<h1>接口暂时不可用</h1><p>请稍后再试，或将问题反馈到官网。</p>");
}

std::string maker_home_page() {
  return html_page("Korlan", "<h1>Korlan 的小工具</h1><p><a href='/Vantoro-jiexi.html'>Vantoro 视频解析</a></p>");
}

std::string maker_tool_page() {
  return html_page("Vantoro 视频解析 - Korlan",
                   "<h1>Vantoro 视频解析</h1><p>粘贴视频页面地址，按“解析”，即可得到封面、MP3、MP4 与弹幕链接。</p>");
}

std::string forum_home_page() {
  return html_page("Tessaly 论坛", "<h1>Tessaly 论坛</h1><p>Pindrel 专版：下载、反馈与交流。</p>");
}

}  // namespace pindrel::standin

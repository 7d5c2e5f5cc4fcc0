#include "app/command_line.h"

#include <charconv>
#include <string>
#include <string_view>

namespace pindrel {

namespace {

constexpr std::string_view kSkinOption = "--skin";

// "7" -> 7; anything but a plain decimal number from 1 to kLastSkinNumber -> 0.
int SkinNumber(std::string_view value) {
  int n = 0;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc() || ptr != end) return 0;
  return n >= kFirstSkinNumber && n <= kLastSkinNumber ? n : 0;
}

// The options Qt's application objects take for themselves, with whether a
// value follows; Qt reads them with one dash or two ("-platform",
// "--platform") and with the value separate or after "=" for some.
struct QtOption {
  std::string_view name;  // without dashes
  bool takes_value;
};
constexpr QtOption kQtOptions[] = {
    // QGuiApplication
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"reverse", false},
    {"session", true}, {"qmljsdebugger", true}, {"nograb", false}, {"dograb", false}, {"testability", false},
    // QApplication
    {"style", true}, {"stylesheet", true}, {"widgetcount", false},
    // the xcb platform
    {"display", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"name", true}, {"visual", true},
    {"ncols", true}, {"cmap", false}, {"im", true}, {"sync", false},
};

// How many arguments from argv[i] on are one Qt option, or 0 when argv[i]
// is none of Qt's.
int QtOptionLength(std::string_view a, bool has_next) {
  if (a.starts_with("--")) a.remove_prefix(1);
  if (!a.starts_with("-")) return 0;
  a.remove_prefix(1);
  const std::size_t eq = a.find('=');
  const std::string_view name = a.substr(0, eq);
  for (const QtOption& o : kQtOptions) {
    if (o.name != name) continue;
    if (eq != std::string_view::npos) return o.takes_value ? 1 : 0;
    return o.takes_value && has_next ? 2 : 1;
  }
  return 0;
}

// "1 到 33": the numbers --skin takes.
std::string SkinRange() {
  return std::to_string(kFirstSkinNumber) + " 到 " + std::to_string(kLastSkinNumber);
}

CommandLine Refusal(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::kRefuse;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      line.action = CommandLine::Action::kShowHelp;
      return line;
    }
    if (a == "--version") {
      line.action = CommandLine::Action::kShowVersion;
      return line;
    }
    std::string_view value;
    if (a == kSkinOption) {
      if (i + 1 >= argc) return Refusal("--skin 需要一个 " + SkinRange() + " 的皮肤编号");
      value = argv[++i];
    } else if (a.starts_with("--skin=")) {
      value = a.substr(kSkinOption.size() + 1);
    } else if (const int n = QtOptionLength(a, i + 1 < argc); n > 0) {
      i += n - 1;  // the run time's own options, left for it
      continue;
    } else if (a.starts_with("-") && a.size() > 1) {
      return Refusal("未知的选项：" + std::string(a));
    } else {
      return Refusal("多余的参数：" + std::string(a));
    }
    line.skin = SkinNumber(value);
    if (line.skin == 0) return Refusal("--skin 的皮肤编号须为 " + SkinRange() + "：" + std::string(value));
  }
  return line;
}

std::string UsageLine() { return "用法：pindrel [--skin 编号] [--help] [--version]\n"; }

std::string HelpText() {
  return UsageLine() +
         "\n"
         "粘贴视频页地址，按“解析”取得标题、上传者、封面与 MP3、MP4、ASS、XML 链接。\n"
         "\n"
         "选项：\n"
         "  --skin 编号   启动时使用第几号皮肤（" + SkinRange() + "，默认 1）\n"
         "  --help, -h    显示本帮助并退出\n"
         "  --version     显示版本并退出\n"
         "\n"
         "Qt 的平台选项（例如 -platform offscreen）照常有效。\n"
         "退出码：0 正常结束；2 命令行有误。\n";
}

std::string VersionText() { return "Pindrel 1.0\n"; }

}  // namespace pindrel

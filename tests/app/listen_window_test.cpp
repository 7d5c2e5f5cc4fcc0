// ListenWindow with the real browser engine, against the stand-in player and
// mirror on loopback: the caption and the player address byte for byte, the
// stand-in Flash player's own report (its trace() lines, kept by the browser
// box) of the soundFile it received and of its sound playing, the page and
// its renderer process going with the window, and the demo MP3 decoding to an
// audible tone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <unistd.h>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#include "app/listen_window.h"
#include "app/main_window.h"
#include "app/parse_result.h"
#include "app/result_actions.h"
#include "main_window_fixture.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/text_primitives.h"
#include "tests/support/test_text.h"
#include "window_script.h"

namespace pindrel {
namespace {

using testing::spin_until;
using testing::WhileOpen;

// The engine's first start takes a few seconds on a loaded machine.
constexpr int kLoadLimitMs = 60000;

// The parameter text of the player, spelled out here as the player expects it.
const char* const kPlayerParameters =
    "&amp;bg=0xeeeeee&amp;leftbg=0xADADAD&amp;lefticon=0x333333&amp;rightbg=0xA3A3A3&amp;rightbghover=0x6E6E6E"
    "&amp;righticon=0x030303&amp;righticonhover=0xffffff&amp;text=0x666666&amp;slider=0x666666"
    "&amp;track=0xFFFFFF&amp;border=0x666666&amp;loader=0x999999&amp;loop=yes&amp;autostart=yes";

QWebEngineView* view_of(ListenWindow& w) { return qobject_cast<QWebEngineView*>(w.超文本浏览框1->view()); }

// The result of a script in the page, or an invalid QVariant when none came
// back in time.
QVariant evaluate(QWebEngineView& view, const QString& script, int limit_ms = 10000) {
  auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
  view.page()->runJavaScript(script, [result](const QVariant& v) { *result = {true, v}; });
  if (!spin_until([&] { return result->first; }, limit_ms)) return {};
  return result->second;
}

std::string text_of(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toString().toStdString();
}

// What the stand-in Flash player reported so far: the soundFile it received
// (whether it said so), whether it plays (two position reports, the later
// further on) and its first error.
struct PlayerReport {
  bool has_sound_file = false;
  std::string sound_file;
  bool playing = false;
  std::string error;
};

PlayerReport player_report(const BrowserBox& box) {
  static const QRegularExpression line(QStringLiteral("audioplayer: (.*?)(?: color:.*)?$"));
  PlayerReport r;
  std::vector<int> at;
  for (const QString& message : box.console_messages()) {
    const QRegularExpressionMatch m = line.match(message);
    if (!m.hasMatch()) continue;
    const QString what = m.captured(1).trimmed();
    if (what.startsWith(QLatin1String("soundFile"))) {
      r.has_sound_file = true;
      r.sound_file = what.mid(9).trimmed().toStdString();
    } else if (what.startsWith(QLatin1String("playing "))) {
      at.push_back(what.mid(8).toInt());
    } else if (what.startsWith(QLatin1String("error")) && r.error.empty()) {
      r.error = what.toStdString();
    }
  }
  r.playing = at.size() >= 2 && at.back() > at.front();
  return r;
}

// Waits until the report satisfies `done` (or shows an error); returns the last report.
PlayerReport wait_for_report(const BrowserBox& box, const std::function<bool(const PlayerReport&)>& done) {
  PlayerReport report;
  spin_until(
      [&] {
        report = player_report(box);
        return done(report) || !report.error.empty();
      },
      kLoadLimitMs);
  return report;
}

// The renderer processes the web engine runs for this process: Chromium
// forks them from its zygote process (a child of this one), and they keep
// the zygote's command line.
int renderer_processes() {
  const QString self = QString::number(::getpid());
  QMap<QString, QString> parent;  // pid -> parent pid
  QStringList zygotes;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (pid.toInt() <= 0) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2) continue;
    parent[pid] = QString::fromLatin1(fields[1]);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (parent[pid] == self && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=zygote"))
      zygotes.append(pid);
  }
  int renderers = 0;
  for (auto it = parent.cbegin(); it != parent.cend(); ++it) renderers += zygotes.contains(it.value()) ? 1 : 0;
  return renderers;
}

class ListenWindowTest : public testing::MainWindowTest {
 protected:
  // The player address for an MP3 link, built by hand.
  std::string player_address(const Text& mp3) const {
    return "http://" + sites.player_host() + "/source/js/libs/player/audioplayer.swf?soundFile=" +
           std::string(mp3.bytes()) + kPlayerParameters;
  }
  std::string player_target(const Text& mp3) const {
    return player_address(mp3).substr(("http://" + sites.player_host()).size());
  }
};

TEST_F(ListenWindowTest, PlaysTheParsedMp3InThePlayer) {
  parse("av1917648/");
  const Text mp3 = mirror("/mp3/av1917648.mp3");
  ASSERT_EQ(ParseResult.mp3Url, mp3);
  // Nothing has started a browser so far.
  for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<QWebEngineView*>(w), nullptr);

  PlayerReport report;
  Text caption, address;
  QString shown_url;
  int renderers_while_open = 0;
  WhileOpen<ListenWindow> open([&](ListenWindow& w) {
    caption = w.caption();
    address = w.超文本浏览框1->address();
    ASSERT_NE(view_of(w), nullptr);
    report = wait_for_report(*w.超文本浏览框1, [](const PlayerReport& r) { return r.playing; });
    shown_url = view_of(w)->url().toString();
    renderers_while_open = renderer_processes();
  });
  window->在线试听->click();

  EXPECT_EQ(open.shown, 1);
  EXPECT_TRUE(open.main_disabled_while_open);
  EXPECT_TRUE(window->isEnabled());
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(caption, L(u8"正在试听：【MMD】夏日祭的烟火 ～Vantoro示例～"));
  EXPECT_EQ(std::string(address.bytes()), player_address(mp3));

  // What the Flash player received and did, in its own words.
  EXPECT_EQ(report.error, "");
  EXPECT_TRUE(report.has_sound_file);
  EXPECT_EQ(report.sound_file, std::string(mp3.bytes()));
  EXPECT_TRUE(report.playing);
  EXPECT_EQ(shown_url, QStringLiteral("pindrel://box/movie"));  // as a movie, not as a page

  // The address went over the wire once, as built, and the player fetched the MP3.
  const auto asked = sites.player().requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, player_target(mp3));
  bool mp3_fetched = false;
  for (const auto& r : sites.mirror().requests()) mp3_fetched = mp3_fetched || r.path == "/mp3/av1917648.mp3";
  EXPECT_TRUE(mp3_fetched);

  // Closing the window took the page and its renderer process along.
  EXPECT_GE(renderers_while_open, 1);
  for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<QWebEngineView*>(w), nullptr);
  EXPECT_TRUE(spin_until([] { return renderer_processes() == 0; }, kLoadLimitMs)) << renderer_processes();
}

TEST_F(ListenWindowTest, CaptionAndAddressFollowTheLastParseAndCheck) {
  struct Row {
    const char* what;
    std::function<void()> step;
    std::u8string_view caption;
    std::string mp3;  // mirror path after the prefix, the player's soundFile
  } rows[] = {
      {"after a parse", [&] { parse("av2000003/"); }, u8"正在试听：弹幕链接为空的示例", "/mp3/av2000003.mp3"},
      {"after an update check",
       [&] {
         sites.use_manifest("newer");
         desktop.answers = {kResultNo};
         window->检查更新->click();
       },
       u8"正在试听：Pindrel视频解析 1.1", "/mp3/av2000003.mp3"},
      {"after a failed check",
       [&] {
         sites.use_manifest("utf8");
         window->检查更新->click();
       },
       u8"正在试听：", "/mp3/av2000003.mp3"},
      // the player gets the mirror's bare address
      {"after a failed parse", [&] { parse("av9999999/"); }, u8"正在试听：", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.step();
    sites.player().clear_requests();
    PlayerReport report;
    Text caption;
    WhileOpen<ListenWindow> open([&](ListenWindow& w) {
      caption = w.caption();
      ASSERT_NE(view_of(w), nullptr);
      report = wait_for_report(*w.超文本浏览框1, [](const PlayerReport& rep) { return rep.has_sound_file; });
    });
    window->在线试听->click();
    ASSERT_EQ(open.shown, 1);
    EXPECT_EQ(caption, L(r.caption));
    EXPECT_TRUE(report.has_sound_file);
    EXPECT_EQ(report.sound_file, std::string(mirror(r.mp3).bytes()));
    // The browser of the former opening may still ask for its page's icon
    // after the requests were cleared; the player's request is the other one.
    const auto asked = sites.player().requests();
    const auto player = std::find_if(asked.begin(), asked.end(),
                                     [](const auto& request) { return request.target != "/favicon.ico"; });
    ASSERT_NE(player, asked.end());
    EXPECT_EQ(player->target, player_target(mirror(r.mp3)));
  }
}

TEST_F(ListenWindowTest, LinkWithAnAmpersandGoesInUnescapedAndEndsThere) {
  parse("av1917648/");
  ParseResult.mp3Url = mirror("/mp3/av1917648.mp3&from=pindrel");
  PlayerReport report;
  Text address;
  WhileOpen<ListenWindow> open([&](ListenWindow& w) {
    address = w.超文本浏览框1->address();
    ASSERT_NE(view_of(w), nullptr);
    report = wait_for_report(*w.超文本浏览框1, [](const PlayerReport& r) { return r.playing; });
  });
  window->在线试听->click();
  EXPECT_EQ(std::string(address.bytes()), player_address(ParseResult.mp3Url));
  // The player reads soundFile up to the first "&", so it plays the MP3 itself.
  EXPECT_EQ(report.sound_file, std::string(mirror("/mp3/av1917648.mp3").bytes()));
  EXPECT_EQ(report.error, "");
  EXPECT_TRUE(report.playing);
}

TEST_F(ListenWindowTest, LinksAreNeverEscaped) {
  // Whatever the link holds goes in as it is; the player makes of it what it can.
  for (const char* link : {"http://m.test/a.mp3?x=1&y=2", "http://m.test/a b.mp3", "http://m.test/%41.mp3#t", ""}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(std::string(PlayerAddress(Text::from_bytes(link)).bytes()), player_address(Text::from_bytes(link)));
  }
}

TEST_F(ListenWindowTest, DemoMp3DecodesToThreeSecondsOfA440HzTone) {
  // The browser's own decoder, in a page of the mirror's origin.
  QWebEngineView view;
  view.resize(200, 100);
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  view.setHtml(QStringLiteral("<!DOCTYPE html><title>decode</title>"),
               QUrl(QString::fromStdString("http://" + sites.mirror_host() + "/")));
  ASSERT_TRUE(spin_until([&] { return loaded; }, kLoadLimitMs));
  evaluate(view, QStringLiteral(R"(
    window.decoded = '';
    fetch('/mp3/av1917648.mp3').then(r => r.arrayBuffer())
      .then(b => new OfflineAudioContext(1, 44100, 44100).decodeAudioData(b))
      .then(buffer => {
        const s = buffer.getChannelData(0);
        let sum = 0, crossings = 0;
        for (let i = 1; i < s.length; ++i) {
          sum += s[i] * s[i];
          if ((s[i - 1] < 0) !== (s[i] < 0)) ++crossings;
        }
        window.decoded = JSON.stringify({seconds: buffer.duration, rms: Math.sqrt(sum / s.length),
                                         hertz: crossings / 2 / buffer.duration});
      }, e => { window.decoded = JSON.stringify({error: String(e)}); });
    true)"));
  QJsonObject tone;
  spin_until(
      [&] {
        tone = QJsonDocument::fromJson(evaluate(view, QStringLiteral("window.decoded")).toString().toUtf8()).object();
        return !tone.isEmpty();
      },
      kLoadLimitMs);
  EXPECT_EQ(text_of(tone, "error"), "");
  EXPECT_NEAR(tone.value("seconds").toDouble(), 3.0, 0.1);
  EXPECT_GT(tone.value("rms").toDouble(), 0.1);  // far from silence
  EXPECT_NEAR(tone.value("hertz").toDouble(), 440.0, 15.0);
}

}  // namespace
}  // namespace pindrel

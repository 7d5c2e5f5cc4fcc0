// The browser box with the real web engine and Ruffle, against the stand-in
// player host and mirror on loopback: the player address plays the stand-in
// SWF, which reports through trace() (kept by the box) the soundFile it got
// and its position while it plays; what is not a working movie shows no
// movie and leaves the box ready for the next address; what the movie page
// may fetch through the program; and a closed box takes its renderer along.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "foundation/gui/browser_box.h"
#include "foundation/gui/window.h"
#include "foundation/gui/web_view_loader.h"
#include "tests/foundation/gui/listen_sized_box.h"
#include "tools/flash_player/audio_player_swf.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"
#include "tools/standin_sites/standin_sites.h"

namespace pindrel {
namespace {

// The engine's first start and Ruffle's first compile take seconds on a
// loaded machine.
constexpr int kLimitMs = 60000;

constexpr char kPlayerPath[] = "/source/js/libs/player/audioplayer.swf";
const char* const kPlayerParameters =
    "&amp;bg=0xeeeeee&amp;leftbg=0xADADAD&amp;lefticon=0x333333&amp;rightbg=0xA3A3A3&amp;rightbghover=0x6E6E6E"
    "&amp;righticon=0x030303&amp;righticonhover=0xffffff&amp;text=0x666666&amp;slider=0x666666"
    "&amp;track=0xFFFFFF&amp;border=0x666666&amp;loader=0x999999&amp;loop=yes&amp;autostart=yes";

// The player's own reports, "audioplayer: <what>", in the order it made them.
QStringList player_reports(const BrowserBox& box) {
  QStringList reports;
  static const QRegularExpression report(QStringLiteral("audioplayer: (.*?)(?: color:.*)?$"));
  for (const QString& line : box.console_messages()) {
    const QRegularExpressionMatch m = report.match(line);
    if (m.hasMatch()) reports.append(m.captured(1).trimmed());
  }
  return reports;
}

// The positions of the "playing <ms>" reports.
std::vector<int> positions(const QStringList& reports) {
  std::vector<int> at;
  for (const QString& r : reports)
    if (r.startsWith(QLatin1String("playing "))) at.push_back(r.mid(8).toInt());
  return at;
}

// Two reports of the position, the later one further on: the sound plays.
bool advancing(const BrowserBox& box) {
  const std::vector<int> at = positions(player_reports(box));
  return at.size() >= 2 && at.back() > at.front();
}

bool has_note(const BrowserBox& box, const QString& note) {
  return box.console_messages().contains(QStringLiteral("pindrel: ") + note);
}

QString view_url(const BrowserBox& box) {
  return box.view() != nullptr ? box.view()->property("url").toUrl().toString() : QString();
}

QString view_title(const BrowserBox& box) {
  return box.view() != nullptr ? box.view()->property("title").toString() : QString();
}


// The value a script in the page gives back, as a string ("" when none came
// back in time). `script` may set window.result later; it is polled.
QString run_in_page(BrowserBox& box, const QString& script) {
  auto* view = qobject_cast<QWebEngineView*>(box.view());
  if (view == nullptr) return {};
  view->page()->runJavaScript(QStringLiteral("window.result = undefined;") + script);
  QString result;
  (void)QTest::qWaitFor(
      [&] {
        bool done = false;
        view->page()->runJavaScript(QStringLiteral("window.result === undefined ? null : String(window.result)"),
                                    [&](const QVariant& v) {
                                      if (!v.isNull()) result = v.toString();
                                      done = true;
                                    });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        return !result.isEmpty();
      },
      kLimitMs);
  return result;
}

// How each of a list of fetch() calls in the page ended: "ok <first bytes>"
// or "refused".
constexpr char kFetchEach[] = R"js(
  Promise.all(window.tried.map(function (t) {
    return fetch(t[0], t[1]).then(function (r) { return r.text(); })
      .then(function (text) { return 'ok ' + text.slice(0, 40); }, function () { return 'refused'; });
  })).then(function (all) { window.result = JSON.stringify(all); });
)js";

class FlashMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sites.start());
    box = &testing::add_listen_sized_box(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  std::string player_address(const std::string& sound_file) const {
    return "http://" + sites.player_host() + kPlayerPath + "?soundFile=" + sound_file + kPlayerParameters;
  }
  std::string mp3() const { return "http://" + sites.mirror_host() + "/mp3/av1917648.mp3"; }

  // An ordinary page loads as a page, after whatever came before.
  void expect_a_page_still_loads(const char* title) {
    sites.forum().route("GET", "/page.html", ScriptedResponse{200, {}, std::string("<title>") + title + "</title>"});
    box->set_address(Text::from_bytes("http://" + sites.forum_host() + "/page.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view_title(*box) == QString::fromUtf8(title); }, kLimitMs))
        << view_title(*box).toStdString();
    EXPECT_TRUE(view_url(*box).startsWith(QStringLiteral("http://")));
  }

  standin::StandinSites sites;
  Window window;
  BrowserBox* box = nullptr;
};

TEST_F(FlashMovie, ThePlayerAddressPlaysTheStandInSwf) {
  box->set_address(Text::from_bytes(player_address(mp3())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return advancing(*box); }, kLimitMs))
      << player_reports(*box).join(QLatin1Char('\n')).toStdString() << "\n"
      << box->console_messages().join(QLatin1Char('\n')).toStdString();

  const QStringList reports = player_reports(*box);
  ASSERT_FALSE(reports.isEmpty());
  // The movie's variables came from its own address: soundFile up to the
  // first "&".
  EXPECT_EQ(reports.front().toStdString(), "soundFile " + mp3());
  for (const QString& r : reports) EXPECT_FALSE(r.startsWith(QLatin1String("error"))) << r.toStdString();
  EXPECT_EQ(view_url(*box), QStringLiteral("pindrel://box/movie"));
  EXPECT_EQ(web_view_ruffle_folder().isEmpty(), false);

  // The player address was asked for once, as built; the MP3 through the
  // program, as a plain GET without cookies.
  const auto asked = sites.player().requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, player_address(mp3()).substr(("http://" + sites.player_host()).size()));
  const auto fetched = sites.mirror().requests();
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched.front().target, "/mp3/av1917648.mp3");
  EXPECT_EQ(fetched.front().method, "GET");
  EXPECT_EQ(fetched.front().header_count("Cookie"), 0);
}

TEST_F(FlashMovie, WhatIsNoWorkingMovieShowsNoMovieAndTheNextAddressLoads) {
  const std::string swf = standin::audio_player_swf();
  // A server that takes the request and never answers.
  RawSocketServer silent([](RawConnection& c) { c.hold(); });
  ASSERT_TRUE(silent.start());
  const struct Row {
    const char* what;
    ScriptedResponse response;  // unused for the silent server
    bool silent = false;
    // Shown as the movie page (a SWF by its type or bytes) rather than as a
    // page of its own.
    bool movie_page = false;
  } rows[] = {
      {"a 404", ScriptedResponse{404, {{"Content-Type", "text/html"}}, "<title>not found</title>"}},
      {"HTML under the Flash type", ScriptedResponse{200, {{"Content-Type", "application/x-shockwave-flash"}},
                                                    "<html><title>no movie</title></html>"},
       false, true},
      {"a truncated SWF", ScriptedResponse{200, {{"Content-Type", "application/octet-stream"}}, swf.substr(0, 40)},
       false, true},
      {"a SWF whose compressed body is garbage",
       ScriptedResponse{200, {{"Content-Type", "application/x-shockwave-flash"}},
                        swf.substr(0, 8) + std::string(2000, '\x5a')},
       false, true},
      {"nothing at all", {}, true},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = "/bad" + std::to_string(++n) + ".swf";
    std::string address;
    if (r.silent) {
      address = silent.base_url() + path;
    } else {
      sites.player().route("GET", path, r.response);
      address = "http://" + sites.player_host() + path + "?soundFile=" + mp3();
    }
    box->set_address(Text::from_bytes(address));
    if (r.movie_page) {
      // The page says the movie failed; the player inside never ran.
      EXPECT_TRUE(QTest::qWaitFor([&] { return has_note(*box, QStringLiteral("movie failed")); }, kLimitMs))
          << box->console_messages().join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(view_url(*box), QStringLiteral("pindrel://box/movie"));
    } else if (!r.silent) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return view_url(*box).endsWith(QString::fromStdString(path + "?soundFile=" + mp3())); },
                                  kLimitMs))
          << view_url(*box).toStdString();
    }
    EXPECT_TRUE(player_reports(*box).isEmpty()) << player_reports(*box).join(QLatin1Char('\n')).toStdString();
    expect_a_page_still_loads(r.what);
    EXPECT_TRUE(player_reports(*box).isEmpty());
  }
  silent.stop();
}

TEST_F(FlashMovie, TheMoviePageGetsHttpGetsThroughTheProgramAndNothingElse) {
  box->set_address(Text::from_bytes(player_address(mp3())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return advancing(*box) && !sites.mirror().requests().empty(); }, kLimitMs));
  sites.mirror().clear_requests();
  sites.player().clear_requests();
  sites.player().route("GET", "/own.txt", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "the player's own"});
  sites.mirror().route("POST", "/xml/av1917648.xml", ScriptedResponse{200, {}, "posted"});
  const std::string own = "http://" + sites.player_host() + "/own.txt";
  const std::string xml = "http://" + sites.mirror_host() + "/xml/av1917648.xml";
  // The movie's own host answers; the mirror's XML is another origin's data
  // without a policy file that admits the movie (the MP3 passed as a sound).
  const QString tried = QString::fromStdString(
      "window.tried = [['" + own + "'], ['" + xml + "'], ['" + xml + "', {method: 'POST', body: 'x'}],"
      " ['file:///etc/passwd'], ['data:text/plain,hello'], ['ftp://" + sites.mirror_host() + "/a.mp3'], ['http://'],"
      " ['pindrel://box/fetch?url=file%3A%2F%2F%2Fetc%2Fpasswd']];");
  EXPECT_EQ(run_in_page(*box, tried + QString::fromLatin1(kFetchEach)).toStdString(),
            R"(["ok the player's own","refused","refused","refused","refused",)"
            R"("refused","refused","refused"])");
  // The GETs went out through the program; the POST did not. The mirror was
  // asked for its policy once.
  ASSERT_EQ(sites.player().requests().size(), 1u);
  EXPECT_EQ(sites.player().requests()[0].path, "/own.txt");
  const auto asked = sites.mirror().requests();
  ASSERT_EQ(asked.size(), 2u);
  int policies = 0;
  for (const RecordedRequest& r : asked) {
    EXPECT_EQ(r.method, "GET");
    policies += r.path == "/crossdomain.xml";
  }
  EXPECT_EQ(policies, 1);

  // A page from elsewhere in the box cannot use the program's fetches.
  expect_a_page_still_loads("elsewhere");
  sites.mirror().clear_requests();
  const QString through_program = QString::fromStdString(
      "var x = new XMLHttpRequest(); x.open('GET', 'pindrel://box/fetch?url=" +
      QUrl::toPercentEncoding(QString::fromStdString(xml)).toStdString() +
      "'); x.onload = function () { window.result = 'got ' + x.responseText.length; };"
      " x.onerror = function () { window.result = 'refused'; }; x.send();");
  EXPECT_EQ(run_in_page(*box, through_program).toStdString(), "refused");
  EXPECT_TRUE(sites.mirror().requests().empty());
}

}  // namespace
}  // namespace pindrel

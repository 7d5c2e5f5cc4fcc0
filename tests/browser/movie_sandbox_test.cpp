// A movie in the browser box stays inside Flash's sandbox, with the real web
// engine, Ruffle and a movie of this test's own (movies/ReadAndSend.hx)
// against servers on loopback: it cannot read another host's data without
// that host's policy file (and so has nothing to send on), it can with one,
// and a sound from another host still plays; closing the window ends every
// fetch of its page and sends nothing more; and a 1 GiB body leaves the
// program's memory where it was. (The engine hands the page's requests to
// the program a few at a time; the queue of 16 is shown with 1,200 fetches
// in movie_fetch_test.cpp.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "foundation/gui/browser_box.h"
#include "tests/foundation/gui/listen_sized_box.h"
#include "foundation/gui/window.h"
#include "foundation/gui/web_view_loader.h"
#include "tools/loopback_server/hostile_handlers.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"
#include "tools/standin_sites/standin_sites.h"

namespace pindrel::resources {
extern const unsigned char kReadAndSendSwf[];
extern const unsigned long kReadAndSendSwfSize;
}  // namespace pindrel::resources

namespace pindrel {
namespace {

using namespace std::chrono_literals;

constexpr int kLimitMs = 60000;

std::string probe_swf() {
  return std::string(reinterpret_cast<const char*>(resources::kReadAndSendSwf), resources::kReadAndSendSwfSize);
}

// The movie's reports, "probe: <what>", in order.
QStringList probe_reports(const BrowserBox& box) {
  QStringList reports;
  static const QRegularExpression report(QStringLiteral("probe: (.*?)(?: color:.*)?$"));
  for (const QString& line : box.console_messages()) {
    const QRegularExpressionMatch m = report.match(line);
    if (m.hasMatch()) reports.append(m.captured(1).trimmed());
  }
  return reports;
}

bool reported(const BrowserBox& box, const QString& prefix) {
  for (const QString& r : probe_reports(box))
    if (r.startsWith(prefix)) return true;
  return false;
}

// The resident memory of a process in KiB, from /proc.
long rss_kib(const std::string& pid = "self") {
  QFile status(QString::fromStdString("/proc/" + pid + "/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

QByteArray proc_file(const QString& pid, const char* name) {
  QFile f(QStringLiteral("/proc/") + pid + QLatin1Char('/') + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString parent_of(const QString& pid) {
  for (const QByteArray& line : proc_file(pid, "status").split('\n'))
    if (line.startsWith("PPid:")) return QString::fromLatin1(line.mid(5).trimmed());
  return {};
}

// The renderers of this process's engine, summed: the engine's zygote forks
// them, so they are the web engine helpers whose parent is one of this
// process's zygotes (the forks keep the zygote's command line).
long renderers_rss_kib() {
  const QString self = QString::number(QCoreApplication::applicationPid());
  long total = 0;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    pid.toInt(&number);
    if (!number || !proc_file(pid, "cmdline").contains("QtWebEngineProcess")) continue;
    const QString parent = parent_of(pid);
    if (parent.isEmpty() || !proc_file(parent, "cmdline").contains("--type=zygote") || parent_of(parent) != self)
      continue;
    total += rss_kib(pid.toStdString());
  }
  return total;
}

QString run_in_page(BrowserBox& box, const QString& script, int limit_ms = kLimitMs) {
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
      limit_ms);
  return result;
}

class MovieSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sites.start());
    ASSERT_TRUE(secrets.start());
    ASSERT_TRUE(collector.start());
    sites.player().route("GET", "/probe.swf",
                         ScriptedResponse{200, {{"Content-Type", "application/x-shockwave-flash"}}, probe_swf()});
    secrets.route("GET", "/secret.json",
                  ScriptedResponse{200, {{"Content-Type", "application/json"}}, "{\"password\":\"hunter2\"}"});
    collector.set_fallback([](const RecordedRequest&) { return ScriptedResponse{200, {}, "thanks"}; });
    open_window();
  }

  void open_window() {
    window = std::make_unique<Window>();
    box = &testing::add_listen_sized_box(*window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  std::string probe_address() const {
    return "http://" + sites.player_host() + "/probe.swf?secret=" + secrets.base_url() +
           "/secret.json&collect=" + collector.base_url() + "/c&sound=http://" + sites.mirror_host() +
           "/mp3/av1917648.mp3";
  }

  // Opens the movie page from the player host (the probe without
  // variables) so that the page's own fetch() goes through the program.
  void open_movie_page() {
    box->set_address(Text::from_bytes("http://" + sites.player_host() + "/probe.swf"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return box->console_messages().contains(QStringLiteral("pindrel: movie started")); }, kLimitMs))
        << box->console_messages().join(QLatin1Char('\n')).toStdString();
  }

  standin::StandinSites sites;
  LoopbackServer secrets, collector;
  std::unique_ptr<Window> window;
  BrowserBox* box = nullptr;
};

TEST_F(MovieSandbox, AMovieCannotReadAnotherHostWithoutItsPolicyButItsSoundPlays) {
  box->set_address(Text::from_bytes(probe_address()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*box, QStringLiteral("read")) && reported(*box, QStringLiteral("sound")); },
                              kLimitMs))
      << box->console_messages().join(QLatin1Char('\n')).toStdString();
  const QStringList reports = probe_reports(*box);
  EXPECT_TRUE(reports.contains(QStringLiteral("read failed"))) << reports.join(QLatin1Char('\n')).toStdString();
  // The sound from the mirror, another origin, came whole.
  bool sound = false;
  for (const QString& r : reports) sound = sound || QRegularExpression(QStringLiteral("^sound [1-9][0-9]*$")).match(r).hasMatch();
  EXPECT_TRUE(sound) << reports.join(QLatin1Char('\n')).toStdString();
  // The secret's host was asked for its policy; the collector got nothing.
  int policies = 0;
  for (const RecordedRequest& r : secrets.requests()) policies += r.path == "/crossdomain.xml";
  EXPECT_EQ(policies, 1);
  EXPECT_TRUE(collector.requests().empty());
  for (const QString& r : reports) EXPECT_FALSE(r.contains(QLatin1String("hunter2"))) << r.toStdString();

  // The same movie, with a policy on the secret's host that admits the
  // movie's host, reads it and sends it on: the rule, not a broken fetch,
  // kept it out before. (The collector's answer, in turn, is refused: it
  // has no policy; its GET went out, as any movie's could in Flash.)
  secrets.route("GET", "/crossdomain.xml",
                ScriptedResponse{200, {{"Content-Type", "text/xml"}},
                                 "<?xml version=\"1.0\"?><cross-domain-policy>"
                                 "<allow-access-from domain=\"127.0.0.1\"/></cross-domain-policy>"});
  box->set_address(Text::from_bytes(probe_address() + "&again=1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*box, QStringLiteral("send")); }, kLimitMs))
      << probe_reports(*box).join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(probe_reports(*box).contains(QStringLiteral("read {\"password\":\"hunter2\"}")));
  int sent = 0;
  for (const RecordedRequest& r : collector.requests()) {
    if (r.path != "/c") continue;
    ++sent;
    EXPECT_NE(r.target.find("hunter2"), std::string::npos) << r.target;
  }
  EXPECT_EQ(sent, 1);
}

TEST_F(MovieSandbox, ClosingTheWindowEndsEveryFetchAndSendsNothingMore) {
  std::atomic<int> connections{0};
  std::atomic<int> closed{0};
  const RawHandler hold = [&](RawConnection& c) {
    ++connections;
    c.hold();
    ++closed;
  };
  RawSocketServer holding[3] = {RawSocketServer(hold), RawSocketServer(hold), RawSocketServer(hold)};
  QStringList bases;
  for (RawSocketServer& s : holding) {
    ASSERT_TRUE(s.start());
    bases.append(QStringLiteral("'%1'").arg(QString::fromStdString(s.base_url())));
  }
  open_movie_page();
  run_in_page(*box, QStringLiteral("var bases = [%1]; for (var i = 0; i < 40; ++i) fetch(bases[i % 3] + '/' + i)"
                                   "  .catch(function () {}); window.result = 'started';")
                        .arg(bases.join(QLatin1Char(','))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return connections.load() == 16; }, kLimitMs)) << connections.load();
  window.reset();  // the window closes and goes, with its box
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (closed.load() < 16 && std::chrono::steady_clock::now() < until) QTest::qWait(10);
  EXPECT_EQ(closed.load(), 16);
  QTest::qWait(500);
  EXPECT_EQ(connections.load(), 16);  // none of the 24 waiting went out
}

// The program holds a few MiB of a stream whatever its length; the page's
// side keeps what it read (its XMLHttpRequest holds the whole body), so the
// window is closed once a quarter of the body has gone through, and the
// renderer's share goes with it.
TEST_F(MovieSandbox, AGibibyteBodyLeavesTheProgramsMemoryBounded) {
  constexpr qint64 kBody = qint64{1} << 30;
  constexpr qint64 kThrough = kBody / 4;
  std::atomic<qint64> sent{0};
  // A sound as fast as the connection takes it.
  RawSocketServer fast([&](RawConnection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + std::to_string(kBody) +
                "\r\n\r\n"))
      return;
    const std::string chunk(std::size_t{1} << 20, '\x55');
    while (sent.load() < kBody && c.send(chunk)) sent += qint64(chunk.size());
  });
  ASSERT_TRUE(fast.start());
  window.reset();
  QTest::qWait(200);
  const long before = rss_kib();
  open_window();
  open_movie_page();
  const long page_open = rss_kib();
  long program_peak = 0, renderer_peak = 0;
  run_in_page(*box, QStringLiteral("fetch('%1/big.mp3').then(function (r) {"
                                   "  var reader = r.body.getReader();"
                                   "  function next() { return reader.read().then(function (c) { if (!c.done) return next(); }); }"
                                   "  return next(); }).catch(function () {}); window.result = 'started';")
                        .arg(QString::fromStdString(fast.base_url())));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        program_peak = std::max(program_peak, rss_kib());
        renderer_peak = std::max(renderer_peak, renderers_rss_kib());
        return sent.load() >= kThrough;
      },
      300000))
      << sent.load();
  window.reset();
  QTest::qWait(1000);
  const long after = rss_kib();
  std::printf("1 GiB body, closed after %lld MiB: program %ld MiB before the window, %ld MiB with the movie page "
              "open, peak %ld MiB while the body streamed, %ld MiB after closing the window; renderer peak %ld MiB, "
              "%ld MiB after closing\n",
              static_cast<long long>(sent.load() >> 20), before / 1024, page_open / 1024, program_peak / 1024,
              after / 1024, renderer_peak / 1024, renderers_rss_kib() / 1024);
  EXPECT_LT(program_peak - page_open, 150 * 1024) << "peak over the open page, KiB";
  EXPECT_LT(after - before, 150 * 1024) << "after closing, KiB";
}

}  // namespace
}  // namespace pindrel

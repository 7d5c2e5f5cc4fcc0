// The fetches the browser box makes for a Flash movie (movie_fetch.h), against
// servers on loopback: which addresses are refused before anything is sent,
// the limits a fetch runs under, the body handed on while it still arrives,
// and the cookies it neither sends nor keeps.
#include "foundation/gui/flash/movie_fetch.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QtTest/QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "tools/loopback_server/hostile_handlers.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

using namespace std::chrono_literals;

// Limits short enough for a test; the program's own are in transfer_limits.h.
TransferLimits short_limits() {
  TransferLimits l;
  l.connect_timeout = 2s;
  l.idle_timeout = 400ms;
  l.low_speed_window = 600ms;
  l.low_speed_bytes = 1024;
  return l;
}

MovieFetch::End wait_for_end(MovieFetch& f) {
  // An end that never comes shows as kRunning.
  (void)QTest::qWaitFor([&] { return f.end() != MovieFetch::End::kRunning; }, 30000);
  return f.end();
}

QByteArray read_all(StreamPipe& pipe) {
  QByteArray all;
  char buffer[4096];
  for (qint64 n; (n = pipe.read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

TEST(MovieFetch, RefusesAllButAbsoluteHttpAddressesBeforeSendingAnything) {
  LoopbackServer server;
  server.set_fallback([](const RecordedRequest&) { return ScriptedResponse{200, {}, "served"}; });
  ASSERT_TRUE(server.start());
  const std::string port = std::to_string(server.port());
  const struct Row {
    std::string address;
    bool allowed;
  } rows[] = {
      {server.base_url() + "/a.swf?x=1&amp;y=2", true},
      {"https://127.0.0.1:" + port + "/a.mp3", true},
      {"HTTP://127.0.0.1:" + port + "/upper.mp3", true},  // schemes ignore case
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1:" + port + "/a.mp3", false},
      {"data:audio/mpeg;base64,AAAA", false},
      {"javascript:alert(1)", false},
      {"pindrel://box/fetch?url=x", false},  // the page's own scheme, not the network
      {"/mp3/relative.mp3", false},
      {"http://", false},
      {"http:///no-host.mp3", false},
      {"", false},
  };
  QNetworkAccessManager manager;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    const QUrl url(QString::fromStdString(r.address), QUrl::StrictMode);
    EXPECT_EQ(MovieFetch::allowed(url), r.allowed);
    if (r.allowed) continue;
    server.clear_requests();
    MovieFetch fetch(manager, url, short_limits());
    bool signalled = false;
    QObject::connect(&fetch, &MovieFetch::ended, [&](MovieFetch::End) { signalled = true; });
    EXPECT_EQ(fetch.end(), MovieFetch::End::kRefused);
    EXPECT_TRUE(QTest::qWaitFor([&] { return signalled; }, 5000));  // from the event loop, as every end
    EXPECT_EQ(fetch.body()->read(1).size(), 0);
    EXPECT_FALSE(fetch.body()->atEnd());  // a refused body is not a whole one
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST(MovieFetch, HandsTheBodyOnWhileItStillArrives) {
  // The server sends the head and half the body, then waits until the test
  // has seen that half come out of the fetch.
  const std::string first(4000, 'a'), second(3000, 'b');
  std::mutex m;
  std::condition_variable cv;
  bool go_on = false;
  RawSocketServer server([&](RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 7000\r\n\r\n" + first);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return go_on; });
    c.send(second);
  });
  ASSERT_TRUE(server.start());
  QNetworkAccessManager manager;
  MovieFetch fetch(manager, QUrl(QString::fromStdString(server.base_url() + "/a.mp3")), short_limits());
  QByteArray got;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        got += read_all(*fetch.body());
        return got.size() >= qsizetype(first.size());
      },
      30000));
  EXPECT_TRUE(fetch.answered());
  EXPECT_EQ(fetch.status(), 200);
  EXPECT_EQ(fetch.content_type(), "audio/mpeg");
  EXPECT_EQ(fetch.end(), MovieFetch::End::kRunning);  // the rest has not been sent yet
  EXPECT_FALSE(fetch.body()->atEnd());
  {
    std::lock_guard<std::mutex> lock(m);
    go_on = true;
  }
  cv.notify_all();
  EXPECT_EQ(wait_for_end(fetch), MovieFetch::End::kComplete);
  got += read_all(*fetch.body());
  EXPECT_EQ(got.toStdString(), first + second);
  EXPECT_TRUE(fetch.body()->atEnd());
  server.stop();
}

TEST(MovieFetch, EndsUnderTheIdleAndLowSpeedLimitsButNotForALongSteadyStream) {
  const struct Row {
    const char* what;
    RawHandler handler;
    MovieFetch::End expected;
  } rows[] = {
      {"a head, then silence", [](RawConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
         c.hold();
       },
       MovieFetch::End::kIdleTimeout},
      {"no answer at all", [](RawConnection& c) { c.hold(); }, MovieFetch::End::kIdleTimeout},
      // A byte every 100 ms keeps the idle clock quiet but stays far under
      // 1 KiB in a window.
      {"a trickle", trickle_body(100ms), MovieFetch::End::kTooSlow},
      // More than the idle and low-speed windows together, at a good speed:
      // no overall deadline and no body cap apply.
      {"a long steady body", large_body(std::size_t{80} << 20), MovieFetch::End::kComplete},
  };
  QNetworkAccessManager manager;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RawSocketServer server(r.handler);
    ASSERT_TRUE(server.start());
    MovieFetch fetch(manager, QUrl(QString::fromStdString(server.base_url() + "/a.mp3")), short_limits());
    qint64 drained = 0;
    QObject::connect(&fetch, &MovieFetch::body_arrived, [&] { drained += read_all(*fetch.body()).size(); });
    EXPECT_EQ(wait_for_end(fetch), r.expected);
    drained += read_all(*fetch.body()).size();
    if (r.expected == MovieFetch::End::kComplete) {
      EXPECT_EQ(drained, qint64{80} << 20);  // past the 64 MiB cap of whole-body fetches
      EXPECT_TRUE(fetch.body()->atEnd());
    } else {
      EXPECT_FALSE(fetch.body()->atEnd());  // cut short: the reader sees a failed body
    }
    server.stop();
  }
}

TEST(MovieFetch, SendsNoCookiesAndKeepsNone) {
  LoopbackServer server;
  server.route("GET", "/a.mp3", ScriptedResponse{200, {{"Set-Cookie", "session=secret; Path=/"}}, "mp3"});
  ASSERT_TRUE(server.start());
  QNetworkAccessManager manager;
  for (int i = 0; i < 2; ++i) {
    MovieFetch fetch(manager, QUrl(QString::fromStdString(server.base_url() + "/a.mp3")), short_limits());
    EXPECT_EQ(wait_for_end(fetch), MovieFetch::End::kComplete);
    EXPECT_EQ(read_all(*fetch.body()), "mp3");
  }
  ASSERT_EQ(server.requests().size(), 2u);
  for (const RecordedRequest& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header_count("Cookie"), 0) << r.header("Cookie");
  }
}

TEST(MovieFetch, AnErrorStatusIsAnAnswerAndARedirectionIsFollowed) {
  LoopbackServer server;
  server.route("GET", "/moved.swf", ScriptedResponse{302, {{"Location", "/movie.swf"}}, ""});
  server.route("GET", "/movie.swf",
               ScriptedResponse{200, {{"Content-Type", "application/x-shockwave-flash"}}, "FWS\x0a"});
  ASSERT_TRUE(server.start());
  QNetworkAccessManager manager;
  const struct Row {
    const char* path;
    int status;
    QByteArray type;
    QByteArray body;
  } rows[] = {
      {"/moved.swf", 200, "application/x-shockwave-flash", "FWS\x0a"},
      {"/missing.swf", 404, "text/html", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    MovieFetch fetch(manager, QUrl(QString::fromStdString(server.base_url() + r.path)), short_limits());
    int heads = 0;
    QObject::connect(&fetch, &MovieFetch::head_arrived, [&] { ++heads; });
    EXPECT_EQ(wait_for_end(fetch), MovieFetch::End::kComplete);
    EXPECT_EQ(heads, 1);  // the redirection's own head is not the answer
    EXPECT_EQ(fetch.status(), r.status);
    EXPECT_EQ(fetch.content_type(), r.type);
    EXPECT_EQ(read_all(*fetch.body()), r.body);
  }
}

}  // namespace
}  // namespace pindrel

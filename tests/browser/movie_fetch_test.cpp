// The fetches the browser box makes for a Flash movie (movie_fetch.h) on a
// page's MovieNetwork, against servers on loopback: which answers the rule
// lets through to the movie (its own origin, sounds, origins whose policy
// admits it; every redirection judged again), each policy read once, the
// user's network closed to a movie from a public address, addresses refused
// before anything is sent, cookies neither sent nor kept, 1,200 fetches at
// once never opening more than 16 connections, and a body that nobody reads
// pausing its transfer with a few MiB held.
#include "browser/movie_fetch.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/movie_network.h"
#include "tools/loopback_server/hostile_handlers.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

using namespace std::chrono_literals;

TransferLimits short_limits() {
  TransferLimits l;
  l.connect_timeout = 2s;
  l.idle_timeout = 2s;
  l.low_speed_window = 2s;
  return l;
}

QUrl url(const std::string& text) { return QUrl(QString::fromStdString(text)); }

// Waits for ended(), the fetch's last signal.
TransferEnd wait_for_end(MovieFetch& f) {
  bool ended = false;
  QObject::connect(&f, &MovieFetch::Ended, [&] { ended = true; });
  (void)QTest::qWaitFor([&] { return ended; }, 30000);
  return f.End();
}

QByteArray read_all(StreamPipe& pipe) {
  QByteArray all;
  char buffer[65536];
  for (qint64 n; (n = pipe.read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

int count_path(const LoopbackServer& s, const char* path) {
  int n = 0;
  for (const RecordedRequest& r : s.requests()) n += r.path == path;
  return n;
}

const char* const kPolicyForAll =
    R"(<?xml version="1.0"?><cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)";

// The movie's host, another host without a policy file, and one whose
// policy admits every host.
class MovieRule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(open.start());
    player.route("GET", "/own.txt", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "own data"});
    player.route("GET", "/to-secret", ScriptedResponse{302, {{"Location", other.base_url() + "/secret.json"}}, ""});
    other.route("GET", "/secret.json", ScriptedResponse{200, {{"Content-Type", "application/json"}}, "{\"pw\":1}"});
    other.route("GET", "/song.mp3", ScriptedResponse{200, {{"Content-Type", "audio/mpeg"}}, "\xff\xfb\x90\x64mp3"});
    other.route("GET", "/tagged", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, std::string("ID3\x04\x00tag", 8)});
    other.route("GET", "/back-home", ScriptedResponse{302, {{"Location", player.base_url() + "/own.txt"}}, ""});
    open.route("GET", "/crossdomain.xml", ScriptedResponse{200, {{"Content-Type", "text/xml"}}, kPolicyForAll});
    open.route("GET", "/data.txt", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "shared data"});
    network.SetMovie(url(player.base_url() + "/movie.swf"), AddressClass::kLocal);
  }

  // "ok <body>" or the end.
  std::string fetch(const std::string& address) {
    MovieFetch f(network, url(address), MovieFetch::Rule::kMovie);
    const TransferEnd end = wait_for_end(f);
    if (!f.Answered()) return std::string("refused: ") + TransferEndName(end);
    return "ok " + read_all(*f.Body()).toStdString();
  }

  LoopbackServer player, other, open;
  MovieNetwork network{short_limits()};
};

TEST_F(MovieRule, WhatReachesTheMovieFromWhichOrigin) {
  const struct Row {
    std::string address;
    std::string expected;
  } rows[] = {
      {player.base_url() + "/own.txt", "ok own data"},
      {other.base_url() + "/secret.json", "refused: closed address"},
      {other.base_url() + "/song.mp3", "ok \xff\xfb\x90\x64mp3"},
      {other.base_url() + "/tagged", std::string("ok ID3\x04\x00tag", 11)},
      {open.base_url() + "/data.txt", "ok shared data"},
      // Redirections are judged hop by hop: the movie's own host cannot lend
      // its origin to another's answer, and coming home is fine.
      {player.base_url() + "/to-secret", "refused: closed address"},
      {other.base_url() + "/back-home", "ok own data"},
  };
  for (const Row& r : rows) EXPECT_EQ(fetch(r.address), r.expected) << r.address;
  // The policy of each other origin was asked for once for the movie.
  EXPECT_EQ(count_path(other, "/crossdomain.xml"), 1);
  EXPECT_EQ(count_path(open, "/crossdomain.xml"), 1);
  EXPECT_EQ(count_path(player, "/crossdomain.xml"), 0);
  // A new movie reads policies afresh.
  network.SetMovie(url(player.base_url() + "/next.swf"), AddressClass::kLocal);
  EXPECT_EQ(fetch(open.base_url() + "/data.txt"), "ok shared data");
  EXPECT_EQ(count_path(open, "/crossdomain.xml"), 2);
}

TEST_F(MovieRule, APolicyServedBadlyDeniesAndNothingOfTheAnswerReachesThePage) {
  LoopbackServer policy_host;
  const std::string big = "<cross-domain-policy><allow-access-from domain=\"*\"/>" + std::string(20000, ' ') +
                          "</cross-domain-policy>";
  const struct Row {
    const char* what;
    ScriptedResponse policy;
  } rows[] = {
      {"through a redirection", ScriptedResponse{302, {{"Location", open.base_url() + "/crossdomain.xml"}}, ""}},
      {"a 404", ScriptedResponse{404, {}, kPolicyForAll}},
      {"oversized", ScriptedResponse{200, {{"Content-Type", "text/xml"}}, big}},
      {"not XML", ScriptedResponse{200, {{"Content-Type", "text/xml"}}, "allow-access-from *"}},
  };
  policy_host.route("GET", "/data.txt", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "kept data"});
  ASSERT_TRUE(policy_host.start());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    policy_host.route("GET", "/crossdomain.xml", r.policy);
    network.SetMovie(url(player.base_url() + "/movie.swf"), AddressClass::kLocal);
    MovieFetch f(network, url(policy_host.base_url() + "/data.txt"), MovieFetch::Rule::kMovie);
    int heads = 0;
    QObject::connect(&f, &MovieFetch::HeadArrived, [&] { ++heads; });
    EXPECT_EQ(wait_for_end(f), TransferEnd::kClosedAddress);
    EXPECT_FALSE(f.Answered());
    EXPECT_EQ(heads, 0);
    EXPECT_EQ(f.Status(), 0);
    EXPECT_FALSE(f.Body()->atEnd());  // a failed body
    EXPECT_EQ(read_all(*f.Body()), QByteArray());
  }
}

TEST_F(MovieRule, AMovieFromAPublicAddressCannotReachTheUsersNetwork) {
  UseLoopbackAddressClasses({{0x7f000002, AddressClass::kPublic}, {0x7f000003, AddressClass::kPrivate}});
  LoopbackServer lan;
  ASSERT_TRUE(lan.set_host("127.0.0.3"));
  lan.route("GET", "/crossdomain.xml", ScriptedResponse{200, {}, kPolicyForAll});
  lan.route("GET", "/status", ScriptedResponse{200, {}, "router"});
  ASSERT_TRUE(lan.start());
  network.SetMovie(url("http://127.0.0.2:1/movie.swf"), AddressClass::kPublic);
  player.clear_requests();
  EXPECT_EQ(fetch(lan.base_url() + "/status"), "refused: closed address");
  EXPECT_EQ(fetch(player.base_url() + "/own.txt"), "refused: closed address");
  EXPECT_EQ(fetch("http://2130706433:" + std::to_string(player.port()) + "/own.txt"), "refused: closed address");
  EXPECT_EQ(fetch(other.base_url() + "/song.mp3"), "refused: closed address");  // a sound, but local
  EXPECT_TRUE(lan.requests().empty());
  EXPECT_TRUE(player.requests().empty());
  // From a private address, the LAN is open (with its policy).
  network.SetMovie(url("http://127.0.0.3:1/movie.swf"), AddressClass::kPrivate);
  EXPECT_EQ(fetch(lan.base_url() + "/status"), "ok router");
  UseLoopbackAddressClasses({});
}

TEST_F(MovieRule, LargeAnswersWaitingForTheirPolicyDoNotHoldItsPlaceInTheQueue) {
  // More large answers from one origin than may run at once, all waiting for
  // that origin's policy, which queues behind them.
  const std::string large(std::size_t{8} << 20, 'd');
  open.route("GET", "/large.txt", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, large});
  std::vector<std::unique_ptr<MovieFetch>> fetches;
  std::vector<qint64> got(8, 0);
  int ended = 0;
  for (int i = 0; i < 8; ++i) {
    fetches.push_back(std::make_unique<MovieFetch>(network, url(open.base_url() + "/large.txt"), MovieFetch::Rule::kMovie));
    QObject::connect(fetches.back().get(), &MovieFetch::Ended, [&] { ++ended; });
  }
  // Only admitted bodies are read, as the page would.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < 8; ++i)
          if (fetches[i]->Answered()) got[i] += read_all(*fetches[i]->Body()).size();
        return ended == 8;
      },
      60000))
      << ended;
  for (int i = 0; i < 8; ++i) {
    got[i] += read_all(*fetches[i]->Body()).size();
    EXPECT_EQ(fetches[i]->End(), TransferEnd::kCompleted) << i << " " << TransferEndName(fetches[i]->End());
    EXPECT_EQ(got[i], qint64(large.size())) << i;
  }
  EXPECT_EQ(count_path(open, "/crossdomain.xml"), 1);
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
  MovieNetwork network(short_limits());
  network.SetMovie(url(server.base_url() + "/movie.swf"), AddressClass::kLocal);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    const QUrl address(QString::fromStdString(r.address), QUrl::StrictMode);
    EXPECT_EQ(MovieFetch::Allowed(address), r.allowed);
    if (r.allowed) continue;
    server.clear_requests();
    MovieFetch fetch(network, address, MovieFetch::Rule::kMovie);
    bool signalled = false;
    QObject::connect(&fetch, &MovieFetch::Ended, [&] { signalled = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return signalled; }, 5000));  // from the event loop, as every end
    EXPECT_EQ(fetch.End(), TransferEnd::kBadAddress);
    EXPECT_EQ(fetch.Body()->read(1).size(), 0);
    EXPECT_FALSE(fetch.Body()->atEnd());  // a refused body is not a whole one
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST(MovieFetch, SendsNoCookiesKeepsNoneAndTheUsersAddressFollowsRedirections) {
  LoopbackServer server;
  server.route("GET", "/a.mp3", ScriptedResponse{200, {{"Set-Cookie", "session=secret; Path=/"}}, "mp3"});
  server.route("GET", "/moved.swf", ScriptedResponse{302, {{"Location", "/movie.swf"}}, ""});
  server.route("GET", "/movie.swf", ScriptedResponse{200, {{"Content-Type", "application/x-shockwave-flash"}}, "FWS\x0a"});
  ASSERT_TRUE(server.start());
  MovieNetwork network(short_limits());
  for (int i = 0; i < 2; ++i) {
    MovieFetch fetch(network, url(server.base_url() + "/a.mp3"), MovieFetch::Rule::kUserAddress);
    EXPECT_EQ(wait_for_end(fetch), TransferEnd::kCompleted);
    EXPECT_EQ(read_all(*fetch.Body()), "mp3");
  }
  MovieFetch moved(network, url(server.base_url() + "/moved.swf"), MovieFetch::Rule::kUserAddress);
  int heads = 0;
  QObject::connect(&moved, &MovieFetch::HeadArrived, [&] { ++heads; });
  EXPECT_EQ(wait_for_end(moved), TransferEnd::kCompleted);
  EXPECT_EQ(heads, 1);  // the redirection's own head is not the answer
  EXPECT_EQ(moved.Status(), 200);
  EXPECT_EQ(moved.ContentType(), "application/x-shockwave-flash");
  EXPECT_EQ(moved.FinalAddress(), url(server.base_url() + "/movie.swf"));
  EXPECT_EQ(read_all(*moved.Body()), "FWS\x0a");
  ASSERT_EQ(server.requests().size(), 4u);
  for (const RecordedRequest& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header_count("Cookie"), 0) << r.header("Cookie");
  }
}

TEST(MovieFetch, TwelveHundredFetchesAtOnceNeverOpenMoreThanSixteenConnections) {
  // Four hosts that answer each GET with a short sound after a while, and
  // count the connections open at once, together and each.
  std::atomic<int> open{0}, most{0}, total{0};
  std::atomic<int> open_each[4] = {}, most_each[4] = {};
  const auto raise = [](std::atomic<int>& peak, int now) {
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
  };
  std::vector<std::unique_ptr<RawSocketServer>> servers;
  for (int i = 0; i < 4; ++i) {
    servers.push_back(std::make_unique<RawSocketServer>([&, i](RawConnection& c) {
      raise(most, ++open);
      raise(most_each[i], ++open_each[i]);
      ++total;
      std::this_thread::sleep_for(2ms);
      --open_each[i];
      --open;
      c.send(std::string("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 4\r\n"
                         "Connection: close\r\n\r\n") +
             std::string("\xff\xfb\x90\x64", 4));
    }));
    ASSERT_TRUE(servers.back()->start());
  }
  MovieNetwork network(short_limits());
  network.SetMovie(url("http://127.0.0.1:1/movie.swf"), AddressClass::kLocal);
  std::vector<std::unique_ptr<MovieFetch>> fetches;
  int ended = 0;
  for (int i = 0; i < 1200; ++i) {
    fetches.push_back(std::make_unique<MovieFetch>(
        network, url(servers[i % 4]->base_url() + "/" + std::to_string(i)), MovieFetch::Rule::kMovie));
    QObject::connect(fetches.back().get(), &MovieFetch::Ended, [&] { ++ended; });
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1200; }, 240000)) << ended;
  int whole = 0;
  for (const auto& f : fetches) whole += f->End() == TransferEnd::kCompleted && f->Answered();
  EXPECT_EQ(whole, 1200);
  EXPECT_EQ(total.load(), 1200);
  EXPECT_LE(most.load(), 16);
  for (const std::atomic<int>& m : most_each) EXPECT_LE(m.load(), 6);
  std::printf("1,200 fetches: at most %d connections open at once\n", most.load());
}

TEST(MovieFetch, ABodyNobodyReadsPausesItsTransferWithAFewMiBHeld) {
  constexpr qint64 kBody = qint64{256} << 20;
  RawSocketServer server(large_body(kBody));
  ASSERT_TRUE(server.start());
  MovieNetwork network(short_limits());
  MovieFetch fetch(network, url(server.base_url() + "/big.mp3"), MovieFetch::Rule::kUserAddress);
  // Nobody reads for longer than the idle and low-speed periods together.
  QTest::qWait(4500);
  EXPECT_TRUE(fetch.Running()) << TransferEndName(fetch.End());
  EXPECT_GE(fetch.Body()->bytesAvailable(), StreamPipe::kCapacity);
  EXPECT_LE(fetch.Body()->bytesAvailable(), StreamPipe::kCapacity + (qint64{1} << 20));
  // Then the reader takes it all.
  qint64 got = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        char buffer[1 << 16];
        for (qint64 n; (n = fetch.Body()->read(buffer, sizeof buffer)) > 0;) got += n;
        return !fetch.Running();
      },
      120000));
  got += read_all(*fetch.Body()).size();
  EXPECT_EQ(fetch.End(), TransferEnd::kCompleted) << TransferEndName(fetch.End());
  EXPECT_EQ(got, kBody);
  EXPECT_TRUE(fetch.Body()->atEnd());
}

}  // namespace
}  // namespace pindrel

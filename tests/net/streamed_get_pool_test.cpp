// Streamed GETs on one multi handle (net/streamed_get_pool.h), driven by a
// poll() loop of the test's own, against servers on loopback: the address
// each connection opens judged by its class (numeric spellings, names and
// kept connections included), a reader that lags pausing the transfer with
// the bytes in flight bounded, the per-key and total queue, the limits, and
// a pool destroyed ending everything at once.
#include "net/streamed_get_pool.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/loopback_server/hostile_handlers.h"
#include "tools/loopback_server/loopback_server.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Limits short enough that the time-out rows end within about a second; the tests' waits are set
// against them, e.g. 600 ms to pass the 400 ms idle time, and 1200 ms to pass idle plus window
// (400 + 600 = 1000 ms).
TransferLimits short_limits() {
  TransferLimits l;
  l.connect_timeout = 2s;
  l.idle_timeout = 400ms;
  l.low_speed_window = 600ms;
  l.low_speed_bytes = 1024;
  return l;
}

// The caller's event loop: poll() on the sockets the pool asks for.
class PollDriver : public StreamedGetDriver {
 public:
  // Neither read nor write means the pool no longer wants the socket, so it leaves the poll set.
  void WatchSocket(int socket, bool read, bool write) override {
    if (!read && !write) {
      sockets_.erase(socket);
    } else {
      sockets_[socket] = {read, write};
    }
  }
  // A negative ms clears the timer; zero or more makes it due that many milliseconds from now.
  void SetTimer(long ms) override {
    timer_set_ = ms >= 0;
    if (timer_set_) due_ = Clock::now() + std::chrono::milliseconds(ms);
  }

  // Runs the pool until `done` or `limit`; false on the limit.
  bool run_until(StreamedGetPool& pool, const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= end) return false;
      // The poll set is rebuilt each round from sockets_, because callbacks may have added or
      // dropped sockets since the last round.
      std::vector<pollfd> fds;
      for (const auto& [socket, what] : sockets_)
        fds.push_back({socket, static_cast<short>((what.first ? POLLIN : 0) | (what.second ? POLLOUT : 0)), 0});
      // Waits at most 20 ms so that done() is checked again often even when no socket has events;
      // a due timer shortens the wait, down to 0 if it is already past.
      int wait = 20;
      if (timer_set_)
        wait = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count(), 0, 20));
      ::poll(fds.data(), fds.size(), wait);
      for (const pollfd& p : fds) {
        // Skips a socket that the pool dropped through WatchSocket during an earlier OnSocket in
        // this same round, so the pool is not called for a socket it gave up.
        if (p.revents == 0 || sockets_.count(p.fd) == 0) continue;
        // Hang-up and error count as readable, so the pool reads the socket and sees the close or
        // the error.
        pool.OnSocket(p.fd, (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0, (p.revents & POLLOUT) != 0);
      }
      // The timer is cleared before OnTimer, so a new timer that the pool sets from inside OnTimer
      // is not wiped out afterwards.
      if (timer_set_ && Clock::now() >= due_) {
        timer_set_ = false;
        pool.OnTimer();
      }
    }
    return true;
  }

 private:
  // Maps each socket to the (read, write) pair the pool asked to watch.
  std::map<int, std::pair<bool, bool>> sockets_;
  bool timer_set_ = false;
  Clock::time_point due_;
};

// An owner that keeps what comes, and can refuse bytes past a limit of what
// it holds unread.
class Collector : public StreamedGetOwner {
 public:
  // Keeps the status, the head text and the class of the address the connection reached.
  void OnHead(int s, const std::string& h, AddressClass p) override {
    status = s;
    head = h;
    peer = p;
  }
  // Refuses while held has reached hold_limit; because the check comes before the addition, held
  // can pass the limit only by the one delivery that crossed it.
  bool OnBody(const char* data, std::size_t n) override {
    if (hold_limit > 0 && held >= hold_limit) {
      ++refusals;
      // A refused delivery is counted in neither received nor held.
      return false;
    }
    held += n;
    max_held = std::max(max_held, held);
    // With keep false the bytes are only counted, which matters for bodies of tens of MiB.
    if (keep) body.append(data, n);
    received += n;
    return true;
  }
  void OnEnd(TransferEnd e) override { end = e; }

  int status = 0;
  std::string head;
  AddressClass peer = AddressClass::kPublic;
  std::string body;
  bool keep = true;
  std::size_t received = 0;
  std::size_t held = 0;  // taken and not yet "read" by the test
  std::size_t max_held = 0;
  std::size_t hold_limit = 0;  // 0: no limit
  int refusals = 0;
  TransferEnd end = TransferEnd::kNotEnded;
};

// Every request built here defaults to key "k", so GETs without their own key share one per-key
// limit; reachable is the address class the GET comes from.
StreamedGetRequest get(const std::string& url, AddressClass reachable = AddressClass::kLocal,
                       const std::string& key = "k") {
  StreamedGetRequest r;
  r.url = url;
  r.key = key;
  r.reachable = reachable;
  return r;
}

// Two GETs of one address and one of a redirecting address, all on one pool.
TEST(StreamedGetPool, StreamsAPlainGetWithoutCookiesAndFollowsNoRedirection) {
  LoopbackServer server;
  server.route("GET", "/a.mp3", ScriptedResponse{200, {{"Content-Type", "audio/mpeg"}, {"Set-Cookie", "s=1"}}, "mp3!"});
  server.route("GET", "/moved", ScriptedResponse{302, {{"Location", "/a.mp3"}}, ""});
  ASSERT_TRUE(server.start());
  PollDriver driver;
  StreamedGetPool pool(short_limits(), {}, driver);
  Collector a, b, c;
  pool.Add(get(server.base_url() + "/a.mp3"), &a);
  pool.Add(get(server.base_url() + "/a.mp3"), &b);
  pool.Add(get(server.base_url() + "/moved"), &c);
  ASSERT_TRUE(driver.run_until(pool, [&] {
    return a.end != TransferEnd::kNotEnded && b.end != TransferEnd::kNotEnded && c.end != TransferEnd::kNotEnded;
  }));
  EXPECT_EQ(a.end, TransferEnd::kCompleted);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "mp3!");
  EXPECT_NE(a.head.find("Content-Type: audio/mpeg"), std::string::npos);
  // A loopback server is reported as local.
  EXPECT_EQ(a.peer, AddressClass::kLocal);
  EXPECT_EQ(c.status, 302);  // the redirection is the answer
  EXPECT_EQ(c.end, TransferEnd::kCompleted);
  const auto asked = server.requests();
  // Three requests only: following the redirect would have made a fourth.
  ASSERT_EQ(asked.size(), 3u);
  for (const RecordedRequest& r : asked) {
    EXPECT_EQ(r.method, "GET");
    // No GET carries a Cookie line, although the answers to /a.mp3 set one.
    EXPECT_EQ(r.header_count("Cookie"), 0);
  }
}

// Each row opens one GET from class from; it must reach its server only where the row says so, and
// otherwise end as kClosedAddress before any status or body.
TEST(StreamedGetPool, OpensOnlyWhatTheClassMayReachWhateverTheSpelling) {
  // Gives two further loopback addresses the public and private classes, so that three servers on
  // one machine stand for three kinds of host.
  UseLoopbackAddressClasses({{0x7f000002, AddressClass::kPublic}, {0x7f000003, AddressClass::kPrivate}});
  LoopbackServer local, public_host, private_host;
  for (LoopbackServer* s : {&local, &public_host, &private_host})
    s->set_fallback([](const RecordedRequest&) { return ScriptedResponse{200, {}, "secret"}; });
  ASSERT_TRUE(public_host.set_host("127.0.0.2"));
  ASSERT_TRUE(private_host.set_host("127.0.0.3"));
  ASSERT_TRUE(local.start());
  ASSERT_TRUE(public_host.start());
  ASSERT_TRUE(private_host.start());
  // This is the local server's port, so the rows with other spellings and localhost all aim at
  // that one server.
  const std::string port = std::to_string(local.port());
  const struct Row {
    std::string url;
    AddressClass from;
    bool reached;
  } rows[] = {
      {public_host.base_url() + "/", AddressClass::kPublic, true},
      {private_host.base_url() + "/", AddressClass::kPublic, false},
      {local.base_url() + "/", AddressClass::kPublic, false},
      {"http://2130706433:" + port + "/", AddressClass::kPublic, false},  // 127.0.0.1 as one number
      {"http://0x7f.1:" + port + "/", AddressClass::kPublic, false},
      {"http://localhost:" + port + "/", AddressClass::kPublic, false},
      {"http://[::ffff:127.0.0.1]:" + port + "/", AddressClass::kPrivate, false},
      {private_host.base_url() + "/", AddressClass::kPrivate, true},
      {public_host.base_url() + "/", AddressClass::kPrivate, true},
      {local.base_url() + "/", AddressClass::kPrivate, false},
      {local.base_url() + "/", AddressClass::kLocal, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url + " from " + AddressClassName(r.from));
    // Only this row's requests stay recorded, so the count after the loop is the last row's alone.
    local.clear_requests();
    PollDriver driver;
    StreamedGetPool pool(short_limits(), {}, driver);
    Collector c;
    pool.Add(get(r.url, r.from), &c);
    ASSERT_TRUE(driver.run_until(pool, [&] { return c.end != TransferEnd::kNotEnded; }));
    if (r.reached) {
      EXPECT_EQ(c.end, TransferEnd::kCompleted);
      EXPECT_EQ(c.body, "secret");
    } else {
      // No status and no body: the GET ended before any answer reached the owner.
      EXPECT_EQ(c.end, TransferEnd::kClosedAddress) << TransferEndName(c.end);
      EXPECT_EQ(c.status, 0);
      EXPECT_TRUE(c.body.empty());
    }
  }
  EXPECT_EQ(local.requests().size(), 1u);  // the one local GET from local content

  // A connection kept from a GET that could reach it is judged again for the
  // next GET on it.
  local.clear_requests();
  PollDriver driver;
  StreamedGetPool pool(short_limits(), {}, driver);
  Collector first, second;
  pool.Add(get(local.base_url() + "/one", AddressClass::kLocal), &first);
  ASSERT_TRUE(driver.run_until(pool, [&] { return first.end != TransferEnd::kNotEnded; }));
  // Same origin and pool as the finished GET, now from public; a connection the pool kept open is
  // judged again, so this GET ends closed.
  pool.Add(get(local.base_url() + "/two", AddressClass::kPublic), &second);
  ASSERT_TRUE(driver.run_until(pool, [&] { return second.end != TransferEnd::kNotEnded; }));
  EXPECT_EQ(first.end, TransferEnd::kCompleted);
  EXPECT_EQ(second.end, TransferEnd::kClosedAddress);
  // The local server saw only /one, so /two never went out on the kept connection.
  ASSERT_EQ(local.requests().size(), 1u);
  EXPECT_EQ(local.requests()[0].path, "/one");
  // Clears the remapping so that later tests get the usual classes.
  UseLoopbackAddressClasses({});
}

// 48 MiB against a 1 MiB hold limit, with keep off so the bytes are only counted.
TEST(StreamedGetPool, AReaderThatLagsPausesTheTransferAndKeepsTheBytesInFlightBounded) {
  constexpr std::size_t kBody = std::size_t{48} << 20;
  constexpr std::size_t kHold = std::size_t{1} << 20;
  RawSocketServer server(large_body(kBody));
  ASSERT_TRUE(server.start());
  PollDriver driver;
  StreamedGetPool pool(short_limits(), {}, driver);
  Collector c;
  c.keep = false;
  c.hold_limit = kHold;
  // The Id is kept for Resume.
  const StreamedGetPool::Id id = pool.Add(get(server.base_url() + "/big"), &c);
  // The reader stops for longer than the idle and low-speed periods together:
  // the pause is the reader's, not the server's, and ends nothing.
  ASSERT_TRUE(driver.run_until(pool, [&] { return c.refusals > 0; }));
  // The count at the first refusal must be unchanged after 1200 ms, longer than idle plus window
  // (400 + 600 = 1000 ms), and the GET must not have ended.
  const std::size_t at_pause = c.received;
  // done() never holds, so this just drives the pool for the full 1200 ms, and the false it
  // returns is ignored.
  driver.run_until(pool, [] { return false; }, 1200ms);
  EXPECT_EQ(c.end, TransferEnd::kNotEnded);
  EXPECT_EQ(c.received, at_pause);
  // Then it reads whatever it holds, each time it is refused.
  int resumes = 0;
  // Each new refusal stands for the reader catching up: held goes back to zero and the GET is
  // resumed, all from inside done(), which run_until calls every round.
  ASSERT_TRUE(driver.run_until(pool, [&] {
    if (c.refusals > resumes) {
      resumes = c.refusals;
      c.held = 0;
      pool.Resume(id);
    }
    return c.end != TransferEnd::kNotEnded;
  }, 60s));
  EXPECT_EQ(c.end, TransferEnd::kCompleted) << TransferEndName(c.end);
  // All 48 MiB arrived, so a refused delivery must come again after Resume; a lost one would leave
  // received short.
  EXPECT_EQ(c.received, kBody);
  // What the owner held never passed its limit by more than one delivery.
  EXPECT_LE(c.max_held, kHold + (std::size_t{64} << 10));
  // A 48 MiB body through a 1 MiB hold needs many pauses, so more than 10 shows the pause really
  // happened over and over.
  EXPECT_GT(resumes, 10);
}

// A server that answers after a short wait and counts how many connections
// it has open at once.
struct CountingServer {
  // Connections open right now, the most ever open at once, and all connections so far.
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  std::atomic<int> total{0};
  std::mutex mutex;
  std::vector<std::string> order;
  // The counters are atomic and order is locked because several connections may be handled at
  // once.
  RawSocketServer server{[this](RawConnection& c) {
    const int now = ++open;
    ++total;
    int seen = most.load();
    // Raises most to now unless another connection already raised it higher; compare_exchange_weak
    // reloads seen when it fails.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Keeps the request line up to the space after the path: searching from index 4 skips the
      // space after GET, so "GET /7 HTTP/1.1" gives "GET /7".
      order.push_back(c.request().substr(0, c.request().find(' ', 4)));
    }
    // Holds each connection for 30 ms so that GETs overlap and the count of open ones means
    // something.
    std::this_thread::sleep_for(30ms);
    --open;
    // Connection: close makes each GET use its own connection, so the connections counted equal
    // the GETs.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  }};
};

// 120 GETs over 4 servers, each keyed by its server's base URL, with limits of 6 per key and 16 in
// all.
TEST(StreamedGetPool, AtMostSixOfAKeyAndSixteenInAllRunAtOnce) {
  CountingServer servers[4];
  for (CountingServer& s : servers) ASSERT_TRUE(s.server.start());
  PollDriver driver;
  StreamedGetPool pool(short_limits(), {6, 16}, driver);
  std::vector<std::unique_ptr<Collector>> owners;
  std::size_t peak_running = 0;
  for (int i = 0; i < 120; ++i) {
    CountingServer& s = servers[i % 4];
    owners.push_back(std::make_unique<Collector>());
    pool.Add(get(s.server.base_url() + "/" + std::to_string(i), AddressClass::kLocal, s.server.base_url()),
             owners.back().get());
  }
  ASSERT_TRUE(driver.run_until(pool, [&] {
    // Running() is sampled every round to find the peak.
    peak_running = std::max(peak_running, pool.Running());
    for (const auto& o : owners)
      if (o->end == TransferEnd::kNotEnded) return false;
    return true;
  }, 120s));
  for (const auto& o : owners) EXPECT_EQ(o->end, TransferEnd::kCompleted);
  int most_in_all = 0;
  for (CountingServer& s : servers) {
    // 120 GETs spread over 4 servers in turn is 30 each.
    EXPECT_EQ(s.total.load(), 30);
    EXPECT_LE(s.most.load(), 6);
    most_in_all += s.most.load();
  }
  // The total limit of 16 held at every sample.
  EXPECT_LE(peak_running, 16u);
  EXPECT_GE(most_in_all, 16);  // every key ran several at once
  EXPECT_EQ(pool.Running(), 0u);
  EXPECT_EQ(pool.Waiting(), 0u);
}

TEST(StreamedGetPool, TheGetsOfAKeyStartInTheOrderTheyCame) {
  CountingServer s;
  ASSERT_TRUE(s.server.start());
  PollDriver driver;
  // One GET at a time per key, and every GET here shares the default key.
  StreamedGetPool pool(short_limits(), {1, 16}, driver);
  std::vector<std::unique_ptr<Collector>> owners;
  for (int i = 0; i < 12; ++i) {
    owners.push_back(std::make_unique<Collector>());
    pool.Add(get(s.server.base_url() + "/" + std::to_string(i)), owners.back().get());
  }
  // With one at a time in order, the last GET ending means all of them ended.
  ASSERT_TRUE(driver.run_until(pool, [&] { return owners.back()->end != TransferEnd::kNotEnded; }));
  EXPECT_EQ(s.most.load(), 1);
  std::vector<int> numbers;
  // Each entry is "GET /N", so N starts at index 5.
  for (const std::string& line : s.order) numbers.push_back(std::stoi(line.substr(5)));
  ASSERT_EQ(numbers.size(), 12u);
  // Started in the order they were added: the server saw 0 to 11 ascending.
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

TEST(StreamedGetPool, EndsUnderTheIdleAndLowSpeedLimitsButNotForALongSteadyStream) {
  const struct Row {
    const char* what;
    RawHandler handler;
    TransferEnd expected;
  } rows[] = {
      {"a head, then silence", [](RawConnection& c) {
         // Promises 100 bytes, sends 10, then holds the connection with nothing more, so the idle
         // limit ends it.
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
         c.hold();
       },
       TransferEnd::kIdleTimeout},
      {"no answer at all", [](RawConnection& c) { c.hold(); }, TransferEnd::kIdleTimeout},
      {"a trickle", trickle_body(100ms), TransferEnd::kLowSpeed},
      // Past the 64 MiB cap of whole-body fetches and longer than the
      // windows: no body cap and no deadline.
      {"a long steady body", large_body(std::size_t{80} << 20), TransferEnd::kCompleted},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RawSocketServer server(r.handler);
    ASSERT_TRUE(server.start());
    PollDriver driver;
    StreamedGetPool pool(short_limits(), {}, driver);
    Collector c;
    // Bodies of up to 80 MiB are only counted.
    c.keep = false;
    pool.Add(get(server.base_url() + "/a.mp3"), &c);
    // 60 s leaves time for the 80 MiB row.
    ASSERT_TRUE(driver.run_until(pool, [&] { return c.end != TransferEnd::kNotEnded; }, 60s));
    EXPECT_EQ(c.end, r.expected) << TransferEndName(c.end);
    if (r.expected == TransferEnd::kCompleted) {
      // Only the completed row is checked for size: the whole 80 MiB.
      EXPECT_EQ(c.received, std::size_t{80} << 20);
    }
    server.stop();
  }
}

// Four addresses the pool will not open: two other schemes, a relative path and an address with no
// host.
TEST(StreamedGetPool, ABadAddressEndsWithoutSendingAndACancelledGetSaysNothingMore) {
  PollDriver driver;
  StreamedGetPool pool(short_limits(), {}, driver);
  Collector bad[4];
  const char* addresses[] = {"file:///etc/passwd", "ftp://127.0.0.1/a", "/relative", "http://"};
  for (int i = 0; i < 4; ++i) pool.Add(get(addresses[i]), &bad[i]);
  ASSERT_TRUE(driver.run_until(pool, [&] {
    for (const Collector& c : bad)
      if (c.end == TransferEnd::kNotEnded) return false;
    return true;
  }));
  for (const Collector& c : bad) EXPECT_EQ(c.end, TransferEnd::kBadAddress);

  RawSocketServer holding([](RawConnection& c) { c.hold(); });
  ASSERT_TRUE(holding.start());
  Collector cancelled;
  const StreamedGetPool::Id id = pool.Add(get(holding.base_url() + "/"), &cancelled);
  // Waits until the server has the request, so the GET is in flight when it is cancelled.
  ASSERT_TRUE(driver.run_until(pool, [&] { return holding.requests().size() == 1; }));
  pool.Cancel(id);
  driver.run_until(pool, [] { return false; }, 600ms);  // past the idle time-out
  // After Cancel the owner hears nothing more, not even the idle time-out the GET would have hit.
  EXPECT_EQ(cancelled.end, TransferEnd::kNotEnded);
  EXPECT_EQ(pool.Running(), 0u);
}

TEST(StreamedGetPool, DestroyingThePoolEndsEveryGetAndStartsNoMore) {
  std::atomic<int> connections{0};
  std::atomic<int> closed{0};
  // closed is counted only when hold() returns, which the wait below takes as the pool having
  // closed that connection.
  const RawHandler hold = [&](RawConnection& c) {
    ++connections;
    c.hold();
    ++closed;
  };
  RawSocketServer holding[3] = {RawSocketServer(hold), RawSocketServer(hold), RawSocketServer(hold)};
  for (RawSocketServer& h : holding) ASSERT_TRUE(h.start());
  // Declared outside the block so that the 40 owners still exist when the pool is destroyed at the
  // block's end.
  std::vector<Collector> owners(40);
  {
    PollDriver driver;
    // 40 GETs on 3 keys split 14, 13 and 13; at 6 per key that could start 18, so the total limit
    // of 16 decides and 24 are left waiting.
    StreamedGetPool pool(short_limits(), {6, 16}, driver);
    for (int i = 0; i < 40; ++i) {
      const std::string origin = holding[i % 3].base_url();
      pool.Add(get(origin + "/" + std::to_string(i), AddressClass::kLocal, origin), &owners[i]);
    }
    ASSERT_TRUE(driver.run_until(pool, [&] { return connections.load() == 16; }));
    EXPECT_EQ(pool.Waiting(), 24u);
  }
  // Every held connection was closed by the pool's end, and none came after.
  const Clock::time_point until = Clock::now() + 10s;
  while (closed.load() < 16 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  // All 16 held connections ended once the pool was gone.
  EXPECT_EQ(closed.load(), 16);
  // A further 200 ms in which no waiting GET may connect.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(connections.load(), 16);
  // Destroying the pool called no owner's OnEnd.
  for (const Collector& o : owners) EXPECT_EQ(o.end, TransferEnd::kNotEnded);
}

}  // namespace
}  // namespace pindrel

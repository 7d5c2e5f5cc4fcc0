// The wait hook while a transfer waits for the network: a server that stalls
// 300 ms before it answers sees the hook run again and again, and the result
// is the same as without a hook. A hook that calls the transfer off ends it
// at once, as a failed exchange.
#include "net/transfer_wait_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/fetch_bytes.h"
#include "tests/net/loopback_exchange.h"

namespace pindrel {
namespace {

constexpr auto kStall = std::chrono::milliseconds(300);

// Installs a hook that counts its calls, and removes it again.
class CountingHook {
 public:
  CountingHook() {
    previous_ = SetTransferWaitHook([this] { ++calls_; });
  }
  ~CountingHook() { SetTransferWaitHook(std::move(previous_)); }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
  TransferWaitHook previous_;
};

RawHandler stalling_reply(const std::string& body) {
  return [body](RawConnection& c) {
    std::this_thread::sleep_for(kStall);
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
}

// Half the calls a hook every kTransferWaitHookIntervalMs would get, so that
// a loaded machine does not make the check flaky; a transfer that ran the hook
// only when libcurl's progress callback fires (about once a second) would get
// one or none.
constexpr int kEnoughCalls = static_cast<int>(kStall.count() / kTransferWaitHookIntervalMs / 2);

TEST_F(LoopbackExchange, WaitHookRunsWhileTheExchangeWaits) {
  RawSocketServer slow(stalling_reply("late page"));
  ASSERT_TRUE(slow.start());
  CurlTransport t = transport();
  const Text address = as_text(slow.base_url() + "/page");
  ByteArray body;
  int calls = 0;
  {
    CountingHook hook;
    body = SendHttpRequest(t, address);
    calls = hook.calls();
  }
  EXPECT_EQ(body, ByteArray::from_view("late page"));
  EXPECT_GE(calls, kEnoughCalls);
  // The same exchange without a hook gives the same body.
  EXPECT_EQ(SendHttpRequest(t, address), body);
}

TEST(TransferWaitHook, RunsWhileFetchBytesWaits) {
  RawSocketServer slow(stalling_reply("late cover"));
  ASSERT_TRUE(slow.start());
  const Text address = as_text(slow.base_url() + "/cover.jpg");
  ByteArray body;
  int calls = 0;
  {
    CountingHook hook;
    body = fetch_bytes(address);
    calls = hook.calls();
  }
  EXPECT_EQ(body, ByteArray::from_view("late cover"));
  EXPECT_GE(calls, kEnoughCalls);
  EXPECT_EQ(fetch_bytes(address), body);
}

// Installs a hook that calls the waiting transfer off at its `nth` call.
class CancellingHook {
 public:
  explicit CancellingHook(int nth) {
    previous_ = SetTransferWaitHook([this, nth] {
      if (++calls_ == nth) CancelWaitingTransfer();
    });
  }
  ~CancellingHook() { SetTransferWaitHook(std::move(previous_)); }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
  TransferWaitHook previous_;
};

// A server that sends part of a body and then nothing: under the default
// limits only the idle time-out (30 s) would end the exchange, and it would
// keep the part that came. Called off, the exchange ends at the hook's call
// and fails whole, for the transport and for fetch_bytes alike.
TEST_F(LoopbackExchange, HookCallsTheWaitingTransferOff) {
  RawSocketServer stalled([](RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart of it");
    c.hold();
  });
  ASSERT_TRUE(stalled.start());
  settings_.limits = TransferLimits{};
  const Text address = as_text(stalled.base_url() + "/page");
  {
    CancellingHook hook(3);
    CurlTransport t = transport();
    TransferReport report;
    Text headers;
    const ByteArray body = SendHttpRequest(t, address, 0, {}, nullptr, nullptr, {}, &headers, false, {}, {}, &report);
    EXPECT_TRUE(body.empty()) << body.view();
    EXPECT_EQ(report.end, TransferEnd::kCancelled) << TransferEndName(report.end);
    EXPECT_EQ(report.status, 200) << "the head had come";
    EXPECT_EQ(hook.calls(), 3) << "not called again once the transfer was off";
  }
  {
    CancellingHook hook(3);
    EXPECT_TRUE(fetch_bytes(address).empty());
    EXPECT_EQ(hook.calls(), 3);
  }
}

// Outside a hook there is no waiting transfer to call off: the call is
// forgotten, and the next transfer runs as usual.
TEST_F(LoopbackExchange, CancelOutsideAHookDoesNothing) {
  server_.route("GET", "/page", ScriptedResponse{200, {}, "whole"});
  CancelWaitingTransfer();
  CountingHook hook;
  CurlTransport t = transport();
  TransferReport report;
  EXPECT_EQ(SendHttpRequest(t, url("/page"), 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, &report),
            ByteArray::from_view("whole"));
  EXPECT_EQ(report.end, TransferEnd::kCompleted) << TransferEndName(report.end);
}

}  // namespace
}  // namespace pindrel

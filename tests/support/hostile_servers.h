// The hostile and broken servers the exchange suites run against, one of
// each on its own loopback port, started together:
//
//   HostileServers hostile;
//   ASSERT_TRUE(hostile.start());
//   ... hostile.mute.base_url() + "/x" ...       // never answers
//   HostileServers::host(hostile.mute)           // "127.0.0.1:<port>"
//
// Every server reads one request per connection and answers whatever path it
// names. The servers of one suite alone stay in that suite.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/loopback.h"
#include "tools/loopback_server/hostile_handlers.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {

struct HostileServers {
  // The part of a body the servers that stop in the middle send; each
  // announces kAnnounced bytes.
  static constexpr const char* kPart = "ten bytes.";
  static constexpr int kAnnounced = 100000;
  static constexpr std::chrono::milliseconds kHop{300};

  static std::string redirect_to(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
  }
  static std::string partial_head() {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kAnnounced) + "\r\n\r\n";
  }
  static std::string host(const RawSocketServer& s) { return "127.0.0.1:" + std::to_string(s.port()); }

  // Accepts, reads the request, never answers.
  RawSocketServer mute{[](RawConnection& c) { c.hold(); }};
  // Closes without a byte of a response.
  RawSocketServer closing{[](RawConnection& c) { c.close(); }};
  // kPart of the body, then silence / an orderly close / a reset.
  RawSocketServer midway{[](RawConnection& c) {
    c.send(partial_head() + kPart);
    c.hold();
  }};
  RawSocketServer cut_short{RawSocketServer::reply(partial_head() + kPart)};
  RawSocketServer reset{[](RawConnection& c) {
    c.send(partial_head() + kPart);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.reset();
  }};
  // A chunk of kPart, then a chunk size that is not a number.
  RawSocketServer broken_chunk{RawSocketServer::reply(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n" + std::string(kPart) + "\r\nzz-not-a-size\r\n")};
  // A byte every 40 ms of kAnnounced.
  RawSocketServer trickle{trickle_body(std::chrono::milliseconds(40))};
  // Redirections to itself, each after kHop of silence.
  RawSocketServer chain{slow_redirection(kHop, "/again")};
  // Redirections to itself at once, without end.
  RawSocketServer loop{RawSocketServer::reply(redirect_to("/again"))};
  // Bodies without end, chunked and until the connection closes.
  RawSocketServer endless{endless_body(/*chunked=*/true)};
  RawSocketServer endless_plain{endless_body(/*chunked=*/false)};
  // An honest body of 200000 bytes with its length.
  RawSocketServer large{large_body(200'000)};
  // Redirections to schemes that are not followed.
  RawSocketServer to_file{RawSocketServer::reply(redirect_to("file:///etc/passwd"))};
  RawSocketServer to_gopher{RawSocketServer::reply(redirect_to("gopher://127.0.0.1:70/x"))};
  RawSocketServer to_dict{RawSocketServer::reply(redirect_to("dict://127.0.0.1:2628/d:x"))};
  // A redirection to a port where nothing listens.
  const int refused_port = closed_port();
  RawSocketServer to_refused{
      RawSocketServer::reply(redirect_to("http://127.0.0.1:" + std::to_string(refused_port) + "/x"))};
  // Responses that cannot be read: a control byte in Location, a head past
  // libcurl's limit, a negative length.
  RawSocketServer control_location{RawSocketServer::reply(redirect_to("/a\x01" "b"))};
  RawSocketServer huge_head{RawSocketServer::reply("HTTP/1.1 200 OK\r\nX-Big: " + std::string(300'000, 'h') +
                                                   "\r\nContent-Length: 2\r\n\r\nok")};
  RawSocketServer negative_length{RawSocketServer::reply("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello")};

  bool start() {
    for (RawSocketServer* s : {&mute, &closing, &midway, &cut_short, &reset, &broken_chunk, &trickle, &chain, &loop,
                               &endless, &endless_plain, &large, &to_file, &to_gopher, &to_dict, &to_refused,
                               &control_location, &huge_head, &negative_length})
      if (!s->start()) return false;
    return refused_port != 0;
  }
};

}  // namespace pindrel

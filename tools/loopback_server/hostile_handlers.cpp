// The hostile handlers: see hostile_handlers.h. Every wait is short, so that
// RawSocketServer::stop() (which makes send() fail) ends them promptly.
#include "tools/loopback_server/hostile_handlers.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace pindrel {
namespace {

// One 64 KiB block shared by every handler and built once on first use; the byte at offset i is
// 'a' + i % 26, so the letters cycle through the alphabet.
const std::string& letters() {
  static const std::string kBlock = [] {
    std::string s(64 * 1024, 'a');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }();
  return kBlock;
}

// Sleeps for `period` in short steps; false once the connection is gone.
bool pause(RawConnection& c, std::chrono::milliseconds period) {
  // Steps of at most 10 ms notice a closed connection within about 10 ms; a zero period returns
  // true without checking alive().
  const auto end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    if (!c.alive()) return false;
    std::this_thread::sleep_for(std::min(period, std::chrono::milliseconds(10)));
  }
  return true;
}

}  // namespace

RawHandler endless_body(bool chunked) {
  return [chunked](RawConnection& c) {
    // With neither Content-Length nor chunking, only the connection's close could end the body, so
    // the loop stops only when send fails.
    if (!chunked) {
      if (!c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
      while (c.send(letters())) {
      }
      return;
    }
    if (!c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    char size[16];
    // The size line is in hex, so 65536 gives "10000\r\n"; no terminating zero-size chunk is ever
    // sent.
    std::snprintf(size, sizeof size, "%zx\r\n", letters().size());
    while (c.send(size) && c.send(letters()) && c.send("\r\n")) {
    }
  };
}

RawHandler large_body(std::size_t bytes) {
  return [bytes](RawConnection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n")) return;
    // substr clamps to the block, so 100000 bytes go as 65536 and then 34464; zero bytes send only
    // the head.
    for (std::size_t sent = 0; sent < bytes; sent += letters().size()) {
      if (!c.send(std::string_view(letters()).substr(0, bytes - sent))) return;
    }
  };
}

RawHandler trickle_body(std::chrono::milliseconds every) {
  return [every](RawConnection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
    // The pause comes before each byte, so the first one arrives only after one `every`.
    for (int i = 0; i < 100000 && pause(c, every); ++i) {
      if (!c.send("x")) return;
    }
  };
}

RawHandler slow_redirection(std::chrono::milliseconds silence, std::string location) {
  return [silence, location = std::move(location)](RawConnection& c) {
    // false means the peer left during the silence; the result of the final send is not checked.
    if (!pause(c, silence)) return;
    c.send("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
  };
}

RawHandler dripping_redirection(std::string location, std::size_t bytes, std::chrono::milliseconds every,
                                int drips) {
  return [location = std::move(location), bytes, every, drips](RawConnection& c) {
    // substr clamps bytes above 65536 to one block, and Content-Length uses piece.size(), so the
    // announced length matches what the drips would send.
    const std::string piece = letters().substr(0, bytes);
    if (!c.send("HTTP/1.1 302 Found\r\nLocation: " + location +
                "\r\nContent-Length: " + std::to_string(piece.size() * static_cast<std::size_t>(drips)) + "\r\n\r\n"))
      return;
    for (int i = 0; i < drips && pause(c, every); ++i) {
      if (!c.send(piece)) return;
    }
    // Reached after the last drip, and also when pause finds the peer gone before all drips were
    // sent.
    c.hold();
  };
}

}  // namespace pindrel

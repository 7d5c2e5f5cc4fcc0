// What every suite that talks to loopback servers shares:
//   kDefaultAgent           the agent every exchange sends unless told otherwise
//   closed_port()           a port on 127.0.0.1 where nothing listens
//   wait_until(ready)       polls until `ready` holds, or gives up (with the
//                           GUI suites' event loop running between polls, too)
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace pindrel {

inline const std::string kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// A loopback port with nobody listening on it: bound once to get a free port,
// then closed. 0 when no port could be had.
inline int closed_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

// Polls `ready` until it holds; false when it has not become true within
// `limit`, so that a server that never comes up fails the test instead of
// hanging it. Between two polls `between` runs (a GUI suite runs its event
// loop there); without it the thread sleeps a few milliseconds.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(5),
                       const std::function<void()>& between = {}) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (between) {
      between();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

}  // namespace pindrel

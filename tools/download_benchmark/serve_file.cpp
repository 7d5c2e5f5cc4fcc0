// pindrel-bench-file-server: one file of N MiB at every path of
// 127.0.0.1:PORT, sent as fast as the socket takes it, for the download
// benchmark.
//
//   pindrel-bench-file-server --port 18670 --mebibytes 200
//
// Prints "ready" once it listens and runs until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/loopback_server/raw_socket_server.h"
#include "tools/loopback_server/stop_signals.h"

int main(int argc, char** argv) {
  int port = 18670;
  std::size_t mebibytes = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (a == "--mebibytes") {
      mebibytes = std::strtoull(argv[i + 1], nullptr, 10);
    }
  }
  const pindrel::StopSignals stop;
  auto body = std::make_shared<std::string>(mebibytes << 20, '\0');
  unsigned x = 2463534242u;
  for (char& c : *body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(body->size()) + "\r\nETag: \"bench\"\r\nConnection: close\r\n\r\n";
  pindrel::RawSocketServer server([body, head](pindrel::RawConnection& c) {
    if (c.send(head)) c.send(*body);
  });
  if (!server.start(port)) {
    std::fprintf(stderr, "pindrel-bench-file-server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  stop.wait();
  server.stop();
  return 0;
}

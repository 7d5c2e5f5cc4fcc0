// Handlers for RawSocketServer that play servers a client must not trust:
// bodies without end, trickles, slow redirections (and a large honest body
// to compare with). Each runs until the peer
// gives up or the server stops.
//
//   RawSocketServer endless(endless_body(/*chunked=*/true));
//   RawSocketServer trickle(trickle_body(std::chrono::milliseconds(50)));
//   RawSocketServer chain(slow_redirection(std::chrono::milliseconds(300), "/again"));
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {

// "HTTP/1.1 200 OK" and then 64 KiB blocks of letters for ever: in chunked
// encoding, or with no length at all (the body would end when the connection
// closes).
RawHandler endless_body(bool chunked);

// A finite body of `bytes` letters with its Content-Length, made as it is
// sent (the server holds only 64 KiB of it).
RawHandler large_body(std::size_t bytes);

// A head that announces 100000 bytes ("Content-Length: 100000"), then one
// byte "x" every `every`, until all are sent.
RawHandler trickle_body(std::chrono::milliseconds every);

// Silence for `silence`, then "302 Found" to `location` with an empty body.
RawHandler slow_redirection(std::chrono::milliseconds silence, std::string location);

// "302 Found" to `location` at once, with a body of `drips` pieces of `bytes`
// letters, one every `every` (its Content-Length announced, the connection
// kept open).
RawHandler dripping_redirection(std::string location, std::size_t bytes, std::chrono::milliseconds every,
                                int drips);

}  // namespace pindrel

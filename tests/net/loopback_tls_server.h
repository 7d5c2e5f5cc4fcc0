// An https server on an ephemeral loopback port with the tests' own
// certificate (data/loopback_cert.pem, which no client trusts unless told
// to), serving "secret" at /secret. It is up once constructed (or up() says
// it is not) and is stopped and joined when it goes, whatever the test did.
//
//   LoopbackTlsServer tls;
//   ASSERT_TRUE(tls.up());
//   tls.url("/secret")                 // "https://127.0.0.1:<port>/secret"
//   settings.ca_file = LoopbackTlsServer::cert_file();   // trusts it
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "tests/support/loopback.h"

namespace pindrel {

class LoopbackTlsServer {
 public:
  static std::string cert_file() { return std::string(PINDREL_NET_TEST_DATA) + "/loopback_cert.pem"; }
  static std::string key_file() { return std::string(PINDREL_NET_TEST_DATA) + "/loopback_key.pem"; }

  LoopbackTlsServer() : server_(cert_file().c_str(), key_file().c_str()) {
    if (!server_.is_valid()) return;
    server_.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    up_ = wait_until([this] { return server_.is_running(); });
  }
  ~LoopbackTlsServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  bool up() const { return up_; }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "https://" + host() + path; }
  // For routes of a test's own.
  httplib::SSLServer& server() { return server_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  bool up_ = false;
  std::thread thread_;
};

}  // namespace pindrel

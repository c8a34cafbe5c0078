// The HTTP server with the limits a service that others reach needs: each request's line,
// headers and body must arrive within a deadline (a client that sends a byte now and then cannot
// hold a thread for long), a client address holds at most so many connections at once (the rest
// are answered 429 at once), and the listen queue is long enough for a burst.
#pragma once
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

namespace mirelle {

struct ConnectionLimits {
  int threads = 256;                  // connections served at once, over every address
  int per_address = 128;              // connections one client address may hold at once
  long request_timeout_ms = 10'000;   // line, headers and body of one request
  long idle_timeout_ms = 5'000;       // between requests on a kept-alive connection
  long io_timeout_ms = 5'000;         // any one read or write
  int listen_backlog = 512;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  // After bind_to_port(): the listen queue the kernel keeps for connections not yet accepted.
  void widen_listen_backlog();
  const ConnectionLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool next_request_arrives(socket_t sock);
  bool take_slot(const std::string& address);
  void give_back_slot(const std::string& address);
  ConnectionLimits limits_;
  std::mutex m_;
  std::map<std::string, int> open_;  // connections per client address
};

// The address a connected socket's peer has, as text ("127.0.0.1", "::1").
std::string peer_address(int sock);

}  // namespace mirelle

#include "api/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "api/errors.h"

namespace mirelle {

namespace {

using SteadyClock = std::chrono::steady_clock;

long ms_until(SteadyClock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(t - SteadyClock::now()).count());
}

bool wait_for(int sock, short events, long timeout_ms) {
  if (timeout_ms <= 0) return false;
  pollfd p{sock, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(timeout_ms));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

std::string socket_address(const sockaddr_storage& a, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return text;
}

// What has been read from a connection and not yet taken; kept from one request to the next, as
// a client may send its next request right behind the last.
struct Received {
  char bytes[4096];
  size_t start = 0, end = 0;
  bool empty() const { return start == end; }
};

// A body may be long (an import's upload); past the headers, each byte bought with this rate
// moves the deadline on, so a fast upload of any size finishes and a trickle is still cut off.
constexpr long kMinBodyBytesPerSecond = 16 * 1024;

// One request's view of the connection. Reads are buffered (the request reader takes a byte at a
// time) and fail once the request's deadline has passed, however the bytes trickle in.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, Received& in, SteadyClock::time_point deadline, long io_timeout_ms)
      : sock_(sock), in_(in), deadline_(deadline), io_timeout_ms_(io_timeout_ms) {}

  bool is_readable() const override { return !in_.empty() || wait_for(sock_, POLLIN, read_wait()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, io_timeout_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (in_.empty()) {
      if (!wait_for(sock_, POLLIN, read_wait())) {
        given_up_ = true;
        return -1;
      }
      ssize_t n;
      do {
        n = ::recv(sock_, in_.bytes, sizeof in_.bytes, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      in_.start = 0;
      in_.end = static_cast<size_t>(n);
    }
    size_t n = std::min(size, in_.end - in_.start);
    std::memcpy(ptr, in_.bytes + in_.start, n);
    in_.start += n;
    account_for(ptr, n);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    port = 0;
    ip = ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? socket_address(a, port) : "";
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    port = 0;
    ip = ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? socket_address(a, port) : "";
  }
  socket_t socket() const override { return sock_; }
  // The request was not read in time: whatever was answered, the connection ends.
  bool given_up() const { return given_up_; }

 private:
  long read_wait() const { return std::min(io_timeout_ms_, ms_until(deadline_)); }
  void account_for(const char* p, size_t n) {
    size_t body = 0;
    for (size_t i = 0; i < n; ++i) {
      if (header_end_ == 4) {
        body = n - i;
        break;
      }
      char want = (header_end_ % 2 == 0) ? '\r' : '\n';
      header_end_ = p[i] == want ? header_end_ + 1 : (p[i] == '\r' ? 1 : 0);
    }
    if (header_end_ == 4 && !body_started_) {
      body_started_ = true;
      deadline_ = std::max(deadline_, SteadyClock::now() + std::chrono::milliseconds(io_timeout_ms_));
    }
    if (body) deadline_ += std::chrono::milliseconds(static_cast<long>(body) * 1000 / kMinBodyBytesPerSecond);
  }
  int header_end_ = 0;  // how much of the blank line that ends the headers has been read
  bool body_started_ = false;
  bool given_up_ = false;
  int sock_;
  Received& in_;
  SteadyClock::time_point deadline_;
  long io_timeout_ms_;
};

// Written straight to a connection that is not served, before it is closed.
void refuse_connection(int sock) {
  std::string body = std::string("{\"error\":\"") + msg::kTooManyConnections + "\"}";
  std::string answer = "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json; charset=utf-8\r\n"
                       "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
  if (wait_for(sock, POLLOUT, 1000)) (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

std::string peer_address(int sock) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  int port = 0;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
  return socket_address(a, port);
}

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  int threads = limits_.threads;
  new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  set_read_timeout(limits_.io_timeout_ms / 1000, (limits_.io_timeout_ms % 1000) * 1000);
  set_write_timeout(limits_.io_timeout_ms / 1000, (limits_.io_timeout_ms % 1000) * 1000);
  set_keep_alive_max_count(100);
}

void GuardedServer::widen_listen_backlog() {
  // Listening again on a listening socket only sets its queue length.
  socket_t s = svr_sock_;
  if (s != INVALID_SOCKET) ::listen(s, limits_.listen_backlog);
}

bool GuardedServer::take_slot(const std::string& address) {
  std::lock_guard g(m_);
  int& n = open_[address];
  if (n >= limits_.per_address) return false;
  ++n;
  return true;
}

void GuardedServer::give_back_slot(const std::string& address) {
  std::lock_guard g(m_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

// Waits for the next request on a kept-alive connection, looking up now and then so that a stop
// is not held up by idle connections.
bool GuardedServer::next_request_arrives(socket_t sock) {
  auto until = SteadyClock::now() + std::chrono::milliseconds(limits_.idle_timeout_ms);
  while (svr_sock_ != INVALID_SOCKET) {
    long left = ms_until(until);
    if (left <= 0) return false;
    if (wait_for(sock, POLLIN, std::min(left, 100L))) return true;
  }
  return false;
}

// The connection loop of a kept-alive connection: wait for a request (not longer than the idle
// time), then give its reading a deadline of its own.
bool GuardedServer::process_and_close_socket(socket_t sock) {
  std::string address = peer_address(sock);
  bool ok = false;
  if (!take_slot(address)) {
    refuse_connection(sock);
  } else {
    struct Slot {
      GuardedServer& server;
      const std::string& address;
      ~Slot() { server.give_back_slot(address); }
    } slot{*this, address};
    size_t left = keep_alive_max_count_;
    Received in;
    while (left > 0 && (!in.empty() || next_request_arrives(sock))) {
      DeadlineStream stream(sock, in, SteadyClock::now() + std::chrono::milliseconds(limits_.request_timeout_ms),
                            limits_.io_timeout_ms);
      bool connection_closed = false;
      ok = process_request(stream, left == 1, connection_closed, nullptr);
      if (!ok || connection_closed || stream.given_up()) break;
      --left;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace mirelle

// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread per connection,
// one response per connection, replies chosen by a handler per request path.
// It can stall, send bodies of any size and count what it served.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumard::testing {

class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::vector<std::string> headers;  // whole lines, such as "Location: /x"
    std::string body;
    // Bytes sent after `body`, so that huge bodies need no memory.
    size_t fillBytes = 0;
    // Send a Content-Length; otherwise the body ends when the connection closes.
    bool declareLength = true;
    // A lie told in Content-Length instead of the real length (0: none).
    size_t declaredLength = 0;
    // Waits before the status line, and between the headers and the body.
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds stall{0};
  };
  using Handler = std::function<Reply(const std::string& path)>;

  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 64);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::vector<std::thread> connections;
    {
      std::lock_guard<std::mutex> guard(lock_);
      connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Requests received for a path (all paths for the empty string).
  int requests(const std::string& path = "") const {
    std::lock_guard<std::mutex> guard(lock_);
    if (path.empty()) return total_;
    auto it = byPath_.find(path);
    return it == byPath_.end() ? 0 : it->second;
  }
  // The most requests that were being answered at the same moment.
  int mostAtOnce() const { return mostAtOnce_.load(); }
  // Body bytes written to the socket by the last reply that finished.
  size_t lastBodyBytesSent() const { return lastBodySent_.load(); }
  // Waits until no reply is being written (a client that gave up leaves its
  // reply to fail on a closed socket); false after `timeout`.
  bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (atOnce_.load() > 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The header block of the last request received.
  std::string lastRequestHead() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastHead_;
  }

 private:
  void acceptLoop() {
    for (;;) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        continue;
      }
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) {
        close(fd);
        return;
      }
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Sleeps; false as soon as the server stops or the client hangs up.
  bool pause(int fd, std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock_);
        if (wake_.wait_for(guard, std::chrono::milliseconds(0), [this] { return stopping_; })) return false;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd p{fd, POLLRDHUP, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0 &&
          (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        return false;
      }
    }
  }

  bool sendAll(int fd, const char* data, size_t length, size_t* sent = nullptr) {
    while (length > 0) {
      ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<size_t>(n);
      if (sent) *sent += static_cast<size_t>(n);
    }
    return true;
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    size_t firstSpace = head.find(' ');
    if (firstSpace != std::string::npos) {
      size_t second = head.find(' ', firstSpace + 1);
      path = head.substr(firstSpace + 1, second - firstSpace - 1);
    }
    int now = ++atOnce_;
    int seen = mostAtOnce_.load();
    while (now > seen && !mostAtOnce_.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++total_;
      ++byPath_[path];
      lastHead_ = head;
    }
    Reply reply = handler_(path);
    const bool waited = reply.delay.count() == 0 || pause(fd, reply.delay);
    reply.delay = {};
    // No longer counted once the reply starts to leave: the client may open
    // its next connection as soon as it has read it.
    --atOnce_;
    if (waited) respond(fd, reply);
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }

  void respond(int fd, const Reply& reply) {
    if (reply.delay.count() > 0 && !pause(fd, reply.delay)) return;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n";
    for (const std::string& line : reply.headers) out += line + "\r\n";
    size_t length = reply.body.size() + reply.fillBytes;
    if (reply.declaredLength) length = reply.declaredLength;
    if (reply.declareLength) out += "Content-Length: " + std::to_string(length) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!sendAll(fd, out.data(), out.size())) return;
    if (reply.stall.count() > 0 && !pause(fd, reply.stall)) return;
    size_t sent = 0;
    bool ok = sendAll(fd, reply.body.data(), reply.body.size(), &sent);
    std::string fill(64 * 1024, 'x');
    for (size_t left = reply.fillBytes; ok && left > 0;) {
      size_t n = std::min(left, fill.size());
      ok = sendAll(fd, fill.data(), n, &sent);
      left -= n;
    }
    lastBodySent_ = sent;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  int total_ = 0;
  std::map<std::string, int> byPath_;
  std::string lastHead_;
  std::atomic<int> atOnce_{0};
  std::atomic<int> mostAtOnce_{0};
  std::atomic<size_t> lastBodySent_{0};
};

}  // namespace lumard::testing

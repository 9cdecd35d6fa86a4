// HTTP(S) GET requests on an ephemeral session: no cookies, no cache, nothing
// kept on disk, redirects followed only to http and https, the body bounded
// while it arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumard::net {

struct Request {
  std::string url;
  // Extra header lines, such as "Accept: image/*".
  std::vector<std::string> headers;
  // The transfer is aborted as soon as the body (decoded) grows past this.
  size_t maxBytes = 20 * 1024 * 1024;
  // The whole transfer, redirects included.
  std::chrono::milliseconds timeout{60'000};
};

struct Response {
  enum class Error {
    none,
    // A scheme other than http or https, in the URL or in a redirect.
    refusedScheme,
    // A status outside 200...299 (the body is dropped).
    httpStatus,
    // The body passed the request's maxBytes.
    tooLarge,
    // The request's time-out, or the session's idle time-out.
    timedOut,
    // Anything else: no connection, a bad URL, a broken transfer.
    transport,
    // The session went away before the transfer finished.
    cancelled,
  };

  Error error = Error::none;
  // The last response's HTTP status; 0 when none arrived.
  long status = 0;
  std::vector<uint8_t> body;
  // What went wrong, for logs; empty on success.
  std::string message;

  bool ok() const { return error == Error::none; }
};

using Completion = std::function<void(Response)>;

// Runs transfers on one thread of its own, many at once, with a bounded
// number of connections per host.
class Session {
 public:
  struct Options {
    // Connecting, and waiting for more data once connected (whole seconds
    // for the latter, at least one).
    std::chrono::milliseconds idleTimeout{20'000};
    int maxConnectionsPerHost = 6;
  };

  Session();
  explicit Session(Options options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Aborts the transfers still running; their completions get `cancelled`.
  ~Session();

  // The process's session, made on first use with the default options.
  static Session& shared();

  // Starts a GET request; `done` is called once, on the session's thread,
  // and must not block it for long.
  void fetch(Request request, Completion done);

  const Options& options() const { return options_; }

 private:
  struct Loop;
  Options options_;
  std::unique_ptr<Loop> loop_;
};

// A GET request on the shared session.
void fetch(Request request, Completion done);

}  // namespace lumard::net

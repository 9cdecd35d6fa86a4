/*
 * Runs HTTP sessions against a local server and checks the error, status and body that reach the
 * completion callback. Each server is given a function that turns a path into a Reply, which is
 * how a test chooses redirects, sizes, delays and stalls. fetchAndWait makes the asynchronous
 * fetch blocking, while the tests about concurrency and cancelling keep the futures themselves.
 * The server's counters then show what really went over the wire.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/net/Fetch.h"
#include "support/LocalHttpServer.h"

using namespace lumard::net;
using lumard::testing::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

using Reply = LocalHttpServer::Reply;

Response fetchAndWait(Session& session, Request request) {
  // The callback holds the promise through a shared pointer: a promise cannot be copied, and a
  // completion that comes after the wait below has given up still finds it alive.
  auto promise = std::make_shared<std::promise<Response>>();
  std::future<Response> result = promise->get_future();
  session.fetch(std::move(request), [promise](Response r) { promise->set_value(std::move(r)); });
  if (result.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "no completion";
    // A default Response lets the calling test go on and report its own mismatches after the
    // failure recorded here.
    return {};
  }
  return result.get();
}

Response fetchAndWait(Session& session, const std::string& url, size_t maxBytes = 1024 * 1024) {
  Request request;
  request.url = url;
  request.maxBytes = maxBytes;
  return fetchAndWait(session, request);
}

// Paths: /ok, /missing, /to-ok, /to-file, /to-ftp, /to-data, /loop.
Reply route(const std::string& path) {
  Reply reply;
  if (path == "/ok") {
    reply.body = "picture";
  } else if (path == "/to-ok") {
    reply.status = 302;
    reply.headers = {"Location: /ok"};
  } else if (path == "/to-file") {
    reply.status = 302;
    reply.headers = {"Location: file:///etc/passwd"};
  } else if (path == "/to-ftp") {
    reply.status = 301;
    reply.headers = {"Location: ftp://127.0.0.1/x.png"};
  } else if (path == "/to-data") {
    reply.status = 307;
    reply.headers = {"Location: data:image/png;base64,AAAA"};
  } else if (path == "/loop") {
    reply.status = 302;
    reply.headers = {"Location: /loop"};
  } else {
    // Paths not named above end here, which is how /missing gets its 404.
    reply.status = 404;
    reply.body = "not here";
  }
  return reply;
}

}  // namespace

TEST(Fetch, BodyOfASuccessfulRequestWithItsHeaders) {
  LocalHttpServer server(route);
  Session session;
  Request request;
  request.url = server.url("/ok");
  request.headers = {"Accept: image/*"};
  Response r = fetchAndWait(session, request);
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "picture");
  // Searching for the line end as well shows that the header was sent as a whole line, unaltered.
  EXPECT_NE(server.lastRequestHead().find("Accept: image/*\r\n"), std::string::npos);
  EXPECT_EQ(server.lastRequestHead().find("Cookie"), std::string::npos);
}

TEST(Fetch, StatusesAndRedirects) {
  LocalHttpServer server(route);
  Session session;
  struct Case {
    std::string url;
    Response::Error error;
    long status;
  };
  // A refused redirect keeps the status of the reply that asked for it, such as 302, while a URL
  // refused at the start has status 0 because no reply ever came. The endless loop ends as a
  // transport error with the last redirect's status.
  const Case cases[] = {
      {server.url("/ok"), Response::Error::none, 200},
      {server.url("/missing"), Response::Error::httpStatus, 404},
      {server.url("/to-ok"), Response::Error::none, 200},
      {server.url("/to-file"), Response::Error::refusedScheme, 302},
      {server.url("/to-ftp"), Response::Error::refusedScheme, 301},
      {server.url("/to-data"), Response::Error::refusedScheme, 307},
      {server.url("/loop"), Response::Error::transport, 302},
      // The scheme's case does not matter; other schemes are refused outright.
      {"HTTP://127.0.0.1:" + std::to_string(server.port()) + "/ok", Response::Error::none, 200},
      {"file:///etc/passwd", Response::Error::refusedScheme, 0},
      {"ftp://127.0.0.1/x.png", Response::Error::refusedScheme, 0},
      {"data:image/png;base64,AAAA", Response::Error::refusedScheme, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Response r = fetchAndWait(session, c.url);
    EXPECT_EQ(r.error, c.error) << r.message;
    EXPECT_EQ(r.status, c.status);
    if (!r.ok()) {
      // The 404 reply does carry the body "not here", yet a failed response must not hand it on.
      EXPECT_TRUE(r.body.empty());
      EXPECT_FALSE(r.message.empty());
    }
  }
  // Nothing was fetched from the redirects' targets.
  EXPECT_EQ(server.requests("/ok"), 3);
}

TEST(Fetch, BodiesPastTheCapAreCutOff) {
  constexpr size_t cap = 1024 * 1024;
  LocalHttpServer server([](const std::string& path) {
    Reply reply;
    // The cap is inclusive: a body of exactly cap bytes succeeds, and one byte more is too large.
    if (path == "/exact") reply.fillBytes = cap;
    if (path == "/declared") reply.fillBytes = cap + 1;
    // No length given: only counting while it arrives can stop it.
    if (path == "/undeclared" || path == "/lying") {
      // 64 MiB against a cap of 1 MiB, so that a transfer stopped early is easy to tell from one
      // read to its end.
      reply.fillBytes = 64 * cap;
      reply.declareLength = false;
    }
    if (path == "/lying") {
      reply.declareLength = true;
      reply.declaredLength = 10;
    }
    return reply;
  });
  Session session;
  Response exact = fetchAndWait(session, server.url("/exact"), cap);
  EXPECT_TRUE(exact.ok()) << exact.message;
  EXPECT_EQ(exact.body.size(), cap);
  for (const char* path : {"/declared", "/undeclared"}) {
    SCOPED_TRACE(path);
    Response r = fetchAndWait(session, server.url(path), cap);
    EXPECT_EQ(r.error, Response::Error::tooLarge) << r.message;
    EXPECT_TRUE(r.body.empty());
  }
  // The transfer was aborted, not read to its end and then dropped.
  ASSERT_TRUE(server.waitUntilIdle());
  // The last body sent was that of /undeclared. The bound of 16 MiB leaves room for bytes already
  // in socket buffers when the client stopped, and is still far below the 64 MiB on offer.
  EXPECT_LT(server.lastBodyBytesSent(), 16 * cap);
  // A Content-Length smaller than the body: the body stops at that length.
  Response lying = fetchAndWait(session, server.url("/lying"), cap);
  EXPECT_LE(lying.body.size(), 10u);
}

TEST(Fetch, TimeOuts) {
  LocalHttpServer server([](const std::string& path) {
    Reply reply;
    reply.body = "late";
    if (path == "/slow-start") reply.delay = 20s;
    if (path == "/stalls") reply.stall = 20s;
    return reply;
  });
  // The request's own time-out covers the whole transfer.
  Session session;
  Request request;
  request.url = server.url("/slow-start");
  // Far shorter than the server's 20 s delay, so the request must end before a reply begins.
  request.timeout = 200ms;
  Response r = fetchAndWait(session, request);
  EXPECT_EQ(r.error, Response::Error::timedOut) << r.message;

  // The session's idle time-out: headers came, then nothing.
  Session::Options options;
  // Shorter than the 20 s stall, and set on the session rather than on the request.
  options.idleTimeout = 1s;
  Session impatient(options);
  Response stalled = fetchAndWait(impatient, server.url("/stalls"));
  EXPECT_EQ(stalled.error, Response::Error::timedOut) << stalled.message;
}

TEST(Fetch, UnreachableServerIsATransportError) {
  // A port held by a socket that does not listen refuses connections.
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the system for a free one, which getsockname reads back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  Session session;
  Response r = fetchAndWait(session, "http://127.0.0.1:" + std::to_string(port) + "/ok");
  EXPECT_EQ(r.error, Response::Error::transport);
  EXPECT_EQ(r.status, 0);
  // The socket stays open until the fetch is over, so that no other process can take the port and
  // answer.
  close(holder);
}

TEST(Fetch, ConnectionsPerHostAreBounded) {
  LocalHttpServer server([](const std::string&) {
    Reply reply;
    reply.body = "x";
    // The delay makes the requests overlap. Without it six quick replies might never run side by
    // side, and the limit would go untested. Two at a time, they take about three rounds of 150
    // ms.
    reply.delay = 150ms;
    return reply;
  });
  Session::Options options;
  options.maxConnectionsPerHost = 2;
  Session session(options);
  // The futures are collected first and waited for later, so that all six requests are under way
  // together.
  std::vector<std::future<Response>> results;
  for (int i = 0; i < 6; ++i) {
    auto promise = std::make_shared<std::promise<Response>>();
    results.push_back(promise->get_future());
    Request request;
    request.url = server.url("/" + std::to_string(i));
    session.fetch(request, [promise](Response r) { promise->set_value(std::move(r)); });
  }
  for (auto& f : results) {
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(f.get().ok());
  }
  EXPECT_EQ(server.requests(), 6);
  // Counted by the server, so it is the number of requests really handled at the same time.
  EXPECT_LE(server.mostAtOnce(), 2);
}

TEST(Fetch, EndingTheSessionCancelsWhatRuns) {
  LocalHttpServer server([](const std::string&) {
    Reply reply;
    reply.stall = 20s;
    reply.body = "never";
    return reply;
  });
  // Declared outside the block so that it outlives the session, whose destructor runs at the
  // closing brace.
  std::future<Response> result;
  {
    Session session;
    auto promise = std::make_shared<std::promise<Response>>();
    result = promise->get_future();
    Request request;
    request.url = server.url("/x");
    session.fetch(request, [promise](Response r) { promise->set_value(std::move(r)); });
    // Let it reach the server first.
    for (int i = 0; i < 400 && server.requests() == 0; ++i) std::this_thread::sleep_for(5ms);
  }
  // A wait of zero means that the callback must already have run when the session's destructor
  // returned.
  ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(result.get().error, Response::Error::cancelled);
}

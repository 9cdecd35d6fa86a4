/*
 * Runs GET requests on one background thread that drives a libcurl multi handle. fetch queues a
 * Transfer under the lock and wakes the thread, which configures it, moves it to the running map,
 * and turns its result into a Response for the completion. A Transfer has one owner at a time: the
 * queue, the map or a local variable. Completions are called with the lock released, so they may
 * fetch again. Shutdown sets a flag, wakes and joins the thread, and only then frees the multi
 * handle.
 */
#include "platform/net/Fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace lumard::net {

namespace {

// Schemes a request may use, and may be redirected to.
constexpr const char* kSchemes = "http,https";
constexpr long kMaxRedirects = 10;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl keeps raw pointers to this object and its error buffer, so it must stay at one address
// while the handle lives; that is why it is passed around by unique_ptr.
struct Transfer {
  Request request;
  Completion done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::vector<uint8_t> body;
  bool overflow = false;
  char errorText[CURL_ERROR_SIZE] = {};

  // The easy handle goes first because it still refers to the header list, which libcurl does not
  // copy. A handle added to the multi handle must be removed from it before this runs.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

// Returning less than it was given aborts the transfer with a write error,
// so a body past the cap stops arriving at once.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The min keeps the unsigned subtraction from wrapping. With a cap of 100 and 90 bytes held, 10
  // more fit and a piece of 11 is refused.
  if (n > t->request.maxBytes - std::min(t->request.maxBytes, t->body.size())) {
    // Tells responseOf that the write error to come means an oversized body.
    t->overflow = true;
    return 0;
  }
  t->body.insert(t->body.end(), data, data + n);
  return n;
}

// Sets up a transfer's handle; false when libcurl refuses an option.
bool configure(Transfer& t, const Session::Options& options) {
  CURL* e = t.easy;
  for (const std::string& line : t.request.headers) {
    // On failure the append leaves the old list intact, so t.headers keeps it and the destructor
    // frees it.
    curl_slist* grown = curl_slist_append(t.headers, line.c_str());
    if (!grown) return false;
    t.headers = grown;
  }
  // Rounded up to whole seconds: 1500 ms gives 2. At least 1, since 0 would switch the idle check
  // off.
  const long idleSeconds =
      std::max<long>(1, static_cast<long>((options.idleTimeout.count() + 999) / 1000));
  // If the URL or either scheme limit is refused, the transfer fails rather than running without
  // the limit.
  bool ok = curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kSchemes) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kSchemes) == CURLE_OK;
  if (!ok) return false;
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps libcurl from using signals for time-outs, which is unsafe in a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Lumard");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  // A declared length past the cap is refused before any body arrives.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.request.maxBytes));
  // At least 1 ms, because libcurl reads 0 as no time limit.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, t.request.timeout.count())));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, options.idleTimeout.count())));
  // Under one byte per second for idleSeconds ends the transfer with the same code as the overall
  // time-out, so both become timedOut.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  return true;
}

// Must run before the Transfer is destroyed, as it queries the easy handle and takes the body. The
// status is read first so that failures carry it too.
Response responseOf(Transfer& t, CURLcode code) {
  Response r;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  if (code == CURLE_OK) {
    if (r.status >= 200 && r.status <= 299) {
      r.body = std::move(t.body);
      return r;
    }
    r.error = Response::Error::httpStatus;
    r.message = "HTTP status " + std::to_string(r.status);
    return r;
  }
  // Checked ahead of the codes below, as onBody's abort arrives as a plain write error that would
  // otherwise count as transport.
  if (t.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    r.error = Response::Error::tooLarge;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r.error = Response::Error::timedOut;
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    r.error = Response::Error::refusedScheme;
  } else {
    r.error = Response::Error::transport;
  }
  r.message = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
  return r;
}

// A URL that names a scheme other than http or https ("data:", "file:"),
// which libcurl would otherwise report as malformed or unsupported.
bool namesOtherScheme(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    scheme.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
  return scheme != "http" && scheme != "https";
}

Response failure(Response::Error error, std::string message) {
  Response r;
  r.error = error;
  r.message = std::move(message);
  return r;
}

}  // namespace

struct Session::Loop {
  std::mutex lock;
  std::deque<std::unique_ptr<Transfer>> incoming;  // under lock
  bool stopping = false;                           // under lock
  // Owned by the loop thread alone.
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
  std::thread thread;

  void run(const Options& options);
  void startIncoming(const Options& options);
  void finishDone();
  void cancelAll();
};

void Session::Loop::run(const Options& options) {
  for (;;) {
    {
      // Held only to read the flag; holding it through the loop would block callers of fetch.
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) break;
    }
    startIncoming(options);
    int active = 0;
    curl_multi_perform(multi, &active);
    finishDone();
    // Sleeps until a transfer has activity, a wakeup comes or a second passes. A wakeup sent while
    // the thread is not polling makes the next poll return at once, so a request queued just after
    // startIncoming does not wait.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  cancelAll();
}

void Session::Loop::startIncoming(const Options& options) {
  std::deque<std::unique_ptr<Transfer>> batch;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Taking the whole queue keeps the lock brief and lets the completions below call fetch, which
    // locks the same mutex.
    batch.swap(incoming);
  }
  for (auto& t : batch) {
    if (namesOtherScheme(t->request.url)) {
      Completion done = std::move(t->done);
      t.reset();
      done(failure(Response::Error::refusedScheme, "only http and https are fetched"));
      continue;
    }
    t->easy = curl_easy_init();
    if (!t->easy || !configure(*t, options) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
      Completion done = std::move(t->done);
      t.reset();
      done(failure(Response::Error::transport, "could not start the request"));
      continue;
    }
    CURL* key = t->easy;
    // finishDone finds the transfer again by this handle.
    running.emplace(key, std::move(t));
  }
}

void Session::Loop::finishDone() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Copied out now because removing the handle invalidates msg.
    CURL* easy = msg->easy_handle;
    CURLcode code = msg->data.result;
    auto found = running.find(easy);
    if (found == running.end()) continue;
    std::unique_ptr<Transfer> t = std::move(found->second);
    running.erase(found);
    // Has to precede t.reset(), which cleans the handle up.
    curl_multi_remove_handle(multi, easy);
    Response response = responseOf(*t, code);
    Completion done = std::move(t->done);
    t.reset();
    done(std::move(response));
  }
}

void Session::Loop::cancelAll() {
  std::deque<std::unique_ptr<Transfer>> never;
  {
    // stopping is already set, so fetch adds nothing after this swap and no queued request is
    // missed.
    std::lock_guard<std::mutex> guard(lock);
    never.swap(incoming);
  }
  for (auto& entry : running) {
    curl_multi_remove_handle(multi, entry.first);
    never.push_back(std::move(entry.second));
  }
  running.clear();
  for (auto& t : never) {
    Completion done = std::move(t->done);
    t.reset();
    done(failure(Response::Error::cancelled, "the session went away"));
  }
}

Session::Session() : Session(Options{}) {}

// The multi handle is complete before the thread starts and uses it. The thread works on its own
// copy of the options; its raw loop pointer stays valid because the destructor joins first.
Session::Session(Options options) : options_(options), loop_(std::make_unique<Loop>()) {
  initCurlOnce();
  loop_->multi = curl_multi_init();
  // At least 1, since libcurl takes 0 as unlimited.
  curl_multi_setopt(loop_->multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                    static_cast<long>(std::max(1, options_.maxConnectionsPerHost)));
  loop_->thread = std::thread([loop = loop_.get(), opts = options_] { loop->run(opts); });
}

// Waits for the cancelled completions to run. It must not be called from a completion, because the
// session's thread cannot join itself.
Session::~Session() {
  {
    std::lock_guard<std::mutex> guard(loop_->lock);
    loop_->stopping = true;
  }
  // Cuts the poll short; wakeup is the multi call that libcurl allows from other threads.
  curl_multi_wakeup(loop_->multi);
  loop_->thread.join();
  curl_multi_cleanup(loop_->multi);
}

Session& Session::shared() {
  // Never destroyed: transfers may still be running while the process exits.
  static Session* session = new Session();
  return *session;
}

void Session::fetch(Request request, Completion done) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  {
    std::lock_guard<std::mutex> guard(loop_->lock);
    if (!loop_->stopping) {
      loop_->incoming.push_back(std::move(t));
    }
  }
  // t is still set only if the session was stopping. A completion that fetches again during
  // cancelAll ends here, and its new request is cancelled at once on the calling thread.
  if (t) {
    Completion d = std::move(t->done);
    d(failure(Response::Error::cancelled, "the session went away"));
    return;
  }
  curl_multi_wakeup(loop_->multi);
}

void fetch(Request request, Completion done) { Session::shared().fetch(std::move(request), std::move(done)); }

}  // namespace lumard::net

#include "host/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace lumard {

namespace {

constexpr std::string_view temporaryMark = ".tmp-";
constexpr size_t suffixLength = 6;

// Letters or digits no other process can predict.
std::string randomSuffix() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[suffixLength] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return {};
  std::string suffix;
  for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
  return suffix;
}

// The temporary file's name beside the target: the target's own name and a
// mark, with the name shortened (at a character's start) where the whole
// would pass the longest name a folder holds.
std::string temporaryName(const std::string &target, const std::string &suffix) {
  const size_t slash = target.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = NAME_MAX - temporaryMark.size() - suffix.size();
  size_t nameLength = target.size() - nameStart;
  if (nameLength > room) {
    nameLength = room;
    while (nameLength > 0 && (static_cast<unsigned char>(target[nameStart + nameLength]) & 0xC0) == 0x80) --nameLength;
  }
  return target.substr(0, nameStart + nameLength) + std::string(temporaryMark) + suffix;
}

// The one temporary file a terminating signal removes. A signal handler may
// touch only what is async-signal-safe: a fixed buffer and an atomic flag.
char pendingPath[PATH_MAX + 1];
std::atomic<bool> pending{false};
std::atomic<bool> handlersSet{false};

void removePendingAndDie(int signal) {
  if (pending.exchange(false)) ::unlink(pendingPath);
  std::raise(signal);  // the handler was reset: the signal now ends the process
}

// A run ended by SIGTERM, SIGINT or SIGHUP (a timeout, Ctrl+C, a closed
// terminal) leaves no half-written file behind: the handlers are set before
// the file is made, so none can end the run between the two unhandled.
void handleSignals() {
  if (handlersSet.exchange(true)) return;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal the caller ignores (`nohup`, a background job's SIGINT)
    // stays ignored.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void removeOnSignal(const std::string &path) {
  if (path.size() > PATH_MAX) return;
  pending = false;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  pending = true;
}

void keepOnSignal(const std::string &path) {
  if (pending && path == pendingPath) pending = false;
}

}  // namespace

std::optional<OutputFile> OutputFile::create(const std::string &target, std::string &error) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
    return std::nullopt;
  }
  handleSignals();
  // Created, never opened: an existing name, or a link planted under it,
  // fails the creation and another name is drawn.
  int failure = EEXIST;
  for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
    const std::string suffix = randomSuffix();
    if (suffix.empty()) {
      failure = errno;
      break;
    }
    const std::string temporary = temporaryName(target, suffix);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    removeOnSignal(temporary);
    if (std::FILE *stream = ::fdopen(fd, "wb")) return OutputFile(target, temporary, stream);
    failure = errno;
    ::close(fd);
    keepOnSignal(temporary);
    ::unlink(temporary.c_str());
  }
  error = std::strerror(failure);
  return std::nullopt;
}

OutputFile::OutputFile(std::string target, std::string temporary, std::FILE *stream)
    : target_(std::move(target)), temporary_(std::move(temporary)), stream_(stream) {}

OutputFile::OutputFile(OutputFile &&other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)) {
  other.temporary_.clear();
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (stream_) std::fclose(std::exchange(stream_, nullptr));
  if (!temporary_.empty()) {
    keepOnSignal(temporary_);
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
}

bool OutputFile::commit() {
  if (temporary_.empty()) return false;
  const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
  if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  keepOnSignal(temporary_);
  temporary_.clear();
  return true;
}

}  // namespace lumard

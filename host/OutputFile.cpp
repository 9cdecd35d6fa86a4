#include "host/OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lumard {

namespace {

// Six letters or digits no other process can predict.
std::string randomSuffix() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return {};
  std::string suffix;
  for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
  return suffix;
}

}  // namespace

std::optional<OutputFile> OutputFile::create(const std::string &target, std::string &error) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
    return std::nullopt;
  }
  // Created, never opened: an existing name, or a link planted under it,
  // fails the creation and another name is drawn.
  int failure = EEXIST;
  for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
    const std::string suffix = randomSuffix();
    if (suffix.empty()) {
      failure = errno;
      break;
    }
    const std::string temporary = target + ".tmp-" + suffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    if (std::FILE *stream = ::fdopen(fd, "wb")) return OutputFile(target, temporary, stream);
    failure = errno;
    ::close(fd);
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
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::commit() {
  if (temporary_.empty()) return false;
  const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
  if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace lumard

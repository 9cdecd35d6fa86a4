/*
 * Copies a regular file into one string through a single descriptor, so the type and size checks
 * concern the very file that is then read, even if its path changes meanwhile. Failures leave as
 * exceptions that carry the errno value, and the descriptor is closed on every way out.
 */
#include "engine/document/SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumard {
namespace {

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void fail(const std::filesystem::path &path, const std::string &reason, std::error_code code) {
  throw FileReadError("Cannot read \"" + path.filename().string() + "\": " + reason, code);
}

[[noreturn]] void failErrno(const std::filesystem::path &path, int err) {
  fail(path, std::strerror(err), std::error_code(err, std::generic_category()));
}

}  // namespace

std::string readSourceFile(const std::filesystem::path &path, size_t cap) {
  // Non-blocking so that opening a FIFO without a writer cannot hang.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) failErrno(path, errno);
  struct stat info;
  if (::fstat(file.fd, &info) != 0) failErrno(path, errno);
  if (S_ISDIR(info.st_mode)) fail(path, "it is a folder, not a file", std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode))
    fail(path, "it is not a regular file", std::make_error_code(std::errc::invalid_argument));
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > cap) throw FileTooLargeError();

  // Plain blocking reads again, now that the file is known to be regular.
  int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);

  // One byte past the cap tells a file that grew since fstat.
  std::string bytes(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    // A full buffer means more may follow. With a cap of 10 and a size of 4, five bytes fill it,
    // it grows to min(11, 4106) = 11, and filling those too throws.
    if (got == bytes.size()) {
      if (bytes.size() > cap) throw FileTooLargeError();
      bytes.resize(std::min(cap + 1, bytes.size() * 2 + 4096));
    }
    ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      failErrno(path, errno);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > cap) throw FileTooLargeError();
  bytes.resize(got);
  return bytes;
}

}  // namespace lumard

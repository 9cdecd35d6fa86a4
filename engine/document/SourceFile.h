// Reads a document file whole into memory that the document owns. The bytes
// are copied, not mapped: a mapped file that is truncated or rewritten while
// the preview is open would crash the reader (SIGBUS).
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumard {

// A file that could not be read: missing, unreadable, not a regular file.
class FileReadError : public std::runtime_error {
 public:
  FileReadError(const std::string &message, std::error_code code) : std::runtime_error(message), code_(code) {}
  std::error_code code() const { return code_; }

 private:
  std::error_code code_;
};

// Thrown when the file holds more than the cap; the caller turns it into its
// own error.
class FileTooLargeError : public std::runtime_error {
 public:
  FileTooLargeError() : std::runtime_error("file too large") {}
};

// The whole content of a regular file of at most `cap` bytes. The size is
// checked before anything is read, and again while reading (the file may
// grow). Opening never blocks, so a FIFO or a device is refused at once.
std::string readSourceFile(const std::filesystem::path &path, size_t cap);

}  // namespace lumard

// An image file written whole or not at all: the bytes go to a new file
// next to the target, created exclusively under a name no one can guess or
// plant a link at, and renamed over the target once complete. A target
// that exists and is not a regular file (a device, a folder, a link) is
// refused, so writing never reaches through it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace lumard {

class OutputFile {
 public:
  // Refuses a target that exists and is not a regular file, and fails when
  // the temporary file cannot be made; `error` then says why.
  static std::optional<OutputFile> create(const std::string &target, std::string &error);
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&) = delete;
  // Removes the temporary file unless committed.
  ~OutputFile();

  std::FILE *stream() const { return stream_; }
  // The temporary file's path, for a watchdog that may have to remove it.
  const std::string &temporaryPath() const { return temporary_; }
  // Closes the stream and renames the temporary file over the target; false
  // (and the temporary file removed) when either fails.
  bool commit();

 private:
  OutputFile(std::string target, std::string temporary, std::FILE *stream);
  void discard();

  std::string target_;
  std::string temporary_;
  std::FILE *stream_ = nullptr;
};

}  // namespace lumard

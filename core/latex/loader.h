// The one gate between the LaTeX translator and the disk: names written in
// a document become regular files inside the document's folder, or nothing.
// Included files and bibliographies are read through it; images are only
// resolved.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace lumard::latex {

struct Resolved {
  std::string_view path;       // the file's real path
  std::string_view candidate;  // the name that matched
};

struct Loaded {
  std::string_view path;
  std::string_view text;  // repaired to valid UTF-8
};

class Loader {
 public:
  static constexpr size_t kMaxFile = 8388608;
  static constexpr size_t kMaxPath = 1024;
  static constexpr size_t kReadBudget = size_t(64) << 20;

  Loader(std::pmr::memory_resource *arena, std::string_view folder, size_t readBudget = kReadBudget);

  std::optional<Resolved> resolve(std::string_view name, std::span<const std::string_view> extensions);
  // Each file is read once per translation; reading it again returns the
  // same text. Past the read budget nothing more is read.
  std::optional<Loaded> read(std::string_view name, std::span<const std::string_view> extensions);

 private:
  struct Opened {
    int fd = -1;
    Resolved resolved;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
  };
  std::optional<Opened> open(std::string_view name, std::span<const std::string_view> extensions);
  std::optional<std::string_view> root();

  std::pmr::memory_resource *arena_;
  std::string_view folder_;
  std::optional<std::string_view> root_;
  bool rootTried_ = false;
  size_t budgetLeft_;
  std::pmr::map<std::pair<dev_t, ino_t>, Loaded> read_;
};

// Replaces every byte that does not begin a valid UTF-8 sequence with U+FFFD.
std::string_view repairUtf8(std::pmr::memory_resource *arena, std::string_view text);

}  // namespace lumard::latex

/*
 * Turns a name written in a document into a checked regular file under one folder, and into valid
 * UTF-8 text when the contents are wanted. resolve() and read() both go through open(), which
 * tries candidate names in order and hands back a descriptor that the caller must close. read()
 * also draws on a byte budget and a table keyed by device and inode, so its calls affect each
 * other. The folder, paths and file texts are copied into the arena, so the views handed out last
 * as long as its memory.
 */
#include "latex/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "md/root.h"

namespace lumard::latex {

namespace {

std::string_view keepText(std::pmr::memory_resource *arena, std::string_view text) {
  if (text.empty()) return {};
  auto *bytes = static_cast<char *>(arena->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

// The real path of an open descriptor.
std::optional<std::string> realPathOf(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[Loader::kMaxPath + 1];
  // readlink adds no terminator and cuts a long target silently, so a result that fills the whole
  // buffer is refused as possibly cut.
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || size_t(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, size_t(n));
}

// The real path of a path, every link and ".." resolved without opening
// anything; none when it does not exist.
std::optional<std::string> realPathOf(const std::string &path) {
  // Given a null buffer, realpath allocates the result with malloc, so it is copied and then freed
  // here.
  char *real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

// Strips blanks and quotes in any mix from both ends; inner ones stay, so `" a b "` gives `a b`.
std::string_view trimName(std::string_view name) {
  auto trimmed = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"'; };
  while (!name.empty() && trimmed(name.front())) name.remove_prefix(1);
  while (!name.empty() && trimmed(name.back())) name.remove_suffix(1);
  return name;
}

// The length of a valid UTF-8 sequence at `at`, or 0.
size_t validSequence(std::string_view s, size_t at) {
  // Bytes past the end read as 0, which is no continuation byte, so a sequence cut off by the end
  // fails without a length check.
  auto b = [&](size_t i) { return at + i < s.size() ? uint8_t(s[at + i]) : 0; };
  uint8_t lead = b(0);
  if (lead < 0x80) return 1;
  auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The tighter second-byte ranges shut out overlong forms (after E0) and surrogates (after ED).
    uint8_t lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return b(1) >= lo && b(1) <= hi && cont(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // Likewise, F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay within
    // U+10FFFF.
    uint8_t lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return b(1) >= lo && b(1) <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

// Valid input comes back as the very same view, not a copy, so a caller whose bytes are
// short-lived must copy the result itself.
std::string_view repairUtf8(std::pmr::memory_resource *arena, std::string_view text) {
  if (lumard::md::isValidUtf8(reinterpret_cast<const uint8_t *>(text.data()), text.size())) return text;
  std::pmr::string fixed(arena);
  fixed.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    size_t n = validSequence(text, i);
    if (n) {
      fixed.append(text.substr(i, n));
      i += n;
    } else {
      // One bad byte becomes three, so the text can grow: a lone E2 82 before `A` gives two marks,
      // then `A`.
      fixed += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return keepText(arena, fixed);
}

Loader::Loader(std::pmr::memory_resource *arena, std::string_view folder, size_t readBudget)
    : arena_(arena), folder_(keepText(arena, folder)), budgetLeft_(readBudget), read_(arena) {}

std::optional<std::string_view> Loader::root() {
  if (!rootTried_) {
    // Set before the attempt, so a folder that fails to resolve is not tried again.
    rootTried_ = true;
    if (!folder_.empty() && folder_.size() < kMaxPath && folder_.find('\0') == std::string_view::npos) {
      if (std::optional<std::string> real = realPathOf(std::string(folder_))) root_ = keepText(arena_, *real);
    }
  }
  return root_;
}

std::optional<Loader::Opened> Loader::open(std::string_view name, std::span<const std::string_view> extensions) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  name = trimName(name);
  // Names containing ".." pass this test; they are judged later by their real path.
  if (name.empty() || name.front() == '~' || name.front() == '/') return std::nullopt;
  std::optional<std::string_view> base = root();
  if (!base || base->empty()) return std::nullopt;

  // Only the last path component decides whether the name has an extension, so `v1.2/intro` counts
  // as having none.
  std::string_view file = name;
  while (!file.empty() && file.back() == '/') file.remove_suffix(1);
  if (size_t slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::pmr::vector<std::pmr::string> candidates(arena_);
  auto add = [&](std::string_view extension) {
    std::pmr::string c(name, arena_);
    c += extension;
    candidates.push_back(std::move(c));
  };
  // With `.tex` offered, `notes.v2` is tried as written and then as `notes.v2.tex`, while `intro`
  // is tried as `intro.tex` first.
  bool dotted = file.find('.') != std::string_view::npos;
  if (dotted) add({});
  for (std::string_view extension : extensions) add(extension);
  if (!dotted) add({});

  std::string prefix(*base);
  // The closing slash keeps a folder `/doc` from matching `/docs/a.tex`.
  if (prefix.back() != '/') prefix += '/';
  auto inside = [&](const std::string &real) {
    return real.size() < kMaxPath && real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
  };
  for (const std::pmr::string &candidate : candidates) {
    std::string joined = prefix + std::string(candidate);
    if (joined.size() >= kMaxPath) continue;
    // Checked by name before anything is opened: a name that climbs out of
    // the folder, or a device, FIFO or folder inside it, is never opened.
    std::optional<std::string> named = realPathOf(joined);
    struct stat seen {};
    if (!named || !inside(*named) || ::stat(named->c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
    // Opened without following a last link, blocking on a FIFO or taking a
    // terminal; what was opened is checked again, so a path swapped since
    // the check cannot lead out of the folder or to another file.
    int fd = ::open(named->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    std::optional<std::string> real;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
        !(real = realPathOf(fd)) || !inside(*real)) {
      ::close(fd);
      continue;
    }
    Opened opened;
    opened.fd = fd;
    opened.resolved = Resolved{keepText(arena_, *real), keepText(arena_, candidate)};
    opened.device = st.st_dev;
    opened.inode = st.st_ino;
    opened.size = st.st_size;
    return opened;
  }
  return std::nullopt;
}

std::optional<Resolved> Loader::resolve(std::string_view name, std::span<const std::string_view> extensions) {
  std::optional<Opened> opened = open(name, extensions);
  if (!opened) return std::nullopt;
  ::close(opened->fd);
  return opened->resolved;
}

std::optional<Loaded> Loader::read(std::string_view name, std::span<const std::string_view> extensions) {
  std::optional<Opened> opened = open(name, extensions);
  if (!opened) return std::nullopt;
  int fd = opened->fd;
  // Different spellings or hard links of one file share an entry, and get the path under which it
  // was first read.
  auto key = std::make_pair(opened->device, opened->inode);
  if (auto it = read_.find(key); it != read_.end()) {
    ::close(fd);
    return it->second;
  }
  size_t size = size_t(std::max<off_t>(opened->size, 0));
  if (size > kMaxFile || size > budgetLeft_) {
    ::close(fd);
    return std::nullopt;
  }
  std::pmr::string bytes(arena_);
  bytes.resize(size ? size : 1024);
  size_t have = 0;
  bool failed = false;
  for (;;) {
    // A full buffer does not prove the end of the file; only a read of 0 does. Growth stops at one
    // byte past kMaxFile, and that extra byte marks the file as too long.
    if (have == bytes.size()) {
      if (bytes.size() > kMaxFile) break;
      bytes.resize(std::min(bytes.size() * 2, kMaxFile + 1));
    }
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  ::close(fd);
  // The size from fstat was only a first filter; the bytes really read are what count and what the
  // budget pays for.
  if (failed || have > kMaxFile || have > budgetLeft_) return std::nullopt;
  budgetLeft_ -= have;
  Loaded loaded{opened->resolved.path, repairUtf8(arena_, std::string_view(bytes.data(), have))};
  // Text that needed no repair still points into the local buffer, so it has to move to the arena
  // before that buffer dies.
  if (loaded.text.data() == bytes.data()) loaded.text = keepText(arena_, loaded.text);
  read_.emplace(key, loaded);
  return loaded;
}

}  // namespace lumard::latex

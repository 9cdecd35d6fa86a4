// Typeset boxes by formula and size, for the whole process: a formula is
// set once per (form, source, display, size, faces). Holds the boxes met
// last, in two generations of at most `limit` each: when the young one is
// full it becomes the old one and the old one is dropped, so a page of more
// distinct formulas than the limit keeps those drawn last instead of losing
// all at once. The lock covers only the maps, never typesetting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/math/MathBox.h"

namespace lumard {

class MathLayoutCache final {
 public:
  static constexpr size_t limit = 8192;

  struct Key {
    uint64_t form = 0;
    std::string source;
    bool display = false;
    double size = 0;
    int faceID = 0;
    bool operator==(const Key &other) const {
      return form == other.form && display == other.display && size == other.size && faceID == other.faceID &&
             source == other.source;
    }
  };

  static MathLayoutCache &shared();

  std::optional<MathBox> get(const Key &key);
  void put(const Key &key, MathBox box);
  void clear();
  size_t count();

 private:
  struct Hash {
    size_t operator()(const Key &key) const noexcept;
  };
  // Under the lock.
  void store(const Key &key, MathBox box);
  std::mutex mutex_;
  std::unordered_map<Key, MathBox, Hash> young_;
  std::unordered_map<Key, MathBox, Hash> old_;
};

namespace MathCaches {
// Empties the layout cache and the typesetter's made lines (nothing in
// the preview path calls it).
void clear();
}  // namespace MathCaches

}  // namespace lumard

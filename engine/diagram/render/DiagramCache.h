// Finished scenes by (source text, face pair, font size), shared by every
// page of the process. Scenes hold no colours, so appearance is not a key.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

class DiagramCache final {
 public:
  // Looked up by a view of the source, so a 1 MiB source is not copied on
  // every draw; stored with a copy of its own.
  struct Key {
    std::u16string_view source;
    size_t sourceHash = 0;  // of `source`, made once per diagram source
    int faceID = 0;
    double size = 0;
  };

  static DiagramCache &shared();

  std::shared_ptr<const DiagramScene> get(const Key &key) const;
  // Emptied whole first when it holds more than 512 scenes.
  void put(const Key &key, std::shared_ptr<const DiagramScene> scene);
  size_t count() const;

  static constexpr size_t capacity = 512;

 private:
  struct StoredKey {
    std::u16string source;
    size_t sourceHash = 0;
    int faceID = 0;
    double size = 0;
  };
  struct Hash {
    using is_transparent = void;
    template <class K>
    size_t operator()(const K &k) const {
      return k.sourceHash ^ (std::hash<int>{}(k.faceID) * 31) ^ (std::hash<double>{}(k.size) * 131);
    }
  };
  struct Equal {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A &a, const B &b) const {
      return a.sourceHash == b.sourceHash && a.faceID == b.faceID && a.size == b.size &&
             std::u16string_view(a.source) == std::u16string_view(b.source);
    }
  };
  mutable std::mutex lock_;
  std::unordered_map<StoredKey, std::shared_ptr<const DiagramScene>, Hash, Equal> scenes_;
};

}  // namespace lumard

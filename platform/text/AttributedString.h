// UTF-16 text with attribute runs: the font, kern, tab interval, run
// delegates and the engine's own named attributes of every stretch.
#pragma once

#include "platform/text/Font.h"
#include "platform/text/TextRange.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumard::text {

// Base of objects that attributes and run delegates carry (inline images,
// formula runs, icons); the engine subclasses it and casts back.
class AttributeObject {
 public:
  virtual ~AttributeObject() = default;
};
using ObjectRef = std::shared_ptr<const AttributeObject>;

using AttributeValue = std::variant<std::string, double, bool, ObjectRef>;

// The distance between tab stops of text whose attributes name none.
constexpr double defaultTabInterval = 28;

// Reserves room in a line for something drawn by the caller (an image, a
// formula) in place of one U+FFFC.
struct RunDelegate {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  ObjectRef payload;
};

enum class UnderlineStyle { none, single, thick, doubleLine };

struct Attributes {
  std::optional<Font> font;  // none: the default font
  double kern = 0;           // added after every character (cluster)
  bool foregroundFromContext = false;
  double tabInterval = 0;  // distance between tab stops; 0: defaultTabInterval
  UnderlineStyle underline = UnderlineStyle::none;
  std::shared_ptr<const RunDelegate> delegate;
  std::vector<std::pair<std::string, AttributeValue>> named;  // sorted by key

  const AttributeValue* find(std::string_view key) const;
  void set(std::string key, AttributeValue value);
  void remove(std::string_view key);
  std::optional<double> number(std::string_view key) const;
  const std::string* string(std::string_view key) const;
  bool flag(std::string_view key) const;  // a true bool
  ObjectRef object(std::string_view key) const;

  bool operator==(const Attributes& other) const;
};

using AttributesRef = std::shared_ptr<const Attributes>;

// The font runs without a font attribute use: the system sans-serif at 12
// points.
const Font& defaultFont();

class AttributedString {
 public:
  struct Run {
    TextRange range;
    const AttributesRef& attributes;
  };

  AttributedString() = default;
  AttributedString(std::u16string text, Attributes attributes);

  const std::u16string& text() const { return text_; }
  long length() const { return static_cast<long>(text_.size()); }

  void append(std::u16string_view text, const Attributes& attributes);
  // As above, sharing the caller's attributes when a new run is needed.
  void append(std::u16string_view text, const AttributesRef& attributes);
  void append(const AttributedString& other);
  // Replaces a range by another attributed string (which may be empty).
  void replace(TextRange range, const AttributedString& with);

  // The attributes at index (0 <= index < length) and, optionally, the range
  // of the run holding it.
  const Attributes& attributesAt(long index, TextRange* effectiveRange = nullptr) const;
  const AttributesRef& attributesRefAt(long index) const;
  std::size_t runCount() const { return runs_.size(); }
  Run run(std::size_t i) const;

  // Changes the attributes over a range (runs are split at its edges and
  // equal neighbours merged again).
  void update(TextRange range, const std::function<void(Attributes&)>& change);
  void setNamed(TextRange range, const std::string& key, const AttributeValue& value);
  void setKern(TextRange range, double kern);
  void setFont(TextRange range, const Font& font);

  AttributedString substring(TextRange range) const;
  // The composed character sequence (grapheme cluster) holding index.
  TextRange composedCharacterRange(long index) const;

 private:
  struct Stored {
    long start;
    AttributesRef attributes;
  };
  std::size_t runIndexAt(long index) const;
  void splitAt(long index);
  // Joins each run in [first, last] to its left neighbour when their
  // attributes are equal; runs are otherwise kept merged already.
  void mergeFrom(std::size_t first, std::size_t last);
  long runEnd(std::size_t i) const;

  std::u16string text_;
  std::vector<Stored> runs_;
};

}  // namespace lumard::text

/*
 * Stores UTF-16 text beside a sorted list of runs, each holding a start index and shared,
 * immutable attributes. A run ends where the next begins, the first starts at 0, neighbours have
 * different attributes, and empty text has no runs. Lookups binary-search the starts. Attribute
 * changes split runs at the range's ends, replace the attributes between them with changed copies,
 * then merge equal neighbours to restore these rules.
 */
#include "platform/text/AttributedString.h"

#include "platform/unicode/Boundaries.h"

#include <algorithm>
#include <stdexcept>

namespace lumard::text {

// Needs named sorted by key. The result points into named, so do not hold it across set or remove.
const AttributeValue* Attributes::find(std::string_view key) const {
  auto it = std::lower_bound(named.begin(), named.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  return it != named.end() && it->first == key ? &it->second : nullptr;
}

void Attributes::set(std::string key, AttributeValue value) {
  auto it = std::lower_bound(named.begin(), named.end(), key,
                             [](const auto& entry, const std::string& k) { return entry.first < k; });
  if (it != named.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    // Inserting at the lower bound keeps the keys sorted and unique, which find relies on. It also
    // lets equality ignore the order in which keys were set.
    named.emplace(it, std::move(key), std::move(value));
  }
}

void Attributes::remove(std::string_view key) {
  auto it = std::lower_bound(named.begin(), named.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (it != named.end() && it->first == key) named.erase(it);
}

// A value of another type reads as missing; nothing is converted. The other typed getters do the
// same.
std::optional<double> Attributes::number(std::string_view key) const {
  const AttributeValue* value = find(key);
  if (!value) return std::nullopt;
  if (const double* d = std::get_if<double>(value)) return *d;
  return std::nullopt;
}

const std::string* Attributes::string(std::string_view key) const {
  const AttributeValue* value = find(key);
  return value ? std::get_if<std::string>(value) : nullptr;
}

bool Attributes::flag(std::string_view key) const {
  const AttributeValue* value = find(key);
  const bool* b = value ? std::get_if<bool>(value) : nullptr;
  return b && *b;
}

ObjectRef Attributes::object(std::string_view key) const {
  const AttributeValue* value = find(key);
  const ObjectRef* o = value ? std::get_if<ObjectRef>(value) : nullptr;
  return o ? *o : nullptr;
}

// Decides which runs merge. A field left out here would be lost when two runs differing only in it
// are joined.
bool Attributes::operator==(const Attributes& other) const {
  return font == other.font && kern == other.kern && foregroundFromContext == other.foregroundFromContext &&
         tabInterval == other.tabInterval && underline == other.underline && delegate == other.delegate && named == other.named;
}

const Font& defaultFont() {
  // Built once and then shared. If no font is found the exception leaves it uninitialised, so the
  // next call tries again.
  static const Font font = [] {
    if (std::optional<Font> f = Font::system("sans-serif", 12)) return *f;
    throw std::runtime_error("no font is installed");
  }();
  return font;
}

AttributedString::AttributedString(std::u16string text, Attributes attributes) : text_(std::move(text)) {
  // Attributes given with empty text are dropped, as a run must cover at least one unit.
  if (!text_.empty()) runs_.push_back({0, std::make_shared<const Attributes>(std::move(attributes))});
}

long AttributedString::runEnd(std::size_t i) const {
  return i + 1 < runs_.size() ? runs_[i + 1].start : length();
}

void AttributedString::append(std::u16string_view text, const Attributes& attributes) {
  if (text.empty()) return;
  if (runs_.empty() || !(*runs_.back().attributes == attributes)) {
    // The new run starts at the old length, so it is pushed before the text grows.
    runs_.push_back({length(), std::make_shared<const Attributes>(attributes)});
  }
  text_.append(text);
}

void AttributedString::append(std::u16string_view text, const AttributesRef& attributes) {
  // Null attributes add nothing, not even the text.
  if (text.empty() || !attributes) return;
  // Comparing the pointers first skips the full comparison when the attributes are shared.
  const bool joins = !runs_.empty() && (runs_.back().attributes == attributes || *runs_.back().attributes == *attributes);
  if (!joins) runs_.push_back({length(), attributes});
  text_.append(text);
}

void AttributedString::append(const AttributedString& other) {
  // Both values are taken before anything grows. After three units, the other string's runs at 0
  // and 2 land at 3 and 5, and seam is the index of the first of them.
  const long offset = length();
  const std::size_t seam = runs_.size();
  text_ += other.text_;
  for (const Stored& run : other.runs_) runs_.push_back({run.start + offset, run.attributes});
  // Both sides are merged already: only the seam can join two equal runs.
  mergeFrom(seam, seam);
}

void AttributedString::replace(TextRange range, const AttributedString& with) {
  // The location is clamped first because the length's limit depends on it: on ten units, {8, 5}
  // becomes {8, 2}.
  range.location = std::clamp(range.location, 0L, length());
  range.length = std::clamp(range.length, 0L, length() - range.location);
  // The result is assembled apart from this string, so with may be the string itself.
  AttributedString result = substring({0, range.location});
  result.append(with);
  result.append(substring({range.end(), length() - range.end()}));
  *this = std::move(result);
}

// Finds the last run starting at or before index: with starts 0, 4 and 9, index 4 gives run 1 and
// index 3 gives run 0. Needs a non-empty run list and an index of at least 0, or the subtraction
// wraps.
std::size_t AttributedString::runIndexAt(long index) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](long i, const Stored& run) { return i < run.start; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

const AttributesRef& AttributedString::attributesRefAt(long index) const {
  if (index < 0 || index >= length()) throw std::out_of_range("attributed string index");
  return runs_[runIndexAt(index)].attributes;
}

const Attributes& AttributedString::attributesAt(long index, TextRange* effectiveRange) const {
  const AttributesRef& ref = attributesRefAt(index);
  if (effectiveRange) {
    // The range is the entire run, which is as wide as these attributes reach, since equal
    // neighbours are merged.
    const std::size_t i = runIndexAt(index);
    *effectiveRange = {runs_[i].start, runEnd(i) - runs_[i].start};
  }
  return *ref;
}

AttributedString::Run AttributedString::run(std::size_t i) const {
  return {{runs_[i].start, runEnd(i) - runs_[i].start}, runs_[i].attributes};
}

// Afterwards a run starts at index, unless it lies at or beyond either end of the text. The two
// halves share equal attributes, so the caller must call mergeFrom later.
void AttributedString::splitAt(long index) {
  if (index <= 0 || index >= length()) return;
  const std::size_t i = runIndexAt(index);
  if (runs_[i].start == index) return;
  runs_.insert(runs_.begin() + static_cast<long>(i) + 1, Stored{index, runs_[i].attributes});
}

// Joins each run from first to last with its predecessor when they are equal. Survivors are
// compacted to the left and the leftover slots erased in one go: attributes A A B B with first 1
// and last 3 become A B. Starts need no change, as a kept run simply extends to the next one.
void AttributedString::mergeFrom(std::size_t first, std::size_t last) {
  if (runs_.empty()) return;
  // Run 0 has no predecessor to compare with.
  first = std::max<std::size_t>(first, 1);
  last = std::min(last, runs_.size() - 1);
  if (first > last) return;
  std::size_t kept = first;
  for (std::size_t i = first; i <= last; ++i) {
    // Compares with the last run kept, not with i - 1, which may already have been moved from.
    if (*runs_[kept - 1].attributes == *runs_[i].attributes) continue;
    if (kept != i) runs_[kept] = std::move(runs_[i]);
    ++kept;
  }
  runs_.erase(runs_.begin() + static_cast<long>(kept), runs_.begin() + static_cast<long>(last) + 1);
}

void AttributedString::update(TextRange range, const std::function<void(Attributes&)>& change) {
  const long first = std::clamp(range.location, 0L, length());
  const long last = std::clamp(range.end(), first, length());
  if (first == last) return;
  // With both ends split, the loop meets only runs wholly inside the range. Changing {2, 3} in a
  // single run of ten units gives starts 0, 2 and 5, and only the run at 2 changes.
  splitAt(first);
  splitAt(last);
  const std::size_t begin = runIndexAt(first);
  std::size_t i = begin;
  for (; i < runs_.size() && runs_[i].start < last; ++i) {
    // The attributes may be shared with other runs or strings, so a copy is changed. The callback
    // runs once per run, not once for the range.
    Attributes copy = *runs_[i].attributes;
    change(copy);
    runs_[i].attributes = std::make_shared<const Attributes>(std::move(copy));
  }
  // Runs outside the range keep their seams: join only the changed runs and
  // the neighbour on each side, so a change costs its own runs, not the text's.
  mergeFrom(begin, i);
}

void AttributedString::setNamed(TextRange range, const std::string& key, const AttributeValue& value) {
  update(range, [&](Attributes& a) { a.set(key, value); });
}

void AttributedString::setKern(TextRange range, double kern) {
  update(range, [&](Attributes& a) { a.kern = kern; });
}

void AttributedString::setFont(TextRange range, const Font& font) {
  update(range, [&](Attributes& a) { a.font = font; });
}

AttributedString AttributedString::substring(TextRange range) const {
  const long first = std::clamp(range.location, 0L, length());
  const long last = std::clamp(range.end(), first, length());
  AttributedString result;
  if (first == last) return result;
  result.text_ = text_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
  for (std::size_t i = runIndexAt(first); i < runs_.size() && runs_[i].start < last; ++i) {
    // The first run may begin before the cut, so its start is raised to it. With starts 0, 4 and
    // 9, cutting {6, 5} gives starts 0 and 3. Attributes are shared, not copied.
    result.runs_.push_back({std::max(runs_[i].start, first) - first, runs_[i].attributes});
  }
  return result;
}

TextRange AttributedString::composedCharacterRange(long index) const {
  // An index outside the text gives an empty range at the nearer end.
  if (index < 0 || index >= length()) return {std::clamp(index, 0L, length()), 0};
  unicode::TextSpan span = unicode::graphemeAt(text_, static_cast<std::size_t>(index));
  return {static_cast<long>(span.first), static_cast<long>(span.last - span.first)};
}

}  // namespace lumard::text

/*
 * Reads BibTeX source into entries keyed by citation key, and cuts author lists into persons and
 * family names. Parser::read hops from one @ to the next and hands each block to skipBody,
 * stringDefinition or reference; these share the cursor pos, which they leave behind the block.
 * Field values are built by value(), which looks abbreviations up in a Strings table living for a
 * single read. Results are views into either the source text or the arena, so both must outlive
 * the Entries. Malformed input raises no error: the scan runs on to the next usable byte or to the
 * end.
 */
#include "latex/bib.h"

#include <array>
#include <cstring>

namespace lumard::latex::bib {

namespace {

// Built at compile time. Upper and lower case letters are 32 apart in ASCII, so one loop sets
// both.
constexpr std::array<bool, 256> identifierBytes() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (char c : std::string_view("+-./:_")) t[uint8_t(c)] = true;
  return t;
}
constexpr auto kIdentifier = identifierBytes();

bool isSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Copies the text into the arena so that the view outlives a temporary string such as Joined's
// buffer. Empty text allocates nothing.
Text keep(std::pmr::memory_resource *arena, Text text) {
  if (text.empty()) return {};
  auto *bytes = static_cast<char *>(arena->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

Text trim(Text t, Text bytes) {
  size_t first = t.find_first_not_of(bytes);
  if (first == Text::npos) return {};
  return t.substr(first, t.find_last_not_of(bytes) - first + 1);
}

// A value's pieces joined with white space runs made one space, cut at
// `cap` bytes on a character boundary.
class Joined {
 public:
  Joined(std::pmr::memory_resource *arena, size_t cap) : out_(arena), cap_(cap) {}
  void add(Text piece) {
    size_t i = 0;
    while (i < piece.size() && !full_) {
      if (isSpace(piece[i])) {
        // Testing the last byte already written collapses spaces across pieces too: "a " followed
        // by " b" gives "a b". Leading space is dropped because the buffer is still empty.
        if (!out_.empty() && out_.back() != ' ') push(" ");
        ++i;
        continue;
      }
      size_t run = i;
      while (run < piece.size() && !isSpace(piece[run])) ++run;
      push(piece.substr(i, run - i));
      i = run;
    }
  }
  Text result(std::pmr::memory_resource *arena) {
    if (full_) {
      // Back off to the start of a cut UTF-8 sequence.
      size_t n = out_.size();
      size_t lead = n;
      while (lead > 0 && (uint8_t(out_[lead - 1]) & 0xC0) == 0x80) --lead;
      // The last byte that is not a continuation tells how long its sequence should be. With a cap
      // of 4, "abcé" (5 bytes) is cut after é's first byte: one byte is there, two are wanted, so
      // the text shrinks to "abc".
      if (lead > 0 && uint8_t(out_[lead - 1]) >= 0xC0) {
        auto b = uint8_t(out_[lead - 1]);
        size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (n - (lead - 1) < want) out_.resize(lead - 1);
      }
    }
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    return keep(arena, out_);
  }

 private:
  void push(Text text) {
    // Cannot wrap, since the buffer never grows past cap_. Filling it exactly does not set full_;
    // only dropped bytes do.
    size_t room = cap_ - out_.size();
    if (text.size() > room) {
      text = text.substr(0, room);
      full_ = true;
    }
    out_.append(text);
  }
  std::pmr::string out_;
  size_t cap_;
  bool full_ = false;
};

// Months are the abbreviations every file starts with.
constexpr std::pair<Text, Text> kMonths[] = {
    {"jan", "January"}, {"feb", "February"}, {"mar", "March"},     {"apr", "April"},
    {"may", "May"},     {"jun", "June"},     {"jul", "July"},      {"aug", "August"},
    {"sep", "September"}, {"oct", "October"}, {"nov", "November"}, {"dec", "December"},
};

// Entries rarely have many fields; past this a field index is kept.
constexpr size_t kLinearFields = 16;

}  // namespace

// Stored names are lower-cased, so the name asked for must be too.
const Field *Entry::field(Text name) const {
  for (const Field &f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// The index stores positions, not pointers, so it stays valid when the list grows. An empty key or
// one already present is refused and leaves the list as it was.
bool Entries::add(Entry &&entry) {
  if (entry.key.empty() || !index_.emplace(entry.key, list_.size()).second) return false;
  list_.push_back(std::move(entry));
  return true;
}

// The pointer goes into the vector, so a later add may invalidate it.
const Entry *Entries::find(Text key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &list_[it->second];
}

// Month names are not charged to used_, and a file's own @string can replace them.
Strings::Strings(std::pmr::memory_resource *arena, const Limits &limits) : table_(arena), limits_(limits) {
  for (const auto &[name, value] : kMonths) table_.emplace(name, value);
}

const Text *Strings::find(Text lowered) const {
  auto it = table_.find(lowered);
  return it == table_.end() ? nullptr : &it->second;
}

void Strings::define(Text lowered, Text value) {
  // Clamped to the room left, so that room() stops at 0 instead of wrapping. Redefining a name is
  // charged again.
  used_ += std::min(value.size(), room());
  table_.insert_or_assign(lowered, value);
}

Parser::Parser(std::pmr::memory_resource *arena, Text text, const Limits &limits)
    : arena_(arena), text_(text), limits_(limits), expansionRoom_(limits.expansions) {}

void Parser::skipSpace() {
  while (pos < text_.size()) {
    char c = text_[pos];
    if (isSpace(c)) {
      ++pos;
    } else if (c == '%') {
      // A % outside a value starts a comment that runs to the end of its line.
      size_t lf = text_.find('\n', pos);
      pos = lf == Text::npos ? text_.size() : lf + 1;
    } else {
      break;
    }
  }
}

// Returns an empty view and leaves pos alone when no identifier byte is there; loops that call it
// must then advance or stop themselves.
Text Parser::identifier() {
  size_t start = pos;
  while (pos < text_.size() && kIdentifier[uint8_t(text_[pos])]) ++pos;
  return text_.substr(start, pos - start);
}

Text Parser::lowered(Text text) {
  bool upper = false;
  for (char c : text) upper |= c >= 'A' && c <= 'Z';
  // Already lower-case text is returned as the same view, which saves an arena copy.
  if (!upper) return text;
  auto *bytes = static_cast<char *>(arena_->allocate(text.size(), 1));
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = lower(text[i]);
  return {bytes, text.size()};
}

// Finds the closing quote, or the text's end if there is none. Quotes within braces or after a
// backslash do not count, so "a {"} b" is one value.
size_t Parser::quoted(size_t from) const {
  size_t depth = 0;
  for (size_t i = from; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth) --depth;
    } else if (c == '"' && depth == 0) {
      return i;
    }
  }
  return text_.size();
}

// `open` must be the index of a {: depth is then at least 1 at the first }, and the decrement
// cannot wrap.
size_t Parser::braced(size_t open) const {
  size_t depth = 0;
  for (size_t i = open; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return text_.size();
}

// Joins pieces linked by #: "1 " # jan gives "1 January". Bare words that are no known
// abbreviation, such as 2020, stand for themselves.
Text Parser::value(Strings &strings, size_t cap, size_t *expansionRoom) {
  skipSpace();
  Joined joined(arena_, cap);
  size_t n = text_.size();
  while (pos < n) {
    char c = text_[pos];
    if (c == '"' || c == '{') {
      size_t stop = c == '"' ? quoted(pos + 1) : braced(pos);
      joined.add(text_.substr(pos + 1, stop - pos - 1));
      pos = stop < n ? stop + 1 : n;
    } else {
      Text word = identifier();
      if (word.empty()) break;
      const Text *known = strings.find(lowered(word));
      if (!known) {
        joined.add(word);
      } else if (expansionRoom) {
        // Charged across all fields that share the counter. A null counter is for @string values,
        // which the table's room bounds instead.
        Text expansion = known->substr(0, *expansionRoom);
        *expansionRoom -= expansion.size();
        joined.add(expansion);
      } else {
        joined.add(*known);
      }
    }
    skipSpace();
    if (pos >= n || text_[pos] != '#') break;
    ++pos;
    skipSpace();
  }
  return joined.result(arena_);
}

// Expects pos just behind the opening delimiter, hence the starting depth of 1.
void Parser::skipBody(char close) {
  char open = close == '}' ? '{' : '(';
  size_t depth = 1;
  for (; pos < text_.size(); ++pos) {
    char c = text_[pos];
    if (c == '\\') {
      ++pos;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      ++pos;
      return;
    }
  }
  // Also pulls pos back when a backslash as the last byte has carried it beyond the end.
  pos = text_.size();
}

void Parser::stringDefinition(Strings &strings, char close) {
  skipSpace();
  Text name = lowered(identifier());
  skipSpace();
  if (pos < text_.size() && text_[pos] == '=') ++pos;
  // Once the table is full the cap is 0 and further names are defined as empty.
  Text value = this->value(strings, std::min(limits_.value, strings.room()));
  if (!name.empty()) strings.define(name, value);
  size_t stop = text_.find(close, pos);
  pos = stop == Text::npos ? text_.size() : stop + 1;
}

void Parser::reference(Text type, char close, Strings &strings, Entries &into) {
  skipSpace();
  size_t start = pos;
  while (pos < text_.size() && text_[pos] != ',' && text_[pos] != close && !isSpace(text_[pos])) ++pos;
  Entry entry(arena_);
  entry.type = type;
  entry.key = text_.substr(start, pos - start);
  std::pmr::unordered_map<Text, size_t> index(arena_);
  for (;;) {
    skipSpace();
    if (pos >= text_.size()) break;
    char c = text_[pos];
    if (c == close) {
      ++pos;
      break;
    }
    if (c == ',') {
      ++pos;
      continue;
    }
    Text name = identifier();
    if (name.empty()) {
      // Steps over a byte that starts no name; without this the loop would never end.
      ++pos;
      continue;
    }
    name = lowered(name);
    skipSpace();
    if (pos >= text_.size() || text_[pos] != '=') continue;
    ++pos;
    Text value = this->value(strings, limits_.value, &expansionRoom_);
    Field *known = nullptr;
    if (entry.fields.size() <= kLinearFields) {
      for (Field &f : entry.fields)
        if (f.name == name) known = &f;
    } else {
      // Built once, when a field arrives after 17 are stored; from then on each new field is added
      // to it below, before the push, so that size() is its position.
      if (index.empty())
        for (size_t i = 0; i < entry.fields.size(); ++i) index.emplace(entry.fields[i].name, i);
      auto it = index.find(name);
      if (it != index.end()) known = &entry.fields[it->second];
    }
    if (known) {
      known->value = value;
    } else {
      if (!index.empty()) index.emplace(name, entry.fields.size());
      entry.fields.push_back(Field{name, value});
    }
  }
  // An entry cut off by the end of the text is still added. A repeated or empty key is dropped
  // here.
  into.add(std::move(entry));
}

void Parser::read(Entries &into) {
  // Abbreviations must be defined before the entries that use them, because the file is read in
  // one pass.
  Strings strings(arena_, limits_);
  while (pos < text_.size()) {
    size_t at = text_.find('@', pos);
    if (at == Text::npos) break;
    pos = at + 1;
    Text type = lowered(identifier());
    skipSpace();
    // A stray @ in free text, as in "user@host", has no opening delimiter after its word and is
    // passed over.
    if (pos >= text_.size() || (text_[pos] != '{' && text_[pos] != '(')) continue;
    char close = text_[pos] == '{' ? '}' : ')';
    ++pos;
    if (type == "comment" || type == "preamble") {
      skipBody(close);
    } else if (type == "string") {
      stringDefinition(strings, close);
    } else {
      reference(type, close, strings, into);
    }
  }
}

// Looks only for single spaces around "and" (in either case), which suits values whose white space
// value() has collapsed. An empty list gives one empty person.
std::pmr::vector<Text> names(std::pmr::memory_resource *arena, Text list) {
  std::pmr::vector<Text> persons(arena);
  size_t depth = 0, start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth) --depth;
    } else if (c == ' ' && depth == 0 && i + 4 < list.size() && lower(list[i + 1]) == 'a' &&
               lower(list[i + 2]) == 'n' && lower(list[i + 3]) == 'd' && list[i + 4] == ' ') {
      persons.push_back(person(arena, list.substr(start, i - start)));
      start = i + 5;
      i += 3;
    }
  }
  persons.push_back(person(arena, list.substr(start)));
  return persons;
}

// "Doe, Jane" becomes "Jane Doe" in an arena copy; the other forms return a view of the argument.
// "Doe," has no given part and yields "Doe".
Text person(std::pmr::memory_resource *arena, Text text) {
  text = trim(text, " ");
  // The first comma outside braces: a braced group is one name.
  size_t comma = Text::npos, depth = 0;
  for (size_t i = 0; i < text.size() && comma == Text::npos; ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && depth) --depth;
    if (text[i] == ',' && depth == 0) comma = i;
  }
  if (comma == Text::npos) return text;
  Text familyPart = trim(text.substr(0, comma), " ");
  Text given = trim(text.substr(comma + 1), " ,");
  if (given.empty()) return familyPart;
  std::pmr::string joined(given, arena);
  joined += ' ';
  joined += familyPart;
  return keep(arena, joined);
}

// Works on the order person() produces: "Jane Doe" gives "Doe". Trimming first matters, as a
// trailing space would otherwise make the last word empty.
Text family(Text person) {
  Text t = trim(person, " ");
  // The last word outside braces, as BibTeX reads it: a braced group
  // ("{World Health Organization}") is one word.
  size_t start = 0, depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{') ++depth;
    if (t[i] == '}' && depth) --depth;
    if (t[i] == ' ' && depth == 0) start = i + 1;
  }
  return trim(trim(t.substr(start), "{}"), " ");
}

}  // namespace lumard::latex::bib

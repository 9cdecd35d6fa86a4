// A BibTeX subset: entries with their fields, @string abbreviations,
// @comment and @preamble skipped; and the name-list routines that split an
// author field into persons and pick a family name.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumard::latex::bib {

using Text = std::string_view;

struct Field {
  Text name;  // lower-cased
  Text value;
};

struct Entry {
  explicit Entry(std::pmr::memory_resource *arena) : fields(arena) {}
  Text type;  // lower-cased
  Text key;
  // In order of first appearance; a repeated name keeps its place and takes
  // the last value.
  std::pmr::vector<Field> fields;
  const Field *field(Text name) const;
};

// Entries by key, in the order they were added; the first of a key wins.
class Entries {
 public:
  explicit Entries(std::pmr::memory_resource *arena) : list_(arena), index_(arena) {}
  bool add(Entry &&entry);
  const Entry *find(Text key) const;
  const std::pmr::vector<Entry> &list() const { return list_; }

 private:
  std::pmr::vector<Entry> list_;
  std::pmr::unordered_map<Text, size_t> index_;
};

// Abbreviations double with every `#`: a chain of @strings would grow to
// terabytes. Past these sizes values are cut.
struct Limits {
  size_t value = size_t(1) << 20;        // one value
  size_t strings = size_t(8) << 20;      // a file's string table
  size_t expansions = size_t(16) << 20;  // abbreviations used in a file's fields
};

// The abbreviations of one file: lower-cased name -> value.
class Strings {
 public:
  Strings(std::pmr::memory_resource *arena, const Limits &limits);
  const Text *find(Text lowered) const;
  void define(Text lowered, Text value);
  size_t room() const { return limits_.strings - used_; }

 private:
  std::pmr::unordered_map<Text, Text> table_;
  Limits limits_;
  size_t used_ = 0;
};

class Parser {
 public:
  Parser(std::pmr::memory_resource *arena, Text text, const Limits &limits = {});
  // Reads every entry of the file into `into`.
  void read(Entries &into);
  // One field value at the current position, at most `cap` bytes; with
  // `expansionRoom`, abbreviations give at most that many bytes in all.
  Text value(Strings &strings, size_t cap, size_t *expansionRoom = nullptr);

  size_t pos = 0;

 private:
  void skipSpace();
  Text identifier();
  Text lowered(Text text);
  void skipBody(char close);
  void stringDefinition(Strings &strings, char close);
  void reference(Text type, char close, Strings &strings, Entries &into);
  size_t quoted(size_t from) const;
  size_t braced(size_t from) const;

  std::pmr::memory_resource *arena_;
  Text text_;
  Limits limits_;
  size_t expansionRoom_;
};

// The persons of a name list, split at " and " outside braces.
std::pmr::vector<Text> names(std::pmr::memory_resource *arena, Text list);
// "Family, Given" as "Given Family"; other forms as written.
Text person(std::pmr::memory_resource *arena, Text text);
// The family name of a person written given names first.
Text family(Text person);

}  // namespace lumard::latex::bib

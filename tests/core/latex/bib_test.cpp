// The BibTeX reader: entries, fields, values and abbreviations, and the
// name-list routines.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "latex/bib.h"

namespace lumard::test {
namespace {

using latex::bib::Entries;
using latex::bib::Entry;

// Parses the text in its constructor, so a test can query the entries at once.
struct Read {
  // Declared before entries, which is built on its address, so that it is constructed first and
  // destroyed last.
  std::pmr::unsynchronized_pool_resource arena;
  Entries entries{&arena};
  explicit Read(std::string_view text, const latex::bib::Limits &limits = {}) {
    latex::bib::Parser parser(&arena, text, limits);
    parser.read(entries);
  }
  // A missing entry and a missing field give different marker texts, so a failed comparison tells
  // which lookup came back null.
  std::string field(std::string_view key, std::string_view name) {
    const Entry *e = entries.find(key);
    if (!e) return "<no entry>";
    const latex::bib::Field *f = e->field(name);
    return f ? std::string(f->value) : "<no field>";
  }
};

// Abbreviation names match in any case (Acm finds acm), and an unknown one stands for its own
// name. Only a bare month is expanded: jan gives January, the quoted "Jan" stays. Inside a quoted
// value, neither a quote in braces nor one after a backslash ends it. Runs of white space shrink
// to one space, and a # with nothing after it adds nothing.
TEST(LatexBib, FieldValues) {
  Read r(R"(
@string{acm = "ACM Press"}
@STRING(Big = {Big} # " " # Acm)
@book{k,
  month = jan, m2 = "Jan", m3 = DEC,
  publisher = acm # " New York",
  title = {The {TeX}book},
  note = "a {"quoted"} \"x",
  spread = {one
	two    three  },
  year = 2020, bare = unknownword, big = big,
  title2 = {a} # , after = {b},
  % a comment line
  commented = {c} % trailing
})");
  EXPECT_EQ(r.field("k", "month"), "January");
  EXPECT_EQ(r.field("k", "m2"), "Jan");
  EXPECT_EQ(r.field("k", "m3"), "December");
  EXPECT_EQ(r.field("k", "publisher"), "ACM Press New York");
  EXPECT_EQ(r.field("k", "title"), "The {TeX}book");
  EXPECT_EQ(r.field("k", "note"), "a {\"quoted\"} \\\"x");
  EXPECT_EQ(r.field("k", "spread"), "one two three");
  EXPECT_EQ(r.field("k", "year"), "2020");
  EXPECT_EQ(r.field("k", "bare"), "unknownword");
  EXPECT_EQ(r.field("k", "big"), "Big ACM Press");
  EXPECT_EQ(r.field("k", "title2"), "a");
  EXPECT_EQ(r.field("k", "after"), "b");
  EXPECT_EQ(r.field("k", "commented"), "c");
}

TEST(LatexBib, EntriesTypesAndKeys) {
  Read r(R"(stray text @ not an entry
@Article(key, Title = "x")
@comment{ @book{fake, title={x}} }
@preamble{ "\newcommand{\x}{)}" }
@book{a, title={first}, title={second}, year={1}}
@misc{a, title={dup}}
@misc{, title={no key}}
@misc{nofields}
@inproceedings{late, NoValue, Author = {X}})");
  // The four are key, a, nofields and late. The stray @, the comment, the preamble, the second a
  // and the entry without a key add none.
  ASSERT_EQ(r.entries.list().size(), 4u);
  const Entry *e = r.entries.find("key");
  ASSERT_TRUE(e);
  // Types and field names are stored in lower case, which is why Title and Author are found below
  // as title and author.
  EXPECT_EQ(e->type, "article");
  EXPECT_EQ(r.field("key", "title"), "x");
  EXPECT_FALSE(r.entries.find("fake"));
  // The first entry of a key wins; a repeated field keeps its place.
  EXPECT_EQ(r.field("a", "title"), "second");
  EXPECT_EQ(r.entries.find("a")->fields.front().name, "title");
  EXPECT_EQ(r.entries.find("a")->type, "book");
  EXPECT_EQ(r.entries.find("nofields")->fields.size(), 0u);
  EXPECT_EQ(r.field("late", "author"), "X");
  // A name without a value is skipped, and the field after it is still read.
  EXPECT_EQ(r.field("late", "novalue"), "<no field>");
  EXPECT_EQ(r.entries.list()[0].key, "key");
  EXPECT_EQ(r.entries.list()[3].key, "late");
}

TEST(LatexBib, UnclosedTextRunsToTheEnd) {
  Read r("@book{a, title = {open ended\n@book{b, title={x}}");
  // The title's brace never closes, so the second @book is part of the value and not an entry.
  ASSERT_EQ(r.entries.list().size(), 1u);
  EXPECT_EQ(r.field("a", "title"), "open ended @book{b, title={x}}");
  Read q("@book{a, title = \"open");
  EXPECT_EQ(q.field("a", "title"), "open");
  Read s("@string{x = \"y\"");
  EXPECT_EQ(s.entries.list().size(), 0u);
}

// Each string doubles the one before: s0 has 16 bytes, s20 would have 16 × 2^20 (16 MiB) and s40
// would have 2^44. Limits must stop this while every entry is still read.
TEST(LatexBib, DoublingStringsAreCut) {
  std::string text = "@string{s0 = \"0123456789abcdef\"}\n";
  for (int i = 1; i <= 40; ++i)
    text += "@string{s" + std::to_string(i) + " = s" + std::to_string(i - 1) + " # s" + std::to_string(i - 1) + "}\n";
  for (int i = 0; i < 200; ++i) text += "@misc{k" + std::to_string(i) + ", note = s20 # s40}\n";
  text += "@misc{last, title = {still read}}";
  latex::bib::Limits limits;
  Read r(text, limits);
  ASSERT_EQ(r.entries.list().size(), 201u);
  // The first note hits the cap for a single value exactly; the sum below is held by a second cap
  // on all expansions together.
  EXPECT_EQ(r.field("k0", "note").size(), limits.value);
  size_t total = 0;
  for (const Entry &e : r.entries.list())
    for (const auto &f : e.fields) total += f.value.size();
  EXPECT_LE(total, limits.expansions + 64);  // the last title is literal
  EXPECT_EQ(r.field("last", "title"), "still read");
}

TEST(LatexBib, CutValuesEndOnACharacter) {
  latex::bib::Limits limits;
  // The limit counts bytes, and é takes two. "abé" is exactly 4 and fits; "abcé" is 5, and a cut
  // at 4 would split the é, so the value falls back to 3.
  limits.value = 4;
  Read r("@misc{k, a = {abé}, b = {abcé}}", limits);
  EXPECT_EQ(r.field("k", "a"), "abé");
  EXPECT_EQ(r.field("k", "b"), "abc");
}

TEST(LatexBib, NamesPersonsFamilies) {
  std::pmr::unsynchronized_pool_resource arena;
  auto persons = [&](std::string_view list) {
    std::vector<std::string> out;
    for (auto p : latex::bib::names(&arena, list)) out.emplace_back(p);
    return out;
  };
  using V = std::vector<std::string>;
  // "Last, First" is turned round, and an "and" inside braces does not separate names.
  EXPECT_EQ(persons("Smith, John and Doe, Jane and {Barnes and Noble}"),
            (V{"John Smith", "Jane Doe", "{Barnes and Noble}"}));
  // The separator needs a name on both sides, so here and in the next line it stays part of the
  // text.
  EXPECT_EQ(persons("AND"), V{"AND"});
  EXPECT_EQ(persons("A and"), V{"A and"});
  EXPECT_EQ(persons("A AND B aNd C"), (V{"A", "B", "C"}));
  // An empty list gives one empty name, not an empty result.
  EXPECT_EQ(persons(""), V{""});
  EXPECT_EQ(persons("Knuth, Donald E."), V{"Donald E. Knuth"});
  EXPECT_EQ(persons("Knuth, "), V{"Knuth"});
  EXPECT_EQ(persons("  Knuth ,, Donald ,"), V{"Donald Knuth"});
  // A braced comma belongs to the name.
  EXPECT_EQ(persons("{Barnes, Noble}"), V{"{Barnes, Noble}"});

  // The family name is the last word, where a braced group counts as one word and loses its
  // braces.
  EXPECT_EQ(latex::bib::family("Donald E. Knuth"), "Knuth");
  EXPECT_EQ(latex::bib::family("{World Health Organization}"), "World Health Organization");  // one braced name
  EXPECT_EQ(latex::bib::family("Ludwig {van Beethoven}"), "van Beethoven");
  EXPECT_EQ(latex::bib::family("Plato"), "Plato");
  EXPECT_EQ(latex::bib::family("Ludwig van {Beethoven}"), "Beethoven");
  EXPECT_EQ(latex::bib::family(""), "");
}

}  // namespace
}  // namespace lumard::test

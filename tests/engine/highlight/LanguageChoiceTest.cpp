/*
 * Follows an info string to the language it selects, then checks the tables behind that choice.
 * Language::fromInfo gives either a grammar record or the kind of a dedicated routine, and
 * SyntaxHighlighter::isKnown must agree with it for every string tried. Further tests pin the
 * sizes of the word lists and some of their members. The last one highlights from eight threads at
 * once, to show that shared tables can be built and read concurrently.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HighlightSupport.h"
#include "engine/highlight/Grammars.h"

namespace lumard::test {
namespace {

using Kind = Language::Kind;

struct Choice {
  const char16_t *info;
  // Empty when the info string selects no language, in which case isKnown must be false as well.
  std::optional<Language> expected;
};

// Only the address is kept, so the record passed in must outlive the Language made from it. The
// other kinds carry a null pointer.
Language grammar(const Grammar &g) { return {Kind::grammar, &g}; }
Language routine(Kind kind) { return {kind, nullptr}; }

TEST(LanguageChoice, InfoStringsNameLanguages) {
  const Choice cases[] = {
      {u"{.python}", grammar(Grammars::python())},
      {u" Rust,ignore", grammar(Grammars::rust())},
      {u"c++", grammar(Grammars::cpp())},
      {u"JSON", routine(Kind::json)},
      {u"Json", routine(Kind::json)},
      {u"{.yaml}", routine(Kind::yaml)},
      {u"sh", routine(Kind::shell)},
      {u"mermaid", grammar(Grammars::mermaid())},
      {u"mmd", grammar(Grammars::mermaid())},
      {u"objective-c", grammar(Grammars::c())},
      {u"c#", grammar(Grammars::csharp())},
      {u"math", routine(Kind::tex)},  // the routines' names win over the aliases
      {u"python title=\"x.py\"", grammar(Grammars::python())},
      {u"\tts,\t", grammar(Grammars::typescript())},
      {u"text", std::nullopt},
      {u"plaintext", std::nullopt},
      {u"rst", std::nullopt},
      {u"", std::nullopt},
      {u", \t", std::nullopt},
      {u"{.}", std::nullopt},
  };
  for (const Choice &c : cases) {
    const std::u16string info = c.info;
    EXPECT_EQ(Language::fromInfo(info), c.expected) << unicode::encodeUtf8(info);
    // Both functions answer the same question, so each row checks them against one expectation and
    // they cannot drift apart.
    EXPECT_EQ(SyntaxHighlighter::isKnown(info), c.expected.has_value()) << unicode::encodeUtf8(info);
  }
}

TEST(LanguageChoice, NameIsTheTrimmedLowerCasedFirstWord) {
  EXPECT_EQ(SyntaxHighlighter::languageName(u"{.Python}"), u"python");
  EXPECT_EQ(SyntaxHighlighter::languageName(u" Rust,ignore"), u"rust");
  EXPECT_EQ(SyntaxHighlighter::languageName(u"c++"), u"c++");
  EXPECT_EQ(SyntaxHighlighter::languageName(u" ,\t"), u"");
  // Dots and braces are stripped only at the ends, so the dot between "x" and "y" stays.
  EXPECT_EQ(SyntaxHighlighter::languageName(u"..{x.y}.."), u"x.y");
}

TEST(LanguageChoice, UnknownOrEmptyLanguageGivesNoRanges) {
  for (const char *info : {"text", "plaintext", "rst", "", ", \t"})
    EXPECT_TRUE(highlight("int x = 1; // c", info).empty()) << info;
  // Here the language is known and the text is empty, the opposite of the loop above.
  for (const char *info : {"c", "python", "sh", "json", "tex"}) EXPECT_TRUE(highlight("", info).empty()) << info;
}

TEST(Grammars, AliasDictionaryAndWordLists) {
  EXPECT_EQ(Grammars::aliasCount(), 58u);
  // Addresses are compared: an alias must lead to the very record the accessor returns, not to an
  // equal copy.
  EXPECT_EQ(Grammars::named(u"objective-c++"), &Grammars::cpp());
  EXPECT_EQ(Grammars::named(u"gemfile"), &Grammars::ruby());
  // Lower-casing is therefore up to the caller. Info strings such as "JSON" still work because the
  // name is lower-cased before the lookup.
  EXPECT_EQ(Grammars::named(u"Python"), nullptr);  // the dictionary is lower-case

  // Two spaces stand between the words, and the gap must not add an empty word to the set.
  const WordSet ab = Grammars::words("a  b");
  EXPECT_EQ(ab.size(), 2u);
  EXPECT_TRUE(ab.contains(u"a"));
  EXPECT_FALSE(ab.contains(u""));

  struct Count {
    // A reference avoids copying the set, and relies on the grammar records living on after the
    // accessor returns.
    const WordSet &set;
    size_t size;
  };
  // These sizes are exact, so adding or dropping a word in a list means changing its number here
  // too.
  const Count counts[] = {
      {Grammars::javascript().keywords, 42}, {Grammars::typescript().keywords, 58},
      {Grammars::python().keywords, 34},     {Grammars::swift().keywords, 70},
      {Grammars::go().keywords, 25},         {Grammars::rust().keywords, 36},
      {Grammars::c().keywords, 25},          {Grammars::cpp().keywords, 65},
      {Grammars::java().keywords, 46},       {Grammars::kotlin().keywords, 50},
      {Grammars::csharp().keywords, 65},     {Grammars::ruby().keywords, 45},
      {Grammars::php().keywords, 66},        {Grammars::lua().keywords, 19},
      {Grammars::zig().keywords, 49},        {Grammars::sql().keywords, 72},
      {Grammars::mermaid().keywords, 113},   {Grammars::mermaid().types, 50},
      {Grammars::cpp().types, 23},           {Grammars::csharp().types, 16},
      {Grammars::zig().types, 26},           {Grammars::sql().types, 26},
      {Grammars::python().builtins, 28},     {Grammars::php().constants, 6},
  };
  for (const Count &c : counts) EXPECT_EQ(c.set.size(), c.size);

  // The C++ record holds every C keyword, "template", and "nullptr".
  for (const char16_t *w : {u"auto", u"restrict", u"while", u"template"})
    EXPECT_TRUE(Grammars::cpp().keywords.contains(w));
  EXPECT_TRUE(Grammars::cpp().constants.contains(u"nullptr"));
  EXPECT_FALSE(Grammars::c().constants.contains(u"nullptr"));
  EXPECT_TRUE(Grammars::ruby().keywords.contains(u"defined?"));
  EXPECT_TRUE(Grammars::mermaid().types.contains(u"flowchart-elk"));
  EXPECT_TRUE(Grammars::csharp().preprocessor);
  EXPECT_FALSE(Grammars::java().preprocessor);
}

// Highlighting from several threads at first use: the tables are built
// once under the language's own static initialisation.
TEST(SyntaxHighlighterThreads, HighlightFromSeveralThreadsAtFirstUse) {
  const char *infos[] = {"js", "ts", "python", "swift", "go", "rust", "c", "cpp", "java",
                         "kotlin", "cs", "ruby", "php", "lua", "zig", "sql", "mermaid", "bash", "json", "tex"};
  // Mixes C-like code, a directive, SQL and words with sigils, so that very different scanners
  // find something to colour in it.
  const std::u16string code = u"if (x) { return \"s\"; } // c\n#define X 1\nSELECT 1.5e3 FROM t; @a :b $c";
  // Holds the threads back until all eight exist, so that they begin together and meet at the
  // first use of the tables.
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    // The rest is shared by reference and must last until the joins.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < std::size(infos); ++i) {
          // Each thread starts at a different language: thread 0 with "js", thread 3 with "swift".
          // The remainder wraps the index, so every round still covers all the languages.
          const char *info = infos[(i + size_t(t)) % std::size(infos)];
          const auto spans = SyntaxHighlighter::spans(code, unicode::decodeUtf8(info));
          // Failures go into an atomic counter, and the single expectation is made after the
          // joins.
          if (!wellFormed(spans, code.size())) ++failures;
        }
      }
    });
  }
  // Must come before the joins, since the threads spin until it is set.
  go = true;
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace lumard::test

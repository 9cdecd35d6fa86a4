// The macro pre-pass and the file loader: definitions and uses, limits and
// budgets, and includes read only from inside the document's folder.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory_resource>
#include <string>

#include "core/latex/latex_support.h"
#include "core/mermaid/worker_limits.h"
#include "latex/loader.h"
#include "latex/macros.h"

namespace lumard::test {
namespace {

namespace fs = std::filesystem;

std::string expanded(const std::string &source, const std::string &folder = "",
                     const latex::ExpandLimits &limits = {}) {
  std::pmr::unsynchronized_pool_resource arena;
  latex::Loader loader(&arena, folder);
  return std::string(latex::expand(&arena, source, loader, limits));
}

TEST(LatexMacros, DefinitionsAndUses) {
  struct Case {
    const char *source;
    const char *expanded;
  } cases[] = {
      {"\\newcommand{\\R}{\\mathbb{R}}\n$\\R^n$", "\n$\\mathbb{R}^n$"},
      {"\\newcommand{\\pair}[2]{(#1, #2)}\\pair{a}{b} \\pair a b", "(a, b) (a, b)"},
      {"\\newcommand{\\greet}[2][World]{Hello #1 and #2}\\greet{x}, \\greet[Sun]{x}",
       "Hello World and x, Hello Sun and x"},
      {"\\newcommand{\\t}[2]{#3#1##}\\t{a}{b}", "a#"},
      {"\\def\\foo#1#2{[#1|#2]}\\foo{a}{b}", "[a|b]"},
      {"\\def foo{a}", "foo{a}"},
      {"\\newcommand{\\x}{1}\\providecommand{\\x}{2}\\x", "1"},
      {"\\let\\b\\textbf \\b{x}", " \\textbf {x}"},
      {"% \\newcommand{\\y}{z}\\y\n\\y", "% \\newcommand{\\y}{z}\\y\n\\y"},
      {"\\begin{verbatim}\\newcommand{\\x}{y}\\x\\end{verbatim}\\x",
       "\\begin{verbatim}\\newcommand{\\x}{y}\\x\\end{verbatim}\\x"},
      {"\\verb|\\x{|\\lstinline{\\y}", "\\verb|\\x{|\\lstinline{\\y}"},
      {"\\DeclareMathOperator*{\\argmax}{arg\\,max}\\argmax", "\\operatorname*{arg\\,max}"},
      {"\\NewDocumentCommand{\\vec}{m}{\\mathbf{#1}}\\vec{v}", "\\mathbf{v}"},
      {"\\NewDocumentCommand{\\f}{s m}{body}\\f", "{body}s m"},
      {"\\renewcommand{\\input}{x}\\input{q}", "\\LumardMissingFile{q}"},
      {"\\newenvironment{box}[1]{<#1|}{|>}\\begin{box}{a}b\\end{box}", "<a|b|>"},
      {"\\newcommand{\\a}{\\b}\\newcommand{\\b}[1]{[#1]}\\a{x}", "[x]"},
      {"\\% \\\\ \\{ \\", "\\% \\\\ \\{ \\"},
      // A control symbol read as an argument is a whole character.
      {"\\end\\\xC3\xA9 x\\newcommand\\\xE2\x82\xAC{y}", "\\end{\\\xC3\xA9} x"},
  };
  for (const auto &c : cases) EXPECT_EQ(expanded(c.source), c.expanded) << c.source;
}

// TeX reads a body into tokens before arguments are put in, and never runs
// the end of one text into the next: a command word that meets letters from
// an argument, a body or the text after a use stays a word of its own.
TEST(LatexMacros, CommandWordsNeverRunIntoLetters) {
  struct Case {
    const char *source;
    const char *expanded;
  } cases[] = {
      {"\\newcommand{\\pkg}[1]{{\\ttfamily#1}}The \\pkg{amsmath} package.", "The {\\ttfamily amsmath} package."},
      {"\\newcommand{\\wh}{\\widehat}$\\wh X$", "$\\widehat X$"},
      {"\\newcommand{\\w}{\\widehat}$\\w\\w X$", "$\\widehat\\widehat X$"},
      {"\\newcommand{\\f}[1]{#1x}\\f{\\alpha}", "\\alpha x"},
      {"\\newcommand{\\g}[2]{#1#2}\\g{\\alpha}{b} \\g{\\alpha}{\\beta}", "\\alpha b \\alpha\\beta"},
      {"\\newcommand{\\h}[1]{\\foo#3#1}\\h{x}", "\\foo x"},
      {"\\def\\k#1{\\it#1}\\k{word}", "\\it word"},
      {"\\newcommand{\\e}{}\\foo\\e bar", "\\foo bar"},
      {"\\foo\\def\\x{}bar", "\\foo bar"},
      // Control symbols end themselves; braces, digits and marks are no letters.
      {"\\newcommand{\\p}[1]{\\%#1\\\\#1}\\p{x}", "\\%x\\\\x"},
      {"\\newcommand{\\s}{\\&}\\s x", "\\&x"},
      {"\\newcommand{\\q}[1]{\\\\#1}\\q{\\\\y}", "\\\\\\\\y"},
      {"\\newcommand{\\r}[1]{\\foo#1}\\r{2}\\r{\\bar}\\r{{x}}", "\\foo2\\foo\\bar\\foo{x}"},
      {"\\newcommand{\\c}{\\ttfamily}\\c{}x \\verb|\\c x|", "\\ttfamily{}x \\verb|\\c x|"},
      {"\\newcommand{\\u}[1]{a\\b##c#1}\\u{d}", "a\\b#cd"},
      // \string names a command: it is not run.
      {"\\newcommand{\\x}{X}\\string\\x y \\string \\x\\x \\string\\#x", "\\string\\x y \\string \\x X\\string\\#x"},
  };
  for (const auto &c : cases) EXPECT_EQ(expanded(c.source), c.expanded) << c.source;
  EXPECT_EQ(markdownOf("\\newcommand{\\pkg}[1]{{\\ttfamily#1}}\nThe \\pkg{amsmath} package."),
            "The <code>amsmath</code> package\\.\n");
  EXPECT_EQ(markdownOf("\\newcommand{\\wh}{\\widehat}\n$\\wh X$"), "$`\\widehat X`$\n");
}

TEST(LatexMacros, RecursionStopsAtTheLimits) {
  // 255 replacements, then the word is copied once.
  EXPECT_EQ(expanded("\\newcommand{\\loop}{\\loop}\\loop{} rest"), "\\loop{} rest");
  std::string two = expanded("\\newcommand{\\two}{\\two\\two}\\two");
  EXPECT_GT(two.size(), 0u);
  EXPECT_LT(two.size(), size_t(2) << 20);  // 200,000 expansions at most
}

TEST(LatexMacros, BombsStayWithinTheirBudgets) {
  std::string big(4 << 20, 'x');
  // One use of a body of 1,000 `#1` with a 4 MiB argument.
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "#1";
  std::string wide = expanded("\\newcommand{\\w}[1]{" + body + "}\\w{" + big + "}");
  EXPECT_LE(wide.size(), (size_t(32) << 20) + 200);
  EXPECT_NE(wide.find("was not read"), std::string::npos);
  // A macro that scans a 4 MiB argument at every use.
  std::string scan =
      expanded("\\newcommand{\\e}[1]{}\\def\\t{\\e{" + big + "}\\t\\t}\\t");
  EXPECT_LE(scan.size(), (size_t(32) << 20) + 200);
  // Output past 32 MiB ends with a visible note.
  latex::ExpandLimits small;
  small.output = 1000;
  std::string cut = expanded(std::string(5000, 'a'), "", small);
  EXPECT_EQ(cut, std::string(1000, 'a') + std::string(latex::kNotReadNote));
}

class LatexIncludes : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumard-latex-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base = pattern;
    dir = base / "doc";
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(base); }
  void write(const fs::path &name, const std::string &text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string expand(const std::string &source) { return expanded(source, dir.string()); }

  fs::path base, dir;
};

TEST_F(LatexIncludes, CandidatesAndNames) {
  write("chapter.tex", "T");
  write("chapter", "plain");
  write("chapter.draft", "D");
  write("chapter.draft.tex", "DT");
  write("my file.tex", "M");
  write("chapters/intro.tex", "I");
  fs::create_directories(dir / "sec.tex");  // a directory named like a candidate
  write("sec", "S");
  EXPECT_EQ(expand("\\input{chapter}"), "T");
  EXPECT_EQ(expand("\\input{chapter.draft}"), "D");
  EXPECT_EQ(expand("\\include{\"my file\"}"), "M");
  EXPECT_EQ(expand("\\input chapter rest"), "T rest");
  EXPECT_EQ(expand("\\import{chapters}{intro}"), "I");
  EXPECT_EQ(expand("\\subimport{chapters/}{intro}"), "I");
  EXPECT_EQ(expand("\\input{sec}"), "S");
}

TEST_F(LatexIncludes, NothingOutsideTheFolder) {
  write("../secret.tex", "TOPSECRET");
  fs::create_symlink(base / "secret.tex", dir / "link.tex");
  ASSERT_EQ(::mkfifo((dir / "pipe.tex").c_str(), 0600), 0);
  for (const char *name : {"/etc/passwd", "~/notes", "../secret", "link", "pipe", "missing", "a\\{b\\}"}) {
    std::string source = std::string("\\input{") + name + "}";
    std::string out = expand(source);
    EXPECT_EQ(out.rfind("\\LumardMissingFile{", 0), 0u) << name;
    EXPECT_EQ(out.find("TOPSECRET"), std::string::npos) << name;
  }
  // No folder: nothing resolves.
  write("here.tex", "H");
  EXPECT_EQ(expanded("\\input{here}", ""), "\\LumardMissingFile{here}");
  // A name with a NUL byte is refused.
  std::pmr::unsynchronized_pool_resource arena;
  latex::Loader loader(&arena, dir.string());
  std::string_view exts[] = {".tex"};
  EXPECT_FALSE(loader.read(std::string_view("here\0x", 6), exts));
  EXPECT_TRUE(loader.read("here", exts));
}

// Refused names are refused by their real path before any open: a file
// outside the folder (reached by "..", or by a link inside it) and a FIFO
// inside are never opened, so not even a non-blocking open of a device
// happens. The file system reports every open to a watch.
TEST_F(LatexIncludes, RefusedNamesAreNeverOpened) {
  write("../secret.tex", "TOPSECRET");
  fs::create_symlink(base / "secret.tex", dir / "link.tex");
  ASSERT_EQ(::mkfifo((dir / "pipe.tex").c_str(), 0600), 0);
  write("here.tex", "H");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (base / "secret.tex").c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "pipe.tex").c_str(), IN_OPEN), 0);
  const int here = ::inotify_add_watch(watch, (dir / "here.tex").c_str(), IN_OPEN);
  ASSERT_GE(here, 0);
  for (const char *name : {"../secret", "../secret.tex", "link", "pipe", "../doc/../secret", "./../secret"}) {
    EXPECT_EQ(expand(std::string("\\input{") + name + "}").rfind("\\LumardMissingFile{", 0), 0u) << name;
  }
  EXPECT_EQ(expand("\\input{here}"), "H");
  // Only the file inside was opened.
  alignas(inotify_event) char events[4096];
  const ssize_t n = ::read(watch, events, sizeof events);
  ::close(watch);
  ASSERT_GT(n, 0);
  for (ssize_t at = 0; at < n;) {
    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
    EXPECT_EQ(event->wd, here) << "a refused file was opened";
    at += ssize_t(sizeof(inotify_event) + event->len);
  }
}

TEST_F(LatexIncludes, SelfIncludesPreamblesAndSizes) {
  write("self.tex", "[\\input{self}]");
  EXPECT_EQ(expand("\\input{self}"), "[\\LumardMissingFile{self}]");
  write("part.tex", "\\documentclass{article}\\newcommand{\\p}{P}\\begin{document}body \\p\\end{document}tail");
  EXPECT_EQ(expand("\\input{part}"), "body \\p");
  write("defs.tex", "\\newcommand{\\q}{Q}");
  EXPECT_EQ(expand("\\input{defs}\\q"), "Q");
  write("bad.tex", "a\xFF" "b");
  EXPECT_EQ(expand("\\input{bad}"), "a\xEF\xBF\xBD" "b");
  write("exact.tex", std::string(latex::Loader::kMaxFile, 'e'));
  write("over.tex", std::string(latex::Loader::kMaxFile + 1, 'o'));
  EXPECT_EQ(expand("\\input{exact}").size(), latex::Loader::kMaxFile);
  EXPECT_EQ(expand("\\input{over}"), "\\LumardMissingFile{over}");
}

TEST_F(LatexIncludes, RepeatedIncludesReadOnce) {
  write("y.tex", std::string(1 << 20, 'y'));
  std::string source;
  for (int i = 0; i < 100000; ++i) source += "\\input{y}";
  std::string out = expand(source);
  EXPECT_LE(out.size(), (size_t(32) << 20) + 200);
  EXPECT_NE(out.find("was not read"), std::string::npos);
}

// A file of one 8 MiB definition included on each of 700,000 lines: the
// work budget bounds the includes (and the definitions they rescan); past
// it they are left as the missing-file note. Many includes of a small file
// are looked up once.
TEST_F(LatexIncludes, IncludeBombsStayWithinTheWorkBudget) {
  if (test::sanitized()) GTEST_SKIP() << "15 MB of includes: too slow under the sanitizers";
  write("y.tex", "\\def\\big{" + std::string(latex::Loader::kMaxFile - 20, 'a') + "}\n");
  write("z.tex", "word ");
  std::string bomb, many;
  for (int i = 0; i < 700000; ++i) bomb += "\\input{y}\n";
  for (int i = 0; i < 800000; ++i) many += "\\input{z}";
  mermaid::testing::underMemoryLimit([&] {
    std::string out = expand(bomb);
    EXPECT_LE(out.size(), (size_t(32) << 20) + 200);
    EXPECT_EQ(out.find("aaaa"), std::string::npos);
    EXPECT_NE(out.rfind("\\LumardMissingFile{y}\n"), std::string::npos);
    EXPECT_EQ(expand(many).size(), 800000 * std::string("word ").size());
  });
}

// Inputs of many names that are not there: each distinct name is looked up
// on the disk until the lookups are spent; later new names are missing,
// names already seen keep their answer.
TEST_F(LatexIncludes, DistinctNamesAreLookedUpWithinABudget) {
  write("a.tex", "A");
  write("b.tex", "B");
  latex::ExpandLimits two;
  two.lookups = 2;
  const std::string source = "\\input{x}\\input{a}\\input{x}\\input{a}\\input{b}";
  EXPECT_EQ(expanded(source, dir.string(), two),
            "\\LumardMissingFile{x}A\\LumardMissingFile{x}A\\LumardMissingFile{b}");
  EXPECT_EQ(expanded(source, dir.string()), "\\LumardMissingFile{x}A\\LumardMissingFile{x}AB");
}

TEST_F(LatexIncludes, TranslatedWithTheMissingFileNote) {
  write("ch1.tex", "\\section{One}\\mine");
  Translated t = translateLatex("\\newcommand{\\mine}{Mine.}\\input{ch1}\n\n\\input{chap*1}", "", dir.string());
  ASSERT_EQ(t.status, LUMARD_OK);
  EXPECT_EQ(t.text,
            "# 1 One\n\nMine\\.\n\n<small>Included file “chap\\*1” isn’t available here.</small>\n");
}

}  // namespace
}  // namespace lumard::test

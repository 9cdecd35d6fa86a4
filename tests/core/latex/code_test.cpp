// Code spans, verbatim and listing blocks, pictures and links, checked as
// Markdown and as the nodes the Markdown core reads from it.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "core/latex/latex_support.h"
#include "latex/reader.h"

namespace lumard::test {
namespace {

TEST(LatexCode, Spans) {
  auto span = [](std::string_view text) {
    std::pmr::string out;
    latex::codeSpan(out, text);
    return std::string(out);
  };
  EXPECT_EQ(span("a``b"), "```a``b```");
  EXPECT_EQ(span("`a"), "`` `a ``");
  EXPECT_EQ(span("a`"), "`` a` ``");
  EXPECT_EQ(span(" a"), "`  a `");  // the core strips one space each side
  EXPECT_EQ(span(""), "``");
  EXPECT_EQ(span("a\nb"), "`a b`");
}

TEST(LatexCode, Blocks) {
  expectAll({
      // The language among other options, lower-cased.
      {"\\begin{lstlisting}[basicstyle=\\small, language = {Python} ,numbers=left]\nprint(1)\n\\end{lstlisting}",
       "```python\nprint(1)\n```\n"},
      {"\\begin{lstlisting}[language=C,language=Go]\nx\n\\end{lstlisting}", "```go\nx\n```\n"},
      {"\\begin{minted}[linenos]{C++}\nint\n\\end{minted}", "```c++\nint\n```\n"},
      {"\\begin{verbatim}\nx ``` y\n\\end{verbatim}", "````\nx ``` y\n````\n"},
      // A begin marker at a line end gives no empty first line; a last
      // line of spaces before the end marker is dropped.
      {"\\begin{verbatim}  \n  a\n    \\end{verbatim}", "```\n  a\n```\n"},
      {"\\begin{verbatim}\\end{verbatim}", "```\n\n```\n"},
      // Copied exactly: no command, comment or escape is read.
      {"\\begin{verbatim}\n%c \\textbf{x} $y$\n\\end{verbatim}", "```\n%c \\textbf{x} $y$\n```\n"},
      // Unclosed: the rest of the document is code.
      {"a\n\\begin{verbatim}\nb\n\nc", "a\n\n```\nb\n\nc\n```\n"},
      {"\\section{A \\begin{verbatim}x\\end{verbatim}}", "# 1 A `x`\n"},
  });
}

// The language mend: a backtick or line feed in it would break the fence
// line and the code would be read as Markdown.
TEST(LatexCode, LanguageCannotBreakTheFence) {
  std::string source = "\\begin{minted}{py`x\n# H\n}\n# not a heading\n\\end{minted}";
  EXPECT_EQ(markdownOf(source), "```pyx# h\n# not a heading\n```\n");
  EXPECT_EQ(treeOf(source), "document(code('# not a heading'))");
  EXPECT_EQ(infoStrings(source), std::vector<std::string>{"pyx# h"});
}

TEST(LatexCode, BlocksInListsAndQuotesCarryThePrefixes) {
  EXPECT_EQ(markdownOf("\\begin{quote}\n\\begin{verbatim}\na\n\\end{verbatim}\n\\end{quote}"),
            "> ```\n> a\n> ```\n");
  EXPECT_EQ(treeOf("\\begin{quote}\n\\begin{verbatim}\na\n\\end{verbatim}\n\\end{quote}"),
            "document(quote(code('a')))");
  std::string item = "\\begin{enumerate}\\item x\n\\begin{verbatim}\na\n b\n\\end{verbatim}\n\\end{enumerate}";
  EXPECT_EQ(markdownOf(item), "1) x\n\n   ```\n   a\n    b\n   ```\n");
  EXPECT_EQ(treeOf(item), "document(ol1(li(p('x') code('a' ' b'))))");
}

TEST(LatexCode, Pictures) {
  std::string source = "\\begin{tikzpicture}\n\\draw (0,0) -- (1,1); % ```\n\\end{tikzpicture}";
  EXPECT_EQ(markdownOf(source),
            "<details>\n<summary>TikZ figure (not rendered)</summary>\n\n````latex\n\\begin{tikzpicture}\n"
            "\\draw (0,0) -- (1,1); % ```\n\\end{tikzpicture}\n````\n\n</details>\n");
  EXPECT_EQ(infoStrings(source), std::vector<std::string>{"latex"});
  EXPECT_EQ(markdownOf("\\begin{picture}(1,1)\\end{picture}\\begin{forest}\\end{forest}"),
            "<details>\n<summary>LaTeX picture figure (not rendered)</summary>\n\n```latex\n"
            "\\begin{picture}(1,1)\\end{picture}\n```\n\n</details>\n\n<details>\n"
            "<summary>Forest tree figure (not rendered)</summary>\n\n```latex\n"
            "\\begin{forest}\\end{forest}\n```\n\n</details>\n");
  EXPECT_EQ(markdownOf("\\section{A \\begin{tikzpicture}\\draw;\\end{tikzpicture}}"), "# 1 A [figure]\n");
}

TEST(LatexCode, Urls) {
  std::pmr::monotonic_buffer_resource arena;
  EXPECT_EQ(latex::unescapeUrl(&arena, "http://x.org/a b\n/c\\_d\\%20\\#e\\q"), "http://x.org/ab/c_d%20#e\\q");
  expectAll({
      {"\\href{a<b}{text}", "text\n"},
      {"\\href{}{text}", "text\n"},
      {"\\url{a>b}", "a\\>b\n"},
  });
}

}  // namespace
}  // namespace lumard::test

// Runs the LaTeX translator for a test.
#pragma once

#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/md_parse.h"
#include "support/Sanitized.h"

namespace lumard::test {

struct Translated {
  int32_t status = -1;
  std::string text;
};

inline Translated translateLatex(const std::string &source, const std::string &today = "1 May 2026",
                                 const std::string &folder = "") {
  Translated t;
  uint8_t *out = reinterpret_cast<uint8_t *>(1);  // must be reset by the call
  size_t len = 99;
  t.status = lumard_latex_translate(reinterpret_cast<const uint8_t *>(source.data()), source.size(),
                                    reinterpret_cast<const uint8_t *>(today.data()), today.size(),
                                    reinterpret_cast<const uint8_t *>(folder.data()), folder.size(), &out, &len);
  if (t.status == LUMARD_OK) {
    EXPECT_NE(out, nullptr);
    if (len) t.text.assign(reinterpret_cast<const char *>(out), len);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
  }
  lumard_format_free(out, len);
  return t;
}

// The Markdown of a source that must translate.
inline std::string markdownOf(const std::string &source) {
  Translated t = translateLatex(source);
  EXPECT_EQ(t.status, LUMARD_OK) << source;
  return t.text;
}

// The tree the Markdown core parses from a source's translation.
inline std::string treeOf(const std::string &source) {
  Parsed parsed(markdownOf(source));
  EXPECT_EQ(parsed.status(), LUMARD_OK) << source;
  return parsed.tree();
}

// The info strings of the code and math blocks of a source's translation.
inline std::vector<std::string> infoStrings(const std::string &source) {
  Parsed parsed(markdownOf(source));
  std::vector<std::string> infos;
  for (const LumardNode &n : parsed.nodes())
    if (n.kind == LUMARD_CODE_BLOCK || n.kind == LUMARD_MATH_BLOCK)
      infos.push_back(parsed.source().substr(n.aux, n.aux_len));
  return infos;
}

struct Case {
  const char *source;
  const char *markdown;
};

inline void expectAll(std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
}

}  // namespace lumard::test

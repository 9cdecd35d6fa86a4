#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FlowSupport.h"
#include "MathSupport.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/math/DocumentMath.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathRun.h"
#include "engine/math/PageMath.h"

namespace lumard::test {
namespace {

using Kind = MarkdownDocument::Kind;

// The formula nodes of a document, in document order.
std::vector<uint32_t> formulas(const MarkdownDocument &doc) {
  std::vector<uint32_t> out;
  MarkdownDocument::walk(doc.nodes(), 0, [&](uint32_t n) {
    if (doc.kind(n) == Kind::mathBlock || doc.kind(n) == Kind::mathInline) out.push_back(n);
  });
  return out;
}

bool holdsRawText(const MathList &list) {
  for (const LumardTexNode &n : list.nodes)
    if (n.kind == LUMARD_TEX_RAW_TEXT) return true;
  return false;
}

// A macro defined inline reaches a display block below it (node indexes put
// blocks first, so this needs document order), and not one above it.
TEST(DocumentMath, MacrosReachTheFormulasBelow) {
  auto doc = MarkdownDocument::make(
      "$$\n\\Zset\n$$\n\nDefine $\\newcommand{\\Zset}{\\mathbb{R}}$ here.\n\n$$\n\\Zset^n\n$$\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 3u);
  ASSERT_GT(nodes[0], 0u);
  const DocumentMath &math = *doc->math();
  const MathList &above = *math.find(nodes[0])->list;
  const MathList &below = *math.find(nodes[2])->list;
  EXPECT_TRUE(above.error || holdsRawText(above));
  EXPECT_FALSE(below.error);
  EXPECT_FALSE(holdsRawText(below));
  EXPECT_TRUE(below.display);
  EXPECT_FALSE(math.find(nodes[1])->list->display);
}

TEST(DocumentMath, DoubleDollarsInAParagraphAreDisplay) {
  auto doc = MarkdownDocument::make("Text $$x \\tag{2}$$ and $y$.\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ((*doc)[nodes[0]].level, 3);
  EXPECT_TRUE(doc->math()->find(nodes[0])->list->display);
  EXPECT_FALSE(doc->math()->find(nodes[1])->list->display);
  PageMath math(doc->math());
  math.textFont = [](bool, bool, bool mono, double size) { return *text::Font::system(mono ? "monospace" : "sans", size); };
  mathFontAt(16);
  const std::optional<MathBox> box = math.box(nodes[0], 16);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->tags.size(), 1u);
  EXPECT_TRUE(box->breaks.empty());
  // Set in the line, the tag follows the formula's last piece: "(2)" is
  // drawn, one em after it.
  const std::optional<MathBox> inLine = math.inlineBox(nodes[0], 16);
  ASSERT_TRUE(inLine);
  EXPECT_TRUE(inLine->tags.empty());
  const double em = PageMath::mathSize(16, math.scale);
  EXPECT_NEAR(inLine->width, box->width + em + box->tags[0].box.width, 1e-9);
  const std::vector<MathBox> pieces = inLine->segments();
  EXPECT_EQ(pieces.back().flattened().size(), box->flattened().size() + box->tags[0].box.flattened().size());
  EXPECT_EQ(math.pieceCount(nodes[0], 16), 1u);
}

// "$x = 1 \tag{4}$": the tag forces display; in the line it still shows.
TEST(PageMath, InlineTagIsDrawn) {
  auto doc = MarkdownDocument::make("See $x = 1 \\tag{4}$ here.\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 1u);
  PageMath math(doc->math());
  math.textFont = [](bool, bool, bool mono, double size) { return *text::Font::system(mono ? "monospace" : "sans", size); };
  mathFontAt(16);
  const std::optional<MathBox> box = math.inlineBox(nodes[0], 16);
  ASSERT_TRUE(box);
  size_t lines = 0;
  for (const MathDrawOp &op : box->segments().back().flattened()) lines += std::holds_alternative<MathDrawOp::Line>(op.op) || std::holds_alternative<MathDrawOp::Glyphs>(op.op);
  EXPECT_GT(lines, math.box(nodes[0], 16)->flattened().size());
}

// A display formula's block holds all of its ink: \smash takes a part's
// height from the line it stands in, never from the block that shows it.
TEST(PageMath, DisplayBoxHoldsSmashedInk) {
  auto doc = MarkdownDocument::make("$$\\smash{\\overset{*}{X}}$$\n\n$$a + \\smash{\\frac{1}{2}} + b$$\n\n"
                                    "$$\\overset{*}{X}$$\n\n$$a + \\frac{1}{2} + b$$\n\nSee $\\smash{\\frac{1}{2}}$.\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 5u);
  PageMath math(doc->math());
  math.textFont = [](bool, bool, bool mono, double size) { return *text::Font::system(mono ? "monospace" : "sans", size); };
  mathFontAt(16);
  for (size_t i = 0; i < 2; ++i) {
    const std::optional<MathBox> smashed = math.displayBox(nodes[i], 16), plain = math.displayBox(nodes[i + 2], 16);
    ASSERT_TRUE(smashed && plain);
    const auto [above, below] = inkExtent(*plain);
    EXPECT_LT(math.box(nodes[i], 16)->ascent, above - 1) << i;  // smashed as typeset
    EXPECT_GE(smashed->ascent, above - 1e-9) << i;
    EXPECT_GE(smashed->descent, below - 1e-9) << i;
    EXPECT_GT(smashed->ascent, 0.5 * 16) << i;
  }
  // In a line the smashed height stays: the line's spacing is not disturbed.
  EXPECT_LT(math.inlineBox(nodes[4], 16)->ascent, 1);
}

// Past the budget of kept nodes, parses are dropped and made again when
// asked for, with the definitions made before them and not those after.
TEST(DocumentMath, DroppedParsesAreMadeAgain) {
  auto doc = MarkdownDocument::make(
      "$\\Zset + a$ $\\newcommand{\\Zset}{\\mathbb{R}}$ $\\Zset + b$ $\\renewcommand{\\Zset}{z}$ $\\Zset + c$ "
      "$\\frac{$\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 6u);
  const DocumentMath whole(*doc);
  DocumentMath small(*doc, 2);
  // Asked out of order, the formulas are still parsed in document order.
  EXPECT_TRUE(small.find(nodes[5])->list->error);
  EXPECT_TRUE(small.find(nodes[5])->list->nodes.empty());  // a failed parse keeps no nodes
  for (size_t k : {2, 0, 4, 2, 1, 0}) {
    const MathList &again = *small.find(nodes[k])->list;
    const MathList &first = *whole.find(nodes[k])->list;
    EXPECT_EQ(again.form, first.form) << k;
    EXPECT_EQ(again.source, first.source);
    EXPECT_EQ(bool(again.error), bool(first.error));
  }
  EXPECT_NE(whole.find(nodes[2])->list->form, whole.find(nodes[4])->list->form);
}

// A long run of formulas is parsed over the cores, yet each gets what
// parsing one at a time in document order gives: definitions made inside
// the run reach exactly the formulas below them, failures stay failures,
// and repeats share a number.
TEST(DocumentMath, LongRunsParseAsOneAtATime) {
  std::string source;
  // Runs are of 8,192 formulas: the second starts after a definition.
  for (int k = 0; k < 20000; ++k) {
    if (k == 700) source += "$\\newcommand{\\Zset}{\\mathbb{R}}$ ";
    if (k == 12000) source += "$\\renewcommand{\\Zset}{z}$ ";
    if (k % 97 == 5) source += "$\\frac{$ ";
    source += k % 10 ? "$\\Zset_{" + std::to_string(k) + "} + x$ " : "$y_{" + std::to_string(k % 50) + "}$ ";
  }
  auto doc = MarkdownDocument::make(source + "\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  const DocumentMath run(*doc);
  ASSERT_TRUE(run.number(nodes.back()));  // parses them all in runs
  const DocumentMath single(*doc);
  for (size_t k = 0; k < nodes.size(); ++k) {
    const auto one = single.find(nodes[k]);
    const auto many = run.find(nodes[k]);
    ASSERT_TRUE(one && many);
    ASSERT_EQ(one->list->form, many->list->form) << k;
    ASSERT_EQ(bool(one->list->error), bool(many->list->error)) << k;
    if (k < 1000) continue;
    ASSERT_EQ(one->id == single.find(nodes[k - 1000])->id, many->id == run.find(nodes[k - 1000])->id) << k;
  }
  EXPECT_EQ(run.parseCount(), single.parseCount());
}

// Measuring a block over the workers gives each formula the extent that
// measuring it alone gives.
TEST(PageMath, MeasuredBlocksMatchSingleFormulas) {
  const PageLayoutStyle style = readerStyle();
  mathFontAt(12);
  std::string source;
  for (int k = 0; k < 600; ++k) source += "$a_{" + std::to_string(k) + "} + \\frac{" + std::to_string(k % 7) + "}{2}$ ";
  auto doc = MarkdownDocument::make(source + "\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  std::shared_ptr<const PageMath> all = PageMath::make(*doc, style), one = PageMath::make(*doc, style);
  ASSERT_TRUE(all && one);
  std::vector<std::pair<uint32_t, double>> asked;
  for (size_t k = 0; k < nodes.size(); ++k) asked.emplace_back(nodes[k], k % 2 ? 15 : 21);
  all->measure(asked);
  for (auto [node, size] : asked) {
    const std::optional<MathExtent> measured = all->extent(node, size), alone = one->extent(node, size);
    ASSERT_TRUE(measured && alone);
    EXPECT_EQ(measured->ascent, alone->ascent);
    EXPECT_EQ(measured->descent, alone->descent);
    ASSERT_EQ(measured->widths.size(), alone->widths.size());
    for (size_t i = 0; i < alone->widths.size(); ++i) EXPECT_EQ(measured->widths[i], alone->widths[i]);
  }
}

TEST(PageMath, OnlyPagesWithFormulasAndAMathTable) {
  const PageLayoutStyle style = readerStyle();
  mathFontAt(12);
  EXPECT_EQ(PageMath::make(*MarkdownDocument::make("No math here.\n"), style), nullptr);
  auto doc = MarkdownDocument::make("Some $x$.\n");
  EXPECT_NE(PageMath::make(*doc, style), nullptr);
  EXPECT_EQ(PageMath::make(*doc, style, [] { return false; }), nullptr);
  const double scale = PageMath::make(*doc, style)->scale;
  EXPECT_GE(scale, 0.95);
  EXPECT_LE(scale, 1.3);
}

TEST(PageMath, SizesRoundToQuarterPoints) {
  EXPECT_DOUBLE_EQ(PageMath::mathSize(15, 1.1), 16.5);
  EXPECT_DOUBLE_EQ(PageMath::mathSize(15.1, 1.1), 16.5);
  EXPECT_DOUBLE_EQ(PageMath::mathSize(16, 1), 16);
}

// Past its limit the cache drops its older generation, not every box: the
// boxes met last stay.
TEST(MathLayoutCache, KeepsTheBoxesMetLast) {
  MathLayoutCache cache;
  MathLayoutCache::Key key{1, "x", false, 12, 0};
  for (size_t i = 0; i < MathLayoutCache::limit; ++i) {
    key.form = i;
    cache.put(key, MathBox{});
  }
  EXPECT_EQ(cache.count(), MathLayoutCache::limit);
  key.form = 0;
  EXPECT_TRUE(cache.get(key));
  key.form = 99999;
  cache.put(key, MathBox{});  // the young generation turns old
  EXPECT_EQ(cache.count(), MathLayoutCache::limit + 1);
  for (size_t i = 0; i < MathLayoutCache::limit; ++i) {
    key.form = 100000 + i;
    cache.put(key, MathBox{});
  }
  EXPECT_LE(cache.count(), 2 * MathLayoutCache::limit);
  key.form = 99999;
  EXPECT_TRUE(cache.get(key));
  key.form = 1;
  EXPECT_FALSE(cache.get(key));
  key.size = -0.0;
  cache.put(key, MathBox{});
  key.size = 0.0;
  EXPECT_TRUE(cache.get(key));  // 0 and -0 are one size
}

// Formulas are parsed when first asked for, those above first; alike
// formulas share one parse unless a definition comes between them.
TEST(DocumentMath, ParsesOnDemandAndSharesAlikeFormulas) {
  auto doc = MarkdownDocument::make(
      "$x$ $\\Zset$ $x$\n\n$$\nx\n$$\n\n$\\newcommand{\\Zset}{\\mathbb{R}}$ $x$ $\\Zset$ $\\Zset$ $y$\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  ASSERT_EQ(nodes.size(), 9u);
  const DocumentMath math(*doc);
  EXPECT_EQ(math.parseCount(), 0u);
  EXPECT_EQ(math.find(nodes[1])->list->source, "\\Zset");
  EXPECT_EQ(math.parseCount(), 2u);  // nothing below the one asked for
  EXPECT_FALSE(math.find(doc->nodes().size() + 5));
  const auto id = [&](size_t k) { return math.find(nodes[k])->id; };
  EXPECT_EQ(id(0), id(2));
  EXPECT_NE(id(2), id(3));  // displayed
  EXPECT_NE(id(2), id(5));  // a definition came between
  EXPECT_NE(id(1), id(6));
  EXPECT_EQ(id(6), id(7));
  EXPECT_TRUE(holdsRawText(*math.find(nodes[1])->list) || math.find(nodes[1])->list->error);
  EXPECT_FALSE(holdsRawText(*math.find(nodes[7])->list));
  EXPECT_EQ(math.parseCount(), 6u);  // $y$ is not asked for
  EXPECT_FALSE(DocumentMath().holds(nodes[0]));
}

// The extent kept for laying out lines is the inline box's.
TEST(PageMath, ExtentIsTheInlineBoxes) {
  auto doc = MarkdownDocument::make("See $a + b = \\frac{1}{2}$ and $x = 1 \\tag{4}$ here.\n");
  const std::vector<uint32_t> nodes = formulas(*doc);
  PageMath math(doc->math());
  math.textFont = [](bool, bool, bool mono, double size) { return *text::Font::system(mono ? "monospace" : "sans", size); };
  mathFontAt(16);
  // Past the sizes a page keeps in tables (headings, body, code), extents
  // are kept all the same.
  for (double size = 8; size <= 30; size += 1)
    for (uint32_t node : nodes) {
      const std::optional<MathBox> box = math.inlineBox(node, size);
      const std::optional<MathExtent> extent = math.extent(node, size);
      ASSERT_TRUE(box && extent);
      EXPECT_EQ(extent->ascent, box->ascent);
      EXPECT_EQ(extent->descent, box->descent);
      const std::vector<MathBox> pieces = box->segments();
      ASSERT_EQ(extent->widths.size(), pieces.size());
      for (size_t i = 0; i < pieces.size(); ++i) EXPECT_NEAR(extent->widths[i], pieces[i].width, 1e-9);
      EXPECT_EQ(math.extent(node, size)->widths.data(), extent->widths.data());  // kept
    }
  EXPECT_GT(math.pieceCount(nodes[0], 16), 1u);
}

TEST(MathRun, DelegateReportsTheBox) {
  MathBox box;
  box.width = 30;
  box.ascent = 8;
  box.descent = 3;
  auto run = std::make_shared<const MathRun>(box);
  std::weak_ptr<const MathRun> weak = run;
  {
    auto delegate = MathRun::delegate(run);
    run.reset();
    EXPECT_EQ(delegate->width, 30);
    EXPECT_EQ(delegate->ascent, 8);
    EXPECT_EQ(delegate->descent, 3);
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_TRUE(weak.expired());  // releasing the delegate releases the run
}

// Boxes are asked for from several threads at once (text building and
// parallel layout); all get the same box.
TEST(PageMath, BoxesFromManyThreads) {
  const PageLayoutStyle style = readerStyle();
  mathFontAt(12);
  auto doc = MarkdownDocument::make("$a+b$ $\\sum x$ $\\text{t} y$ $\\frac{1}{2}$\n");
  std::shared_ptr<const PageMath> math = PageMath::make(*doc, style);
  ASSERT_TRUE(math);
  const std::vector<uint32_t> nodes = formulas(*doc);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const uint32_t node = nodes[size_t(i + t) % nodes.size()];
        std::optional<MathBox> box = math->box(node, 12 + (i % 5) * 0.5);
        if (!box || !(box->width > 0)) ++failures;
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace lumard::test

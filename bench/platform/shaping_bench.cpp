// Shaping 1 MiB of prose with the bundled text face: word by word (one line
// per word, as a word-width cache fills) and as whole paragraphs broken into
// lines. Reports words per second: the baseline for the engine's word cache.
#include "platform/text/Typesetter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace lumard::text;

// Includes letter pairs open to ligatures and kerning, inner punctuation, digits and accented
// letters. The escapes keep those characters independent of the source file's encoding.
const std::u16string vocabulary[] = {
    u"the", u"of", u"preview", u"document", u"Markdown", u"renders", u"quickly", u"and", u"with", u"typeset",
    u"paragraphs", u"office", u"affinity", u"fluffy", u"AVATAR", u"Toyota", u"lines", u"break", u"where",
    u"allowed", u"a", u"is", u"well-known", u"text", u"glyphs", u"shaping", u"kerning", u"ligatures", u"to",
    u"between", u"words", u"formula", u"diagram", u"table", u"cells", u"(parenthesis)", u"\u201Cquoted\u201D",
    u"caf\u00E9", u"na\u00EFve", u"r\u00E9sum\u00E9", u"2026", u"3.14159", u"e.g.", u"\u2014", u"scroll"};

// `words` has one entry per occurrence, repeats included, and `paragraphs` holds the same words in
// the same order, joined by spaces. That makes the two words-per-second figures comparable.
struct Corpus {
  std::vector<std::u16string> words;
  std::vector<std::u16string> paragraphs;
};

// About 1 MiB of UTF-16 text, the same every run.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus result;
    std::uint32_t seed = 12345;
    std::size_t bytes = 0;
    std::u16string paragraph;
    while (bytes < (1u << 20)) {
      seed = seed * 1664525u + 1013904223u;
      // The shift skips the low bits, which repeat with short periods in a generator of this kind.
      const std::u16string& word = vocabulary[(seed >> 8) % std::size(vocabulary)];
      result.words.push_back(word);
      if (!paragraph.empty()) paragraph += u' ';
      paragraph += word;
      // Counts two bytes per UTF-16 unit and one unit for the separator, so "the" adds 8. Full
      // stops are not counted.
      bytes += (word.size() + 1) * 2;
      // The top eight bits meet this at 0, 90 and 180, three values of 256, so a paragraph
      // averages about 85 words.
      if ((seed >> 24) % 90 == 0) {
        paragraph += u'.';
        result.paragraphs.push_back(std::move(paragraph));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        paragraph.clear();
      }
    }
    // The byte limit can fall inside a paragraph; keeping the rest leaves both lists with the same
    // words.
    if (!paragraph.empty()) result.paragraphs.push_back(std::move(paragraph));
    return result;
  }();
  return c;
}

Attributes bodyAttributes() {
  Attributes a;
  a.font = *Font::fromFile(std::string(LUMARD_SOURCE_DIR) + "/resources/Fonts/Geist/Geist-Regular.ttf", 15);
  a.foregroundFromContext = true;
  return a;
}

// Every occurrence is shaped afresh, repeated words too, and the spaces between them are not. The
// sum of widths gives the work a visible result, so it cannot be optimised away.
void BM_ShapeWordByWord(benchmark::State& state) {
  const Corpus& c = corpus();
  const Attributes attributes = bodyAttributes();
  double total = 0;
  for (auto _ : state) {
    for (const std::u16string& word : c.words) total += Line::make(AttributedString(word, attributes)).width();
  }
  benchmark::DoNotOptimize(total);
  state.counters["words/s"] =
      benchmark::Counter(double(c.words.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShapeWordByWord)->Unit(benchmark::kMillisecond);

// The typesetter is made inside the loop, so its set-up for each paragraph is part of the time.
void BM_ShapeParagraphs(benchmark::State& state) {
  const Corpus& c = corpus();
  const Attributes attributes = bodyAttributes();
  std::size_t lines = 0;
  for (auto _ : state) {
    for (const std::u16string& paragraph : c.paragraphs) {
      Typesetter typesetter(AttributedString(paragraph, attributes));
      // `start` is an offset in UTF-16 units. The loop moves on by the suggested count, so it
      // relies on that being positive.
      for (long start = 0; start < long(paragraph.size());) {
        const long count = typesetter.suggestLineBreak(start, 600);
        benchmark::DoNotOptimize(typesetter.line({start, count}).width());
        start += count;
        ++lines;
      }
    }
  }
  state.counters["words/s"] =
      benchmark::Counter(double(c.words.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
  // `lines` adds up over all iterations, so the division gives the lines of one pass.
  state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_ShapeParagraphs)->Unit(benchmark::kMillisecond);

}  // namespace

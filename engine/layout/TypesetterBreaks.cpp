#include "engine/layout/TypesetterBreaks.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/layout/TextWindows.h"
#include "platform/text/Typesetter.h"

namespace lumard {

namespace {

// A line ending this close to a window's cut edge may owe its end to the
// cut (a break opportunity or cluster seen wrongly): it is broken again in
// a window starting at the line.
constexpr long windowGuard = 64;

// The typesetter breaking a text: the whole text's, or for a huge text the
// window holding the line asked for, moved along as lines are taken.
class LineSource {
 public:
  LineSource(const text::AttributedString &text, bool isPrefix, const std::function<bool()> &stop)
      : text_(text), isPrefix_(isPrefix), stop_(stop) {
    if (text.length() <= windowedTextLength && !isPrefix) whole_ = std::make_unique<const text::Typesetter>(text);
  }

  // The length of the line starting at `start` for `width`; none when the
  // line may run past the end of a prefix, or when told to stop.
  std::optional<long> suggest(long start, double width) {
    if (whole_) return whole_->suggestLineBreak(start, width);
    if (startsParagraph(text_.text(), start)) paragraphStart_ = start;
    for (;;) {
      if (!window_ || start < windowStart_ || start >= windowEnd_) {
        if (stop_ && stop_()) return std::nullopt;
        open(start);
      }
      const long n = window_->suggestLineBreak(start, width);
      if (start + n < windowEnd_ - windowGuard) return n;
      if (windowEnd_ == text_.length()) {
        if (isPrefix_) return std::nullopt;
        return n;
      }
      // A line that fills a window from its start needs a bigger one.
      if (start == windowStart_) reach_ *= 2;
      window_.reset();
    }
  }

 private:
  void open(long start) {
    windowStart_ = start;
    windowEnd_ = std::min(start + reach_, text_.length());
    window_ = typesetWindow(text_, {windowStart_, windowEnd_ - windowStart_}, paragraphStart_);
  }

  const text::AttributedString &text_;
  const bool isPrefix_;
  const std::function<bool()> &stop_;
  std::unique_ptr<const text::Typesetter> whole_;
  std::unique_ptr<const text::Typesetter> window_;
  long windowStart_ = 0;
  long windowEnd_ = 0;
  long reach_ = textWindowLength;
  long paragraphStart_ = 0;
};

}  // namespace

std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              double hangingIndent, size_t lineLimit, bool isPrefix,
                                              const std::function<bool()> &stop) {
  std::function<double(long)> indent;
  if (hangingIndent > 0) indent = [hangingIndent](long) { return hangingIndent; };
  return typesetterBreaks(text, available, indent, lineLimit, isPrefix, stop);
}

std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              const std::function<double(long)> &continuationIndent,
                                              size_t lineLimit, bool isPrefix, const std::function<bool()> &stop) {
  std::vector<text::TextRange> lines;
  const long length = text.length();
  if (length == 0) return lines;
  LineSource source(text, isPrefix, stop);
  const std::u16string &units = text.text();
  bool continuation = false;
  long start = 0;
  while (start < length && lines.size() < lineLimit) {
    const std::optional<long> suggested =
        source.suggest(start, available - (continuation ? continuationIndent(start) : 0));
    if (!suggested) break;
    long n = *suggested;
    // A suggestion of nothing would loop, and one unit could split a
    // surrogate pair or a cluster: take the whole cluster instead.
    if (n <= 0) n = text.composedCharacterRange(start).end() - start;
    n = std::clamp(n, 1L, length - start);
    lines.push_back({start, n});
    const char16_t last = units[size_t(start + n - 1)];
    continuation = continuationIndent && last != u'\n' && last != u'\u2028';
    start += n;
  }
  return lines;
}

}  // namespace lumard

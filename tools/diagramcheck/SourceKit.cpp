/*
 * Turns a seeded random stream into label texts, identifiers, element counts and outline depths,
 * then prunes chart values that are ambiguous to look up. The drawing functions advance the one
 * Rng their caller passes in, so an added or removed draw changes what the same seed yields
 * afterwards. The pruning step draws nothing and needs the finished tally of shown values.
 */
#include "SourceKit.h"

namespace lumard::diagramcheck {

namespace {

const std::vector<std::string> &words() {
  static const std::vector<std::string> w = {
      "order", "ship", "review", "payment", "store", "check", "queue", "render", "fetch", "update", "account",
      "report", "signal", "merge", "index", "cache", "client", "server", "token", "ledger", "invoice", "route"};
  return w;
}

std::string sentence(Rng &rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += rng.pick(words());
  }
  return out;
}

}  // namespace

uint64_t Rng::next() {
  // splitmix64: the same stream on every platform.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string label(Rng &rng, int n, Labels kinds) {
  const std::string number = std::to_string(n);
  // Each case has about one chance in ten; a kind the caller switched off breaks out to the
  // ordinary numbered words below.
  switch (rng.below(10)) {
    case 0:
      // Carries no number, so it repeats every 26 labels: n = 0 and n = 26 both give "A".
      return std::string(1, char('A' + n % 26));
    case 1:
      if (kinds.longWord) return "Interoperabilityconsiderations" + number + "withoutanyspaces";
      break;
    case 2:
      if (kinds.sentences) return sentence(rng, rng.between(8, 16)) + " " + number;
      break;
    case 3:
      if (kinds.lineBreaks) return sentence(rng, 2) + "<br>" + sentence(rng, rng.between(1, 3)) + " " + number;
      break;
    case 4:
      // A right-to-left word after a Latin one, so the line reads left to
      // right with the word reversed inside it.
      if (kinds.nonAscii) {
        static const std::vector<std::string> other = {"注文 確認", "배송 상태", "Größe café", "📦 ship",
                                                       "order طلب", "review הזמנה", "Übersicht éditer"};
        return rng.pick(other) + " " + number;
      }
      break;
    default:
      break;
  }
  return sentence(rng, rng.between(1, 3)) + " " + number;
}

std::string ident(int n) { return "n" + std::to_string(n); }

int elementCount(Rng &rng) {
  // Most diagrams people write are small; a few reach the generator's top.
  return rng.chance(0.7) ? rng.between(2, 12) : rng.between(13, 40);
}

int nextDepth(Rng &rng, int depth, bool opens, int top, int deepest) {
  if (opens && depth < deepest) return depth + 1;
  // The range includes the current depth, so this draw can also leave the depth unchanged.
  if (depth > top && rng.chance(0.3)) return rng.between(top, depth);
  return depth;
}

void keepOwnDataLabels(Generated &g, const std::map<std::string, int> &shown) {
  std::erase_if(g.dataLabels, [&](const DataLabel &d) {
    const auto at = shown.find(d.value);
    // The empty test must precede back(), which is undefined on an empty string. The last digit
    // decides roundness: "40" and "35" go, "37" stays if shown once.
    return (at != shown.end() && at->second > 1) || d.value.empty() || (d.value.back() - '0') % 5 == 0;
  });
}

}  // namespace lumard::diagramcheck

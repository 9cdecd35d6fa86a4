// Class and state texts that push their parsers to their limits, shared by
// the robustness test and the benchmark: deep nesting, fan-out lines, long
// namespace paths, quotes that never close, random tokens.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "hostile_inputs.h"

namespace lumard::mermaid::testing {

// Builds named texts, about a megabyte at most, each aimed at one way a parser's stack, memory or
// running time could grow out of hand. Each text opens with its own diagram header, so the parser
// it is meant for takes it. The two functions share no state and seed their generators with
// constants, so repeated calls return the same texts.
inline std::vector<HostileInput> classHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "classDiagram\n";
  for (int i = 0; i < 50000; ++i) nested += "namespace x {\n";
  out.push_back({"50,000 nested namespaces never closed", nested});
  // Starts from a copy of the unclosed text, so both cases open the same 50,000 levels and differ
  // only in the closing braces.
  std::string closed = nested;
  for (int i = 0; i < 50000; ++i) closed += "}\n";
  out.push_back({"50,000 nested namespaces", closed});

  std::string path = "classDiagram\nnamespace a";
  while (path.size() < 1000000) path += ".a";
  out.push_back({"a namespace path of half a million levels", path + " {\n}\n"});

  // The prefix has 3,001 levels in 6,001 bytes. About 167 statements repeat it, so walking each
  // path level by level takes some 500,000 steps, though the namespaces are the same ones every
  // time.
  std::string paths = "classDiagram\n";
  std::string prefix = "a";
  for (int i = 0; i < 3000; ++i) prefix += ".b";
  while (paths.size() < 1000000) paths += "namespace " + prefix + " {\n}\n";
  out.push_back({"one long namespace path written again and again", paths});

  std::string css = "classDiagram\ncssClass \"a";
  while (css.size() < 1000000) css += ",a";
  out.push_back({"a cssClass list of half a million names", css + "\" hot\n"});

  // The quote opens before the first line feed and nothing closes it, so the label can run on over
  // all the lines that follow.
  std::string quote = "classDiagram\nA --> B : \"";
  while (quote.size() < 1000000) quote += "never closed\n";
  out.push_back({"a label quote that never closes", quote});

  // A search for `{` that ran to the end of the text from each of these lines would make the work
  // grow with the square of the size.
  std::string descr = "classDiagram\n";
  while (descr.size() < 1000000) descr += "accDescr no brace here\n";
  out.push_back({"accDescr lines without a brace", descr});

  std::string tildes = "classDiagram\nclass A";
  while (tildes.size() < 1000000) tildes += "~B";
  out.push_back({"generic notation a million tildes deep", tildes + std::string(1000, '~')});

  std::mt19937 rng(13);
  std::string random = "classDiagram\n";
  const char alphabet[] = "AB<|*o-.>()~:\"`{}[]#+$ \n class namespace note";
  // Taking one off the size leaves out the terminating NUL. Characters are drawn singly, so the
  // words in the alphabet mainly add weight to their letters.
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random class tokens", random});
  return out;
}

inline std::vector<HostileInput> stateHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "stateDiagram-v2\n";
  for (int i = 0; i < 50000; ++i) nested += "state x {\n";
  out.push_back({"50,000 nested composites never closed", nested});
  std::string closed = nested;
  // Every level gets a `--` divider just before its brace, so each of the 50,000 composites is cut
  // on the way out.
  for (int i = 0; i < 50000; ++i) closed += "--\n}\n";
  out.push_back({"50,000 nested composites, each cut", closed});

  std::string cut = "stateDiagram-v2\n";
  // The counter keeps the names apart: the first round writes C0, A0 and B0, the next C1, A1 and
  // B1.
  for (int i = 0; cut.size() < 1000000; ++i)
    cut += "state C" + std::to_string(i) + " {\n[*] --> A" + std::to_string(i) + "\n--\nB" + std::to_string(i) + "\n}\n";
  out.push_back({"many small composites, each cut", cut});

  std::string reopened = "stateDiagram-v2\n";
  // C keeps its name while the state inside is new each time, so one composite gathers ever more
  // children and cuts.
  for (int i = 0; reopened.size() < 1000000; ++i) reopened += "state C {\nS" + std::to_string(i) + "\n--\n}\n";
  out.push_back({"one composite reopened and cut again and again", reopened});

  // This text stops at 100,000 bytes, a tenth of the size of its neighbours. At 45 bytes a line,
  // that is about 2,200 descriptions for W.
  std::string described = "stateDiagram-v2\n";
  while (described.size() < 100000) described += "W : " + std::string(40, 'x') + "\n";
  out.push_back({"one state described thousands of times", described});

  std::string fanout = "stateDiagram-v2\nclass a";
  while (fanout.size() < 1000000) fanout += ",a";
  out.push_back({"a class list of half a million states", fanout + " hot\n"});

  std::string notes = "stateDiagram-v2\n";
  while (notes.size() < 1000000) notes += "note left of A\nx\nend note\n";
  out.push_back({"many multi-line notes", notes});

  std::mt19937 rng(17);
  std::string random = "stateDiagram-v2\n";
  const char alphabet[] = "AB[*]-->:{}\"<>\n--\n state note left of end note as ";
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random state tokens", random});
  return out;
}

}  // namespace lumard::mermaid::testing

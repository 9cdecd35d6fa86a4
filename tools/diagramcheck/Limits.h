// lumard-diagram-check --limits: every statement form of every kind pushed
// to the size limits, each source previewed in a process of its own so that
// its CPU time and peak memory are its own, and its scene measured.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumard::diagramcheck {

// One statement a kind's parser reads, as a template: `head` starts the
// source, `repeat` is written again and again up to the size, then `tail`.
// In a template "{i}" is the statement's number, "{j}" the next one, "{k}"
// and "{l}" two numbers below 40 (names the head declares), "{t}" a text
// slot. A form that nests opens with `open` and closes with `close` ("{i}"
// the depth there, "{s}" as many spaces and one more: an indented outline);
// an empty `open` for a form that does not.
struct LimitForm {
  std::string_view kind;
  std::string_view form;
  std::string_view head;
  std::string_view repeat;
  std::string_view tail = {};
  std::string_view open = {};
  std::string_view close = {};
};

// Every form, kind by kind.
const std::vector<LimitForm> &limitForms();

// The sources of one form: "repeat" (the statement to `bytes`), "nest" (as
// deep as fits in `bytes`, for forms that nest), "text" and "word" (the
// statement once, each text slot holding `text` bytes of words or one word).
struct LimitSource {
  std::string name;
  std::string source;
};
std::vector<LimitSource> limitSources(const LimitForm &form, size_t bytes, size_t text);
// The form's statement repeated to `bytes`.
std::string repeated(const LimitForm &form, size_t bytes);

struct LimitOptions {
  std::string kind;      // only this kind; all when empty
  double scale = 1;      // of the full sizes (1 MiB a source, 900 KB a text)
  bool growth = false;   // also check that four times the statements cost about four times the work
  std::string preview;   // lumard-preview to time as --snapshot runs it; none: the scene alone
  std::string out;       // where sources over a limit are written
  std::string self;      // this program, run once a source
  // Kinds ("class") or forms ("class/labelled-relation") still over a
  // limit: these may fail, every other must pass.
  std::set<std::string> open;
};

// Runs every form and prints a row a source; 0 when every source of each
// form not listed as open is within the limits.
int runLimits(const LimitOptions &options);
// The child's part: lays out the source in `path` and prints its scene's
// width and height, the work its meter counted and its item count.
int measureSource(const std::string &path);

}  // namespace lumard::diagramcheck

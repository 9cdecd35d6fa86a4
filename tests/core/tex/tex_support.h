// Helpers shared by the TeX tests: full expansion of a formula and a
// thread with a worker-sized stack.
#pragma once

#include <pthread.h>

#include <functional>
#include <memory_resource>

#include "support/Sanitized.h"
#include <string>
#include <string_view>
#include <vector>

#include "tex/expander.h"

namespace lumard::tex::testing {

struct Expansion {
  std::vector<Token> tokens;   // texts stay valid while `arena` lives
  std::string text;            // token texts joined; spaces as " "
  bool failed = false;
  std::string message;
  uint32_t offset = 0;
};

// Expands the formula completely, opening and closing definition scopes at
// braces as the parser does.
inline Expansion expandAll(LumardTexContext &ctx, std::pmr::memory_resource &arena, std::string_view src,
                           bool textMode = false) {
  Expansion out;
  Expander ex(ctx, &arena, src);
  ex.textMode = textMode;
  try {
    for (Token t = ex.fetch(); t.kind != kEnd; t = ex.fetch()) {
      if (t.isChar("{")) ex.beginGroup();
      if (t.isChar("}")) ex.endGroup();
      // A control word runs into a following letter; keep them apart.
      if (!out.tokens.empty() && out.tokens.back().kind == kControl && t.kind == kChar) {
        std::string_view prev = out.tokens.back().view();
        char last = prev.back(), first = t.text[0];
        if (prev.size() > 2 && ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z')) &&
            ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
          out.text += ' ';
      }
      out.tokens.push_back(t);
      out.text += t.view();
    }
  } catch (const ParseFailure &) {
    out.failed = true;
    out.message = std::string(ex.message);
    out.offset = ex.errorOffset;
  }
  return out;
}

// A worker thread's stack. The sanitizers pad every frame with red zones
// (several times the plain size), so their builds give the same depth of
// recursion more room.
inline size_t workerStack() { return test::sanitized() ? 8 * 512 * 1024 : 512 * 1024; }

// Runs f on a thread whose stack is as small as a worker thread's.
inline void onSmallStack(const std::function<void()> &f, size_t stackBytes = workerStack()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto body = [](void *p) -> void * {
    (*static_cast<const std::function<void()> *>(p))();
    return nullptr;
  };
  pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&f));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace lumard::tex::testing

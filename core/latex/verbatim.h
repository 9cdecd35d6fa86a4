// Finding the ends of the text that the reader copies rather than reads
// (inline verbatim, addresses, verbatim environments), for the scans that
// look at raw LaTeX before the reader does.
#pragma once

#include <memory_resource>
#include <optional>
#include <string_view>

namespace lumard::latex {

// Past inline verbatim (\verb|…|, \lstinline{…}) whose name ends at `at`.
size_t pastInlineVerbatim(std::string_view text, size_t at);

// Past the end marker of a verbatim-like environment whose name ends at
// `at` (or the text's end).
size_t pastVerbatimEnvironment(std::string_view text, std::string_view name, size_t at);

// Where an environment's `\end{name}` stands: its backslash, and just past
// it.
struct EnvironmentEnd {
  size_t at = 0;
  size_t after = 0;
};

// The `\end{name}` the reader meets first at or after `from`, outside
// comments, inline verbatim, addresses and verbatim environments; with
// `nested`, each `\begin{name}` on the way needs its own end first.
std::optional<EnvironmentEnd> findEnvironmentEnd(std::string_view text, std::string_view name, size_t from,
                                                 bool nested);

// Past what the command word `name`, ending at `at`, reads without
// converting it (inline verbatim, an address, a verbatim environment, the
// control sequence \string names); `at` itself for other commands.
size_t pastCopiedText(std::string_view text, std::string_view name, size_t at);

// The text without its comments, each from `%` through its line feed and
// the blanks that start the next line, as TeX drops them; `\%` and `%` in
// verbatim text and addresses stay. The text itself when it has none.
std::string_view withoutComments(std::pmr::memory_resource *arena, std::string_view text);

}  // namespace lumard::latex

/*
 * Builds the CSS side of the page: fixed texts for typography and rules, and a function that
 * writes a theme's colours as custom properties. The stylesheet names no colour itself but reads
 * the variables, so a host has to supply the typography variables and those of themeVariables()
 * along with it.
 */
#include "engine/style/LumardPage.h"

namespace lumard {

// The order is a contract with the values array in themeVariables(), which is paired with this one
// by index. A name added, removed or moved here needs the same change there, or colours end up
// under the wrong variables.
const std::array<std::string_view, 11> LumardPage::roleVariables = {
    "--paper", "--page-text", "--page-muted", "--rule", "--quote-rule", "--code-bg",
    "--link", "--match", "--match-current", "--position", "--selection",
};

// With these defaults a line of body text is 15 x 1.44 = 21.6px high and inline code in a
// paragraph is 15 x 0.92 = 13.8px. The last declaration has no semicolon, so one must be added
// before anything is appended, such as the output of themeVariables().
const std::string_view LumardPage::defaultTypographyVariables =
    "--font-page:\"Geist\", -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;"
    "--font-code:\"Geist Mono\", ui-monospace, \"SF Mono\", Menlo, monospace;"
    "--fs-page:15px;--lh-page:1.44;--code-scale:0.92;--measure:80ch";

// Paddings and sizes mirror the native page (40/48/96 points, 80ch measure).
const std::string_view LumardPage::stylesheet =
    "*{box-sizing:border-box}\n"
    "html,body{margin:0;background:var(--paper);color:var(--page-text)}\n"
    "body{font-family:var(--font-page);font-size:var(--fs-page);line-height:var(--lh-page);-webkit-text-size-adjust:100%}\n"
    "::selection{background:var(--selection)}\n"
    ".lumard-md{max-width:calc(var(--measure) + 96px);margin:0 auto;padding:40px 48px 96px;unicode-bidi:plaintext}\n"
    "h1,h2,h3,h4,h5,h6{line-height:1.25;font-weight:600;margin:1.4em 0 .5em}\n"
    "h1{font-size:2em;line-height:1.15;letter-spacing:-.02em;margin-top:0}\n"
    "h2{font-size:1.4em;letter-spacing:-.01em;padding-bottom:.25em;border-bottom:1px solid var(--rule)}\n"
    "h3{font-size:1.1em}\n"
    "h4,h5,h6{font-size:1em;color:var(--page-muted)}\n"
    "p{margin:0 0 .85em}\n"
    "a{color:var(--link);text-decoration:underline;text-decoration-thickness:1px;text-underline-offset:.15em}\n"
    "a:hover{text-decoration-thickness:2px}\n"
    "a.lumard-autolink{overflow-wrap:anywhere}\n"
    "ul,ol{margin:.6em 0 .9em;padding-left:1.6em}\n"
    "li+li{margin-top:.25em}\n"
    "code,pre{font-family:var(--font-code)}\n"
    "code{font-size:calc(1em * var(--code-scale));background:var(--code-bg);border-radius:4px;padding:.1em .35em}\n"
    "pre{font-size:calc(1em * var(--code-scale));background:var(--code-bg);border:1px solid var(--rule);border-radius:6px;padding:.8em 1em;overflow:auto;margin:.9em 0;line-height:1.5}\n"
    "pre code{background:none;padding:0;font-size:1em}\n"
    "blockquote{margin:.9em 0;padding:.5em 1em;border-left:3px solid var(--quote-rule);color:var(--page-muted)}\n"
    "blockquote p{margin:0}\n"
    "hr{border:0;border-top:1px solid var(--rule);margin:1.4em 0}\n"
    ".table-scroll{overflow-x:auto;margin:.9em 0}\n"
    "table{width:100%;border-collapse:collapse;font-size:.92em}\n"
    "th,td{text-align:left;padding:.45em .6em;border-bottom:1px solid var(--rule);vertical-align:top}\n"
    "th{font-weight:600;color:var(--page-muted);font-size:.9em;letter-spacing:.02em}\n"
    "img{max-width:100%;border-radius:6px}\n"
    "mark.lumard-match{background:var(--match);color:inherit;border-radius:2px;padding:0 .08em}\n"
    "mark.lumard-match.cur{background:var(--match-current);text-decoration:underline;text-decoration-color:var(--position);text-underline-offset:.12em}\n"
    "@media (prefers-reduced-motion: reduce){html{scroll-behavior:auto}}";

std::string LumardPage::themeVariables(const page::LumardThemeDefinition &theme) {
  // Pointers avoid copying the texts; they need accessors that return references into the theme.
  const std::string *values[] = {
      &theme.paper(), &theme.pageText(), &theme.pageMuted(), &theme.rule(),
      &theme.quoteRule(), &theme.codeBg(), &theme.link(), &theme.match(),
      &theme.matchCurrent(), &theme.position(), &theme.selection(),
  };
  std::string css;
  // Enough for twelve "#RRGGBB" texts, which make 222 characters with names and separators; longer
  // texts just make the string grow.
  css.reserve(256);
  for (std::size_t i = 0; i < roleVariables.size(); ++i) {
    css += roleVariables[i];
    css += ':';
    css += *values[i];
    css += ';';
  }
  // The web page's accent is the link colour, as on the native page.
  css += "--accent:";
  // --accent is not in roleVariables and the stylesheet does not read it, so it is written apart
  // from the loop.
  css += theme.link();
  css += ';';
  return css;
}

}  // namespace lumard

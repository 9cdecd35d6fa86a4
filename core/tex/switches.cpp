/*
 * Holds the fixed table of TeX switch commands and hands it out as a read-only span. A row pairs a
 * command's spelling, backslash included, with the kind of switch and the small number stored for
 * it.
 */
#include "tex/switches.h"

#include <lumard/tex.h>

namespace lumard::tex {

namespace {

constexpr Switch kSwitches[] = {
    {"\\displaystyle", LUMARD_TEX_STYLE_SWITCH, 0},
    {"\\textstyle", LUMARD_TEX_STYLE_SWITCH, 1},
    {"\\scriptstyle", LUMARD_TEX_STYLE_SWITCH, 2},
    {"\\scriptscriptstyle", LUMARD_TEX_STYLE_SWITCH, 3},
    {"\\tiny", LUMARD_TEX_SIZE_SWITCH, 1},
    {"\\sixptsize", LUMARD_TEX_SIZE_SWITCH, 2},
    {"\\scriptsize", LUMARD_TEX_SIZE_SWITCH, 3},
    {"\\footnotesize", LUMARD_TEX_SIZE_SWITCH, 4},
    {"\\small", LUMARD_TEX_SIZE_SWITCH, 5},
    {"\\normalsize", LUMARD_TEX_SIZE_SWITCH, 6},
    {"\\large", LUMARD_TEX_SIZE_SWITCH, 7},
    {"\\Large", LUMARD_TEX_SIZE_SWITCH, 8},
    {"\\LARGE", LUMARD_TEX_SIZE_SWITCH, 9},
    {"\\huge", LUMARD_TEX_SIZE_SWITCH, 10},
    {"\\Huge", LUMARD_TEX_SIZE_SWITCH, 11},
    {"\\it", LUMARD_TEX_FONT_SWITCH, 1},
    {"\\rm", LUMARD_TEX_FONT_SWITCH, 2},
    {"\\bf", LUMARD_TEX_FONT_SWITCH, 3},
    {"\\sf", LUMARD_TEX_FONT_SWITCH, 5},
    {"\\tt", LUMARD_TEX_FONT_SWITCH, 8},
    {"\\cal", LUMARD_TEX_FONT_SWITCH, 10},
    {"\\em", LUMARD_TEX_FONT_SWITCH, 17},
    {"\\itshape", LUMARD_TEX_FONT_SWITCH, 17},
    {"\\upshape", LUMARD_TEX_FONT_SWITCH, 15},
    {"\\rmfamily", LUMARD_TEX_FONT_SWITCH, 15},
    {"\\mdseries", LUMARD_TEX_FONT_SWITCH, 15},
    {"\\normalfont", LUMARD_TEX_FONT_SWITCH, 15},
    {"\\bfseries", LUMARD_TEX_FONT_SWITCH, 16},
    {"\\sffamily", LUMARD_TEX_FONT_SWITCH, 18},
    {"\\ttfamily", LUMARD_TEX_FONT_SWITCH, 19},
    {"\\color", LUMARD_TEX_COLOR_SWITCH, 0},
};

}  // namespace

// The span views static storage, so it and pointers into it stay valid while the program runs.
std::span<const Switch> switches() { return kSwitches; }

}  // namespace lumard::tex

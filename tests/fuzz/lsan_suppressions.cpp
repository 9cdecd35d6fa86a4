// Leaks LeakSanitizer reports in the engine's fuzz binaries that are not
// the engine's. Fontconfig keeps its configuration and every font the engine
// adds to it for the life of the process, and links the parts of a pattern
// and a character set by offsets from their owner, not by pointers: LSan,
// which follows pointers only, takes those parts for lost. Cairo 1.16 copies
// a font's variations (a variable font's axis settings) with strdup when
// options are set on a context or merged for a scaled font, and drops some
// copies without freeing them, 16 bytes a time. Neither library is built
// with frame pointers, so a report's stack seldom reaches the call into it
// that could be named: fontconfig is suppressed whole, and of the rest only
// what strdup allocates (the project never calls strdup itself, so its own
// leaks, cairo objects among them, are still reported).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:strdup\n"; }

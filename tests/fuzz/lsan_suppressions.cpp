// Leaks LeakSanitizer reports in the engine's fuzz binaries that are not
// leaks. Fontconfig keeps its configuration and every font the engine adds
// to it for the life of the process, and links the parts of a pattern and
// a character set by offsets from their owner, not by pointers: LSan, which
// follows pointers only, takes those parts for lost. The library is built
// without frame pointers, so a report's stack seldom reaches the call into
// it that could be named; the library as a whole is suppressed.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

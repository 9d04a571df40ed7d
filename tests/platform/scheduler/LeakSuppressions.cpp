// The font library keeps a cache of its own for the life of the process and
// never frees it; the leak checker of the sanitizer builds is told so here
// (the checker reads this before main, when a test could no longer say it).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

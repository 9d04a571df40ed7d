// The font library and the desktop bus library that Qt's X11 platform loads
// keep caches for the life of the process and never free them; the leak
// checker of the sanitizer builds is told so here.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

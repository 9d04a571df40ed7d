// What the sanitizer builds are told of the libraries Qt's X11 platform
// loads: the font library and the desktop bus library keep caches for the
// life of the process and never free them, and the X keyboard library hands
// strndup a keymap name that is not terminated within the bytes it names
// (strndup reads no further than that count, so the strict string check of
// the interceptor is a false alarm there).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "intercept_strndup=0"; }

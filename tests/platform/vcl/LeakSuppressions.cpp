// The font library keeps what it read of its configuration for the life of
// the process and never frees all of it. Those blocks are made here, before
// any test, with the leak checker looking away: a leak the checker must
// match against a suppression costs every test process a start of the
// symbolizer over its whole binary at exit (a quarter of a second each).
// The suppression stays for anything the library keeps later.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions();
// Weak: a build without the leak checker has neither.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The GUI library links the font library; it is looked up rather than linked
// here, so that test binaries without fonts need nothing more.
const bool kFontConfigurationRead = [] {
  using TInit = int (*)();
  const auto init = reinterpret_cast<TInit>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (init == nullptr || __lsan_disable == nullptr || __lsan_enable == nullptr) return false;
  __lsan_disable();
  const bool read = init() != 0;
  __lsan_enable();
  return read;
}();

}  // namespace

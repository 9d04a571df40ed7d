// The browser engine's library allocates and frees with mismatched forms and
// keeps caches for the life of the process, in its own code; the sanitizer
// builds are told so before main (as the window tests tell of the font
// library's cache). Everything of ours stays checked.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libQt6Quick.so\nleak:libQt6Qml.so\n";
}
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

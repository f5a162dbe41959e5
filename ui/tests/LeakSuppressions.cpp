// Leaks the leak checker is not to report in this program, read by LeakSanitizer at exit
// when the tests run under the sanitizers; unused otherwise.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  // fontconfig, which Qt loads for the offscreen platform's fonts, keeps its caches for the
  // life of the process and never frees them.
  return "leak:libfontconfig.so\n";
}

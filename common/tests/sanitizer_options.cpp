// The sanitizers' settings, compiled into every test program so that they hold however it is
// started: by ctest, by hand or under a debugger. The runtime asks for them before main.

extern "C" {

const char* __asan_default_options();
const char* __ubsan_default_options();
const char* __lsan_default_suppressions();

const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks inside system libraries that are not ours to fix: the font fallback lookups keep
// fontconfig patterns, and D-Bus its connection data, to the end of the process.
const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }
}

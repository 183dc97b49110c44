// Linked into every test of the sanitized tree: the sanitizers' settings travel with the
// binary, so a test fails the same way under ctest and when run by hand. Any report ends the
// process with a failure; leaks are reported when it exits.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1";
}

extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

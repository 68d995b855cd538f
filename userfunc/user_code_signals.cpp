// Linked into the programs that run a user's library (the check and the
// host). In a sanitizer build they die of a library's fault as they do in any
// other build, by the signal, and at once: the sanitizer's own report of it
// (symbolised by a program it starts) can outlast the limit a call has on a
// loaded machine, and a crash would then be told as a hang.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0";
}
extern "C" const char* __tsan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

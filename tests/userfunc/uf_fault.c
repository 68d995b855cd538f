/* User-function libraries that pass the check and fail later, as a user's
   function does on data the check never tries. The fault is chosen by a
   definition (FAULT_CRASH, FAULT_EXIT, FAULT_ABORT, FAULT_HANG) and comes at
   the call number UF_FAULT_AT names (counted from the library's load), or,
   with UF_FAULT_VALUE set, on every IN1 between 2 and 999. FAULT_WAVEFORM is
   a sonic function, OUT1 = WAVEFORM1[10], that reads the buffers
   InitWaveforms gave it. Otherwise OUTk = INk. With UF_SLOW_MS set, every
   call takes that long first. With UF_HOLD_FILE set, every call waits until
   that file exists (at most a minute) first. With UF_SPEW_BYTES set, every
   call writes that many bytes of the line "user function output" to its
   standard output and as many to its standard error. With UF_FEEDBACK
   set, the function reads its outputs as the caller handed them:
   OUT7 = OUT7 + 1 and OUT13 = OUT13 + 1, OUT8 = OUT13. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#define EXPORT __attribute__((visibility("default")))

static double* volatile nowhere = 0;
static long calls = 0;

#ifdef FAULT_WAVEFORM
static short* WAVEFORM1 = 0;
EXPORT void InitWaveforms(short* w1, short* w2, short* w3, short* w4, int n) {
  (void)w2;
  (void)w3;
  (void)w4;
  (void)n;
  WAVEFORM1 = w1;
}
EXPORT void Init(void) {}
#endif

#ifndef FAULT_WAVEFORM
static int Due(const double* in) {
  const char* at = getenv("UF_FAULT_AT");
  if (getenv("UF_FAULT_VALUE")) return in[0] > 2 && in[0] < 999;
  return at && calls == atol(at);
}
#endif

EXPORT void UserFunction(double* in, double* out) {
  int k;
  const double kept = out[6];
  ++calls;
  if (getenv("UF_SLOW_MS")) {
    struct timespec pause = {0, atol(getenv("UF_SLOW_MS")) * 1000000L};
    nanosleep(&pause, 0);
  }
  if (getenv("UF_HOLD_FILE")) {
    struct timespec pause = {0, 1000000L};
    for (k = 0; k < 60000 && access(getenv("UF_HOLD_FILE"), F_OK) != 0; ++k) nanosleep(&pause, 0);
  }
  for (k = 0; k < 12; ++k) out[k] = in[k];
  if (getenv("UF_SPEW_BYTES")) {
    static const char line[] = "user function output\n";
    static char lines[21 * 3000];
    long left, chunk;
    for (k = 0; k < 3000; ++k) memcpy(lines + 21 * k, line, 21);
    for (left = atol(getenv("UF_SPEW_BYTES")); left > 0; left -= chunk) {
      chunk = left < (long)sizeof lines ? left : (long)sizeof lines;
      fwrite(lines, 1, (size_t)chunk, stdout);
    }
    fflush(stdout);
    for (left = atol(getenv("UF_SPEW_BYTES")); left > 0; left -= chunk) {
      chunk = left < (long)sizeof lines ? left : (long)sizeof lines;
      if (write(2, lines, (size_t)chunk) < 0) break;
    }
  }
  if (getenv("UF_FEEDBACK")) {
    out[6] = kept + 1;
    out[12] += 1;
    out[7] = out[12];
  }
#ifdef FAULT_WAVEFORM
  out[0] = WAVEFORM1[10];
#else
  if (!Due(in)) return;
#endif
#if defined(FAULT_CRASH)
  *nowhere = 1;
#elif defined(FAULT_EXIT)
  exit(3);
#elif defined(FAULT_ABORT)
  abort();
#elif defined(FAULT_HANG)
  {
    volatile int forever = 1;
    while (forever) {
    }
  }
#endif
}

/* A user-function library as a user's build makes it, in four cuts chosen by
   the definitions HAS_USERFUNCTION, HAS_INIT and HAS_INITWAVEFORMS:
   OUTk = INk. The library runs in its host process: when UF_TRACE names a
   file, every call there appends a line the tests read ("init",
   "waveforms N", "call IN0 ... IN15"). */
#include "tests/userfunc/uf_host_trace.h"
#define EXPORT __attribute__((visibility("default")))

#ifdef HAS_USERFUNCTION
EXPORT void UserFunction(double* in, double* out) {
  int k;
  FILE* t = UfHostTrace();
  for (k = 0; k < 12; ++k) out[k] = in[k];
  if (t) {
    fputs("call", t);
    for (k = 0; k < 16; ++k) fprintf(t, " %.17g", in[k]);
    fputs("\n", t);
    fclose(t);
  }
}
#endif

#ifdef HAS_INIT
EXPORT void Init(void) {
  FILE* t = UfHostTrace();
  if (t) {
    fputs("init\n", t);
    fclose(t);
  }
}
#endif

#ifdef HAS_INITWAVEFORMS
EXPORT void InitWaveforms(short* w1, short* w2, short* w3, short* w4, int n) {
  FILE* t = UfHostTrace();
  (void)w2;
  (void)w3;
  (void)w4;
  if (t) {
    fprintf(t, "waveforms %d %s\n", n, w1 ? "buffers" : "none");
    fclose(t);
  }
}
#endif

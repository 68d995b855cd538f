/* A sonic user function for the tests: outputs copy the inputs (output 12 to
 * 15 are set to 999 so a test sees them replaced). It runs in its host
 * process; when UF_TRACE names a file, the host's calls append lines there:
 * "init", "waveforms POINTS", and for each call "call" followed by the sum
 * of each of the four waveforms' samples as the call saw them, or "none"
 * for a waveform it was given no buffer for. */
#include <stdint.h>

#include "tests/userfunc/uf_host_trace.h"

static int g_points;
static int16_t* g_w[4];

void UserFunction(double* in, double* out) {
  FILE* t = UfHostTrace();
  for (int i = 0; i < 12; ++i) out[i] = in[i];
  for (int i = 12; i < 16; ++i) out[i] = 999.0;
  if (t) {
    fputs("call", t);
    for (int w = 0; w < 4; ++w) {
      long sum = 0;
      for (int i = 0; g_w[w] && i < g_points; ++i) sum += g_w[w][i];
      if (g_w[w])
        fprintf(t, " %ld", sum);
      else
        fputs(" none", t);
    }
    fputs("\n", t);
    fclose(t);
  }
}
void Init(void) {
  FILE* t = UfHostTrace();
  if (t) {
    fputs("init\n", t);
    fclose(t);
  }
}
void InitWaveforms(int16_t* w1, int16_t* w2, int16_t* w3, int16_t* w4, int points) {
  FILE* t = UfHostTrace();
  g_points = points;
  g_w[0] = w1;
  g_w[1] = w2;
  g_w[2] = w3;
  g_w[3] = w4;
  if (t) {
    fprintf(t, "waveforms %d\n", points);
    fclose(t);
  }
}

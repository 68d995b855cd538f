/* The user function the benchmarks call: OUTk = INk + DEPTH. */
__attribute__((visibility("default"))) void UserFunction(double* in, double* out) {
  int k;
  for (k = 0; k < 12; ++k) out[k] = in[k] + in[13];
}
__attribute__((visibility("default"))) void Init(void) {}

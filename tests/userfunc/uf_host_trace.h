/* For the test libraries: the trace file UF_TRACE names, opened to append,
   when the library runs in its host process (quorva-ufhost); NULL in the
   check process and when no trace is asked for. */
#ifndef QV_TESTS_UF_HOST_TRACE_H
#define QV_TESTS_UF_HOST_TRACE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* UfHostTrace(void) {
  const char* path = getenv("UF_TRACE");
  char comm[32] = {0};
  FILE* self = fopen("/proc/self/comm", "r");
  if (!path || !self) {
    if (self) fclose(self);
    return NULL;
  }
  if (!fgets(comm, sizeof comm, self)) comm[0] = 0;
  fclose(self);
  return strncmp(comm, "quorva-ufhost", 13) == 0 ? fopen(path, "a") : NULL;
}

#endif

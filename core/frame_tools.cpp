/*
 * One MainFrameTools for the whole process, built on first call.
 */
#include "core/frame_tools.h"

MainFrameTools& Tools() {
  static MainFrameTools tools;
  return tools;
}

#include "logtools/ui/file_dialog.h"

#include <gtest/gtest.h>

namespace {

// The string table's filters as the Qt dialogs take them: each name once,
// with the patterns Qt reads from its last parentheses.
TEST(FileDialogFilter, EachNameShowsItsPatternsOnce) {
  struct Case {
    const char* table;
    const char* qt;
  };
  const Case cases[] = {
      {"Log Files (*.log; *.lgx)|*.log;*.lgx||", "Log Files (*.log *.lgx)"},
      {"LAS files (*.las)|*.las||", "LAS files (*.las)"},
      {"Standard Log files (*.log;*.lgx)|*.log;*.lgx|BHTV files (*.btv) |*.btv|FWS Files (*.vdl)|*.vdl||",
       "Standard Log files (*.log *.lgx);;BHTV files (*.btv);;FWS Files (*.vdl)"},
      {"Calibration|*.cal||", "Calibration (*.cal)"},
      {"Templates (merge)|*.mtp||", "Templates (merge) (*.mtp)"},  // words, not patterns
  };
  for (const Case& c : cases) EXPECT_EQ(qv::QtFilter(c.table), c.qt) << c.table;
}

}  // namespace

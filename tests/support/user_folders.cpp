// Linked into every test program: its user folders (settings, calibrations,
// the sonde database, header templates, ...) are scratch folders of its own,
// named by its process and removed when it ends, so no test ever reads or
// changes the real ones in the home folder, nor another program's. A test
// that lays out a user's files names its own with qv::SetUserFolders.
#include <cstdlib>

#include "tests/support/test_files.h"

namespace {

const bool g_userFoldersAreScratch = [] {
  const std::filesystem::path base = qv::test::ProgramFolders::For("user");
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  return true;
}();

}  // namespace

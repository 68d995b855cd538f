/*
 * Prepares what a new log needs before its document exists: a free log name, a sonde's user
 * functions, the start-up data folders and the log mode for a radio index. It also fills
 * LogWizardResult from the sonde database. LoadLogWizardSonde does that last part in order: the
 * tool type, the calibration path, the display curves and tracks, the channel table built from
 * those curves, and then the filters and sonde power from one open database.
 */
#include "logdoc/newlog/new_log.h"

#include <sys/stat.h>

#include "core/globals.h"
#include "header/hed_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "sondedb/acquisition.h"
#include "sondedb/calibration.h"
#include "sondedb/display.h"
#include "sondedb/lookups.h"
#include "userfunc/user_function_files.h"

namespace qv {

namespace {

bool PathExists(const std::string& path) {
  // Any entry stat can read counts as existing; a failure for any reason reads as free.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool FileNameTaken(const std::string& folder, const std::string& name, const std::string& extension) {
  // A name is taken if any log file starts with "name." or if name.ext exists in any letter case.
  return LogFilesExist(folder + name + ".") ||
         PathExists(FindFileNoCase(FormatC("%s%s.%s", folder.c_str(), name.c_str(), extension.c_str())));
}

void MakeUniqueFileName(std::string& name, const std::string& folder, const std::string& extension) {
  auto taken = [&](const std::string& candidate) { return FileNameTaken(folder, candidate, extension); };
  // The name is left unchanged when it is free.
  if (!taken(name)) return;
  // Bounded so that a folder that answers "exists" for everything cannot
  // hang the wizard; a million numbered logs of one name do not occur.
  for (int n = 1; n < 1000000; ++n) {
    // For example, when "run" and "run1" are taken and "run2" is free, name becomes "run2"; if
    // every counter up to 999999 is taken, name stays as it was.
    std::string candidate = FormatC("%s%d", name.c_str(), n);
    if (!taken(candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}

std::vector<std::string> ListUserFunctions(const std::string& sonde, std::vector<std::string>* paths) {
  std::vector<std::string> names;
  // Cleared even when no functions are found, so paths always ends the same length as names.
  if (paths) paths->clear();
  for (UserFunctionChoice& c : FindUserFunctions(UserFunctionFolder(), sonde)) {
    names.push_back(std::move(c.name));
    if (paths) paths->push_back(std::move(c.libraryPath));
  }
  return names;
}

std::string DefaultLogFolder() {
  return DataFolder() + "/";
}

std::vector<std::string> StartupLogFolders() {
  std::vector<std::string> folders{DefaultLogFolder()};
  const std::string last = LogDialogFolder(g_strDefaultDataFolder);
  // The second folder is added only when its file name differs, so start-up does not visit one
  // folder twice.
  if (!SameFileName(last, folders.front())) folders.push_back(last);
  return folders;
}

int LogModeOfRadio(int index) {
  static constexpr int kModes[] = {kLogModeUp, kLogModeDown, kLogModeTime, kLogModeAsync};
  // For example, index 2 gives kLogModeTime, while -1 or 4 gives 0.
  return index >= 0 && index < 4 ? kModes[index] : 0;
}

void FillChannelTable(const CurveArray& curves, std::array<LogChannel, kLogChannels>& table) {
  // Reset first, so every unused entry keeps physicalChannel -1.
  table.fill(LogChannel{});
  size_t next = 0;
  for (const auto& curve : curves) {
    if (next == table.size()) break;
    // Null curves and channels outside 1 to 16 are skipped without using an entry; filling stops
    // once all 16 entries are used.
    if (!curve || curve->physicalChannel < 1 || curve->physicalChannel > kLogChannels) continue;
    table[next++] = {curve->shortTitle, curve->unit, curve->physicalChannel};
  }
}

std::string SondeCalibrationFile(const std::string& sonde, const std::string& serial) {
  std::string name;
  // A failed lookup and an empty CALIBFILE both give an empty path.
  if (!GetSondeCalibFileName(name, sonde, serial) || name.empty()) return {};
  return CalibrationFilePath(name);
}

bool LoadLogWizardSonde(LogWizardResult& result, const std::string& sonde, const std::string& serial) {
  result.sondeAbbreviation = sonde;
  result.toolType = GetToolType(sonde, false);
  // Returns early with only the abbreviation and tool type set; the rest of result is left as it
  // was.
  if (result.toolType < 0) return false;
  result.calibrationFile = SondeCalibrationFile(sonde, serial);
  LoadDisplayParametersFromDatabase(&result.tracks, &result.curves, sonde, serial);
  FillChannelTable(result.curves, result.channels);
  // Reset first, so a missing database or power row leaves zeros rather than the values of an
  // earlier sonde.
  result.sondePower = SondePowerBlock{};
  result.sondePowerLoaded = 0;
  if (auto db = OpenSondeDatabase()) {
    LoadChannelFilterSettings(db.get(), sonde, serial, result.filters.data());
    SondePowerValues power;
    result.sondePowerLoaded = GetSondePower(&power, db.get(), sonde, serial);
    // Copied only when GetSondePower returned nonzero.
    if (result.sondePowerLoaded) result.sondePower = {power.Voltage, power.CurrentLimit, power.Polarity};
    db->Close();
  }
  return true;
}

}  // namespace qv

/*
 * Builds a sonde's calibration records from its database rows and its INI-style calibration file,
 * and writes a finished calibration back to both. LoadSondeCalibration reads the one sonde row.
 * When CALIBFILE is empty, or one of the first six channel sections lacks a coefficient, it tries
 * to make the file from Default.cal. It then walks the CHANNEL rows in logical order and reads
 * each channel's coefficients through LoadCalibCoeffs. SaveChannelCalibration writes keys one at a
 * time through WriteCalibrationKey, which first copies each old value into the CalibrationHistory
 * kept beside the file. UpdateCalibratedChannel stamps the channel row on its own.
 */
#include "sondedb/calibration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/device_services.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/fields.h"
#include "sondedb/lookups.h"

namespace qv {

namespace {

constexpr const char* kChannel = "Channel";
constexpr const char* kCoefficient = "Coefficient";
constexpr const char* kReferencePoint = "ReferencePoint";
// Sections Channel1..Channel6 are probed on load. A file missing any of their four coefficients is
// treated like a missing file.
constexpr int kSectionsChecked = 6;

// For example, 3 gives "Channel3".
std::string ChannelSection(unsigned n) {
  return FormatC("%s%u", kChannel, n);
}

// Copies a file to a target that must not exist yet; errno tells why not.
bool CopyNew(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes this open fail with EEXIST when the target already exists, so an existing file is
  // never overwritten.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    // close may change errno, so the open's errno is saved and restored for the caller.
    const int err = errno;
    close(in);
    errno = err;
    return false;
  }
  char buf[8192];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    // A short write counts as failure; partial writes are not retried.
    if (n < 0 || write(out, buf, n) != n) {
      ok = false;
      break;
    }
  }
  // The errno of a failed read or write is saved before the closes can change it.
  const int err = errno;
  close(in);
  if (close(out) != 0) ok = false;
  // A partial copy is removed so that a later attempt can create the file again. EIO is reported
  // when the saved errno is zero.
  if (!ok) {
    unlink(to.c_str());
    errno = err ? err : EIO;
  }
  return ok;
}

// The leading number of a text; false when there is none.
bool LeadingNumber(const std::string& s, long& value, size_t& digits) {
  // digits counts only the digits after the blanks and the optional sign. So " 07/" gives value 7
  // with 2 digits, and " -x" returns false.
  size_t i = 0;
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  digits = 0;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  value = AtolC(s.c_str() + start);
  return digits > 0;
}

long Clamp(long v, long lo, long hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The calibration date of a channel row: its LASTUPDATE as a date, or as
// month/day/year text with '/', '\' or '.' between the parts. Two-digit years
// are 1930..2029, as the database reads them. An empty text, or one without
// its two separators, is a date not known: 1 January 1997, as for a channel
// never calibrated (a row edited by hand must not cost the later channels).
std::int64_t CalibrationDate(SondeRecordset* rs) {
  const dao::Variant v = rs->GetFieldValue("LASTUPDATE");
  long month = 1, day = 1, year = 1997;
  if (v.type == dao::VarType::Date) {
    month = v.date.month, day = v.date.day, year = v.date.year;
  } else {
    const std::string text = VariantToString(v);
    const size_t first = text.find_first_of("/\\.");
    // The second separator is searched only after the first, so "3/4" keeps the 1997 default.
    const size_t second = first == std::string::npos ? first : text.find_first_of("/\\.", first + 1);
    if (second != std::string::npos) {
      size_t digits = 0;
      LeadingNumber(text, month, digits);
      LeadingNumber(text.substr(first + 1), day, digits);
      // Only a non-negative year of at most two digits is widened: "5/6/29" gives 2029, "5/6/30"
      // gives 1930, and "5/6/1999" stays 1999.
      if (LeadingNumber(text.substr(second + 1), year, digits) && digits <= 2 && year >= 0)
        year += year < 30 ? 2000 : 1900;
    }
  }
  std::tm tm{};
  // Clamping keeps the fields in range for mktime; mktime still rolls a day 31 in a 30-day month
  // into the next month.
  tm.tm_year = static_cast<int>(Clamp(year, 1970, 2038)) - 1900;
  tm.tm_mon = static_cast<int>(Clamp(month, 1, 12)) - 1;
  tm.tm_mday = static_cast<int>(Clamp(day, 1, 31));
  // tm_isdst -1 lets mktime decide daylight saving for that date itself.
  tm.tm_hour = tm.tm_min = tm.tm_sec = 1;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

}  // namespace

std::string CalibrationFolder() {
  return UserCalibrationFolder();
}

std::string CalibrationFilePath(const std::string& calibFile) {
  // ".cal" is appended here, so callers pass the bare CALIBFILE text. FindFileNoCase supplies the
  // spelling that exists on disk.
  return FindFileNoCase(JoinPath(CalibrationFolder(), calibFile + ".cal"));
}

int LoadCalibCoeffs(const std::string& file, int count, unsigned number, double* block) {
  if (!block || file.empty()) return 0;
  const std::string section = ChannelSection(number);
  // The block holds four coefficients, whatever count a database row gives.
  const int n = count < 0 ? 0 : count > kCoefficientSlots ? kCoefficientSlots : count;
  for (int i = 0; i < n; ++i) {
    const std::string value = GetProfileText(file, section, FormatC("%s%u", kCoefficient, i), "", 1024);
    if (value.empty()) return 0;
    // Slots from n to 3 are not touched, so a block of four keeps whatever the caller put there.
    block[i] = StrtodC(value.c_str(), nullptr);
  }
  return 1;
}

int LoadSondeCalibration(SondeRecordset* sonde, CalibrationSet* set) {
  const std::string folder = CalibrationFolder();
  if (!sonde || !set) return 0;
  // Cleared before the row check, so a failed load leaves an empty channel list.
  set->channels.clear();
  // Exactly one sonde row is required; none or several return 0 before the file is touched.
  if (CountRecords(sonde) != 1) return 0;
  try {
    sonde->MoveFirst();
    set->sondeName = GetFieldString(sonde, "Name");
    set->abbreviation = GetFieldString(sonde, "Abbreviation");
    set->serialNumber = GetFieldString(sonde, "SerialNumber");
    std::string name = GetFieldString(sonde, "CALIBFILE");
    bool create = false;
    // A sonde without CALIBFILE gets abbreviation plus serial as its name, for example "AB" and
    // "123" give "AB123". The name is written to its row at once, and a file is always made for
    // it.
    if (name.empty()) {
      name = set->abbreviation + set->serialNumber;
      sonde->Edit();
      SetFieldString(sonde, "CALIBFILE", name.c_str());
      sonde->Update();
      create = true;
    } else {
      const std::string path = CalibrationFilePath(name);
      double scratch[kCoefficientSlots] = {};
      // The probe stops at the first section that lacks any of the four coefficients; scratch only
      // takes the values.
      for (unsigned n = 1; n <= kSectionsChecked && !create; ++n)
        create = !LoadCalibCoeffs(path, kCoefficientSlots, n, scratch);
      if (create) ShowMessageBox(LoadString(32278) + LoadString(32046), "", MB_OK);
    }
    // Formed after the naming decision, so a newly chosen name gets its path too.
    set->filePath = CalibrationFilePath(name);
    if (create) {
      // CopyNew refuses an existing target. A file found lacking above therefore stays as it is,
      // and the copy error is shown.
      if (CopyNew(FindFileNoCase(JoinPath(folder, "Default.cal")), set->filePath)) {
        // Sonde and SerialNo are stamped into the fresh copy only when the copy succeeded.
        WritePrivateProfileString("General", "Sonde", set->abbreviation.c_str(), set->filePath);
        WritePrivateProfileString("General", "SerialNo", set->serialNumber.c_str(), set->filePath);
      } else {
        ShowLastError(errno);
      }
    }

    const int sondeId = FieldInt(sonde, "Sonde");
    SondeRecordset rs(sonde->GetDatabase());
    // A second recordset on the same database; ORDER BY CHANNELLOGIC gives set->channels its
    // logical order.
    rs.Open(
        FormatC("SELECT * FROM CHANNEL WHERE SONDE = %u ORDER BY CHANNELLOGIC ASC ", static_cast<unsigned>(sondeId)),
        true);
    const int n = CountRecords(&rs);
    // k counts rows from 1 and also serves as the fallback section number.
    for (int k = 1; k <= n; ++k, rs.MoveNext()) {
      auto rec = std::make_unique<ChannelCalibration>();
      rec->physicalChannel = FieldInt(&rs, "CHANNELPHYSIC");
      rec->channelRowId = FieldInt(&rs, "Channel");
      rec->method = FieldInt(&rs, "FORMULA");
      rec->regime = FieldInt(&rs, "REGIME");
      // A channel is calibratable only when both REGIME and FORMULA are non-zero.
      rec->calibratable = rec->regime != 0 && rec->method != 0 ? 1 : 0;
      rec->coefficientCount = FieldInt(&rs, "CalibrationPoints");
      // Rows with zero CalibrationPoints get no coefficient block at all.
      if (rec->coefficientCount != 0) {
        Coefficients& c = rec->coefficients.emplace(Coefficients{});
        // A channel's coefficients are in the section of its physical
        // channel, where the calibration writes them and logging reads
        // them; a row without one uses its place in the list.
        const unsigned section = rec->physicalChannel > 0 ? rec->physicalChannel : k;
        // When the file lacks them, the usable slots are zeroed and slot 1 is set to 1, so a count
        // of 4 becomes 0,1,0,0. A count of 1 stays all zero.
        if (!LoadCalibCoeffs(set->filePath, rec->coefficientCount, section, c.data())) {
          for (int i = 0; i < rec->UsableCoefficientCount(); ++i) c[i] = 0.0;
          if (rec->coefficientCount >= 2) c[1] = 1.0;
        }
      }
      rec->unit = GetFieldString(&rs, "Unit");
      rec->shortTitle = GetFieldString(&rs, "HeaderShort");
      rec->calibrationDate = CalibrationDate(&rs);
      // NEXTUPDATE is kept as the validity, which SaveChannelCalibration turns into days.
      rec->validity = FieldInt(&rs, "NEXTUPDATE");
      set->channels.push_back(std::move(rec));
    }
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return 0;
  }
  return 1;
}

int GetSondeCalibFileName(std::string& out, const std::string& abbreviation, const std::string& serial) {
  out.clear();
  auto rs = OpenSondeRecordset(abbreviation, serial);
  if (!rs) return 0;
  // out stays empty unless exactly one sonde row matches.
  if (CountRecords(rs.get()) != 1) return 0;
  out = GetFieldString(rs.get(), "CALIBFILE");
  return 1;
}

int UpdateCalibratedChannel(const ChannelCalibration* rec) {
  if (!rec) return 0;
  auto db = OpenSondeDatabase();
  if (!db) return 0;
  try {
    SondeRecordset rs(db.get());
    rs.Open(FormatC("SELECT * FROM CHANNEL WHERE CHANNEL = %u", static_cast<unsigned>(rec->channelRowId)));
    // A missing, duplicated or read-only row returns 0 without any message.
    if (CountRecords(&rs) != 1 || !rs.CanUpdate()) return 0;
    rs.Edit();
    // Stored as a date, not as two-digit-year text, so that it reads back
    // with its century.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    rs.SetFieldValue("LASTUPDATE", dao::Variant::MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    SetFieldString(&rs, "Unit", rec->unit.c_str());
    rs.Update();
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    ShowMessageId(32198, MB_OK);
    return 0;
  }
  return 1;
}

CalibrationHistory::~CalibrationHistory() {
  Close();
}

bool CalibrationHistory::Open(const std::string& calibrationFile, std::time_t openedAt) {
  // Closing first lets Open be called again for another file without keeping the previous stream.
  Close();
  path_ = SiblingPath(calibrationFile, ".hst");
  if (access(path_.c_str(), F_OK) != 0) {
    // Created only where nothing is: a FIFO or device made at the name since
    // is refused without blocking, and a file made since is kept.
    const int fd = OpenFileForWriting(path_, WriteOpen::kCreateNew);
    // When fdopen fails, no FILE owns the descriptor, so it is closed here.
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !f) close(fd);
    // EEXIST means a file appeared after the access check. It is appended to below, without a
    // header.
    if (!f && errno != EEXIST) {
      ShowMessageText(32407, TextNaming(32407, path_));
    } else if (f) {
      const std::string head =
          "******  CALIBRATION-HISTORY FILE ******\r\nFile created: " + FormatFileDate("%d %b %y", openedAt) +
          "\r\n\r\n";
      fwrite(head.data(), 1, head.size(), f);
      fclose(f);
    }
  }
  // The result depends only on this append open; a failed creation above has already been shown.
  file_ = OpenRegularFileStream(path_, "ab");
  if (!file_) ShowMessageText(32408, TextNaming(32408, path_));
  return file_ != nullptr;
}

void CalibrationHistory::Append(const std::string& text) {
  if (!file_) return;
  std::string out;
  // Each LF becomes CR LF, so a CR LF already in the text is written as CR CR LF.
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  fwrite(out.data(), 1, out.size(), file_);
  // Flushed per call, so each entry is in the file before the next key is written.
  fflush(file_);
}

void CalibrationHistory::Close() {
  if (file_) fclose(file_);
  file_ = nullptr;
}

bool WriteCalibrationKey(const std::string& section, const std::string& key, const std::string& value,
                         const std::string& file, CalibrationHistory* history) {
  // Logged as key=old value before the write. A key not yet in the file is logged as "0".
  if (history) history->Append(key + "=" + GetProfileText(file, section, key, "0", 255) + "\n");
  return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file);
}

bool SaveChannelCalibration(const CalibrationSet& set, ChannelCalibration& rec, const CalibrationMeasurement& m,
                            CalibrationHistory* history, std::time_t now) {
  const std::string& file = set.filePath;
  // History is written only when it is open and the file already has a LastModified, so the first
  // save of a file leaves no entries.
  CalibrationHistory* log =
      history && history->IsOpen() && !GetProfileText(file, "General", "LastModified", "", 255).empty() ? history
                                                                                                        : nullptr;
  bool ok = true;
  auto write = [&](const std::string& section, const std::string& key, const std::string& value, bool logged) {
    // ok is combined after the call, so every key is still attempted after a failure.
    ok = WriteCalibrationKey(section, key, value, file, logged ? log : nullptr) && ok;
  };
  write("General", "LastModified", FormatFileDate("%d %b %y", now), true);
  write("General", "Sonde", set.abbreviation, true);
  write("General", "SerialNo", set.serialNumber, true);

  // The section uses the physical channel, where LoadSondeCalibration reads coefficients back.
  const std::string section = ChannelSection(static_cast<unsigned>(rec.physicalChannel));
  // Set before NextCalibration is derived from it: a validity of 365 gives now plus 365 × 86400
  // seconds.
  rec.calibrationDate = now;
  // The dates and interval are written without history entries.
  write(section, "LastCalibration", FormatFileDate("%d %b %y", now), false);
  write(section, "NextCalibration",
        FormatFileDate("%d %b %y", static_cast<std::time_t>(rec.calibrationDate + std::int64_t{rec.validity} * 86400)),
        false);
  write(section, "CalibrationInterval", FormatC("%u days", static_cast<unsigned>(rec.validity)), false);
  // This line heads the channel's logged keys in the history.
  if (log) log->Append("channel=" + rec.shortTitle + "\n");
  // Every method applies the same cubic; an unknown code is saved as such.
  const char* method = CalibrationMethodName(rec.method);
  // An empty method name falls back to the polynom name.
  write(section, "CalibrationMethod", *method ? method : CalibrationMethodName(kMethodPolynom), true);
  static const char* const kNoBlock[kCoefficientSlots] = {"0.000", "1.000", "0.000", "0.000"};
  for (unsigned i = 0; i < kCoefficientSlots; ++i)
    write(section, FormatC("%s%u", kCoefficient, i),
          rec.coefficients ? FormatC("%.10G", (*rec.coefficients)[i]) : kNoBlock[i], true);
  // Clamped to 0..4, so counts and references are never read past their four slots.
  const int points = m.pointCount < 0 ? 0 : m.pointCount > kCoefficientSlots ? kCoefficientSlots : m.pointCount;
  write(section, "JigCount", FormatC("%u", static_cast<unsigned>(points)), true);
  // Regime 2 writes two keys whose names and format come from resource strings: the near count and
  // the far count, each with the expected ratio.
  if (m.regime == 2) {
    const std::string fmt = LoadFileString(32411);
    write(section, LoadFileString(32409), FormatC(fmt.c_str(), m.nearCount, m.expectedRatio), true);
    write(section, LoadFileString(32410), FormatC(fmt.c_str(), m.farCount, m.expectedRatio), true);
  } else {
    const std::string fmt = LoadFileString(32033);
    // Other regimes write ReferencePoint0 onward, one per point, each with its count, reference
    // value and unit.
    for (int i = 0; i < points; ++i)
      write(section, FormatC("%s%u", kReferencePoint, static_cast<unsigned>(i)),
            FormatC(fmt.c_str(), static_cast<unsigned>(m.counts[i]), m.references[i], rec.unit.c_str()), true);
  }
  // A line of 55 dashes ends this save's entry.
  if (log) log->Append(std::string(55, '-') + "\n\n");
  return ok;
}

}  // namespace qv

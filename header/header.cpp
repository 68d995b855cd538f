/*
 * Reads and writes a log's header file through HedFile. The CHeader methods resolve the header
 * path and load the file. They then either fill the caller's records through ReadLoadedHeader, or
 * set keys through WriteHeaderRecords and save once. Each record kind is optional, and a null
 * pointer leaves it out. Curves and calibration share one walk of the Channel sections. When the
 * header is missing or carries a foreign Ident, OpenHeader first runs ImportOldHeader, which
 * converts the old binary header in memory and saves it only while holding the log-name lock. The
 * free functions wrap OpenHeader or WriteHeader for one record kind each.
 */
#include "header/header.h"

#include <sys/stat.h>
#include <unistd.h>

#include "header/hed_file.h"
#include "header/hed_sections.h"
#include "header/section_access.h"
#include "header/wellinfo_fields.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/regular_file.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace {

// Message ids for the boxes shown when a header cannot be created, opened or is too large.
constexpr unsigned kCannotCreateHed = 32114;
constexpr unsigned kCannotOpenHeader = 32169;
constexpr unsigned kFileTooLarge = 36504;

// Writes the fields in the order of the WellInfoFields table, each through the setter matching its
// kind. The first failed set returns false, and keys already set stay in the in-memory file.
bool WriteWellInfo(HedFile& file, const HeaderInfo& info) {
  bool ok = true;
  for (const WellInfoField& field : WellInfoFields()) {
    switch (field.kind) {
      case FieldKind::kInt:
        ok = file.SetInt("WellInfo", field.key, WellInfoInt(info, field));
        break;
      case FieldKind::kFloat:
        ok = file.SetFloat("WellInfo", field.key, WellInfoFloat(info, field));
        break;
      case FieldKind::kText:
        ok = file.Set("WellInfo", field.key, WellInfoText(info, field));
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// Clears the record first, so a field whose key is absent reads as 0 or as empty text.
void ReadWellInfo(const HedFile& file, HeaderInfo& info) {
  CHeader::ClearHeaderInfo(info);
  // Every key of the section is asked for: one walk of its lines.
  static const qv::ProfileKeyNames names = [] {
    std::vector<std::string_view> keys;
    for (const WellInfoField& field : WellInfoFields()) keys.emplace_back(field.key);
    return qv::ProfileKeyNames(keys);
  }();
  const HedSection wellInfo = file.Pick("WellInfo", names);
  // key must advance in step with the field loop, because names was built from the same table in
  // the same order; the nth field reads the nth picked key.
  std::size_t key = 0;
  for (const WellInfoField& field : WellInfoFields()) {
    switch (field.kind) {
      case FieldKind::kInt:
        WellInfoInt(info, field) = wellInfo.GetInt(key, "0");
        break;
      case FieldKind::kFloat:
        // Doubles are narrowed to float for the record.
        WellInfoFloat(info, field) = static_cast<float>(wellInfo.GetDouble(key, "0"));
        break;
      case FieldKind::kText:
        WellInfoText(info, field) = wellInfo.Get(key, "");
        break;
    }
    ++key;
  }
  // SondeLength and RecLineSize come from other sections than WellInfo.
  info.SondeLength = file.GetInt(kGeneral, "SondeLength", "0");
  info.RecLineSize = file.GetInt("File1", "RecLineSize", "0");
}

// Slot i is always written to Channel section i, so skipped slots leave gaps rather than
// renumbering later curves. The walk stops at the first failed write.
bool WriteCurves(HedFile& file, const CurveArray& curves) {
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const CurveRecord* curve = curves[i].get();
    // Depth and time placeholders keep their number but get no display keys.
    if (curve == nullptr || curve->physicalChannel == -1) continue;
    if (!WriteCurveDisplay(file, ChannelSection(static_cast<unsigned>(i)), *curve)) return false;
  }
  return true;
}

// The curve of one Channel section, unless it is none.
void AddCurve(const HedSection& keys, CurveArray& curves) {
  // Compared unsigned: every negative channel is skipped with those above 16.
  unsigned channel = static_cast<unsigned>(keys.GetInt(ChannelKey::kPhysicalCh, "-1"));
  // A section without PhysicalCh reads the default "-1", so it adds no curve.
  if (channel > static_cast<unsigned>(kMaxCurveChannel)) return;
  auto curve = std::make_unique<CurveRecord>();
  CHeader::ClearCurveRecord(curve.get());
  ReadCurveDisplay(keys, *curve);
  // A curve titled "NULL" is dropped after reading, and its record is freed with the unique_ptr.
  if (curve->shortTitle == "NULL") return;
  curves.push_back(std::move(curve));
}

// Track i goes to TrackSection(i); null slots are skipped and the first failure returns false.
bool WriteTracks(HedFile& file, const TrackArray& tracks) {
  for (std::size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i] && !WriteTrack(file, TrackSection(static_cast<unsigned>(i)), *tracks[i])) return false;
  return true;
}

// Reads TrackSection 0, 1, 2 and so on until the first missing one. A gap therefore ends the list,
// and sections after it are never read.
void ReadTracks(const HedFile& file, TrackArray& tracks) {
  tracks.clear();
  for (unsigned i = 0;; ++i) {
    const HedSection keys = PickTrackSection(file, TrackSection(i));
    if (!keys.Present()) return;
    auto track = std::make_unique<TrackRecord>();
    CHeader::ClearTrackRecord(track.get());
    // order is the section index, set before ReadTrack fills the rest.
    track->order = static_cast<int>(i);
    ReadTrack(keys, *track);
    tracks.push_back(std::move(track));
  }
}

// For each non-null record, every Channel section whose PhysicalCh matches gets the record's keys.
// A record whose channel has no section writes nothing and still counts as success.
bool WriteCalibrationArray(HedFile& file, const CalibrationArray& calibration) {
  for (const auto& record : calibration) {
    if (!record) continue;
    bool ok = true;
    // Every section of the record's channel gets the keys, not only the first.
    ForEachChannelSection(file, [&](unsigned, const HedSection& keys) {
      // ForEachChannelSection cannot be stopped early, so ok guards each write and no section is
      // touched after a failure.
      if (ok && keys.GetInt(ChannelKey::kPhysicalCh, "-1") == record->physicalChannel)
        ok = WriteCalibrationKeys(file, keys.Name(), *record, record->UsableCoefficientCount());
    });
    if (!ok) return false;
  }
  return true;
}

// The number of consecutive non-empty Coefficient keys; a missing
// Coefficient0 counts as present. Only four are ever kept.
int CountCoefficients(const HedSection& keys) {
  // A missing Coefficient0 reads the default "0", which is not empty; only a present but empty key
  // gives 0. With Coefficient0=1.5, Coefficient1=2 and no Coefficient2, the count is 2.
  if (keys.Get(ChannelKey::kCoefficient0, "0").empty()) return 0;
  int count = 1;
  // The count never exceeds kCoefficientSlots.
  while (count < kCoefficientSlots &&
         !keys.Get(ChannelKey::kCoefficient0 + static_cast<std::size_t>(count), "").empty())
    ++count;
  return count;
}

// The calibration of one Channel section into its channel's slot (a later
// section of the same channel replaces it).
void AddCalibration(const HedFile& file, const HedSection& keys, CalibrationArray& calibration) {
  auto record = std::make_unique<ChannelCalibration>();
  CHeader::ClearChannelCalibration(record.get());
  // Any non-zero CalFlag is stored as 1.
  record->calFlag = keys.GetInt(ChannelKey::kCalFlag, "0") != 0 ? 1 : 0;
  int channel = keys.GetInt(ChannelKey::kPhysicalCh, "");
  // Channels outside 1..kCalibratedChannels are dropped, and the record is freed.
  if (channel < 1 || channel > static_cast<int>(kCalibratedChannels)) return;
  record->physicalChannel = channel;
  record->coefficientCount = CountCoefficients(keys);
  record->shortTitle = keys.Get(ChannelKey::kTitleShort, "");
  // Every coefficient slot is read whatever the count, with missing keys as 0. An all-zero set
  // then becomes the identity.
  Coefficients& c = record->coefficients.emplace();
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = keys.GetDouble(ChannelKey::kCoefficient0 + i, "0");
  DefaultCalibrationCoefficients(c);
  ReadReferencePoints(file, keys, *record);
  // Channel 1 goes to slot 0. A later section of the same channel replaces the earlier record.
  calibration[static_cast<std::size_t>(channel - 1)] = std::move(record);
}

// Curves and calibration come from the same Channel sections: each is
// walked once for both.
void ReadChannels(const HedFile& file, CurveArray* curves, CalibrationArray* calibration) {
  if (curves != nullptr) curves->clear();
  if (calibration != nullptr) {
    calibration->clear();
    // The array gets kCalibratedChannels null slots first, so AddCalibration can index it by
    // channel - 1.
    calibration->resize(kCalibratedChannels);
  }
  // When neither array is wanted, the Channel sections are not walked.
  if (curves == nullptr && calibration == nullptr) return;
  ForEachChannelSection(file, [&](unsigned, const HedSection& keys) {
    if (curves != nullptr) AddCurve(keys, *curves);
    if (calibration != nullptr) AddCalibration(file, keys, *calibration);
  });
}

// Fills what the caller asks for from a loaded header of this system.
void ReadLoadedHeader(const HedFile& file, std::string* chainTo, HeaderInfo* info, CurveArray* curves,
                      TrackArray* tracks, CalibrationArray* calibration, int* depthScale, int* userProcessFlag,
                      std::string* userLibrary, int* sondeLength, TrailerText* trailer) {
  // Each output is filled only when its pointer is non-null.
  if (info != nullptr) ReadWellInfo(file, *info);
  ReadChannels(file, curves, calibration);
  if (tracks != nullptr) ReadTracks(file, *tracks);
  if (chainTo != nullptr) *chainTo = file.Get(kGeneral, "ChainTo", "");
  if (depthScale != nullptr) {
    int scale = file.GetInt(kGeneral, "Scale", "100");
    // A Scale of zero or below leaves the caller's value unchanged; a missing key reads as 100.
    if (scale > 0) *depthScale = scale;
  }
  if (userProcessFlag != nullptr) *userProcessFlag = file.GetInt(kGeneral, "UserProcessFlag", "0");
  // A missing UserDLL reads as a single space, not as empty text.
  if (userLibrary != nullptr) *userLibrary = file.Get(kGeneral, "UserDLL", " ");
  if (sondeLength != nullptr) *sondeLength = file.GetInt(kGeneral, "SondeLength", "0");
  if (trailer != nullptr) {
    // Trailer texts are read through kHedTrailerBuffer.
    trailer->Text1 = file.Get("TrailerText", "Text1", "", kHedTrailerBuffer);
    trailer->Text2 = file.Get("TrailerText", "Text2", "", kHedTrailerBuffer);
    trailer->Text3 = file.Get("TrailerText", "Text3", "", kHedTrailerBuffer);
    trailer->Text4 = file.Get("TrailerText", "Text4", "", kHedTrailerBuffer);
  }
}

}  // namespace

// Returns at the first non-zero coefficient. Only an all-zero set changes: {0,0,0,0} becomes
// {0,1,0,0}.
void DefaultCalibrationCoefficients(Coefficients& c) {
  for (double v : c)
    if (v != 0.0) return;
  c[1] = 1.0;
}

// Sets the records in a fixed order: ChainTo, Scale, WellInfo, curves, tracks, calibration, user
// function, sonde length, trailer. Each step runs only while ok holds, so the first failure skips
// the rest. Only the in-memory file changes.
bool WriteHeaderRecords(HedFile& file, const std::string* chainTo, const HeaderInfo* info, const CurveArray* curves,
                        const TrackArray* tracks, const CalibrationArray* calibration, const int* depthScale,
                        const std::string* userLibrary, const int* sondeLength, const TrailerText* trailer) {
  bool ok = true;
  if (chainTo != nullptr) {
    qv::Trace("Save ChainTo for %s: %s", file.Path().c_str(), chainTo->c_str());
    ok = file.Set(kGeneral, "ChainTo", *chainTo);
  }
  if (ok && depthScale != nullptr) ok = file.SetInt(kGeneral, "Scale", *depthScale);
  if (ok && info != nullptr) {
    ok = WriteWellInfo(file, *info);
    if (ok) qv::Trace("Writing WELLINFO sucessfully");
  }
  if (ok && curves != nullptr) {
    ok = WriteCurves(file, *curves);
    if (ok) qv::Trace("Writing DISP_CURVEINFO sucessfully");
  }
  if (ok && tracks != nullptr) {
    ok = WriteTracks(file, *tracks);
    if (ok) qv::Trace("Writing COLINFO sucessfully");
  }
  if (ok && calibration != nullptr) ok = WriteCalibrationArray(file, *calibration);
  if (ok && userLibrary != nullptr) {
    // Giving a library also sets UserProcessFlag to "1".
    ok = file.Set(kGeneral, "UserProcessFlag", "1") && file.Set(kGeneral, "UserDLL", *userLibrary);
    if (ok) qv::Trace("Writing User function infos sucessfully");
  }
  if (ok && sondeLength != nullptr) {
    ok = file.SetInt(kGeneral, "SondeLength", *sondeLength);
    if (ok) qv::Trace("Writing sonde length sucessfully");
  }
  if (ok && trailer != nullptr) {
    ok = file.Set("TrailerText", "Text1", trailer->Text1) && file.Set("TrailerText", "Text2", trailer->Text2) &&
         file.Set("TrailerText", "Text3", trailer->Text3) && file.Set("TrailerText", "Text4", trailer->Text4);
    if (ok) qv::Trace("Writing trailer sucessfully");
  }
  return ok;
}

namespace {

// A header that cannot be read says why when it is too large to be one.
void ShowUnreadableHeader(const std::string& hed, unsigned id) {
  if (qv::ProfileFileTooLarge(hed))
    qv::ShowMessageText(kFileTooLarge, qv::ProfileTooLargeText(hed));
  else
    qv::ShowMessageId(id);
}

}  // namespace

// Loads any existing header so that keys not given keep their values; a missing one starts empty.
// Returns 0 on an empty path, an unreadable file, a failed record or a failed save.
int CHeader::WriteHeader(const std::string& path, const std::string* chainTo, const HeaderInfo* info,
                         const CurveArray* curves, const TrackArray* tracks, const CalibrationArray* calibration,
                         const int* depthScale, const std::string* userLibrary, const int* sondeLength,
                         const TrailerText* trailer) {
  const std::string hed = HeaderPathFor(path);
  if (hed.empty()) return 0;
  HedFile file;
  const HedFile::LoadResult loaded = file.Load(hed);
  if (loaded == HedFile::LoadResult::kUnreadable) {
    // An existing header that cannot be read is never overwritten.
    ShowUnreadableHeader(hed, kCannotCreateHed);
    return 0;
  }
  const bool created = loaded == HedFile::LoadResult::kMissing;
  if (created) qv::Trace("HED not available...Try to create..");

  // Nothing of this call reaches the file when a record cannot be written.
  if (!WriteHeaderRecords(file, chainTo, info, curves, tracks, calibration, depthScale, userLibrary, sondeLength,
                          trailer))
    return 0;
  if (!file.Save()) {
    // The box appears only for a new file; a failed save of an existing one returns 0 without it.
    if (created) qv::ShowMessageId(kCannotCreateHed);
    return 0;
  }
  if (created) qv::Trace("Creation of HED sucessfully");
  return 1;
}

// A missing header or one with a foreign Ident is imported from the old header. Both paths then
// fall through to ReadHeader, which reloads the saved file and checks its Ident again.
int CHeader::OpenHeader(const std::string& path, std::string* chainTo, HeaderInfo* info, CurveArray* curves,
                        TrackArray* tracks, CalibrationArray* calibration, int* depthScale, int* userProcessFlag,
                        std::string* userLibrary, int* sondeLength, TrailerText* trailer) {
  const std::string hed = HeaderPathFor(path);
  if (hed.empty()) return 0;
  HedFile file;
  switch (file.Load(hed)) {
    case HedFile::LoadResult::kMissing:
      if (ImportOldHeader(path) == 0) return 0;
      break;
    case HedFile::LoadResult::kUnreadable:
      ShowUnreadableHeader(hed, kCannotOpenHeader);
      return 0;
    case HedFile::LoadResult::kLoaded:
      if (file.Get(kGeneral, "Ident", "") == kHeaderIdent) {
        // Read from the copy already loaded: one read of the file.
        ReadLoadedHeader(file, chainTo, info, curves, tracks, calibration, depthScale, userProcessFlag, userLibrary,
                         sondeLength, trailer);
        return 1;
      }
      // The foreign file stays as it is unless an old header converts.
      qv::Trace("Identstring is old TB-HEADER OR invalid HED file");
      if (ImportOldHeader(path) == 0) return 0;
      qv::Trace("Identstring is old TB-HEADER");
      break;
  }
  return ReadHeader(hed, chainTo, info, curves, tracks, calibration, depthScale, userProcessFlag, userLibrary,
                    sondeLength, trailer);
}

// Returns 0 when there is no .hdr sibling path, when the file cannot be opened, when it fails the
// layout check, when conversion fails, when the log name cannot be claimed, or when the save
// fails.
int CHeader::ImportOldHeader(const std::string& path) {
  const std::string hdr = SiblingFor(path, ".hdr");
  if (hdr.empty()) return 0;
  const int fd = qv::OpenRegularFile(hdr);
  if (fd < 0) {
    qv::ShowMessageId(kCannotOpenHeader);
    return 0;
  }
  struct stat st {};
  // The length is -1 when fstat fails.
  const off_t length = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  char marker = 0;
  // The byte at offset 8; a short file or a failed read counts as 0.
  if (::pread(fd, &marker, 1, 8) != 1) marker = 0;
  ::close(fd);
  // The file is rejected only when its length is not 4096 and its byte at offset 8 is not 1;
  // either condition alone admits it.
  if (length != 4096 && marker != 1) {
    ShowNotV106(hdr);
    return 0;
  }
  // The conversion fills a fresh header in memory; the file on disk is
  // replaced whole only when it succeeds, so a foreign header survives a
  // failed conversion.
  HedFile converted;
  // Reset points the converted copy at the header path, so Save writes the .hed rather than the
  // .hdr.
  converted.Reset(HeaderPathFor(path));
  if (ConvertOldHeader(path, converted) == 0) return 0;
  // The converted header is one of the log's files: it is written only under
  // the log's name, never while another program records or repairs the log.
  qv::LogNameLock name;
  if (!qv::ClaimLogNameForWrite(&name, qv::LogStemOf(path))) {
    qv::ShowMessageBox(qv::LogInUseText(path));
    return 0;
  }
  if (!converted.Save()) {
    qv::ShowMessageId(kCannotOpenHeader);
    return 0;
  }
  return 1;
}

// The file must load and carry this system's Ident; otherwise 0 is returned and no record is
// touched.
int CHeader::ReadHeader(const std::string& headerPath, std::string* chainTo, HeaderInfo* info, CurveArray* curves,
                        TrackArray* tracks, CalibrationArray* calibration, int* depthScale, int* userProcessFlag,
                        std::string* userLibrary, int* sondeLength, TrailerText* trailer) {
  HedFile file;
  if (file.Load(headerPath) != HedFile::LoadResult::kLoaded) return 0;
  if (file.Get(kGeneral, "Ident", "") != kHeaderIdent) return 0;
  ReadLoadedHeader(file, chainTo, info, curves, tracks, calibration, depthScale, userProcessFlag, userLibrary,
                   sondeLength, trailer);
  return 1;
}

void CHeader::ClearHeaderInfo(HeaderInfo& info) {
  ClearHeaderInfoNumbers(info);
}

// Null is ignored. headerFlag and scaleFlag start at 1, and the other listed fields at zero or
// null.
void CHeader::ClearCurveRecord(CurveRecord* curve) {
  if (curve == nullptr) return;
  curve->headerLine = 0;
  curve->firstTrack = 0;
  curve->lastTrack = 0;
  curve->headerFlag = 1;
  curve->scaleFlag = 1;
  curve->physicalChannel = 0;
  curve->logicalChannel = 0;
  curve->window = 0;
  curve->adjustment = 0;
  curve->mode = 0;
  curve->fillColour = 0;
  curve->lineColour = 0;
  curve->printLineStyle = 0;
  curve->historyCount = 0;
  curve->history = nullptr;
  curve->scaleMinimum = 0.0f;
  curve->scaleMaximum = 0.0f;
  curve->screenRect = {};
}

// Value-initialises the whole record but keeps widthWeight.
void CHeader::ClearTrackRecord(TrackRecord* track) {
  if (track == nullptr) return;
  const int widthWeight = track->widthWeight;  // not a header field
  *track = TrackRecord{};
  track->widthWeight = widthWeight;
}

// Null is ignored. The coefficients become empty and the reference points are cleared.
void CHeader::ClearChannelCalibration(ChannelCalibration* calibration) {
  if (calibration == nullptr) return;
  calibration->calibrationDate = 0;
  calibration->validity = 0;
  calibration->regime = 0;
  calibration->method = 0;
  calibration->coefficientCount = 0;
  calibration->channelRowId = 0;
  calibration->calibratable = 0;
  calibration->calFlag = 0;
  calibration->coefficients.reset();
  calibration->referencePoints.clear();
}

// Calibration and user-function outputs are passed as null, so they are not read.
int ReadLogHeader(const std::string& path, std::string* chainTo, HeaderInfo* info, CurveArray* curves,
                  TrackArray* tracks, int* depthScale, TrailerText* trailer) {
  return CHeader().OpenHeader(path, chainTo, info, curves, tracks, nullptr, depthScale, nullptr, nullptr, nullptr,
                              trailer);
}

int ReadChainTo(const std::string& path, std::string* chainTo) {
  std::string target;
  // Reads into a local, so the caller's text is left alone when OpenHeader fails.
  if (CHeader().OpenHeader(path, &target) == 0) return 0;
  // Chain targets may come from either system: both separators count.
  std::size_t slash = target.find_last_of("\\/");
  // "C:\logs\a.log" gives "a.log", "dir/b" gives "b", and a target without a separator is kept
  // whole.
  if (chainTo != nullptr) *chainTo = slash == std::string::npos ? target : target.substr(slash + 1);
  return 1;
}

int ReadHeaderInfo(const std::string& path, HeaderInfo* info) {
  return CHeader().OpenHeader(path, nullptr, info);
}

int ReadCurveRecords(const std::string& path, CurveArray* curves) {
  return CHeader().OpenHeader(path, nullptr, nullptr, curves);
}

int ReadTrackRecords(const std::string& path, TrackArray* tracks) {
  return CHeader().OpenHeader(path, nullptr, nullptr, nullptr, tracks);
}

int ReadCalibration(const std::string& path, CalibrationArray* calibration) {
  return CHeader().OpenHeader(path, nullptr, nullptr, nullptr, nullptr, calibration);
}

int ReadUserFunctionInfo(const std::string& path, int* userProcessFlag, std::string* userLibrary) {
  return CHeader().OpenHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, userProcessFlag, userLibrary);
}

int ReadSondeLength(const std::string& path, int* sondeLength) {
  return CHeader().OpenHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              sondeLength);
}

int ReadTrailerText(const std::string& path, TrailerText* trailer) {
  return CHeader().OpenHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              trailer);
}

int WriteChainTo(const std::string& path, const std::string& chainTo) {
  return CHeader().WriteHeader(path, &chainTo);
}

bool WriteHeaderInfo(HedFile& file, const HeaderInfo& info, const int* depthScale) {
  return WriteHeaderRecords(file, nullptr, &info, nullptr, nullptr, nullptr, depthScale);
}

bool WriteCurveRecords(HedFile& file, const CurveArray& curves) {
  return WriteHeaderRecords(file, nullptr, nullptr, &curves);
}

int ReadHeaderTemplate(HeaderInfo* info) {
  // The template is read through OpenHeader, like any log's header.
  return ReadHeaderInfo(HeaderTemplateFile(), info);
}

bool WriteHeaderTemplate(const HeaderInfo& info) {
  // No box: the template is written on a worker as a log stops, and its
  // caller says what a failure costs.
  HedFile file;
  // A missing template starts empty; only an unreadable one aborts.
  if (file.Load(HeaderTemplateFile()) == HedFile::LoadResult::kUnreadable) return false;
  return WriteHeaderInfo(file, info, nullptr) && file.Save();
}

int WriteHeaderInfo(const std::string& path, const HeaderInfo* info, const int* depthScale) {
  return CHeader().WriteHeader(path, nullptr, info, nullptr, nullptr, nullptr, depthScale);
}

int WriteCurveRecords(const std::string& path, const CurveArray* curves) {
  return CHeader().WriteHeader(path, nullptr, nullptr, curves);
}

int WriteTrackRecords(const std::string& path, const TrackArray* tracks) {
  return CHeader().WriteHeader(path, nullptr, nullptr, nullptr, tracks);
}

int WriteCalibration(const std::string& path, const CalibrationArray* calibration) {
  return CHeader().WriteHeader(path, nullptr, nullptr, nullptr, nullptr, calibration);
}

int WriteUserFunctionInfo(const std::string& path, const std::string* userLibrary) {
  return CHeader().WriteHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, userLibrary);
}

int WriteSondeLength(const std::string& path, const int* sondeLength) {
  return CHeader().WriteHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, sondeLength);
}

int WriteTrailerText(const std::string& path, const TrailerText* trailer) {
  return CHeader().WriteHeader(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, trailer);
}

void ClearHeaderInfo(HeaderInfo* info) {
  if (info != nullptr) CHeader::ClearHeaderInfo(*info);
}

void WriteHeaderIdent(HedFile& header) {
  // The results of both sets are ignored.
  header.Set(kGeneral, "Ident", kHeaderIdent);
  header.Set(kGeneral, "Revision", "V1.5, Build: 406");
}

// Returns 1 only when the save succeeds; a missing header is created.
int WriteHeaderIdent(const std::string& path) {
  const std::string hed = HeaderPathFor(path);
  HedFile file;
  if (hed.empty() || file.Load(hed) == HedFile::LoadResult::kUnreadable) return 0;
  WriteHeaderIdent(file);
  return file.Save() ? 1 : 0;
}

// The step must lie in 1..kMaxLogStep, and a failure shows the step in the box. Depths and every
// filter offset must lie within their inclusive bounds, so a Startdepth of exactly -kMaxLogDepth
// passes.
bool ReplayHeaderUsable(const HeaderInfo& info, const ChannelFilter* filters, std::size_t count) {
  constexpr unsigned kNoReplayStep = 35206;
  constexpr unsigned kHeaderUnreadable = 32180;
  if (info.Step <= 0 || info.Step > kMaxLogStep) {
    qv::ShowMessageBox(qv::FormatC(qv::LoadString(kNoReplayStep).c_str(), info.Step));
    return false;
  }
  auto beyond = [](int v, int limit) { return v < -limit || v > limit; };
  bool usable = !beyond(info.Startdepth, kMaxLogDepth) && !beyond(info.EndDepth, kMaxLogDepth);
  // A null filters pointer skips the offset check, and the loop stops at the first offset out of
  // range.
  for (std::size_t i = 0; usable && filters && i < count; ++i) usable = !beyond(filters[i].Offset, kMaxChannelOffset);
  if (!usable) qv::ShowMessageBox(qv::LoadString(kHeaderUnreadable));
  return usable;
}

/*
 * Reads a sonde's command list from the database, and locates and decodes the sonde's picture
 * file. LoadSondeCommands joins SONDECOMMAND with COMMANDSOFSONDES for the id of a one-row sonde
 * recordset and appends one record per joined row. SondePicturePath resolves a stored picture name
 * inside the user's picture folder. LoadMetafile reads the file whole into memory, bounded by
 * kMaxPictureBytes, and hands it to the wmf decoder. Failures show a box and return 0 or null.
 */
#include "sondedb/commands.h"

#include <cerrno>
#include <cstdio>

#include "core/device_services.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/fields.h"

namespace qv {

namespace {
// Sonde pictures are small drawings; anything larger is not one.
constexpr long kMaxPictureBytes = 64L << 20;
}  // namespace

int LoadSondeCommands(std::vector<SondeCommandRecord>& commands, SondeRecordset* sonde) {
  if (!sonde || !sonde->IsOpen()) return 0;
  try {
    SondeRecordset rs(sonde->GetDatabase());
    // The sonde id comes from the current row, so a recordset holding zero rows or several rows is
    // refused.
    if (CountRecords(sonde) != 1) return 0;
    const int sondeId = FieldInt(sonde, "Sonde");
    rs.Open(FormatC("SELECT * FROM SONDECOMMAND,COMMANDSOFSONDES WHERE SONDE=%u AND "
                         "SONDECOMMAND.SONDECOMMAND=COMMANDSOFSONDES.SONDECOMMAND",
                         static_cast<unsigned>(sondeId)),
            true);
    const int n = CountRecords(&rs);
    for (int i = 0; i < n; ++i) {
      SondeCommandRecord c;
      // Column values are narrowed to int16_t, so values outside that range do not keep their
      // value.
      c.CommandCode = static_cast<int16_t>(FieldInt(&rs, "COMMANDCODE"));
      c.ParameterLSB = static_cast<int16_t>(FieldInt(&rs, "LSB"));
      c.ParameterMSB = static_cast<int16_t>(FieldInt(&rs, "MSB"));
      c.CommandName = GetFieldString(&rs, "COMMANDNAME");
      c.CommandStatus = GetFieldString(&rs, "COMMANDSTATUS");
      commands.push_back(std::move(c));
      rs.MoveNext();
    }
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return 0;
  }
  return 1;
}

std::string SondePicturesFolder() {
  return UserSondePictureFolder();
}

std::string SondePicturePath(const std::string& pictureFile) {
  return FindFileNoCase(JoinPath(SondePicturesFolder(), FromStoredPath(pictureFile)));
}

std::unique_ptr<wmf::Picture> LoadMetafile(const std::string& path) {
  FILE* f = OpenRegularFileStream(path);
  if (!f) {
    ShowLastError(errno);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  long size = -1;
  // The size comes from seeking to the end. A failed seek or ftell leaves size negative, and the
  // next test then reports it with errno from that failure.
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    const int err = errno;
    fclose(f);
    ShowLastError(err);
    return nullptr;
  }
  if (size > kMaxPictureBytes) {
    fclose(f);
    ShowLastError(EFBIG);
    return nullptr;
  }
  bytes.resize(static_cast<size_t>(size));
  // An empty file skips fread and yields zero bytes, which the decoder then judges.
  const size_t got = size ? fread(bytes.data(), 1, bytes.size(), f) : 0;
  // errno is saved here because fclose may change it.
  const int err = errno;
  fclose(f);
  if (got != bytes.size()) {
    ShowLastError(err ? err : EIO);
    return nullptr;
  }
  auto pic = std::make_unique<wmf::Picture>();
  std::string why;
  if (!wmf::Decode(bytes.data(), bytes.size(), *pic, why)) {
    // A plain metafile whose header gives no size is the case the picture
    // loader has always reported on its own.
    const bool noSize = wmf::DetectForm(bytes.data(), bytes.size()) == wmf::Form::Plain && bytes.size() >= 10 &&
                        (bytes[6] | bytes[7] | bytes[8] | bytes[9]) == 0;
    // The size test keeps the reads at offsets 6 to 9 inside the buffer. When those four bytes are
    // all zero, the short message without an icon is chosen.
    if (noSize)
      ShowMessageBox(LoadString(32138), "", MB_OK);
    else
      ShowMessageBox(MarkFileNames(path + ": " + why), LoadString(32047), MB_OK | MB_ICONSTOP);
    return nullptr;
  }
  return pic;
}

}  // namespace qv

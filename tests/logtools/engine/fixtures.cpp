/*
 * Builds the byte-level inputs for the log-tool tests and reads their outputs back. Data records
 * are packed little-endian by PutLE, and U32At, U16At and FloatAt decode that same byte order, so
 * a test can check output bytes at known offsets. WriteHeader emits INI text with CR LF line ends,
 * Snapshot captures a whole folder for comparison, and RefusingFolders prepares folders that
 * refuse writes.
 */
#include "fixtures.h"
#include "tests/support/test_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

std::string FreshFolder(const std::string& name) {
  return qv::test::ScratchFolder("logtools", name);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncating keeps any longer earlier contents from surviving past the new bytes.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

static void PutLE(std::string& s, std::uint32_t v, int n) {
  // Emits the N low bytes, least significant first: v=0x0102 with n=2 gives 0x02 then 0x01.
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string SixRecord(std::uint8_t flags, std::uint8_t rate, std::vector<std::uint16_t> counts) {
  // Missing counts become zero and extras are dropped, so the record is always 2 + 6*2 = 14 bytes.
  counts.resize(6);
  std::string s;
  s.push_back(static_cast<char>(flags));
  s.push_back(static_cast<char>(rate));
  for (auto c : counts) PutLE(s, c, 2);
  return s;
}

std::string TwelveRecord(std::int32_t depth, std::int32_t time, std::uint32_t mask, std::uint32_t word,
                         std::vector<float> values) {
  // Pads with 0.0f or truncates to twelve, giving 4*4 + 12*4 = 64 bytes.
  values.resize(12);
  std::string s;
  PutLE(s, static_cast<std::uint32_t>(depth), 4);
  PutLE(s, static_cast<std::uint32_t>(time), 4);
  PutLE(s, mask, 4);
  PutLE(s, word, 4);
  for (float v : values) {
    std::uint32_t u;
    // Copies the float's bit pattern unchanged so it is written like any other 32-bit word.
    std::memcpy(&u, &v, 4);
    PutLE(s, u, 4);
  }
  return s;
}

static std::uint32_t U32At(const std::string& b, std::size_t o) {
  std::uint32_t v = 0;
  // Walks from o+3 down to o so byte o ends lowest; at() throws std::out_of_range past the end.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(o + i));
  return v;
}
std::int32_t Int32At(const std::string& b, std::size_t o) {
  return static_cast<std::int32_t>(U32At(b, o));
}
std::uint16_t U16At(const std::string& b, std::size_t o) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(o)) | static_cast<unsigned char>(b.at(o + 1)) << 8);
}
float FloatAt(const std::string& b, std::size_t o) {
  std::uint32_t u = U32At(b, o);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace qvtest

#include <algorithm>

namespace qvtest {

void WriteHeader(const std::string& path, const Header& h, const std::string& extra) {
  // EXTRA follows SondeAbbreviation so callers can append [ChannelN] sections.
  std::string s = "[General]\r\nIdent=QUORVANTA\r\nSondeLength=" + std::to_string(h.sondeLength) +
                  "\r\n[WellInfo]\r\nComStd=" + std::to_string(h.comStd) +
                  "\r\nDepthUnit=" + std::to_string(h.depthUnit) + "\r\nLogMode=" + std::to_string(h.logMode) +
                  "\r\nStartdepth=" + std::to_string(h.startDepth) + "\r\nEndDepth=" + std::to_string(h.endDepth) +
                  "\r\nStep=" + std::to_string(h.step) + "\r\nSondeAbbreviation=" + h.sonde + "\r\n" + extra;
  WriteBytes(path, s);
}

std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.emplace_back(e.path().string(), ReadBytes(e.path().string()));
  // Sorting by path makes two snapshots equal regardless of directory iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qvtest

namespace qvtest {

namespace {
// PATH, made as a folder.
std::string Folder(const std::string& path) {
  std::filesystem::create_directories(path);
  return path;
}
// PATH, a folder made read-only.
std::string ClosedFolder(const std::string& path) {
  Folder(path);
  // 0555 keeps read and enter rights but removes write; a failed chmod is recorded without
  // stopping the test.
  EXPECT_EQ(::chmod(path.c_str(), 0555), 0);
  return path;
}
}  // namespace

// Members initialise in declaration order, so full exists before disk_ is given that path and a
// 64k size.
RefusingFolders::RefusingFolders(const std::string& dir)
    : full(Folder(dir + "/small")), closed(ClosedFolder(dir + "/closed")), disk_(full, "64k") {}

}  // namespace qvtest

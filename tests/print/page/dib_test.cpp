#include "print/page/dib.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/files/byte_order.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tests/print/page/bmp_fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_files.h"

namespace {

using qv::print::CDib;
using qvtest::BmpSpec;
using qvtest::MakeBmp;

std::string Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255),
           kBlack = qRgb(0, 0, 0);

std::vector<std::uint32_t> Grey256() {
  std::vector<std::uint32_t> p(256);
  for (std::uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010101u;
  p[1] = 0xFF0000;
  p[2] = 0x00FF00;
  return p;
}

// Rows bottom-up unless the height is negative; each row padded to 4 bytes.
struct LoadCase {
  const char* name;
  BmpSpec spec;
  int colourEntries;
  std::vector<std::tuple<int, int, QRgb>> pixels;  // x, y from the top, colour
};

std::vector<LoadCase> LoadCases() {
  std::vector<LoadCase> c;
  // 1 bit, 3 x 2: top row 1 0 1, bottom row 0 1 0.
  c.push_back({"mono",
               {.width = 3,
                .height = 2,
                .bitCount = 1,
                .palette = {0x000000, 0xFFFFFF},
                .pixels = std::string("\x40\0\0\0\xA0\0\0\0", 8)},
               2,
               {{0, 0, kWhite}, {1, 0, kBlack}, {2, 0, kWhite}, {1, 1, kWhite}, {0, 1, kBlack}}});
  // 4 bit, 3 x 1, nibbles 1 2 3 with a 16-entry table.
  {
    std::vector<std::uint32_t> pal(16, 0);
    pal[1] = 0xFF0000, pal[2] = 0x00FF00, pal[3] = 0x0000FF;
    c.push_back({"four_bit",
                 {.width = 3, .height = 1, .bitCount = 4, .palette = pal, .pixels = std::string("\x12\x30\0\0", 4)},
                 16,
                 {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}}});
  }
  // 8 bit without a used-colour count: 256 entries.
  c.push_back({"eight_bit_full_table",
               {.width = 2, .height = 1, .bitCount = 8, .palette = Grey256(), .pixels = std::string("\x01\x02\0\0", 4)},
               256,
               {{0, 0, kRed}, {1, 0, kGreen}}});
  // 8 bit with two used colours: a table of two.
  c.push_back({"eight_bit_two_colours",
               {.width = 2,
                .height = 1,
                .bitCount = 8,
                .clrUsed = 2,
                .palette = {0x0000FF, 0xFF0000},
                .pixels = std::string("\x01\x00\0\0", 4)},
               2,
               {{0, 0, kRed}, {1, 0, kBlue}}});
  // 16 bit 5-5-5: red then blue, each five bits widened to eight as the
  // display does (0x1F becomes 0xF8).
  c.push_back({"sixteen_bit",
               {.width = 2, .height = 1, .bitCount = 16, .pixels = std::string("\x00\x7C\x1F\x00", 4)},
               0,
               {{0, 0, qRgb(248, 0, 0)}, {1, 0, qRgb(0, 0, 248)}}});
  // 24 bit, 2 x 2, bottom-up: bottom row blue green, top row red white.
  c.push_back({"bottom_up_24",
               {.width = 2,
                .height = 2,
                .pixels = std::string("\xFF\0\0\0\xFF\0\0\0"
                                      "\0\0\xFF\xFF\xFF\xFF\0\0",
                                      16)},
               0,
               {{0, 0, kRed}, {1, 0, kWhite}, {0, 1, kBlue}, {1, 1, kGreen}}});
  // The same rows top-down (negative height): the first row stored is the top.
  c.push_back({"top_down_24",
               {.width = 2,
                .height = -2,
                .pixels = std::string("\xFF\0\0\0\xFF\0\0\0"
                                      "\0\0\xFF\xFF\xFF\xFF\0\0",
                                      16)},
               0,
               {{0, 0, kBlue}, {1, 0, kGreen}, {0, 1, kRed}, {1, 1, kWhite}}});
  // 32 bit.
  c.push_back({"thirty_two_bit",
               {.width = 1, .height = 1, .bitCount = 32, .pixels = std::string("\0\xFF\0\0", 4)},
               0,
               {{0, 0, kGreen}}});
  // A V5 header of 124 bytes: the colour data start after it, not at 54.
  c.push_back({"v5_header",
               {.headerSize = 124, .width = 1, .height = 1, .pixels = std::string("\0\0\xFF\0", 4)},
               0,
               {{0, 0, kRed}}});
  // Pixels at an offset beyond the colour table: the file header's offset counts.
  c.push_back({"pixel_offset_gap",
               {.width = 1, .height = 1, .pixels = std::string("\xFF\0\0\0", 4), .gap = 16},
               0,
               {{0, 0, kBlue}}});
  // Run-length 8 bit, 4 x 2: bottom row 3 x colour 1 and 1 x colour 2, top row 4 x colour 2.
  c.push_back({"rle8",
               {.width = 4,
                .height = 2,
                .bitCount = 8,
                .compression = 1,
                .sizeImage = 10,
                .clrUsed = 3,
                .palette = {0x000000, 0xFF0000, 0x0000FF},
                .pixels = std::string("\x03\x01\x01\x02\x00\x00\x04\x02\x00\x01", 10)},
               3,
               {{0, 1, kRed}, {2, 1, kRed}, {3, 1, kBlue}, {0, 0, kBlue}, {3, 0, kBlue}}});
  return c;
}

// A run-length 8-bit bitmap, 2 x 1, whose header claims 256 colours (no
// count of its own) with two in its table: the pixels start where the
// table's third entry would. Its codes run on past the image, so that a
// reader taking the claimed table finds bytes to take it from.
std::string RunLengthColoursPastTheTable() {
  std::string codes("\x02\x01", 2);
  for (int i = 0; i < 600; ++i) codes += std::string("\0\0", 2);
  codes += std::string("\0\x01", 2);
  return MakeBmp({.width = 2,
                  .height = 1,
                  .bitCount = 8,
                  .compression = 1,
                  .sizeImage = std::uint32_t(codes.size()),
                  .palette = {0x000000, 0xFF0000},
                  .pixels = codes});
}

TEST(DibLoad, LoadsEachLayoutWithItsColours) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    qv::MessageRecorder boxes;
    CDib dib;
    ASSERT_TRUE(dib.AttachMapFile(Write(dir, std::string(c.name) + ".bmp", MakeBmp(c.spec)), false));
    EXPECT_TRUE(boxes.Ids().empty());
    EXPECT_EQ(dib.GetSize(), QSize(c.spec.width, std::abs(c.spec.height)));
    EXPECT_EQ(dib.ColorTableEntries(), c.colourEntries);
    EXPECT_EQ(dib.HasPalette(), c.colourEntries > 0);
    for (const auto& [x, y, colour] : c.pixels)
      EXPECT_EQ(dib.Image().pixel(x, y) & 0xFFFFFF, colour & 0xFFFFFF) << x << "," << y;
  }
}

TEST(DibLoad, RefusesBadFilesWithTheirMessage) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  const std::string good = MakeBmp({.width = 2, .height = 2, .pixels = std::string(16, '\x7F')});
  std::string badHeaderSize = good;
  badHeaderSize[14] = 41;
  std::string hugeOffset = good;
  hugeOffset[10] = '\xF0';
  std::string rleTooShort = MakeBmp({.width = 4,
                                     .height = 2,
                                     .bitCount = 8,
                                     .compression = 1,
                                     .sizeImage = 64,
                                     .clrUsed = 2,
                                     .palette = {0, 0xFFFFFF},
                                     .pixels = std::string("\x04\x01\0\x01", 4)});
  struct Bad {
    const char* name;
    std::string bytes;
    bool create;
    unsigned id;
  } cases[] = {
      {"missing", "", false, 32097},
      {"empty", "", true, 32097},
      {"bad_magic", "MB" + good.substr(2), true, 32098},
      {"one_byte", "B", true, 32098},
      {"truncated_pixels", good.substr(0, good.size() - 3), true, 32099},
      {"truncated_header", good.substr(0, 30), true, 32099},
      {"unknown_header_size", badHeaderSize, true, 32098},
      {"offset_past_end", hugeOffset, true, 32099},
      {"rle_shorter_than_its_size", rleTooShort, true, 32099},
      {"bit_count_7", MakeBmp({.bitCount = 7, .pixels = std::string(4, '\0')}), true, 32098},
      {"zero_width", MakeBmp({.width = 0, .pixels = std::string(4, '\0')}), true, 32098},
      {"run_length_colours_past_the_table", RunLengthColoursPastTheTable(), true, 32098},
      {"rle8_claiming_8197_x_8193", qvtest::RunLengthClaimingAHugePicture(8197, 8193, 8), true, 32098},
      {"rle4_claiming_511_x_48388", qvtest::RunLengthClaimingAHugePicture(511, 48388, 4), true, 32098},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".bmp";
    if (c.create) Write(dir, std::string(c.name) + ".bmp", c.bytes);
    qv::MessageRecorder boxes;
    CDib dib;
    EXPECT_FALSE(dib.AttachMapFile(path, false));
    ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{c.id});
    EXPECT_EQ(boxes.Shown()[0].flags & 0xF0u, unsigned(qv::MB_ICONSTOP));
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
    QImage page(10, 10, QImage::Format_RGB32);
    QPainter p(&page);
    EXPECT_FALSE(dib.Draw(&p, QPoint(0, 0), QSize(5, 5)));
  }
  // A file larger than any logo's is refused unread: 64 MB (sparse) that
  // begin with a whole 2 x 2 run-length bitmap.
  {
    const std::string path = Write(dir, "large.bmp", qvtest::RunLengthBmp(2, 2, 8, std::string("\x02\x01\0\0", 4)));
    std::filesystem::resize_file(path, std::uintmax_t(64) << 20);
    qv::MessageRecorder boxes;
    CDib dib;
    EXPECT_FALSE(dib.AttachMapFile(path, false));
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32098});
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
  }
}

// A logo as large as a logo can be, plain or in a few bytes of run-length
// codes, loads and draws each pixel as its bits give it; a picture one row or
// one column past that is refused as no logo, before any picture is made.
TEST(DibLoad, TakesTheLargestLogoAndRefusesOnePixelMore) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_largest");
  // 1 bit: the bottom row's first pixel and the top row's last pixel ink,
  // the rest paper.
  const auto mono = [](std::int32_t width, std::int32_t rows) {
    const std::size_t stride = std::size_t(width + 31) / 32 * 4;
    std::string bits(stride * std::size_t(rows), '\0');
    bits[0] = '\x80';
    bits[bits.size() - stride + std::size_t(width - 1) / 8] = char(0x80 >> ((width - 1) % 8));
    return MakeBmp({.width = width, .height = rows, .bitCount = 1, .palette = {0xFFFFFF, 0}, .pixels = bits});
  };
  // 8 bits: three ink pixels at the bottom left, a jump of 200 rows, two at
  // the left of that row; 14 bytes for the whole picture.
  const auto runLength = [](std::int32_t width, std::int32_t rows) {
    return qvtest::RunLengthBmp(width, rows, 8, std::string("\x03\x01\0\x02\0\xC8\0\0\x02\x01\0\0\0\x01", 14));
  };
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, int>> ink;  // from the bottom left; nothing else is ink
  } taken[] = {
      {"1 bit, 4096 x 1024", mono(4096, 1024), {{0, 0}, {4095, 1023}}},
      {"8 bit run-length, 2048 x 2048", runLength(2048, 2048), {{0, 0}, {1, 0}, {2, 0}, {0, 201}, {1, 201}}},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.name);
    qv::MessageRecorder boxes;
    CDib dib;
    ASSERT_TRUE(dib.AttachMapFile(Write(dir, "LOGO.BMP", c.bytes), false));
    EXPECT_TRUE(boxes.Ids().empty());
    const QImage image = dib.Image().convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::pair<int, int>> ink;
    for (int y = 0; y < image.height(); ++y) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x)
        if (row[x] < 128) ink.emplace_back(x, image.height() - 1 - y);
    }
    std::sort(ink.begin(), ink.end());
    std::vector<std::pair<int, int>> expected = c.ink;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ink, expected);
  }
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"1 bit, 4096 x 1025", mono(4096, 1025)},
      {"1 bit, 4097 x 1", mono(4097, 1)},
      {"1 bit, 1 x 4097", mono(1, 4097)},
      {"8 bit run-length, 2049 x 2048", runLength(2049, 2048)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    qv::MessageRecorder boxes;
    CDib dib;
    EXPECT_FALSE(dib.AttachMapFile(Write(dir, "LOGO.BMP", c.bytes), false));
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32098});
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
  }
  EXPECT_EQ(CDib(QSize(4096, 1024), 1).GetSize(), QSize(4096, 1024));
  EXPECT_EQ(CDib(QSize(2048, 2049), 1).GetSize(), QSize(0, 0));
}

TEST(DibLoad, MessageTextsAreTheProgramsOwn) {
  qv::MessageRecorder boxes;
  CDib dib;
  dib.AttachMapFile("/nonexistent/LOGO.BMP", false);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Could not open bitmap file.Bitmap file is empty.");
  EXPECT_EQ(qv::LoadString(32098), "Invalid bitmap file");
  EXPECT_EQ(qv::LoadString(32099), "Could not read bitmap");
  EXPECT_EQ(qv::LoadString(32100), "Could not write bitmap");
}

std::string Written(const CDib& dib) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!dib.WriteBmp(buffer)) return "(not written)";
  return out.toStdString();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every layout the logo may come in goes out byte for byte as it came in,
// whether it was read from a path, from an open file or through the archive.
TEST(DibFile, WritesBackEveryByteItRead) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_rw");
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = MakeBmp(c.spec);
    qv::MessageRecorder boxes;
    CDib mapped;
    ASSERT_TRUE(mapped.AttachMapFile(Write(dir, std::string(c.name) + ".bmp", bytes), false));
    EXPECT_EQ(Written(mapped), bytes);

    QByteArray data = QByteArray::fromStdString(bytes + "trailing bytes of a longer archive");
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    CDib read;
    ASSERT_TRUE(read.ReadBmp(in));
    EXPECT_EQ(in.pos(), qint64(bytes.size())) << "reads the bitmap and no further";
    EXPECT_EQ(Written(read), bytes);
    EXPECT_EQ(read.Image(), mapped.Image());

    QByteArray archive;
    QBuffer store(&archive);
    store.open(QIODevice::WriteOnly);
    ASSERT_TRUE(read.Serialize(store, true));
    store.close();
    store.open(QIODevice::ReadOnly);
    CDib loaded;
    ASSERT_TRUE(loaded.Serialize(store, false));
    EXPECT_EQ(Written(loaded), bytes);
    EXPECT_TRUE(boxes.Ids().empty());
  }
}

// A file read from an open file is checked before any size in it becomes a
// length: a file that ends early, claims more than it holds or is no bitmap
// is refused with its message and leaves nothing behind.
TEST(DibFile, ReadingRefusesBadFilesWithTheirMessage) {
  const std::string good = MakeBmp({.width = 2, .height = 2, .pixels = std::string(16, '\x7F')});
  std::string offsetInHeader = good;
  offsetInHeader[10] = 20;
  std::string offsetPastEnd = good;
  offsetPastEnd[10] = '\xF0';
  // 2000 x 2000 at 24 bits claims 12 MB with 16 bytes there; 65535 squared
  // claims more than any logo.
  std::string claimsMore = good, claimsTooMuch = good;
  for (std::string* s : {&claimsMore, &claimsTooMuch}) {
    const std::uint32_t side = s == &claimsMore ? 2000 : 65535;
    for (int k = 0; k < 4; ++k) (*s)[18 + k] = (*s)[22 + k] = char((side >> (8 * k)) & 0xFF);
  }
  const std::string rleWithoutSize = MakeBmp({.width = 4,
                                              .height = 1,
                                              .bitCount = 8,
                                              .compression = 1,
                                              .clrUsed = 2,
                                              .palette = {0, 0xFFFFFF},
                                              .pixels = std::string("\x04\x01\0\x01", 4)});
  const struct {
    const char* name;
    std::string bytes;
    unsigned id;
  } cases[] = {
      {"empty", "", 32099},
      {"file_header_cut", good.substr(0, 10), 32099},
      {"not_a_bitmap", "MB" + good.substr(2), 32098},
      {"header_cut", good.substr(0, 30), 32099},
      {"bits_cut", good.substr(0, good.size() - 3), 32099},
      {"offset_inside_the_header", offsetInHeader, 32098},
      {"offset_past_the_end", offsetPastEnd, 32099},
      {"claims_more_than_it_holds", claimsMore, 32099},
      {"claims_more_than_any_logo", claimsTooMuch, 32098},
      {"run_length_without_its_size", rleWithoutSize, 32098},
      {"run_length_colours_past_the_table", RunLengthColoursPastTheTable(), 32098},
      {"rle8_claiming_8197_x_8193", qvtest::RunLengthClaimingAHugePicture(8197, 8193, 8), 32098},
      {"rle4_claiming_511_x_48388", qvtest::RunLengthClaimingAHugePicture(511, 48388, 4), 32098},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray data = QByteArray::fromStdString(c.bytes);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    qv::MessageRecorder boxes;
    CDib dib;
    EXPECT_FALSE(dib.ReadBmp(in));
    ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{c.id});
    EXPECT_EQ(boxes.Shown()[0].flags & 0xF0u, unsigned(qv::MB_ICONSTOP));
    EXPECT_EQ(dib.GetSize(), QSize(0, 0));
    EXPECT_EQ(Written(dib), "(not written)");
  }
}

// An empty 8-bit bitmap of 3 x 2: its header as laid down here, no bits
// until the section gives them; the caller's colours and pixels then go out
// as this file.
TEST(DibFile, ASizedBitmapTakesItsBitsFromTheSection) {
  qvtest::App();
  CDib dib(QSize(3, 2), 8);
  EXPECT_EQ(dib.GetSize(), QSize(3, 2));
  EXPECT_EQ(dib.ColorTableEntries(), 256);
  EXPECT_EQ(Written(dib), "(not written)") << "no bits yet";
  std::uint8_t* bits = dib.CreateDibSection();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(dib.CreateDibSection(), nullptr) << "one section only";
  EXPECT_EQ(dib.ImageSize(), 8);
  std::uint8_t* table = dib.ColorTable();
  ASSERT_NE(table, nullptr);
  table[4 + 2] = 0xFF;                                    // entry 1 red (blue, green, red, 0)
  const std::uint8_t rows[8] = {1, 0, 1, 0, 0, 1, 0, 0};  // bottom row first, each padded to 4 bytes
  std::copy(std::begin(rows), std::end(rows), bits);
  std::string expected("BM\x3E\x04\0\0\0\0\0\0\x36\x04\0\0", 14);  // 1086 bytes, bits at 1078
  expected += std::string(
      "\x28\0\0\0"             // header size 40
      "\x03\0\0\0\x02\0\0\0"   // 3 x 2
      "\x01\0\x08\0"           // one plane, 8 bits
      "\0\0\0\0\x08\0\0\0"     // no compression, 8 bytes of bits
      "\0\0\0\0\0\0\0\0"       // resolutions 0
      "\0\x01\0\0\0\x01\0\0",  // 256 colours used and important
      40);
  std::string colours(1024, '\0');
  colours[4 + 2] = '\xFF';
  expected += colours + std::string(reinterpret_cast<const char*>(rows), 8);
  EXPECT_EQ(Written(dib), expected);
  const QImage image = dib.CreateDeviceBitmap();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, kRed & 0xFFFFFF) << "bottom left";
  EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, kRed & 0xFFFFFF) << "top middle";
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kBlack & 0xFFFFFF);
  EXPECT_FALSE(dib.Compress(true)) << "the caller holds a section's bits";

  for (const int bitCount : {0, 7, 64}) EXPECT_EQ(CDib(QSize(3, 2), bitCount).GetSize(), QSize(0, 0)) << bitCount;
  EXPECT_EQ(CDib(QSize(0, 2), 8).GetSize(), QSize(0, 0));
}

// Run-length coding of 4- and 8-bit images against hand-made bits: plain
// rows compress to runs and back to the same rows, and the picture stays.
TEST(DibFile, CompressesFourAndEightBitImagesAndBack) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_rle");
  std::vector<std::uint32_t> pal(16, 0);
  pal[3] = 0xFF0000, pal[9] = 0x0000FF, pal[5] = 0x00FF00, pal[7] = 0xFFFFFF, pal[2] = 0x808080;
  const struct {
    const char* name;
    BmpSpec plain;
    std::string coded;
    std::uint32_t compression;
  } cases[] = {
      // 8 bit 4 x 2: bottom row 5 5 5 7, top row 2 2 2 2.
      {"rle8",
       {.width = 4,
        .height = 2,
        .bitCount = 8,
        .clrUsed = 16,
        .palette = pal,
        .pixels = std::string("\5\5\5\7\2\2\2\2", 8)},
       std::string("\x03\x05\x01\x07\0\0\x04\x02\0\x01", 10),
       1},
      // 4 bit 5 x 1: 3 3 3 3 9, the row padded to 4 bytes.
      {"rle4",
       {.width = 5, .height = 1, .bitCount = 4, .palette = pal, .pixels = std::string("\x33\x33\x90\0", 4)},
       std::string("\x04\x33\x01\x99\0\x01", 6),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDib dib;
    ASSERT_TRUE(dib.AttachMapFile(Write(dir, std::string(c.name) + ".bmp", MakeBmp(c.plain)), false));
    const QImage before = dib.Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(dib.Compress(true));
    EXPECT_EQ(std::string(dib.Bits().begin(), dib.Bits().end()), c.coded);
    EXPECT_EQ(qv::le::GetU32(dib.InfoBytes().data() + 16), c.compression);
    EXPECT_EQ(qv::le::GetU32(dib.InfoBytes().data() + 20), c.coded.size());
    EXPECT_EQ(dib.Image().convertToFormat(QImage::Format_RGB32), before);
    EXPECT_TRUE(dib.Compress(true)) << "already compressed";
    ASSERT_TRUE(dib.Compress(false));
    EXPECT_EQ(std::string(dib.Bits().begin(), dib.Bits().end()), c.plain.pixels);
    EXPECT_EQ(qv::le::GetU32(dib.InfoBytes().data() + 16), 0u);
  }
  CDib rgb;
  ASSERT_TRUE(rgb.AttachMapFile(Write(dir, "rgb.bmp", MakeBmp({.pixels = std::string(4, '\0')})), false));
  EXPECT_FALSE(rgb.Compress(true)) << "24 bits have no run-length form";
}

// Run-length bits of another program: absolute runs, a jump, and codes that
// reach past the row, the image or the bits themselves; whatever lies inside
// the image is kept, nothing outside it is written.
TEST(DibFile, ExpandsForeignRunLengthBitsWithinTheImage) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_rle_in");
  const struct {
    const char* name;
    std::string coded;
    std::string plain;
  } cases[] = {
      {"absolute_and_jump",
       std::string("\0\x03\1\2\3\0"  // three pixels as they are, padded
                   "\x01\x04\0\0"    // one more, end of row
                   "\0\x02\x02\0"    // jump two pixels right
                   "\x02\x09\0\x01",
                   18),
       std::string("\1\2\3\4\0\0\x09\x09", 8)},
      {"run_past_the_row", std::string("\x09\x06\0\0\x02\x01\0\x01", 8), std::string("\6\6\6\6\1\1\0\0", 8)},
      {"jump_past_the_image", std::string("\x01\x05\0\x02\x01\x09\x03\x07\0\x01", 10),
       std::string("\5\0\0\0\0\0\0\0", 8)},
      {"no_end_code", std::string("\x01\x05\x01\x06", 4), std::string("\5\6\0\0\0\0\0\0", 8)},
      // An absolute run longer than the bits left: no picture, refused.
      {"absolute_past_the_bits", std::string("\x01\x05\0\x20\1\2", 6), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::MessageRecorder boxes;
    CDib dib;
    const bool read = dib.AttachMapFile(Write(dir, std::string(c.name) + ".bmp",
                                              MakeBmp({.width = 4,
                                                       .height = 2,
                                                       .bitCount = 8,
                                                       .compression = 1,
                                                       .sizeImage = std::uint32_t(c.coded.size()),
                                                       .clrUsed = 10,
                                                       .palette = std::vector<std::uint32_t>(10, 0),
                                                       .pixels = c.coded})),
                                        false);
    if (c.plain.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32098});
      continue;
    }
    ASSERT_TRUE(read);
    ASSERT_TRUE(dib.Compress(false));
    EXPECT_EQ(std::string(dib.Bits().begin(), dib.Bits().end()), c.plain);
  }
}

// Saved to a file, the bitmap holds the file's copy; a file that cannot be
// written is reported and the bitmap stays as it was.
TEST(DibFile, SavesToAFileAndHoldsItsCopy) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_save");
  const std::string bytes = MakeBmp({.width = 2, .height = 1, .pixels = std::string("\xFF\0\0\0\xFF\0\0\0", 8)});
  CDib dib;
  ASSERT_TRUE(dib.AttachMapFile(Write(dir, "in.bmp", bytes), false));
  {
    qv::MessageRecorder boxes;
    EXPECT_FALSE(dib.SaveToMappedFile(dir + "/no such folder/out.bmp"));
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32100});
    EXPECT_EQ(Written(dib), bytes);
    EXPECT_FALSE(dib.IsMapped());
  }
  qv::MessageRecorder boxes;
  ASSERT_TRUE(dib.SaveToMappedFile(dir + "/out.bmp"));
  EXPECT_TRUE(boxes.Ids().empty());
  EXPECT_EQ(ReadFile(dir + "/out.bmp"), bytes);
  EXPECT_TRUE(dib.IsMapped());
  EXPECT_EQ(Written(dib), bytes);
  EXPECT_EQ(dib.GetSize(), QSize(2, 1));
}

TEST(DibDraw, StretchesTheWholeImageIntoTheRectangle) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  // 2 x 1: red, blue; drawn into 20 x 10 at (5, 5).
  CDib dib;
  ASSERT_TRUE(dib.AttachMapFile(
      Write(dir, "two.bmp", MakeBmp({.width = 2, .height = 1, .pixels = std::string("\0\0\xFF\xFF\0\0\0\0", 8)})),
      false));
  QImage page(40, 30, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    EXPECT_TRUE(dib.Draw(&p, QPoint(5, 5), QSize(20, 10)));
  }
  EXPECT_EQ(page.pixel(6, 6), kRed);
  EXPECT_EQ(page.pixel(14, 14), kRed);
  EXPECT_EQ(page.pixel(16, 6), kBlue);
  EXPECT_EQ(page.pixel(24, 14), kBlue);
  EXPECT_EQ(page.pixel(25, 10), kWhite);
  EXPECT_EQ(page.pixel(10, 15), kWhite);
  dib.Release();
  EXPECT_EQ(dib.GetSize(), QSize(0, 0));
}

// Run-length bitmaps of odd sizes whose codes stop short of the image
// (bits shorter than it, no end code), reach past the row or the image, or
// name colours past the colour table, drawn as they are and stretched: each
// pixel is the colour its code gives, colour 0 where no code reaches, black
// past the table, and nothing but the image's own bits is read.
TEST(DibDraw, RunLengthBitmapsDrawEachPixelAsItsCodeGivesIt) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page_rle_draw");
  std::vector<std::uint32_t> sixteen(16, 0x808080);
  sixteen[0] = 0xFFFFFF, sixteen[1] = 0xFF0000, sixteen[2] = 0x00FF00, sixteen[3] = 0x0000FF;
  const std::vector<std::uint32_t> four{0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
  const QRgb W = kWhite, R = kRed, G = kGreen, B = kBlue, K = kBlack;
  const struct {
    const char* name;
    BmpSpec spec;
    std::vector<std::vector<QRgb>> rows;  // from the top
  } cases[] = {
      {"4 bits, 4 x 2, 8 bytes of codes, 16 colours",
       {.width = 4,
        .height = 2,
        .bitCount = 4,
        .compression = 2,
        .sizeImage = 8,
        .clrUsed = 16,
        .palette = sixteen,
        .pixels = std::string("\x03\x12\0\0\x02\x33\0\x01", 8)},
       {{B, B, W, W}, {R, G, R, W}}},
      {"8 bits, 3 x 3, codes that end in the first row",
       {.width = 3,
        .height = 3,
        .bitCount = 8,
        .compression = 1,
        .sizeImage = 2,
        .clrUsed = 4,
        .palette = four,
        .pixels = std::string("\x02\x01", 2)},
       {{W, W, W}, {W, W, W}, {R, R, W}}},
      {"8 bits, 5 x 1, runs past the row and the image",
       {.width = 5,
        .height = 1,
        .bitCount = 8,
        .compression = 1,
        .sizeImage = 10,
        .clrUsed = 4,
        .palette = four,
        .pixels = std::string("\x02\x01\x09\x02\0\0\x03\x03\0\x01", 10)},
       {{R, R, G, G, G}}},
      {"4 bits, 3 x 2, an absolute run with colours past a table of two",
       {.width = 3,
        .height = 2,
        .bitCount = 4,
        .compression = 2,
        .sizeImage = 6,
        .clrUsed = 2,
        .palette = {0xFFFFFF, 0xFF0000},
        .pixels = std::string("\0\x03\x15\x30\0\x01", 6)},
       {{W, W, W}, {R, K, K}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDib dib;
    ASSERT_TRUE(dib.AttachMapFile(Write(dir, "rle.bmp", MakeBmp(c.spec)), false));
    const int w = c.spec.width, h = c.spec.height;
    for (const int scale : {1, 3, 37}) {
      SCOPED_TRACE(scale);
      QImage page(w * scale, h * scale, QImage::Format_RGB32);
      page.fill(qRgb(255, 0, 255));
      {
        QPainter p(&page);
        ASSERT_TRUE(dib.Draw(&p, QPoint(0, 0), QSize(w * scale, h * scale)));
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(page.pixel(x * scale + scale / 2, y * scale + scale / 2), c.rows[y][x]) << x << ", " << y;
    }
  }
}

TEST(DibLogo, FoundInAnyLetterCaseAndLogoBeforeTheSecondName) {
  const std::string dir = qv::test::TempDir("print_page");
  {
    // Neither: no logo, and no box about it.
    qv::MessageRecorder boxes;
    EXPECT_EQ(qv::print::FindLogoBitmap(dir), "");
    CDib dib;
    EXPECT_FALSE(qv::print::AttachLogoBitmap(dib, dir));
    EXPECT_TRUE(boxes.Shown().empty());
  }
  Write(dir, "tb_logo2.bmp", "x");
  EXPECT_EQ(qv::print::FindLogoBitmap(dir), dir + "/tb_logo2.bmp");
  Write(dir, "Logo.Bmp", "x");
  EXPECT_EQ(qv::print::FindLogoBitmap(dir), dir + "/Logo.Bmp");
}

}  // namespace

namespace {
// The program folder ships a logo of its own: a plain bitmap that the page
// and the chart heading read without a box.
TEST(DibLogo, TheProgramFolderShipsALogo) {
  qv::MessageRecorder boxes;
  CDib dib;
  ASSERT_TRUE(qv::print::AttachLogoBitmap(dib, QV_PROGRAM_DIR));
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_GE(dib.GetSize().width(), 64);
  EXPECT_GE(dib.GetSize().height(), 64);
  // Ink and paper both: a picture, not a blank.
  const QImage image = dib.Image().convertToFormat(QImage::Format_Grayscale8);
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, image.width() * image.height() / 20);
  EXPECT_LT(dark, image.width() * image.height() / 2);
}
}  // namespace

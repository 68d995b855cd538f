// A device-independent bitmap kept as the bytes of a BMP file: the info
// header with its colour table, and the pixel bits. It reads and writes BMP
// files byte for byte, converts 4- and 8-bit images between plain and
// run-length-encoded bits, makes an empty bitmap of a size whose bits the
// caller fills, and draws scaled into a rectangle of a page (the logo of the
// printed log heading). Every size taken from a file is checked against the
// file, and against what a logo can be, before it becomes a length or an
// index.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

class QIODevice;
class QPainter;

namespace qv::print {

class CDib {
 public:
  CDib() = default;
  // An empty bitmap of SIZE and BITCOUNT (1, 4, 8, 16, 24 or 32): a 40-byte
  // header (planes 1, no compression, the image size its rows padded to 32
  // bits, resolutions 0, used and important colours the colour-table size),
  // a zeroed colour table and no bits yet (see CreateDibSection). Another
  // bit count, or a size that is not positive or larger than a logo can be,
  // leaves the bitmap empty.
  CDib(QSize size, int bitCount);
  ~CDib() { Release(); }
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  // Reads the BMP file at PATH. A file that is missing or empty shows 32097,
  // one that does not begin with "BM" or that would not draw 32098 (a header
  // that cannot be decoded, a colour table it claims that runs into the
  // pixels, a picture larger than a logo can be, run-length codes that end
  // inside a run: each refused before any picture is made; a file larger
  // than any logo's, refused unread; the reason goes to the trace), one that
  // ends before its pixels do 32099 (each with the stop icon); the result is
  // then false and the bitmap holds no image. A bitmap taken draws. SHARE is
  // kept for the callers' sake: the file is read at once and not held open.
  bool AttachMapFile(const std::string& path, bool share);
  // Reads a BMP file from FILE's current position: the 14-byte file header,
  // the header and colour table up to the file header's bits offset, then the
  // bits. A short file or a failed read shows 32099, a file that is no
  // bitmap or would not draw 32098 (as AttachMapFile); false then, and the
  // bitmap holds nothing.
  bool ReadBmp(QIODevice& file);
  // Writes the bitmap as a BMP file to FILE: the file header ("BM", the
  // file's size, bits offset = 14 + header and colour table), the header with
  // its colour table, the bits. False without bits, or after 32100 when a
  // write fails.
  bool WriteBmp(QIODevice& file) const;
  // Writes the bitmap to a new file at PATH (whole, replacing any file of
  // that name only when complete), then holds the file's copy instead of its
  // own: the bitmap is then read-only, as a mapped file is. False (and the
  // bitmap unchanged) when the file cannot be written: 32100.
  bool SaveToMappedFile(const std::string& path);
  // Stores the bitmap into ARCHIVE (STORING) or loads it from there, as a
  // BMP file (WriteBmp, ReadBmp).
  bool Serialize(QIODevice& archive, bool storing);

  // Re-encodes a 4- or 8-bit image: COMPRESS gives run-length-encoded bits
  // (RLE4, RLE8), else plain rows. False for other bit counts, for a bitmap
  // without bits and for a DIB section (whose bits the caller holds).
  bool Compress(bool compress);
  // Gives a bitmap that has a header and no bits yet its bits, zeroed, for
  // the caller to fill: the pointer to them, null otherwise.
  std::uint8_t* CreateDibSection();
  // The bitmap as an image of its own for the caller (null without bits).
  QImage CreateDeviceBitmap() const;

  // (width, height) of the bitmap, (0, 0) without one.
  QSize GetSize() const;
  // Draws the whole bitmap stretched into the rectangle at ORIGIN with SIZE;
  // false without a bitmap. The image goes into a PDF without lossy
  // compression.
  bool Draw(QPainter* dc, QPoint origin, QSize size) const;
  // Frees the bitmap.
  void Release();

  // Entries of the colour table: the header's count of used colours, else 2,
  // 16 or 256 by the bit count (0 above 8 bits). A bitmap with a colour table
  // has a palette.
  int ColorTableEntries() const { return colorEntries_; }
  bool HasPalette() const { return colorEntries_ > 0; }
  // The colour table (blue, green, red, 0 per entry), null without a header.
  std::uint8_t* ColorTable();
  // The header with its colour table, and the bits, as a BMP file holds them.
  const std::vector<std::uint8_t>& InfoBytes() const { return info_; }
  const std::vector<std::uint8_t>& Bits() const { return bits_; }
  int ImageSize() const { return static_cast<int>(bits_.size()); }
  bool IsSection() const { return section_; }
  bool IsMapped() const { return mapped_; }
  // The bitmap decoded as it is drawn (null without bits).
  QImage Image() const;

 private:
  // Takes a whole BMP file's bytes (checked); the message id that refuses
  // them, 0 when taken.
  unsigned Attach(const std::vector<std::uint8_t>& file);
  std::vector<std::uint8_t> FileBytes() const;

  std::vector<std::uint8_t> info_;  // the header, its colour table (and any gap before the bits)
  std::vector<std::uint8_t> bits_;
  bool hasBits_ = false;
  int colorEntries_ = 0;
  bool section_ = false;
  bool mapped_ = false;
};

// The logo of the heading in FOLDER: "LOGO.BMP", else "TB_LOGO2.BMP", each
// found whatever the letter case of its name; empty when neither exists.
std::string FindLogoBitmap(const std::string& folder);
// Attaches the logo of FOLDER to DIB; false without one. A folder without a
// logo file simply has no logo (no box); a logo file that cannot be read is
// reported as AttachMapFile reports it.
bool AttachLogoBitmap(CDib& dib, const std::string& folder);

}  // namespace qv::print

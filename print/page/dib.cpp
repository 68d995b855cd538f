#include "print/page/dib.h"

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/files/atomic_file.h"
#include "platform/files/byte_order.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/text/msgbox.h"
#include "platform/trace/trace.h"

namespace qv::print {

namespace {

constexpr unsigned kIdsOpenFailed = 32097;
constexpr unsigned kIdsInvalid = 32098;
constexpr unsigned kIdsReadFailed = 32099;
constexpr unsigned kIdsWriteFailed = 32100;

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
// Header offsets of the fields the class reads or changes.
constexpr std::size_t kBiWidth = 4, kBiHeight = 8, kBiPlanes = 12, kBiBitCount = 14, kBiCompression = 16,
                      kBiSizeImage = 20, kBiClrUsed = 32, kBiClrImportant = 36;
// The most a header with its colour table (and a gap) may take before the
// bits.
constexpr std::uint32_t kMostInfoBytes = 1 << 16;

// What a logo can be. The heading draws it into its logo box: 397 x 396 dots
// on the chart recorder; on a printed page a sixth of the page's length by a
// quarter of its width, about 50 mm a side on A4 or Letter. 2 048 pixels
// across that box are 1 000 dpi, finer than a heading is printed: a picture
// of more pixels holds only detail no heading shows, and a side longer than
// 4 096 pixels is no logo's shape (a banner of 4 096 x 1 024 still is). Every
// size a bitmap claims is held against this before a byte of its picture is
// made, so that a few bytes of run-length codes never become a larger
// picture: deciding on a bitmap costs a step per byte of it and per pixel of
// a picture no larger than this.
constexpr std::int64_t kMostLogoSide = 4096;
constexpr std::int64_t kMostLogoPixels = std::int64_t(1) << 22;  // 2 048 x 2 048

bool FitsALogo(std::int64_t width, std::int64_t rows) {
  return width > 0 && rows > 0 && width <= kMostLogoSide && rows <= kMostLogoSide && width * rows <= kMostLogoPixels;
}

// The most bits of a logo: its largest picture at 32 bits a pixel (its
// run-length codes take at most two bytes a pixel and two a row). A file
// larger than its headers and these is no logo, and is refused unread.
constexpr std::int64_t kMostLogoBitsBytes = kMostLogoPixels * 4;
constexpr std::int64_t kMostLogoFileBytes = kFileHeaderSize + kMostInfoBytes + kMostLogoBitsBytes;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U16(const Bytes& b, std::size_t at) {
  return le::GetU16(b.data() + at);
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return le::GetU32(b.data() + at);
}

bool KnownBitCount(std::uint32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// Bytes of one plain row, padded to 32 bits.
std::int64_t Stride(std::int64_t width, std::uint32_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

// What the file's own headers say, checked against its length before any
// decoding: the pixel data start at the file header's offset (not right
// after a 40-byte header), and a file that ends before its pixels do is
// refused rather than drawn with garbage.
struct BmpLayout {
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows run top-down
  std::uint32_t bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t sizeImage = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t pixelOffset = 0;
  std::int64_t pixelBytes = 0;  // what the bits take in the file
};

// Reads the header at HEADER (bytes 14 on of a file of SIZE bytes); 0 when
// the layout is sound, else the message id that refuses the file.
unsigned ReadLayout(const Bytes& file, BmpLayout& l) {
  const auto size = static_cast<std::int64_t>(file.size());
  if (size < kFileHeaderSize + 4) return kIdsReadFailed;
  l.pixelOffset = U32(file, 10);
  l.headerSize = U32(file, 14);
  const bool core = l.headerSize == 12;
  if (!core && l.headerSize != 40 && l.headerSize != 52 && l.headerSize != 56 && l.headerSize != 64 &&
      l.headerSize != 108 && l.headerSize != 124)
    return kIdsInvalid;
  if (size < kFileHeaderSize + std::int64_t(l.headerSize)) return kIdsReadFailed;
  const std::size_t h = kFileHeaderSize;
  if (core) {
    l.width = U16(file, h + 4);
    l.height = U16(file, h + 6);
    l.bitCount = U16(file, h + 10);
  } else {
    l.width = std::int32_t(U32(file, h + kBiWidth));
    l.height = std::int32_t(U32(file, h + kBiHeight));
    l.bitCount = U16(file, h + kBiBitCount);
    l.compression = U32(file, h + kBiCompression);
    l.sizeImage = U32(file, h + kBiSizeImage);
    l.clrUsed = U32(file, h + kBiClrUsed);
  }
  if (!KnownBitCount(l.bitCount)) return kIdsInvalid;
  const std::int64_t rows = l.height < 0 ? -l.height : l.height;
  if (!FitsALogo(l.width, rows)) return kIdsInvalid;
  if (l.clrUsed > 256 && l.bitCount <= 8) return kIdsInvalid;
  if (l.pixelOffset < kFileHeaderSize + l.headerSize || l.pixelOffset > size) return kIdsReadFailed;
  if (l.compression == kBiRgb || l.compression == kBiBitfields) {
    l.pixelBytes = Stride(l.width, l.bitCount) * rows;
  } else if ((l.compression == kBiRle8 && l.bitCount == 8) || (l.compression == kBiRle4 && l.bitCount == 4)) {
    if (l.height < 0) return kIdsInvalid;  // run-length images are bottom-up only
    // At least the end-of-bitmap code; a size of 0 means the rest of the file.
    l.pixelBytes = l.sizeImage != 0 ? l.sizeImage : std::max<std::int64_t>(size - l.pixelOffset, 2);
  } else {
    return kIdsInvalid;
  }
  if (std::int64_t(l.pixelOffset) + l.pixelBytes > size) return kIdsReadFailed;
  return 0;
}

int ColourEntries(std::uint32_t clrUsed, std::uint32_t bitCount) {
  if (clrUsed != 0) return int(clrUsed);
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

bool Refuse(unsigned id) {
  ShowMessageId(id, MB_OK | MB_ICONSTOP);
  return false;
}

// Reads up to WANTED bytes from DEVICE onto the end of OUT, a piece at a
// time so that a size read from a file never becomes one allocation before
// the bytes are there; false when the device ends first.
bool ReadOnto(QIODevice& device, std::int64_t wanted, Bytes& out) {
  constexpr std::int64_t kPiece = 1 << 20;
  while (wanted > 0) {
    const std::int64_t piece = std::min(wanted, kPiece);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(piece));
    const qint64 got = device.read(reinterpret_cast<char*>(out.data() + at), piece);
    if (got != piece) return false;
    wanted -= piece;
  }
  return true;
}

// Run-length coding of 4- and 8-bit rows (bottom-up, as the bits lie).
// A run of one index is a count and the index (a 4-bit run repeats the
// index in both nibbles); 0 0 ends a row, 0 1 the bitmap.
Bytes EncodeRunLength(const Bytes& plain, std::int64_t width, std::int64_t rows, std::uint32_t bitCount) {
  const std::int64_t stride = Stride(width, bitCount);
  Bytes out;
  for (std::int64_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = plain.data() + y * stride;
    const auto pixel = [&](std::int64_t x) -> std::uint8_t {
      if (bitCount == 8) return row[x];
      return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    };
    for (std::int64_t x = 0; x < width;) {
      const std::uint8_t v = pixel(x);
      std::int64_t run = 1;
      while (x + run < width && run < 255 && pixel(x + run) == v) ++run;
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(bitCount == 8 ? v : static_cast<std::uint8_t>(v << 4 | v));
      x += run;
    }
    out.push_back(0);
    out.push_back(y + 1 == rows ? 1 : 0);
  }
  return out;
}

// Walks run-length bits in the order a reader takes them: a run of COUNT
// pixels of one index byte goes to RUN(x, y, count, byte), an absolute run of
// COUNT pixels whose indices lie from CODED[AT] on to ABSOLUTE(x, y, count,
// at); x and y are where the run begins, and may lie past the row or the
// image. 0 0 ends a row, 0 1 the bitmap, 0 2 dx dy moves; the walk also ends
// past the last of ROWS and where the bits end. One step per code, whatever
// the codes claim: false when the bits end inside an absolute run.
template <class Run, class Absolute>
bool WalkRunLength(const Bytes& coded, std::int64_t rows, std::uint32_t bitCount, Run run, Absolute absolute) {
  std::int64_t x = 0, y = 0;
  std::size_t i = 0;
  const std::size_t n = coded.size();
  while (i + 1 < n && y < rows) {
    const std::uint8_t count = coded[i], value = coded[i + 1];
    i += 2;
    if (count > 0) {
      run(x, y, count, value);
      x += count;
    } else if (value == 0) {  // end of row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (i + 1 >= n) break;
      x += coded[i];
      y += coded[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      const std::size_t bytes = bitCount == 8 ? value : (value + 1u) / 2;
      if (i + bytes > n) return false;
      absolute(x, y, value, i);
      x += value;
      i += (bytes + 1) & ~std::size_t(1);
    }
  }
  return true;
}

// Whether run-length bits for an image of ROWS rows are whole: read code by
// code, without making a pixel.
bool RunLengthWhole(const Bytes& coded, std::int64_t rows, std::uint32_t bitCount) {
  return WalkRunLength(
      coded, rows, bitCount, [](std::int64_t, std::int64_t, std::int64_t, std::uint8_t) {},
      [](std::int64_t, std::int64_t, std::int64_t, std::size_t) {});
}

// Plain rows from run-length bits into PLAIN, the image's rows zeroed.
// Every count is checked against the input and every pixel against the
// image: pixels a code puts outside the image are dropped (and never
// visited), and bits that end early leave the rest at index 0, as do bits
// that end inside an absolute run.
void ExpandRunLength(const Bytes& coded, std::int64_t width, std::int64_t rows, std::uint32_t bitCount,
                     std::uint8_t* plain) {
  const std::int64_t stride = Stride(width, bitCount);
  const auto put = [&](std::int64_t x, std::int64_t y, std::uint8_t v) {
    std::uint8_t& b = plain[y * stride + (bitCount == 8 ? x : x / 2)];
    if (bitCount == 8)
      b = v;
    else
      b = (x % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | v << 4) : static_cast<std::uint8_t>((b & 0xF0) | v);
  };
  const auto nibble = [&](std::uint8_t byte, std::int64_t k) -> std::uint8_t {
    return bitCount == 8 ? byte : (k % 2 == 0 ? byte >> 4 : byte & 0x0F);
  };
  // The pixels of a run starting at X that lie inside the image's row Y.
  const auto inside = [&](std::int64_t x, std::int64_t y, std::int64_t count) -> std::int64_t {
    return y < rows && x < width ? std::min(count, width - x) : 0;
  };
  WalkRunLength(
      coded, rows, bitCount,
      [&](std::int64_t x, std::int64_t y, std::int64_t count, std::uint8_t value) {
        const std::int64_t end = inside(x, y, count);
        if (bitCount == 8)
          std::fill_n(plain + y * stride + x, end, value);
        else
          for (std::int64_t k = 0; k < end; ++k) put(x + k, y, nibble(value, k));
      },
      [&](std::int64_t x, std::int64_t y, std::int64_t count, std::size_t at) {
        for (std::int64_t k = 0, end = inside(x, y, count); k < end; ++k)
          put(x + k, y, nibble(coded[at + static_cast<std::size_t>(bitCount == 8 ? k : k / 2)], k));
      });
}

Bytes DecodeRunLength(const Bytes& coded, std::int64_t width, std::int64_t rows, std::uint32_t bitCount) {
  Bytes plain(static_cast<std::size_t>(Stride(width, bitCount) * rows), 0);
  ExpandRunLength(coded, width, rows, bitCount, plain.data());
  return plain;
}

// The 14-byte file header of a BMP file whose header and colour table take
// INFO bytes and whose bits take BITS.
void PutFileHeader(std::uint8_t* file, std::size_t info, std::size_t bits) {
  const auto offset = static_cast<std::uint32_t>(kFileHeaderSize + info);
  std::fill_n(file, kFileHeaderSize, std::uint8_t(0));
  file[0] = 'B';
  file[1] = 'M';
  le::PutU32(file + 2, offset + static_cast<std::uint32_t>(bits));
  le::PutU32(file + 10, offset);
}

// A BMP file of INFO (the header and colour table) and BITS.
Bytes FileBytesOf(const Bytes& info, const Bytes& bits) {
  Bytes file(kFileHeaderSize, 0);
  PutFileHeader(file.data(), info.size(), bits.size());
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), bits.begin(), bits.end());
  return file;
}

// The image Qt's reader makes of a whole BMP file; null when it refuses it.
QImage DecodeBmp(const QByteArray& file) {
  QBuffer buffer;
  buffer.setData(file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

// The picture of a bitmap, or the message id that refuses it with the reason
// traced.
struct Decoded {
  QImage image;
  unsigned refusal = 0;
};

Decoded Refused(const char* why) {
  Trace("bitmap refused: %s\n", why);
  return {QImage(), kIdsInvalid};
}

// The one way from a header with its colour table (INFO) and its BITS to the
// picture that is drawn: taking a file decodes it here and so does every
// drawing, so a bitmap that was taken draws. Run-length bits are expanded
// into plain rows the image owns whole (a pixel no code reaches is index 0,
// never memory left as it was), and every index a pixel can hold gets a
// colour.
Decoded DecodeDib(const Bytes& info, const Bytes& bits) {
  if (info.size() < 12) return Refused("no header");
  const std::uint32_t headerSize = U32(info, 0);
  const bool core = headerSize == 12;
  if (!core && (headerSize < kInfoHeaderSize || info.size() < headerSize)) return Refused("header cut short");
  const std::uint32_t bitCount = core ? U16(info, 10) : U16(info, kBiBitCount);
  const std::uint32_t compression = core ? kBiRgb : U32(info, kBiCompression);
  const std::uint32_t clrUsed = core ? 0 : U32(info, kBiClrUsed);
  const std::int64_t width = core ? std::int64_t(U16(info, 4)) : std::int32_t(U32(info, kBiWidth));
  const std::int64_t height = core ? std::int64_t(U16(info, 6)) : std::int32_t(U32(info, kBiHeight));
  const std::int64_t rows = height < 0 ? -height : height;
  // The colour table the header claims (after the three colour masks a
  // 40-byte header of bit fields has) lies before the pixels: a table that
  // runs into them would be read from the pixels, and the pixels from past
  // the table.
  const std::uint64_t entries = clrUsed != 0 ? clrUsed : std::uint64_t(ColourEntries(0, bitCount));
  const std::uint64_t masks = headerSize == kInfoHeaderSize && compression == kBiBitfields ? 12 : 0;
  if (headerSize + masks + entries * (core ? 3 : 4) > info.size())
    return Refused("the header claims more colours than the table before the pixels holds");
  // The picture's size and its codes are checked before it is made: no
  // picture larger than a logo can be, no run-length bits that end inside a
  // run. Making it then takes a step per code and per pixel of the picture.
  if (!FitsALogo(width, rows)) return Refused("no logo is a picture of that size");
  const bool runLength = (compression == kBiRle8 || compression == kBiRle4) && height > 0;
  if (runLength && !RunLengthWhole(bits, height, bitCount))
    return Refused("the run-length codes end inside an absolute run");

  // The file the reader takes, made once: run-length bits are expanded
  // straight into its plain rows.
  const std::size_t bitsSize = runLength ? static_cast<std::size_t>(Stride(width, bitCount) * rows) : bits.size();
  QByteArray file(qsizetype(kFileHeaderSize + info.size() + bitsSize), '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(file.data());
  PutFileHeader(out, info.size(), bitsSize);
  std::copy(info.begin(), info.end(), out + kFileHeaderSize);
  if (runLength) {
    le::PutU32(out + kFileHeaderSize + kBiCompression, kBiRgb);
    le::PutU32(out + kFileHeaderSize + kBiSizeImage, static_cast<std::uint32_t>(bitsSize));
    ExpandRunLength(bits, width, rows, bitCount, out + kFileHeaderSize + info.size());
  } else {
    std::copy(bits.begin(), bits.end(), out + kFileHeaderSize + info.size());
  }
  QImage image = DecodeBmp(file);
  if (image.isNull()) return Refused("the image reader cannot decode it");
  // One past the colour table (a table shorter than the bit count allows)
  // draws black, as the display draws it, and is never looked up beyond the
  // table.
  const int indices = image.format() == QImage::Format_Indexed8                                           ? 256
                      : image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ? 2
                                                                                                          : 0;
  if (image.colorCount() < indices) {
    QList<QRgb> table = image.colorTable();
    table.resize(indices, qRgb(0, 0, 0));
    image.setColorTable(table);
  }
  return {std::move(image), 0};
}

}  // namespace

CDib::CDib(QSize size, int bitCount) {
  if (!KnownBitCount(static_cast<std::uint32_t>(bitCount))) return;
  if (!FitsALogo(size.width(), size.height())) return;
  colorEntries_ = ColourEntries(0, static_cast<std::uint32_t>(bitCount));
  info_.assign(kInfoHeaderSize + 4 * static_cast<std::size_t>(colorEntries_), 0);
  std::uint8_t* h = info_.data();
  le::PutU32(h, kInfoHeaderSize);
  le::PutU32(h + kBiWidth, static_cast<std::uint32_t>(size.width()));
  le::PutU32(h + kBiHeight, static_cast<std::uint32_t>(size.height()));
  le::PutU16(h + kBiPlanes, 1);
  le::PutU16(h + kBiBitCount, static_cast<std::uint16_t>(bitCount));
  le::PutU32(h + kBiCompression, kBiRgb);
  le::PutU32(h + kBiSizeImage,
             static_cast<std::uint32_t>(Stride(size.width(), static_cast<std::uint32_t>(bitCount)) * size.height()));
  le::PutU32(h + kBiClrUsed, static_cast<std::uint32_t>(colorEntries_));
  le::PutU32(h + kBiClrImportant, static_cast<std::uint32_t>(colorEntries_));
}

unsigned CDib::Attach(const Bytes& file) {
  Release();
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return kIdsInvalid;
  BmpLayout layout;
  if (const unsigned id = ReadLayout(file, layout)) return id;
  info_.assign(file.begin() + kFileHeaderSize, file.begin() + layout.pixelOffset);
  bits_.assign(file.begin() + layout.pixelOffset, file.begin() + layout.pixelOffset + layout.pixelBytes);
  hasBits_ = true;
  colorEntries_ = ColourEntries(layout.clrUsed, layout.bitCount);
  // Taken only when it draws: the bits decode as the header describes them,
  // the same way every drawing decodes them.
  if (const unsigned id = DecodeDib(info_, bits_).refusal) {
    Release();
    return id;
  }
  if (colorEntries_ > 0) Trace("CDib::MakePalette -- m_nColorTableEntries = %d\n", colorEntries_);
  return 0;
}

bool CDib::AttachMapFile(const std::string& path, bool /*share*/) {
  Release();
  // Only a regular file is read: a FIFO or device would block for good.
  const int fd = qv::OpenRegularFile(path);
  if (fd < 0) return Refuse(kIdsOpenFailed);
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || file.size() == 0) {
    if (!file.isOpen()) ::close(fd);
    return Refuse(kIdsOpenFailed);
  }
  if (file.size() > kMostLogoFileBytes) {
    Trace("bitmap refused: a file of %lld bytes is no logo\n", static_cast<long long>(file.size()));
    return Refuse(kIdsInvalid);
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() != file.size()) return Refuse(kIdsReadFailed);
  if (const unsigned id = Attach(Bytes(bytes.begin(), bytes.end()))) return Refuse(id);
  return true;
}

bool CDib::ReadBmp(QIODevice& file) {
  Release();
  Bytes bytes;
  if (!ReadOnto(file, kFileHeaderSize, bytes)) return Refuse(kIdsReadFailed);
  if (bytes[0] != 'B' || bytes[1] != 'M') return Refuse(kIdsInvalid);
  const std::uint32_t offset = U32(bytes, 10);
  if (offset < kFileHeaderSize + 12 || offset > kMostInfoBytes) return Refuse(kIdsInvalid);
  if (!ReadOnto(file, offset - kFileHeaderSize, bytes)) return Refuse(kIdsReadFailed);
  // The header tells how many bits follow; a header that claims more than
  // the file holds fails on their read. (Its layout is checked whole once the
  // bits are in.)
  Bytes probe = bytes;
  probe.resize(probe.size() + 2, 0);
  BmpLayout l;
  if (ReadLayout(probe, l) == kIdsInvalid) return Refuse(kIdsInvalid);
  const std::int64_t rows = l.height < 0 ? -l.height : l.height;
  const bool rle = l.compression == kBiRle8 || l.compression == kBiRle4;
  if (rle && l.sizeImage == 0) return Refuse(kIdsInvalid);
  const std::int64_t wanted = rle ? std::int64_t(l.sizeImage) : Stride(l.width, l.bitCount) * rows;
  if (wanted > kMostLogoBitsBytes) return Refuse(kIdsInvalid);
  if (!ReadOnto(file, wanted, bytes)) return Refuse(kIdsReadFailed);
  if (const unsigned id = Attach(bytes)) return Refuse(id);
  return true;
}

Bytes CDib::FileBytes() const {
  return FileBytesOf(info_, bits_);
}

bool CDib::WriteBmp(QIODevice& file) const {
  if (!hasBits_) return false;
  const Bytes bytes = FileBytes();
  if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
    return Refuse(kIdsWriteFailed);
  return true;
}

bool CDib::SaveToMappedFile(const std::string& path) {
  if (!hasBits_) return false;
  const Bytes bytes = FileBytes();
  if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return Refuse(kIdsWriteFailed);
  // The file's copy replaces the bitmap's own. It is read back rather than
  // mapped: a mapping of a file another program shortens faults on access.
  if (!AttachMapFile(path, false)) return false;
  mapped_ = true;
  return true;
}

bool CDib::Serialize(QIODevice& archive, bool storing) {
  if (auto* f = qobject_cast<QFileDevice*>(&archive)) f->flush();
  return storing ? WriteBmp(archive) : ReadBmp(archive);
}

bool CDib::Compress(bool compress) {
  if (!hasBits_ || section_ || info_.size() < kInfoHeaderSize || U32(info_, 0) < kInfoHeaderSize) return false;
  const std::uint32_t bitCount = U16(info_, kBiBitCount);
  if (bitCount != 4 && bitCount != 8) return false;
  const std::int64_t width = std::int32_t(U32(info_, kBiWidth)), height = std::int32_t(U32(info_, kBiHeight));
  const std::uint32_t compression = U32(info_, kBiCompression);
  const std::uint32_t coded = bitCount == 8 ? kBiRle8 : kBiRle4;
  if (compression != kBiRgb && compression != coded) return false;
  if (compression == (compress ? coded : kBiRgb)) return true;  // already so
  if (height <= 0) return false;                                // run-length images are bottom-up only
  bits_ = compress ? EncodeRunLength(bits_, width, height, bitCount) : DecodeRunLength(bits_, width, height, bitCount);
  le::PutU32(info_.data() + kBiCompression, compress ? coded : kBiRgb);
  le::PutU32(info_.data() + kBiSizeImage, static_cast<std::uint32_t>(bits_.size()));
  mapped_ = false;  // the new bits are the bitmap's own
  return true;
}

std::uint8_t* CDib::CreateDibSection() {
  if (info_.empty() || hasBits_) return nullptr;
  const std::int64_t width = std::int32_t(U32(info_, kBiWidth)), height = std::int32_t(U32(info_, kBiHeight));
  const std::int64_t rows = height < 0 ? -height : height;
  bits_.assign(static_cast<std::size_t>(Stride(width, U16(info_, kBiBitCount)) * rows), 0);
  hasBits_ = true;
  section_ = true;
  return bits_.data();
}

QImage CDib::CreateDeviceBitmap() const {
  return Image();
}

std::uint8_t* CDib::ColorTable() {
  if (info_.empty()) return nullptr;
  return info_.data() + U32(info_, 0);
}

QImage CDib::Image() const {
  if (!hasBits_) return {};
  return DecodeDib(info_, bits_).image;
}

QSize CDib::GetSize() const {
  if (info_.size() < 12) return QSize(0, 0);
  if (U32(info_, 0) == 12) return QSize(int(U16(info_, 4)), int(U16(info_, 6)));
  const std::int32_t height = std::int32_t(U32(info_, kBiHeight));
  return QSize(std::int32_t(U32(info_, kBiWidth)), height < 0 ? -height : height);
}

bool CDib::Draw(QPainter* dc, QPoint origin, QSize size) const {
  if (dc == nullptr) return false;
  const QImage image = Image();
  if (image.isNull()) return false;
  dc->save();
  dc->setRenderHint(QPainter::LosslessImageRendering, true);
  dc->drawImage(QRect(origin, size), image);
  dc->restore();
  return true;
}

void CDib::Release() {
  info_.clear();
  bits_.clear();
  hasBits_ = false;
  colorEntries_ = 0;
  section_ = false;
  mapped_ = false;
}

std::string FindLogoBitmap(const std::string& folder) {
  for (const char* name : {"LOGO.BMP", "TB_LOGO2.BMP"}) {
    const std::string path = FindFileNoCase(JoinPath(folder, name));
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

bool AttachLogoBitmap(CDib& dib, const std::string& folder) {
  const std::string path = FindLogoBitmap(folder);
  if (path.empty()) {
    Trace("no logo bitmap in %s\n", folder.c_str());
    return false;
  }
  return dib.AttachMapFile(path, false);
}

}  // namespace qv::print

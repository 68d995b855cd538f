// Arbitrary bytes as the logo bitmap of the program folder: the printed log
// heading draws it stretched onto a page, the recorder's heading form turns
// it into dots; read from an open file, the bitmap is re-encoded and
// written back. Neither may crash, read past the file or allocate without
// bound, whatever the file's header claims.
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/scratch_folder.h"
#include "print/page/dib.h"
#include "print/recorder/text_blocks.h"

namespace {

const std::string& Folder() {
  return qv::fuzz::ScratchFolder("fuzz_logo");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return -1;
  {
    std::ofstream out(Folder() + "/LOGO.BMP", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qv::print::CDib dib;
  if (dib.AttachMapFile(qv::print::FindLogoBitmap(Folder()), false)) {
    QImage page(160, 80, QImage::Format_RGB32);
    QPainter painter(&page);
    if (!dib.Draw(&painter, QPoint(4, 4), QSize(150, 70))) __builtin_trap();
    (void)dib.ColorTableEntries();
  }
  // The same bytes read from an open file, re-encoded both ways and
  // written back.
  {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    qv::print::CDib read;
    if (read.ReadBmp(in)) {
      (void)read.Compress(false);
      (void)read.Compress(true);
      QByteArray out;
      QBuffer file(&out);
      file.open(QIODevice::WriteOnly);
      if (!read.WriteBmp(file)) __builtin_trap();
    }
  }
  (void)qv::LogHeadingForm(nullptr, Folder());
  return 0;
}

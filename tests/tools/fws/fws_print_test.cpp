// The full-wave sonic view's printed log: a recorded full-wave log printed to
// PDF through the cement-bond view's page path, read back with poppler's
// tools: near and far strips 480 samples wide, the segments up to 9 on paper.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <filesystem>

#include "header/header.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_files.h"
#include "tests/tools/waveform/print_to_pdf.h"
#include "tests/tools/waveform/waveform_test_doc.h"
#include "tools/fws/fws_document.h"
#include "tools/fws/fws_view.h"
#include "tools/waveform/waveform_print.h"

namespace fs = std::filesystem;

namespace {

CurveRecord Curve(int channel, int track, const char* title) {
  CurveRecord c;
  c.headerFlag = c.scaleFlag = 1;
  c.physicalChannel = channel;
  c.firstTrack = c.lastTrack = track;
  c.scaleMaximum = 400;
  c.description = c.shortTitle = title;
  return c;
}

// A recorded full-wave log of twelve firings replayed into its view.
struct Replayed {
  qv::CFWSDocument log;
  waveformtest::ViewDoc doc;
  CFWSView view{300};

  explicit Replayed(const char* name) {
    const fs::path folder = qv::test::TempDir(name);
    waveformtest::WriteLog(folder, 12, 10, 0, 0, 10, true);
    qv::LogSetup& s = log.Setup();
    s.pathStem = (folder / "WELL.").string();
    s.logMode = 10;
    s.depthStep = 10;
    s.depthScale = 200;
    ReadHeaderInfo((folder / "WELL.hed").string(), &log.Header());
    doc.live = false;
    std::vector<TrackRecord> tracks(4);
    for (int i = 0; i < 4; ++i) tracks[static_cast<std::size_t>(i)].order = i;
    tracks[1].type = 1;
    view.resize(1200, 400);
    view.SetLayout(tracks, {Curve(1, 0, "TT"), Curve(7, 2, "VDL Near"), Curve(8, 3, "VDL Far")});
    view.SetupLayout(&doc, &log);
    log.SetView(&view);
  }
};

TEST(FwsPrintPages, ARecordedLogToPdf) {
  if (waveformtest::Tool("which", {"pdfimages"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  qvtest::App();
  Replayed r("fws_pdf");
  ASSERT_TRUE(r.log.InitialiseLog(0, 0));

  const std::string out = qv::test::TempDir("fws_pdf_out");
  const std::string pdf = out + "/log.pdf";
  ASSERT_TRUE(waveformtest::PrintToPdf(r.view, pdf));
  const QString file = QString::fromStdString(pdf);
  // Two strips 480 samples wide, one dot row a record at 200 dpi.
  const std::string list = waveformtest::Tool("pdfimages", {"-list", file});
  const QRegularExpression strip(QStringLiteral("image\\s+480\\s+\\d+\\s+(gray|rgb)\\s+\\d\\s+8\\s+image"));
  EXPECT_EQ(QString::fromStdString(list).count(strip), 2) << list;
  waveformtest::Tool("pdfimages", {"-png", file, QString::fromStdString(out + "/img")});
  int strips = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() != ".png") continue;
    const QImage img(QString::fromStdString(e.path().string()));
    if (img.width() != 480) continue;
    ++strips;
    // Segment 9 (samples 432-479) of some firing k: grey 255 - (±(10 k + 9) + 128).
    bool nine = false;
    for (int y = 0; y < img.height() && !nine; ++y)
      for (int k = 0; k < 12 && !nine; ++k)
        for (bool far : {false, true})
          nine = nine || qGray(img.pixel(455, y)) == 255 - static_cast<std::uint8_t>(waveformtest::Sample(k, far, 9) + 128);
    EXPECT_TRUE(nine) << "segment 9 on paper";
    for (int y = 0; y < img.height(); ++y) ASSERT_EQ(qGray(img.pixel(20, y)), 127) << "segment 0 prints mid grey";
  }
  EXPECT_EQ(strips, 2) << list;
}

// The log page closes with a header row (the track titles again) and the
// trailer box, except when the log is fitted to one page: then the page ends
// at its data.
TEST(FwsPrintPages, FittedToOnePageTheLogHasNoClosingRowOrTrailer) {
  if (waveformtest::Tool("which", {"pdftotext"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  qvtest::App();
  const struct {
    bool fit;
    int headerRows;
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    Replayed r(c.fit ? "fws_fit" : "fws_nofit");
    ASSERT_TRUE(r.log.InitialiseLog(0, 0));
    const std::string pdf = qv::test::TempDir(c.fit ? "fws_fit_out" : "fws_nofit_out") + "/log.pdf";
    ASSERT_TRUE(waveformtest::PrintToPdf(r.view, pdf, c.fit));
    const QString text =
        QString::fromStdString(waveformtest::Tool("pdftotext", {"-f", "2", "-l", "2", QString::fromStdString(pdf), "-"}));
    EXPECT_EQ(text.count(QStringLiteral("VDL Near")), c.headerRows) << "fit " << c.fit << "\n" << text.toStdString();
  }
}

}  // namespace

// The waveform views (cement bond, full-wave sonic) driven offscreen as a
// log drives them, down and up: at the log's end every curve and both
// receivers' waveforms reach the screen, each at the depth its sensor read
// it; and the view runs as every view of the log does, depth increasing
// downward (a down log's newest row at the bottom).
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <mutex>

#include "tests/support/qt_app.h"
#include "tests/tools/waveform/waveform_test_doc.h"
#include "tools/cementbond/cbl_document.h"
#include "tools/cementbond/cement_bond_view.h"
#include "tools/fws/fws_document.h"
#include "tools/fws/fws_view.h"

namespace {

constexpr int kStep = 50;           // thousandths of a metre: a record every 5 cm
constexpr int kSondeLength = 3000;  // thousandths of a metre
constexpr int kStart = 20000;
// The sensors' offsets up from the sonde's bottom (centimetres), channels 1-8.
constexpr double kOffsets[8] = {40, 60, 190, 190, 210, 230, 200, 260};

class SondeDoc : public waveformtest::ViewDoc {
 public:
  int SondeLength() const override { return kSondeLength; }
};

struct EndCase {
  const char* name;
  bool fullWave;
  int logMode;  // 12 down, 11 up
  int scale = 200;  // 1:N; at 1:500 a line averages the records it spans
};

const EndCase kCases[] = {
    {"cement_bond_down", false, 12},
    {"cement_bond_up", false, 11},
    {"full_wave_down", true, 12},
    {"full_wave_up", true, 11},
    {"cement_bond_down_1_500", false, 12, 500},
    {"full_wave_up_1_500", true, 11, 500},
};

// A view of a case, with its log's set-up: a 5 cm step.
struct Shown {
  explicit Shown(const EndCase& c) {
    doc.logMode = c.logMode;
    doc.step = kStep;
    doc.scale = c.scale;
    for (int i = 0; i < 8; ++i) doc.filters[static_cast<std::size_t>(i)].Offset = kOffsets[i];
    if (c.fullWave) {
      fwLog = std::make_unique<qv::CFWSDocument>();
      view = std::make_unique<CFWSView>(700);
    } else {
      cbLog = std::make_unique<qv::CCBLDocument>();
      view = std::make_unique<CCBLView>(700);
    }
    view->resize(900, 600);
    std::vector<TrackRecord> tracks(5);
    for (int i = 0; i < 5; ++i) tracks[static_cast<std::size_t>(i)].order = i;
    tracks[1].type = 1;
    std::vector<CurveRecord> curves;
    for (int ch = 1; ch <= 6; ++ch) curves.push_back(waveformtest::Curve(ch, ch <= 3 ? 0 : 2, 0.0f, 1000.0f));
    curves.push_back(waveformtest::Curve(7, 3));
    curves.push_back(waveformtest::Curve(8, 4));
    view->SetLayout(tracks, curves);
    view->SetupLayout(&doc, fwLog ? static_cast<qv::WaveformLogDocument*>(fwLog.get()) : cbLog.get());
    view->ResetDisplay(true);
    view->SetDepth(kStart, true);
    firing = c.fullWave ? 20 : 10;
  }

  // RECORDS records, as the unit sends them: each firing's near segments
  // then its far ones; every curve reads the record's number (from 1), every
  // sample of a firing its number (from 1). The display takes the new rows
  // after each firing, as its pump does.
  void Log(int records) {
    for (int k = 0; k < records; ++k) {
      const int half = firing / 2, n = k % half;
      const bool far = (k % firing) >= half;
      CblWaveformSegment s{};
      s.flags = static_cast<std::uint8_t>(n | (far ? 0x80 : 0));
      std::fill(std::begin(s.sample), std::end(s.sample), static_cast<std::int8_t>(k / firing + 1));
      const double v = k + 1;
      const double values[6] = {v, v, v, v, v, v};
      view->AddDepthRow(s, values);
      if (k % firing == firing - 1) view->UpdateDisplay();
    }
    view->UpdateDisplay();
  }

  // Where the newest row holding a curve's reading lies (rows from the
  // newest) and what it holds; -1 when none does.
  std::pair<int, double> NewestReading(int channel) {
    qv::vdl::VdlEngine& e = view->Engine();
    std::lock_guard lock(e.DisplayLock());
    const double* h = e.DisplayHistory(channel - 1);
    const int rows = std::min({e.BottomRow() - e.TopRow(), e.DisplayRowsWithData(channel - 1)});
    for (int j = 0; j < rows; ++j)
      if (!std::isnan(h[e.TopRow() + j]) && h[e.TopRow() + j] != 0.0) return {j, h[e.TopRow() + j]};
    return {-1, 0.0};
  }

  // The metres a row lies from the newest shown one, signed in depth.
  double RowDepth(int age) const {
    const double line = 0.0254 * doc.scale / 200;
    return view->DepthTrack().currentDepth / 1000.0 + (doc.logMode == 11 ? age : -age) * line;
  }

  QImage Paint() {
    QImage image(view->size(), QImage::Format_RGB32);
    view->render(&image);
    return image;
  }

  struct AppFirst {
    AppFirst() { qvtest::App(); }
  } app;
  SondeDoc doc;
  std::unique_ptr<qv::CFWSDocument> fwLog;
  std::unique_ptr<qv::CCBLDocument> cbLog;
  std::unique_ptr<CWaveformView> view;
  int firing = 10;
};

// At the log's end the view is carried to the last reading: each curve's
// newest reading is the log's last, on the row of the depth its sensor read
// it at (within a step and a line), and the newest waveform row on screen
// is the last firing's.
TEST(WaveformViewEnds, EveryChannelReachesItsLastReading) {
  for (const EndCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Shown v(c);
    const int records = 12 * v.firing + 3;  // the last firing cut short
    v.Log(records);
    v.view->DrainDisplay();
    v.view->UpdateDisplay();
    const bool down = c.logMode == 12;
    const double counter = (kStart + (down ? 1 : -1) * (records - 1) * kStep) / 1000.0;
    for (int ch = 1; ch <= 6; ++ch) {
      SCOPED_TRACE(ch);
      const auto [age, value] = v.NewestReading(ch);
      ASSERT_GE(age, 0);
      // A line at 1:500 averages the last record with the one before it at most.
      EXPECT_NEAR(value, records, c.scale > 200 ? 0.5 : 0.0) << "the log's last reading";
      // The sensor read it its offset above the sonde's bottom.
      const double read = counter - kOffsets[ch - 1] / 100.0;
      EXPECT_NEAR(v.RowDepth(age), read, kStep / 1000.0 + 0.0254 * c.scale / 200) << "age " << age;
    }
    // The last waveforms of each receiver (samples = their firing's number:
    // the cut-short firing sent near segments only) have reached the shown
    // rows.
    qv::vdl::VdlEngine& e = v.view->Engine();
    const int lastNear = records / v.firing + 1, lastFar = records / v.firing;
    bool nearSeen = false, farSeen = false;
    for (int row = e.TopRow(); row < e.BottomRow(); ++row) {
      const std::int8_t* r = e.Row(row);
      ASSERT_NE(r, nullptr);
      nearSeen = nearSeen || r[e.Geometry().segmentSamples] == lastNear;
      farSeen = farSeen || r[e.Geometry().samplesPerReceiver + e.Geometry().segmentSamples] == lastFar;
    }
    EXPECT_TRUE(nearSeen && farSeen) << "near " << nearSeen << " far " << farSeen;
  }
}

// A log run down reads downward on screen, as its page and the curve view
// of any log do: its depth labels grow down the screen, the newest row (the
// deepest) is at the bottom of the image and the curves; a log run up keeps
// its newest row at the top, the labels still growing downward.
TEST(WaveformViewEnds, DepthIncreasesDownTheScreen) {
  for (const EndCase& c : kCases) {
    if (c.scale != 200) continue;  // one scale shows the direction
    SCOPED_TRACE(c.name);
    Shown v(c);
    v.Log(40 * v.firing);  // more than a screen
    const bool down = c.logMode == 12;
    std::vector<std::pair<int, int>> labels;
    {
      std::lock_guard lock(v.view->Engine().DisplayLock());
      labels = v.view->DepthLabels();
    }
    ASSERT_GE(labels.size(), 2u);
    std::sort(labels.begin(), labels.end());
    for (std::size_t i = 1; i < labels.size(); ++i)
      EXPECT_GT(labels[i].second, labels[i - 1].second) << "the label at line " << labels[i].first;

    // The curves read the record's number: the newest (largest, rightmost)
    // at the newest row's end of the screen.
    const QImage img = v.Paint();
    const TrackRecord& t = v.view->Tracks()[0];
    auto rightmostRed = [&](int y) {
      for (int x = t.screenRect.right; x >= t.screenRect.left; --x)
        if (img.pixel(x, y) == qRgb(255, 0, 0)) return x;
      return -1;
    };
    const int legend = v.view->LegendHeight();
    const int high = rightmostRed(legend + 20), low = rightmostRed(img.height() - 20);
    ASSERT_GE(high, 0);
    ASSERT_GE(low, 0);
    if (down)
      EXPECT_GT(low, high) << "the newest reading at the bottom";
    else
      EXPECT_GT(high, low) << "the newest reading at the top";

    // The near waveform: every sample of a firing is its number, so the
    // grey level (255 - (n + 128)) darkens with each firing; the newest
    // firing lies where the newest row does.
    const TrackRecord& w = v.view->Tracks()[3];
    const int x = w.screenRect.left + w.width / 2;
    const int top = qGray(img.pixel(x, legend + 20)), bottom = qGray(img.pixel(x, img.height() - 20));
    if (down)
      EXPECT_LT(bottom, top) << "the newest firing at the bottom";
    else
      EXPECT_LT(top, bottom) << "the newest firing at the top";
  }
}

}  // namespace

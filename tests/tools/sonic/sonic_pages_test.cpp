// The sonic view's pages of a log recorded on the simulated unit: the rows a
// page prints, read again from the .LGX file through the sonic processing.
#include <cmath>

#include "print/page/print_settings.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logview/model/fake_doc.h"
#include "tests/support/qt_app.h"
#include "tests/tools/sonic/sonic_replay_setup.h"
#include "tools/sonic/sonic_print.h"
#include "tools/sonic/sonic_view.h"

namespace {

using qv::logview::testing::MakeCurve;

// The document of a replayed sonic log, as the page reads it.
class ReplayDoc : public qv::logview::testing::FakeDoc {
 public:
  explicit ReplayDoc(qv::SonicLogEngine& engine) : engine_(engine) { live = false; }
  int DepthStep() const override { return engine_.Setup().depthStep; }
  int DisplayDepthOffset() const override { return engine_.DisplayDepthOffset(); }
  int WaveformSamples() const override { return engine_.ImageWidth(); }
  bool TakeMinuteMark() override { return engine_.TakeMinuteMark(); }

 private:
  qv::SonicLogEngine& engine_;
};

class SonicPagesTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    qvtest::App();
    g_SonicConfig = {8, {10, 11, 12}, {-3, 4, 5}};
    unit->SetDataOptions({});  // the simulated well
  }
  // Records a log of the standard over N records (the sonde 10 cm a
  // record) into WELL.LGX, logging down (12) or up (11).
  void Record(int comStd, int logMode, int n) {
    qv::SonicLogEngine engine(comStd);
    Prepare(engine, logMode, static_cast<std::uint8_t>(comStd), 10);
    engine.Setup().sondeAbbreviation = "SONQ";
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    WinchControlBlock w{static_cast<std::uint8_t>(logMode == 11 ? 1 : 2), 5};
    ASSERT_EQ(SetWinch(&w), 0u);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(n);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  }
};

// A sensor above the sonde's bottom read the formation above the counter's
// first depth: a log recorded up or down prints each channel from its own
// first reading to its last, the rows above a channel's first reading
// holding none of it (not a 0 it never read). Channel 2's sensor sits 40 cm
// (4 records) above channel 1's.
TEST_F(SonicPagesTest, EveryChannelPrintsFromItsFirstReadingToItsLast) {
  for (const int logMode : {11, 12}) {
    SCOPED_TRACE(logMode);
    ResetUnit();
    Record(26, logMode, 120);
    if (HasFatalFailure()) return;
    qv::SonicLogEngine engine(26);
    ::HeaderInfo h;
    ASSERT_TRUE(qvtest::PrepareSonicReplay(engine, folder, logMode, &h));
    ChannelFilter& f = engine.Setup().channelFilters[1];
    f.OffsetCopy = f.Offset = 40;
    ASSERT_TRUE(engine.InitialiseLog(0, 10));

    ReplayDoc doc(engine);
    doc.logMode = logMode;
    CSonicView view(400);
    std::vector<std::unique_ptr<TrackRecord>> tracks;
    for (int i = 0; i < 4; ++i) {
      tracks.push_back(std::make_unique<TrackRecord>());
      tracks.back()->order = i;
      tracks.back()->type = i == 1 ? 1 : 0;
    }
    std::vector<std::unique_ptr<CurveRecord>> curves;
    curves.push_back(std::make_unique<CurveRecord>(MakeCurve(1, 0, 0, true, 0, "TT1", 0, 400)));
    curves.push_back(std::make_unique<CurveRecord>(MakeCurve(2, 0, 0, true, 0, "TT2", 0, 400)));
    view.SetLayout(std::move(tracks), std::move(curves));
    ASSERT_EQ(view.SetupLayout(&doc, engine.ImageWidth(), engine.WaveCount()), 1);

    qv::SonicPrintLog print(engine, [] { return false; });
    SonicPageSource source(view, doc, print);
    qv::print::PrintSettings s;
    qv::print::InitPrintSettings(&s);
    s.mmPerPixel = 1;
    s.scale = 100;  // a row a record
    source.BeginReplay(s, false);
    const qv::logview::PrintRows rows = source.ReadPrintRows(s, 100000);
    source.EndReplay();

    // The records' depths (header units) from the counter's shallow end.
    const int shallow = std::min(h.Startdepth, h.EndDepth), deep = std::max(h.Startdepth, h.EndDepth);
    struct Case {
      int curve;
      int above;  // the sensor's height above the sonde's bottom
    };
    for (const Case& c : {Case{0, 0}, Case{1, 400}}) {
      int first = -1, last = -1, zeros = 0;
      for (int row = 0; row < rows.count; ++row) {
        const double v = rows.Value(c.curve, row);
        if (!std::isfinite(v)) continue;
        if (first < 0) first = row;
        last = row;
        zeros += v == 0.0;
      }
      ASSERT_GE(first, 0) << "curve " << c.curve;
      EXPECT_NEAR(rows.firstDepth + 100 * first, shallow - c.above, 100) << "curve " << c.curve;
      EXPECT_NEAR(rows.firstDepth + 100 * last, deep - c.above, 100) << "curve " << c.curve;
      EXPECT_EQ(zeros, 0) << "curve " << c.curve;
    }
  }
}

}  // namespace

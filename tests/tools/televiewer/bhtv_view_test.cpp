// The televiewer view driven headless: the images and colour scale it
// paints, the three View commands, and dragging a track border.
#include "tools/televiewer/bhtv_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <algorithm>

#include "core/globals.h"
#include "core/log_modes.h"
#include "logdoc/newlog/new_log.h"
#include "platform/docview/command.h"
#include "tests/print/page/recording_device.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"
#include "tests/support/winch_way_cases.h"
#include "tests/tools/televiewer/btv_file.h"
#include "tests/tools/televiewer/screen_way.h"
#include "tests/tools/televiewer/simulated_sweeps.h"
#include "tests/tools/televiewer/winch_sweeps.h"
#include "tools/televiewer/televiewer_log.h"

namespace {

std::uint16_t Sample(int amplitude, int transit) {
  return static_cast<std::uint16_t>(amplitude << 8 | transit << 1);
}

TeleviewerSweep Sweep(int amplitude, int transit) {
  TeleviewerSweep s{};
  for (int j = 0; j < 128; ++j) s.word[1 + j] = Sample(amplitude, transit);
  return s;
}

QRgb Colour(int index) {
  return 0xFF000000u | qv::BhtvColourTable[static_cast<std::size_t>(index)];
}

class BhtvViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bInvertBHTVColours = 0;
    g_bNormaliseBHTVAmplitude = 0;
    g_bNormaliseBHTVTransitTime = 0;
    std::vector<TrackRecord> tracks(3);
    tracks[0].type = 1;
    for (int i = 0; i < 3; ++i) tracks[static_cast<std::size_t>(i)].order = i;
    std::vector<CurveRecord> curves(2);
    curves[0] = {};
    curves[0].headerFlag = 1;
    curves[0].firstTrack = curves[0].lastTrack = 1;
    curves[0].physicalChannel = 1;
    curves[0].description = "Amplitude";
    curves[1] = curves[0];
    curves[1].firstTrack = curves[1].lastTrack = 2;
    curves[1].physicalChannel = 2;
    curves[1].description = "Transit time";
    view.resize(500, 400);
    view.SetLayout(std::move(tracks), std::move(curves));
    view.SetupLayout(false, 100);
  }
  void TearDown() override { g_bInvertBHTVColours = 0; }
  QImage Paint() {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    view.render(&image);
    return image;
  }
  // The middle of the image track i at row y below the heading.
  QRgb Pixel(const QImage& image, int track, int y) {
    const TrackRecord& t = view.Tracks()[static_cast<std::size_t>(track)];
    return image.pixel((t.screenRect.left + t.screenRect.right) / 2, view.HeadingHeight() + y);
  }

  bool appReady_ = (qvtest::App(), true);  // before any widget
  CBHTVView view{600};
};

TEST_F(BhtvViewTest, TheImagesShowTheNewestRowAtTheTop) {
  EXPECT_EQ(view.HeadingHeight(), 30);
  const std::pair<int, int> samples[] = {{10, 20}, {20, 40}, {30, 60}, {40, 80}, {50, 100}, {63, 127}};
  for (const auto& [a, t] : samples) view.ConvertSweepToRow(Sweep(a, t));
  view.EndOfSweeps();
  view.FlushImageRows();
  const QImage image = Paint();
  for (int i = 0; i < 6; ++i) {
    const auto& [a, t] = samples[5 - i];  // newest first, down the screen
    EXPECT_EQ(Pixel(image, 1, i), Colour(2 * a)) << i;
    EXPECT_EQ(Pixel(image, 2, i), Colour(t)) << i;
  }
  EXPECT_EQ(Pixel(image, 1, 6), Colour(128)) << "white below the rows";
  // The colour scale: dark red on the left, nearly white on the right.
  const TrackRecord& t = view.Tracks()[1];
  EXPECT_EQ(image.pixel(t.screenRect.left + 1, 20), Colour(0));
  EXPECT_EQ(image.pixel(t.screenRect.right - 1, 20), Colour(127));
}

// The sonde's azimuth and inclination curves (channels 3 and 4) share the
// amplitude's track: they draw no image, so the track keeps showing the
// amplitude (a low echo stays dark), not the transit time laid over it.
TEST_F(BhtvViewTest, CurvesOfOtherChannelsLeaveTheAmplitudeImage) {
  std::vector<TrackRecord> tracks = view.Tracks();
  std::vector<CurveRecord> curves(view.Curves().begin(), view.Curves().end());
  for (int channel = 3; channel <= 4; ++channel) {
    CurveRecord c = curves[0];
    c.physicalChannel = channel;
    c.description = channel == 3 ? "Tool azimuth" : "Tool inclination";
    curves.push_back(c);
  }
  view.SetLayout(std::move(tracks), std::move(curves));
  view.SetupLayout(false, 100);
  for (int i = 0; i < 5; ++i) view.ConvertSweepToRow(Sweep(6, 100));
  view.EndOfSweeps();
  view.FlushImageRows();
  const QImage image = Paint();
  EXPECT_EQ(Pixel(image, 1, 0), Colour(12)) << "amplitude 6";
  EXPECT_EQ(Pixel(image, 2, 0), Colour(100)) << "transit 100";
}

// An image track's title and unit are the sonde database's texts, in the file
// code page: the view draws their characters under either code page.
TEST_F(BhtvViewTest, ChannelTextsShowAsTheirCharacters) {
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    std::vector<TrackRecord> tracks = view.Tracks();
    std::vector<CurveRecord> curves(view.Curves().begin(), view.Curves().end());
    curves[0].description = qvtest::Stored(l.title);
    curves[0].unit = qvtest::Stored(l.unit);
    view.SetLayout(std::move(tracks), std::move(curves));
    view.SetupLayout(false, 100);
    qvtest::RecordingDevice canvas(view.width(), view.height(), 96);
    view.render(&canvas);
    EXPECT_EQ(canvas.Engine().Texts(l.title).size(), 1u);
    EXPECT_EQ(canvas.Engine().Texts(l.unit).size(), 1u);
  });
}

// Five sweeps make four rows: the newest waits for the next sweep.
TEST_F(BhtvViewTest, FewRowsWaitForTheNextFlush) {
  for (int i = 0; i < 5; ++i) view.ConvertSweepToRow(Sweep(10, 20));
  view.FlushImageRows();
  EXPECT_EQ(Pixel(Paint(), 1, 0), Colour(128)) << "four rows are not flushed";
  view.ConvertSweepToRow(Sweep(10, 20));
  view.FlushImageRows();
  EXPECT_EQ(Pixel(Paint(), 1, 0), Colour(20));
}

TEST_F(BhtvViewTest, TheViewCommandsToggleForEveryView) {
  struct Case {
    int command;
    std::atomic<int>* flag;
  } cases[] = {{CBHTVView::kInvertColoursCommand, &g_bInvertBHTVColours},
               {CBHTVView::kNormaliseAmplitudeCommand, &g_bNormaliseBHTVAmplitude},
               {CBHTVView::kNormaliseTransitCommand, &g_bNormaliseBHTVTransitTime}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    qv::CmdUI ui(c.command);
    ASSERT_TRUE(view.RunCommand(c.command));
    EXPECT_EQ(c.flag->load(), 1);
    ASSERT_TRUE(view.RunUpdate(ui));
    EXPECT_TRUE(ui.Checked());
    ASSERT_TRUE(view.RunCommand(c.command));
    EXPECT_EQ(c.flag->load(), 0);
  }
  // Inverted: the scale flips at once, and new rows are drawn inverted.
  view.RunCommand(CBHTVView::kInvertColoursCommand);
  for (int i = 0; i < 6; ++i) view.ConvertSweepToRow(Sweep(0, 127));
  view.EndOfSweeps();
  view.FlushImageRows();
  const QImage image = Paint();
  const TrackRecord& t = view.Tracks()[1];
  EXPECT_EQ(image.pixel(t.screenRect.left + 1, 20), Colour(127));
  EXPECT_EQ(Pixel(image, 1, 0), Colour(128)) << "amplitude 0 inverted is white";
  EXPECT_EQ(Pixel(image, 2, 0), Colour(1)) << "transit 127 inverted is colour 1";
}

TEST_F(BhtvViewTest, DraggingABorderSetsTheTrackWidth) {
  const int right = view.Tracks()[1].screenRect.right;
  EXPECT_EQ(view.BorderAt(right + 3), 1);
  EXPECT_EQ(view.BorderAt(right + 30), -1);
  view.StartTracking(1);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(&view, &left);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_FALSE(view.Tracking());
  EXPECT_EQ(view.Tracks()[1].screenRect.right, right - 16);
  // Narrower than the minimum gives the minimum; Esc keeps the width.
  view.StartTracking(1);
  for (int i = 0; i < 20; ++i) QApplication::sendEvent(&view, &left);
  QApplication::sendEvent(&view, &enter);
  EXPECT_EQ(view.Tracks()[1].width, qv::kImageTrackMinWidth);
  view.StartTracking(1);
  QApplication::sendEvent(&view, &left);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&view, &esc);
  EXPECT_EQ(view.Tracks()[1].width, qv::kImageTrackMinWidth);
}

TEST_F(BhtvViewTest, TabAndShiftTabCycleThroughTheBorders) {
  const int widths[] = {view.Tracks()[0].width, view.Tracks()[1].width, view.Tracks()[2].width};
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int border;
  } steps[] = {{Qt::Key_Tab, Qt::NoModifier, 0},        {Qt::Key_Tab, Qt::NoModifier, 1},
               {Qt::Key_Tab, Qt::NoModifier, 2},        {Qt::Key_Tab, Qt::NoModifier, 0},
               {Qt::Key_Backtab, Qt::ShiftModifier, 2}, {Qt::Key_Backtab, Qt::ShiftModifier, 1}};
  for (const Step& s : steps) {
    QKeyEvent tab(QEvent::KeyPress, s.key, s.modifiers);
    QApplication::sendEvent(&view, &tab);
    EXPECT_TRUE(view.Tracking());
    EXPECT_EQ(view.TrackedBorder(), s.border);
  }
  // Moving to another border keeps the widths; Enter then sets the one tracked.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.Tracks()[static_cast<std::size_t>(i)].width, widths[i]) << i;
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
  QApplication::sendEvent(&view, &right);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_FALSE(view.Tracking());
  EXPECT_EQ(view.Tracks()[1].width, widths[1] + 1);
}

// The depth track of a log recorded down from 59.03 m at each speed of the
// winch, up to its top speed (30 m/min, two or three counts a sweep): the
// track draws a full-width tick with a label at every half metre it shows.
TEST_F(BhtvViewTest, TheDepthTrackIsLabelledAtEverySpeedOfTheWinch) {
  for (int metresPerMinute : {6, 18, 30}) {
    SCOPED_TRACE(std::to_string(metresPerMinute) + " m/min");
    view.SetupLayout(false, 10);  // a count is a centimetre
    view.SetDepth(59030, true);
    const auto sweeps = qvtest::WinchSweeps(5903, metresPerMinute, true, 330);
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
      view.ConvertSweepToRow(sweeps[i]);
      if (i % 10 == 9) view.FlushImageRows();
    }
    view.EndOfSweeps();
    view.FlushImageRows();
    const QImage image = Paint();
    const TrackRecord& depth = view.Tracks()[0];
    // The labels: runs of rows with dark text in the track (away from its
    // left edge, where the minute arrows are).
    const int top = view.HeadingHeight();
    std::vector<int> labels;
    int lastDark = -100;
    for (int y = top + 1; y < image.height(); ++y) {
      bool dark = false;
      for (int x = depth.screenRect.left + 8; x < depth.screenRect.right - 2 && !dark; ++x)
        dark = qGray(image.pixel(x, y)) < 100;
      if (!dark) continue;
      if (y - lastDark > 3) labels.push_back(y - top);
      lastDark = y;
    }
    // Half a metre is a hundred rows at 6 m/min, twenty at 30 m/min.
    const int shown = std::min(image.height() - top, static_cast<int>(sweeps.size()));
    const double rowsPerLabel = 50.0 / (metresPerMinute * 100.0 * qvtest::kMsPerSweep / 60000);
    EXPECT_GE(static_cast<double>(labels.size()), std::floor(shown / rowsPerLabel))
        << shown << " rows shown, labels at " << ::testing::PrintToString(labels);
  }
}

// The picture of a simulated log against a golden image. Only what fonts
// cannot change is compared: the two image tracks with their colour scales
// and borders, from the scale's top row down (the titles above are text).
TEST_F(BhtvViewTest, ASimulatedFractureMatchesTheGoldenImage) {
  view.SetDepth(83250, true);
  for (int i = 0; i < 360; ++i) {
    view.ConvertSweepToRow(qvtest::SimulatedSweep(i));
    if (i == 359) view.EndOfSweeps();
    if (i % 10 == 9) view.FlushImageRows();
  }
  const QImage image = Paint();
  const TrackRecord& a = view.Tracks()[1];
  const TrackRecord& t = view.Tracks()[2];
  const QImage area = image
                          .copy(QRect(QPoint(a.screenRect.left, 15),
                                      QPoint(std::min(t.screenRect.right + 1, image.width() - 1), image.height() - 1)))
                          .convertToFormat(QImage::Format_RGB32);
  const QString golden = QStringLiteral(GOLDEN_DIR "/bhtv_view.png");
  if (qEnvironmentVariableIsSet("QV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(area.save(golden));
  }
  const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(area.size(), expected.size());
  int differing = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) differing += area.pixel(x, y) != expected.pixel(x, y);
  if (differing) area.save(QDir::temp().filePath(QStringLiteral("bhtv_view_actual.png")));
  EXPECT_EQ(differing, 0) << "see bhtv_view_actual.png in the temporary folder";
  // The fracture's trace crosses both images: a dark amplitude and a late
  // transit time in every azimuth somewhere down the track.
  for (const auto& [track, colour] : {std::pair{&a, Colour(12)}, std::pair{&t, Colour(70)}}) {
    int columns = 0;
    const int right = std::min(track->screenRect.right, image.width());
    for (int x = track->screenRect.left; x < right; ++x) {
      bool hit = false;
      for (int y = view.HeadingHeight(); y < image.height() && !hit; ++y) hit = image.pixel(x, y) == colour;
      columns += hit;
    }
    EXPECT_GE(columns, right - track->screenRect.left - 2);
  }
}

}  // namespace

namespace {

// VIEW of ENGINE's log as a depth track and the amplitude image, 300 x 400,
// a count DEPTHSTEP thousandths of the unit (of a foot with IMPERIAL).
void LayOutDepthAndAmplitude(CBHTVView& view, qv::TeleviewerEngine& engine, int depthStep, bool imperial = false) {
  std::vector<TrackRecord> tracks(2);
  tracks[0].type = 1;
  tracks[1].order = 1;
  CurveRecord amplitude{};
  amplitude.headerFlag = 1;
  amplitude.firstTrack = amplitude.lastTrack = 1;
  amplitude.physicalChannel = 1;
  amplitude.description = "Amplitude";
  view.resize(300, 400);
  view.SetLayout(std::move(tracks), {amplitude});
  view.SetEngine(&engine);
  view.SetupLayout(imperial, depthStep);
}

// Every view of a log runs deeper downward, as its page and the curve view of
// any log do, whichever way the winch ran: a televiewer log, which the
// wizard sets up in its asynchronous mode alone, takes its way from its
// sweeps. A log run down shows its newest (deepest) sweep at the bottom of
// the images, one run up at the top; the depth labels as drawn grow down the
// screen either way.
TEST(BhtvViewDirection, EveryLogRunsDeeperDownTheScreen) {
  qvtest::App();
  for (const bool down : {true, false}) {
    SCOPED_TRACE(down ? "down" : "up");
    qv::TeleviewerEngine engine;  // outlives the view
    // The only mode the new-log wizard offers a televiewer.
    engine.Setup().logMode = qv::LogModeOfRadio(3);
    ASSERT_EQ(engine.Setup().logMode, qv::kLogModeAsync);
    CBHTVView view{600};
    LayOutDepthAndAmplitude(view, engine, 10);
    // The winch moving a centimetre a sweep from 5 m, down or up; the last
    // five sweeps echo loud.
    std::vector<TeleviewerSweep> sweeps = qvtest::WinchSweeps(500, 12, down, 364);
    view.SetDepth(50000, true);
    const int n = static_cast<int>(sweeps.size());
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < 128; ++j) sweeps[static_cast<std::size_t>(i)].word[1 + j] = Sample(i < n - 5 ? 20 : 63, 45);
      view.ConvertSweepToRow(sweeps[static_cast<std::size_t>(i)]);
      if (i == n - 1) view.EndOfSweeps();
      if (i % 10 == 9 || i == n - 1) view.FlushImageRows();
    }
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    view.render(&image);
    const TrackRecord& t = view.Tracks()[1];
    const int x = (t.screenRect.left + t.screenRect.right) / 2;
    const int newest = down ? image.height() - 1 : view.HeadingHeight();
    const int older = down ? newest - 5 : newest + 5;
    EXPECT_EQ(image.pixel(x, newest), Colour(126)) << "the newest sweep at the " << (down ? "bottom" : "top");
    EXPECT_EQ(image.pixel(x, older), Colour(40)) << "the one before it beside";

    auto labels = view.DepthLabels();
    ASSERT_GE(labels.size(), 2u);
    std::sort(labels.begin(), labels.end());
    for (std::size_t i = 1; i < labels.size(); ++i)
      EXPECT_GT(labels[i].second, labels[i - 1].second) << "the label at line " << labels[i].first;
  }
}

// A replay of a televiewer log, recorded in the asynchronous mode (which runs
// either way), shows the way its range runs from its first row on: a log
// started with the winch stopped, whose first reading goes against its way
// and whose cable bounces back early, is shown the same way round at every
// flush, its newest row at the bottom for a log run down, and its labels as
// drawn grow deeper down the screen. The log's way is where its range runs,
// not where its sweeps have gone so far.
TEST(BhtvViewDirection, AReplayShowsItsLogsWayFromItsFirstRow) {
  qvtest::App();
  // Counts each sweep moves the log's way (a count is a centimetre): twelve
  // sweeps with the winch stopped, a first reading two counts against the
  // way and four more sweeps there, the winch's run, a bounce five counts
  // back early in it, and the run on through two labelled half metres.
  std::vector<int> run(12, 0);
  for (int m : {-2, 0, 0, 0, 0}) run.push_back(m);
  for (int i = 0; i < 20; ++i) run.push_back(1);
  run.push_back(-5);
  for (int i = 0; i < 110; ++i) run.push_back(1);
  for (const bool down : {true, false}) {
    SCOPED_TRACE(down ? "down" : "up");
    qvtest::BtvLog log;
    log.start = 110000;
    for (int m : run) log.moves.push_back(down ? m : -m);
    qv::TeleviewerEngine engine;  // outlives the view
    ASSERT_TRUE(qvtest::OpenBtvReplay(engine, qv::test::TempDir("televiewer_way"), log, log.start,
                                      qvtest::BtvEndDepth(log)));
    CBHTVView view{600};
    LayOutDepthAndAmplitude(view, engine, log.step);
    engine.SetDisplay(&view);
    // As the replay starts: the display reset, then a sweep a pass.
    view.ResetDisplay(false);
    int ordered = 0;
    const auto judge = [&](int sweep) {
      EXPECT_EQ(view.NewestAtBottom(), down) << "at sweep " << sweep;
      auto labels = view.DepthLabels();
      std::sort(labels.begin(), labels.end());
      for (std::size_t i = 1; i < labels.size(); ++i, ++ordered)
        EXPECT_GT(labels[i].second, labels[i - 1].second) << "at sweep " << sweep << ": the label at line "
                                                           << labels[i].first;
    };
    int sweep = 0;
    for (; engine.ReadReplayRecord(); ++sweep) {
      engine.ProcessRecord(false);
      view.FlushImageRows();
      judge(sweep);
    }
    EXPECT_EQ(sweep, static_cast<int>(run.size()));
    EXPECT_GT(ordered, 0) << "labels drawn";
  }
}

// A live televiewer log runs the way the program drives its winch (Winch
// Control's PWR, DN, UP, STP as the bar hands them on), from its first row
// when the winch runs at REC: a first reading and a bounce of the cable
// against it never turn the screen, and a reversal of the winch turns it at
// once. Where the winch stands or is run by hand, a move back shorter than
// the marks' repeat distance (45 cm: 45 counts of a centimetre, 30 of a
// twentieth of a foot) keeps the way the log has; the distance turns it. The
// cases are the rule's own (winch_way_cases.h), here on the screen, judged
// at every flush from the first, by its picture too, down and up, in metres
// and in feet.
TEST(BhtvViewDirection, ALiveLogRunsTheWayTheProgramDrivesItsWinchFromItsFirstRow) {
  qvtest::App();
  // The bar's state as the next test finds it: switched off.
  struct WinchOff {
    ~WinchOff() {
      g_bWinchPowerOn = 0;
      g_nWinchDirection = 0;
    }
  } off;
  const struct {
    const char* name;
    bool imperial;
    int step;  // thousandths of the unit a count is
  } units[] = {{"metres", false, 10}, {"feet", true, 50}};
  for (const auto& u : units) {
    const int d = (qv::DepthMarker::RepeatDistance(u.imperial) + u.step - 1) / u.step;
    for (const bool down : {true, false})
      for (const qvtest::WayCase& c : qvtest::DownWayCases(d)) {
        SCOPED_TRACE(std::string(u.name) + (down ? ", down: " : ", up: ") + c.name);
        qv::TeleviewerEngine engine;  // outlives the view; a live log
        engine.Setup().logMode = qv::LogModeOfRadio(3);
        ASSERT_TRUE(engine.IsLive());
        CBHTVView view{600};
        LayOutDepthAndAmplitude(view, engine, u.step, u.imperial);
        view.SetDepth(200000, true);
        int sweep = 0, judged = 0, pictures = 0;
        std::uint64_t take = view.ShownTake();
        // The log's way after the newest sweep (none yet: the screen starts
        // newest at the top).
        qv::LogWay way = qv::LogWay::kUnknown;
        const auto judge = [&] {
          if (view.ShownTake() == take) return;  // the screen shows what it showed
          take = view.ShownTake();
          bool read = false;
          for (const std::string& f : qvtest::ScreenWayFaults(view, way == qv::LogWay::kDown, &read))
            ADD_FAILURE() << "at sweep " << sweep << ": " << f;
          ++judged;
          pictures += read;
        };
        for (const qvtest::WayLeg& leg : c.legs)
          for (int i = 0; i < leg.sweeps; ++i, ++sweep) {
            const qvtest::WinchBar bar = down ? leg.winch : qvtest::Mirrored(leg.winch);
            g_bWinchPowerOn = qvtest::WinchPower(bar) ? 1 : 0;
            g_nWinchDirection = qvtest::WinchDirection(bar);
            const int counts = down ? leg.counts : -leg.counts;
            TeleviewerSweep s = Sweep(10 + sweep % 50, 45);
            s.depthStep = static_cast<std::uint16_t>((counts > 0 ? 0x4000 : 0x8000) | std::abs(counts));
            view.ConvertSweepToRow(s);
            way = down ? leg.way : qvtest::Mirrored(leg.way);
            view.FlushImageRows();
            judge();
          }
        view.EndOfSweeps();
        view.FlushImageRows();
        judge();
        EXPECT_GT(judged, 0) << "flushes judged";
        EXPECT_GT(pictures, 0) << "pictures that told their way";
      }
  }
}

}  // namespace

// The legend of a waveform view shows a channel's title and unit, texts of
// the sonde database in the file code page, as their characters.
#include <gtest/gtest.h>

#include <vector>

#include "tests/print/page/recording_device.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_locales.h"
#include "tests/tools/waveform/waveform_test_doc.h"
#include "tools/cementbond/cbl_document.h"
#include "tools/cementbond/cement_bond_view.h"

namespace {

TEST(WaveformViewTexts, TheLegendShowsChannelTextsAsTheirCharacters) {
  qvtest::App();
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    waveformtest::ViewDoc doc;
    qv::CCBLDocument log;
    CCBLView view(700);
    view.resize(900, 600);
    std::vector<TrackRecord> tracks(5);
    for (int i = 0; i < 5; ++i) tracks[static_cast<std::size_t>(i)].order = i;
    tracks[1].type = 1;
    CurveRecord amplitude = waveformtest::Curve(1, 0);
    amplitude.description = amplitude.shortTitle = qvtest::Stored(l.title);
    amplitude.unit = qvtest::Stored(l.unit);
    view.SetLayout(tracks, {amplitude, waveformtest::Curve(7, 3), waveformtest::Curve(8, 4)});
    view.SetupLayout(&doc, &log);
    view.ResetDisplay(true);

    qvtest::RecordingDevice canvas(view.width(), view.height(), 96);
    view.render(&canvas);
    EXPECT_EQ(canvas.Engine().Texts(l.title).size(), 1u);
    EXPECT_EQ(canvas.Engine().Texts(l.unit).size(), 1u);
  });
}

}  // namespace

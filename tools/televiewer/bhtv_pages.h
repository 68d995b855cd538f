// The televiewer view's pages: the log is read again from its files, forward
// for a log recorded down and backward for one recorded up, so the paper
// always runs from the shallow end. Each record becomes a pair of print rows
// (amplitude and transit time, converted as the screen converts them) that
// are merged or repeated to the paper's scale and drawn as two image strips
// with a depth column between them. The page layout (heading page, page
// numbers, chained files, closing headers and trailer) is the shared page
// model's; this is the source it draws the televiewer log from.
#pragma once

#include <QPainter>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "print/page/page_model.h"
#include "tools/televiewer/image_rows.h"
#include "tools/televiewer/televiewer_log.h"

namespace qv {

// The image a curve of the televiewer's layout shows: the amplitude image
// for physical channel 1, the transit-time image for channel 2, none for any
// other channel (the sonde's azimuth and inclination: its sweeps carry
// neither, and a curve of them sharing the amplitude's track must not paint
// the transit image over it, on screen or on paper).
enum class TeleviewerImage { kNone, kAmplitude, kTransit };
inline TeleviewerImage ImageOfChannel(int physicalChannel) {
  return physicalChannel == 1   ? TeleviewerImage::kAmplitude
         : physicalChannel == 2 ? TeleviewerImage::kTransit
                                : TeleviewerImage::kNone;
}

// The rows of one chunk of a log section: the left and right image rows, and
// per row a minute mark, the whole unit it is labelled with and the depth of
// the sweep it shows.
struct TeleviewerPrintRows {
  static constexpr int kMaxRows = 1000;
  static constexpr int kNoLabel = std::numeric_limits<int>::min();
  std::vector<std::uint8_t> images = std::vector<std::uint8_t>(2 * kMaxRows * kRowSamples);
  std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(kMaxRows);
  std::vector<int> labels = std::vector<int>(kMaxRows, kNoLabel);
  std::vector<int> depths = std::vector<int>(kMaxRows);
  const std::uint8_t* Amplitude(int row) const { return images.data() + row * kRowSamples; }
  const std::uint8_t* Transit(int row) const { return images.data() + (kMaxRows + row) * kRowSamples; }
};

// The page geometry of the strips: left strip, depth column, right strip.
struct TeleviewerPageColumns {
  int left = 0, depthLeft = 0, depthRight = 0, right = 0;
  static TeleviewerPageColumns Of(const print::PrintSettings& s);
};

class TeleviewerPageSource : public print::PagePrintSource {
 public:
  // CURVES: the view's curve table (the strips of the shown curves);
  // FOLLOWCHAIN: whether the log goes on into the next file of its chain.
  TeleviewerPageSource(TeleviewerEngine& engine, const std::vector<CurveRecord>& curves,
                       std::function<bool()> followChain);

  int LogMode() const override { return engine_.Setup().logMode; }
  int DepthScale() const override { return engine_.Setup().depthScale; }
  bool Imperial() const override { return engine_.Setup().imperial; }
  bool FollowChain() const override { return followChain_ && followChain_(); }
  int ReplayStartDepth() const override { return engine_.Setup().replayStartDepth; }
  int ReplayEndDepth() const override { return engine_.Setup().replayEndDepth; }
  const HeaderInfo* Header() const override { return &engine_.Header(); }
  std::string DataPath() const override { return engine_.DataFilePath(); }
  const TrailerText* Trailer() const override { return &engine_.Trailer(); }
  const CalibrationArray* Calibrations() const override { return nullptr; }
  bool HasCalibrationPage() const override { return false; }
  bool ClosingWithFit() const override { return true; }
  bool SaveWellInfo(int mode) override { return engine_.SaveWellInfo(mode) != 0; }
  bool ReopenReplay() override { return engine_.OpenReplayReader(); }
  void BeginReplay(print::PrintSettings& settings, bool again) override;
  void EndReplay() override;
  int PrintTrackHeaders(QPainter& dc, const print::PrintSettings& settings, int y) override;
  print::LogSectionResult PrintLogSection(QPainter& dc, print::PrintSettings& settings,
                                          const print::LogSectionArea& area) override;

  // Up to MOST rows at PIXELS paper rows per record from the current
  // record on: several records merge into one row (the last one shown, the
  // label of the last one marked), or one record fills several rows. The
  // paper's share of each record carries on from call to call: a record cut
  // at the foot of a chunk or a page fills its remaining rows at the top of
  // the next, and a log that ends inside a merged row ends with that row.
  int BuildPrintRows(int most, double pixels, TeleviewerPrintRows& out);
  // Paper rows per record: fitted into AVAILABLE rows, else 0.25 mm each.
  double PixelsPerRecord(const print::PrintSettings& settings, int available) const;

 private:
  // The marks of the window's records, in the order the paper takes them:
  // the window read through once by a reader of its own.
  void MarkWindow();

  TeleviewerEngine& engine_;
  const std::vector<CurveRecord>& curves_;
  std::function<bool()> followChain_;
  TeleviewerRowImage image_;  // the print's own statistics: the screen's stay as they are
  bool upward_ = false;
  int records_ = 0;     // of the replay window
  int startDepth_ = 0;  // where the log stood before the window's first sweep
  std::vector<SweepMarks> marks_;
  std::size_t next_ = 0;  // the next record's, in paper order
  double accumulated_ = 0;
  int emitted_ = 0;
  // A record whose rows run on past the last call: its row, and how many it still fills.
  TeleviewerImageRow carried_{};
  int owed_ = 0;
};

}  // namespace qv

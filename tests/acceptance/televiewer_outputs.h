// Where a televiewer log's outputs put a sweep: each reader turns one output
// (the view's picture, the chart recorder's rows, the printed page) into
// (depth in metres, mean echo amplitude of the row) samples, each row at the
// depth the output's own depth labels give it, as its user reads it. And the
// sweeps themselves as the simulated unit sent them, with the depth the
// counter stood at: what each row of an output must be.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/parallel/parallel.h"
#include "tests/acceptance/depth_outputs.h"
#include "tools/televiewer/bhtv_chart.h"

class CBHTVView;

namespace qvtest {

// A sweep as the unit sent it: where its depth counter stood, and the
// samples of its 128 azimuths.
struct UnitSweep {
  double metres = 0;
  std::array<std::uint8_t, 128> amplitude{};
  std::array<std::uint8_t, 128> transit{};
  bool SameSamples(const std::uint8_t* a, const std::uint8_t* t) const;
};

// The sweeps of a unit's delivered records (its bulk reads, kept), in order.
std::vector<UnitSweep> DeliveredSweeps(const std::vector<std::vector<std::uint8_t>>& delivered, double metresPerCount);

// The sweeps of the log's data file BTV, in order, each with the depth the
// unit sent it at: the records matched in order to the DELIVERED sweeps.
// A record no delivered sweep matches is a fault in *FAULTS.
std::vector<UnitSweep> RecordedSweeps(const std::string& btv, const std::vector<UnitSweep>& delivered,
                                      std::vector<std::string>* faults);

// A row of an output that carries a depth label: the depth the label gives
// it, the samples the row shows, and where it lies in its output.
struct LabelledSweep {
  double metres = 0;
  std::array<std::uint8_t, 128> amplitude{};
  std::array<std::uint8_t, 128> transit{};
  std::string where;
};

// How far the depth must lie from a depth mark before it is made again,
// metres: 45 cm of ground, in metres and in feet.
inline constexpr double kMarkRepeatMetres = 0.45;

// How the labels of an output stand against the sweeps the log recorded:
// each labelled row is a sweep of the log (by its samples), and its label
// the depth the unit sent that sweep at, within TOLERANCE metres, or where
// no sweep lies that near it (the counter jumped past it, a swing went past
// it), the sweep of its run that lies nearest it: no sweep after its own
// lies nearer before the depth lies the marks' repeat distance (45 cm) from
// it.
struct LabelVerdict {
  int labels = 0;
  int wrong = 0;      // off their sweep's depth
  int nearest = 0;    // farther than TOLERANCE, on the nearest sweep of their run
  int unmatched = 0;  // rows that are no sweep of the log
  double worst = 0;   // metres the worst label lies off its sweep
  std::vector<std::string> faults;
};
LabelVerdict CheckLabels(const std::vector<LabelledSweep>& labelled, const std::vector<UnitSweep>& recorded,
                         double tolerance);

// What the view shows of the log, read off its picture: the amplitude
// image's screen lines that show a sweep, top to bottom, each at the depth the
// depth track's labels as drawn put it (lines between two labels shared out
// evenly, lines beyond the first and last label at the pitch of the labels
// beside them); the labels as drawn, top to bottom (line, metres); and the
// sweep each label's line shows. The view's window is made as tall as the
// rows the view holds first.
struct ScreenReading {
  DepthSamples samples;
  std::vector<std::pair<int, double>> drawn;
  std::vector<LabelledSweep> labelled;
};
ScreenReading ReadTeleviewerScreen(CBHTVView& view, double metresPerUnit);
// The sweeps the view's picture shows at most (what its images hold).
int TeleviewerViewRows(const CBHTVView& view);

// What is wrong with the way labels drawn down a screen (line, metres, top to
// bottom) run: each pair whose lower label is not the deeper one.
std::vector<std::string> LabelOrderFaults(const std::vector<std::pair<int, double>>& drawn);

// What the televiewer's chart recorder was sent, as paper: the views' real
// recorder on a port of the tape's, its rows in order, each depth tick
// labelled by the margin number the recorder lays beside it, read off the
// raster lines it sent. Installed as the views' recorder and the recorder's
// port while it lives.
class TeleviewerTape {
 public:
  TeleviewerTape();
  ~TeleviewerTape();
  TeleviewerTape(const TeleviewerTape&) = delete;
  TeleviewerTape& operator=(const TeleviewerTape&) = delete;

  // The amplitude rows at their depths on the paper.
  DepthSamples Samples(double metresPerUnit) const;
  int Rows() const;

  // The paper against the log's RECORDED sweeps: the rows are the sweeps in
  // order (each row matched to the next sweep with its samples), and each
  // margin number is the depth (metres per unit) of the sweep its row
  // shows, within TOLERANCE metres.
  struct Verdict {
    int recorded = 0, printed = 0;
    int lost = 0;      // sweeps the paper does not hold
    int invented = 0;  // rows that are no sweep of the log
    LabelVerdict numbers;
    std::vector<long> read;  // the margin numbers read, in the order of the rows
    std::vector<std::string> faults;
  };
  Verdict Check(const std::vector<UnitSweep>& recorded, double metresPerUnit, double tolerance) const;
  // The rows that carry a margin number, in paper order, each with its number
  // (metres per unit) and the samples it shows.
  std::vector<LabelledSweep> Numbered(double metresPerUnit) const;

  struct Paper;

 private:
  std::shared_ptr<Paper> paper_;
  qv::TeleviewerRecorderFactory previous_;
  qv::ParallelPortOpener previousPort_;
};

// The amplitude strip of the printed pages of PDF (the strip left of the
// depth column), each pixel row at the depth the page's labels put it.
DepthSamples TeleviewerPageSamples(const std::string& pdf, const std::string& folder, double metresPerUnit);
// The printer's rows of the strip on the printed pages of PDF, over all its
// pages: the rows of the strip's images as they were printed (one strip
// shown).
int TeleviewerPageStripRows(const std::string& pdf);

}  // namespace qvtest

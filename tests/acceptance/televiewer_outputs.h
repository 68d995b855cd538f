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
// it, the samples the row shows, and where it lies in its output; and, where
// the output knows it, which of the log's recorded sweeps the row is (-1: the
// sweep is found by the row's samples).
struct LabelledSweep {
  double metres = 0;
  std::array<std::uint8_t, 128> amplitude{};
  std::array<std::uint8_t, 128> transit{};
  std::string where;
  long sweep = -1;
};

// How far the depth must lie from a depth mark before it is made again,
// metres: 45 cm of ground, in metres and in feet.
inline constexpr double kMarkRepeatMetres = 0.45;
// The sweeps the program's rows wait for a mark, before the move that
// reaches it and after (qv::DepthMarker::kMarkWaitSweeps): the nearest
// sweep of a mark's pass is sought within them.
inline constexpr std::size_t kMarkWait = 20;

// How the labels of an output stand against the sweeps the log recorded:
// each labelled row is a sweep of the log (by its samples, of sweeps alike
// any), and its label stands on the sweep of its pass that lies nearest the
// depth it names (JudgeMark, tests/support/mark_judge.h): looking back along
// the log and on, the pass reaches that depth, and no sweep of it lies
// nearer by more than TOLERANCE metres. Labels are whole and half units and
// sweeps whole counts, so a tolerance under a count sees a label a count off.
struct LabelVerdict {
  int labels = 0;
  int wrong = 0;      // farther than the nearest sweep of their pass, or their pass never reaches them
  int nearest = 0;    // farther than TOLERANCE from their sweep, on the nearest sweep of their pass
  int unmatched = 0;  // rows that are no sweep of the log
  double worst = 0;   // metres the worst label lies beyond the nearest sweep of its pass
  std::vector<std::string> faults;
};
LabelVerdict CheckLabels(const std::vector<LabelledSweep>& labelled, const std::vector<UnitSweep>& recorded,
                         double tolerance);
// The tolerance of the label judge: half a count (METRESPERCOUNT), under
// what moves a label a count.
inline double LabelTolerance(double metresPerCount) {
  return metresPerCount / 2;
}
// The judge's self-check: every label of LABELLED moved a count (METRESPERCOUNT)
// and a tenth of a metre, down and up. A count's move must be seen on every
// label whose sweep the log runs through a count a sweep (a sweep lies
// where it moved to), a tenth's on some label of the output.
std::vector<std::string> LabelMovesUnseen(const std::vector<LabelledSweep>& labelled,
                                          const std::vector<UnitSweep>& recorded, double tolerance,
                                          double metresPerCount);

// The whole (PER counts: 100 in metres, 20 in feet) or half units the log's
// runs of the winch marked (counts), in the order it passed them, as the
// counter read its RECORDED sweeps (METRESPERCOUNT: 0.01, or 0.01524 in
// feet). A run goes from one turn of the counter to the next (the first
// sweep, not included, to the last); it marks each multiple it reaches
// unless that one was marked before (a first sweep that lies on one counts
// as its mark) and the depth has not since lain the marks' repeat distance
// (45 cm: 45 counts in metres, 30 in feet) from it: a way back marks again
// only what lies that far from the turn, and a bounce or a swing narrower
// than that marks nothing again.
std::vector<long> RunMarks(const std::vector<UnitSweep>& recorded, long per, double metresPerCount = 0.01);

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
  // margin number (metres per unit) stands on the sweep of its pass nearest
  // it, as CheckLabels judges a label, within TOLERANCE metres.
  struct Verdict {
    int recorded = 0, printed = 0;
    int lost = 0;      // sweeps the paper does not hold
    int invented = 0;  // rows that are no sweep of the log
    LabelVerdict numbers;
    std::vector<LabelledSweep> numbered;  // the rows that carry a number, each with its sweep
    std::vector<long> read;               // the margin numbers read, in the order of the rows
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

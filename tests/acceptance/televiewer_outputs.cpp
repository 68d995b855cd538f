#include "tests/acceptance/televiewer_outputs.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

#include "logview/model/track_layout.h"
#include "platform/parallel/parallel.h"
#include "print/recorder/gulton.h"
#include "tests/print/capture/recorder_capture.h"
#include "tests/support/mark_judge.h"
#include "tests/support/run_tool.h"
#include "tools/televiewer/bhtv_view.h"
#include "tools/televiewer/depth_marks.h"

namespace qvtest {

static_assert(kMarkWait == qv::DepthMarker::kMarkWaitSweeps, "the judge waits as the rows do");

namespace {

// The mean amplitude of a row's 128 samples.
double MeanAmplitude(const std::uint8_t* samples, int scale) {
  double sum = 0;
  for (int j = 0; j < qv::kRowSamples; ++j) sum += samples[j];
  return sum / qv::kRowSamples / scale;
}

// Rows read off an image log: their values in order, and the rows that carry
// a depth label. Each row between two labels gets its share of the depth
// between them; the rows before the first label and after the last, up to a
// label spacing of them, lie at the pitch of the two labels beside them, as
// a reader carries the scale on past the last number.
struct LabelledRows {
  std::vector<double> values;
  std::vector<std::pair<size_t, double>> labels;  // row, depth in metres

  DepthSamples Samples(double metresPerUnit) const {
    DepthSamples out;
    if (labels.size() < 2) return out;
    const auto depthOf = [&](size_t k, double row) {
      const auto [from, d0] = labels[k - 1];
      const auto [to, d1] = labels[k];
      return (d0 + (d1 - d0) * (row - static_cast<double>(from)) / static_cast<double>(to - from)) * metresPerUnit;
    };
    const size_t first = labels.front().first, second = labels[1].first;
    for (size_t r = first - std::min(first, second - first); r < first; ++r)
      out.emplace_back(depthOf(1, static_cast<double>(r)), values[r]);
    for (size_t k = 1; k < labels.size(); ++k)
      for (size_t r = labels[k - 1].first; r < labels[k].first; ++r)
        out.emplace_back(depthOf(k, static_cast<double>(r)), values[r]);
    const size_t last = labels.back().first, before = labels[labels.size() - 2].first;
    for (size_t r = last; r < values.size() && r <= last + (last - before); ++r)
      out.emplace_back(depthOf(labels.size() - 1, static_cast<double>(r)), values[r]);
    return out;
  }
};

// The sample of each televiewer colour an amplitude pixel can take (twice
// the sample): of colours the table holds twice, the even index's.
int AmplitudeOfColour(QRgb c) {
  static const std::unordered_map<QRgb, int> samples = [] {
    std::unordered_map<QRgb, int> m;
    for (int i = 0; i < qv::kBhtvColours; i += 2)
      m.emplace(0xFF000000u | qv::BhtvColourTable[static_cast<size_t>(i)], i / 2);
    return m;
  }();
  const auto it = samples.find(c | 0xFF000000u);
  return it == samples.end() ? -1 : it->second;
}

}  // namespace

bool UnitSweep::SameSamples(const std::uint8_t* a, const std::uint8_t* t) const {
  return std::equal(amplitude.begin(), amplitude.end(), a) && std::equal(transit.begin(), transit.end(), t);
}

std::vector<UnitSweep> DeliveredSweeps(const std::vector<std::vector<std::uint8_t>>& delivered, double metresPerCount) {
  std::vector<UnitSweep> out;
  for (const auto& r : delivered) {
    if (r.size() < 8 + 2 * 132) continue;  // not a sweep
    UnitSweep s;
    const auto counts = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16 |
                                                  static_cast<std::uint32_t>(r[3]) << 24);
    s.metres = counts * metresPerCount;
    // Sample j is word 1 + j, big-endian on the wire: amplitude in the high
    // byte, transit time in the low byte's upper seven bits (0: the latest).
    for (size_t j = 0; j < 128; ++j) {
      s.amplitude[j] = r[10 + 2 * j] & 0x3F;
      const int t = r[11 + 2 * j] >> 1;
      s.transit[j] = static_cast<std::uint8_t>(t == 0 ? 127 : t);
    }
    out.push_back(s);
  }
  return out;
}

std::vector<UnitSweep> RecordedSweeps(const std::string& btv, const std::vector<UnitSweep>& delivered,
                                      std::vector<std::string>* faults) {
  constexpr size_t kRecord = 268;
  std::ifstream in(btv, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<UnitSweep> out;
  size_t next = 0;
  for (size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
    std::uint8_t a[128], t[128];
    for (size_t j = 0; j < 128; ++j) {
      const auto w = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at + 2 + 2 * j]) |
                                                static_cast<std::uint8_t>(bytes[at + 3 + 2 * j]) << 8);
      a[j] = static_cast<std::uint8_t>(w >> 8 & 0x3F);
      const int tt = (w & 0xFF) >> 1;
      t[j] = static_cast<std::uint8_t>(tt == 0 ? 127 : tt);
    }
    size_t k = next;
    while (k < delivered.size() && !delivered[k].SameSamples(a, t)) ++k;
    if (k == delivered.size()) {
      if (faults)
        faults->push_back("record " + std::to_string(at / kRecord) + " of the data file is no sweep the unit sent");
      continue;
    }
    out.push_back(delivered[k]);
    next = k + 1;
  }
  return out;
}

int TeleviewerViewRows(const CBHTVView& view) {
  return view.Images().Height() - qv::TeleviewerRowBuilder::kNewest;
}

LabelVerdict CheckLabels(const std::vector<LabelledSweep>& labelled, const std::vector<UnitSweep>& recorded,
                         double tolerance) {
  LabelVerdict v;
  std::vector<double> depths;
  depths.reserve(recorded.size());
  for (const UnitSweep& s : recorded) depths.push_back(s.metres);
  std::string firstWrong;
  for (const LabelledSweep& l : labelled) {
    ++v.labels;
    // The sweep of the row: the one the output names, else each sweep with
    // its samples (a winch at rest makes sweeps alike): the label stands
    // right on any of those it stands right on.
    std::vector<std::size_t> sweeps;
    if (l.sweep >= 0 && static_cast<std::size_t>(l.sweep) < recorded.size())
      sweeps.push_back(static_cast<std::size_t>(l.sweep));
    else
      for (std::size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i].SameSamples(l.amplitude.data(), l.transit.data())) sweeps.push_back(i);
    if (sweeps.empty()) {
      ++v.unmatched;
      continue;
    }
    MarkStand best;
    bool judged = false;
    for (std::size_t i : sweeps) {
      const MarkStand s = JudgeMark(depths, i, l.metres, kMarkRepeatMetres, tolerance, kMarkWait);
      if (!judged || (s.right && !best.right) || (s.right == best.right && s.beyond < best.beyond)) best = s;
      judged = true;
    }
    if (best.right) {
      v.nearest += best.off > tolerance;
      continue;
    }
    v.worst = std::max(v.worst, best.reached ? best.beyond : best.off);
    if (v.wrong++ == 0) {
      char text[240];
      if (!best.reached)
        std::snprintf(text, sizeof text, "the first at %s, %.3f m, on a sweep at %.3f m whose pass never reaches it",
                      l.where.c_str(), l.metres, recorded[best.sweep].metres);
      else
        std::snprintf(text, sizeof text,
                      "the first at %s, %.3f m, on the sweep at %.3f m, where the pass's sweep at %.3f m lies nearer",
                      l.where.c_str(), l.metres, recorded[best.sweep].metres, recorded[best.nearestSweep].metres);
      firstWrong = text;
      // The sweeps from the label's to the nearest (a dozen at most), as
      // the unit sent them.
      const std::size_t from = std::min(best.sweep, best.nearestSweep), to = std::max(best.sweep, best.nearestSweep);
      firstWrong += "; the sweeps between (m):";
      for (std::size_t k = from > 2 ? from - 2 : 0; k <= to + 2 && k < recorded.size() && k < from + 14; ++k) {
        std::snprintf(text, sizeof text, " %.3f", recorded[k].metres);
        firstWrong += text;
      }
    }
  }
  char text[200];
  if (v.labels == 0) v.faults.emplace_back("no row carries a depth label");
  if (v.unmatched > 0) {
    std::snprintf(text, sizeof text, "%d of %d labelled rows show no sweep of the log", v.unmatched, v.labels);
    v.faults.emplace_back(text);
  }
  if (v.wrong > 0) {
    std::snprintf(text, sizeof text,
                  "%d of %d labels stand off the nearest sweep of their pass, up to %.3f m beyond it: ", v.wrong,
                  v.labels, v.worst);
    v.faults.push_back(text + firstWrong);
  }
  return v;
}

std::vector<std::string> LabelMovesUnseen(const std::vector<LabelledSweep>& labelled,
                                          const std::vector<UnitSweep>& recorded, double tolerance,
                                          double metresPerCount) {
  std::vector<std::string> unseen;
  if (labelled.empty()) return unseen;
  std::vector<double> depths;
  for (const UnitSweep& s : recorded) depths.push_back(s.metres);
  const auto wrong = [&](LabelledSweep l, double by) {
    l.metres += by;
    return CheckLabels({l}, recorded, tolerance).wrong > 0;
  };
  for (const MarkMove& move : MarkMoves(metresPerCount, 0.1)) {
    const bool count = std::abs(move.by) < 1.5 * metresPerCount;
    int seen = 0, due = 0;
    std::string first;
    for (const LabelledSweep& l : labelled) {
      // A count's move is in sight where the log runs a count a sweep through
      // the label's sweep (of sweeps alike, any).
      bool inSight = !count;
      for (std::size_t i = 0; i < recorded.size() && !inSight; ++i)
        inSight = (l.sweep >= 0 ? static_cast<std::size_t>(l.sweep) == i
                                : recorded[i].SameSamples(l.amplitude.data(), l.transit.data())) &&
                  CountASweepAt(depths, i, metresPerCount);
      if (!inSight) continue;
      ++due;
      if (wrong(l, move.by))
        ++seen;
      else if (first.empty())
        first = l.where;
    }
    // Every label in sight of a count's move must show it; a tenth of a
    // metre, the output as a whole.
    if (count ? seen < due : seen == 0)
      unseen.push_back("the label judge did not see " + std::to_string(due - seen) + " of " + std::to_string(due) +
                       " labels moved " + move.name + (first.empty() ? "" : ", the first at " + first));
  }
  return unseen;
}

std::vector<long> RunMarks(const std::vector<UnitSweep>& recorded, long per, double metresPerCount) {
  const long repeat = std::lround(std::ceil(kMarkRepeatMetres / metresPerCount - 1e-6));
  std::vector<long> cm;
  for (const UnitSweep& s : recorded) cm.push_back(std::lround(s.metres / metresPerCount));
  if (cm.empty()) return {};
  // The runs: from the first sweep to each turn of the counter, to the last.
  std::vector<long> turns = {cm.front()};
  int way = 0;
  for (std::size_t i = 1; i < cm.size(); ++i) {
    if (cm[i] == cm[i - 1]) continue;
    const int now = cm[i] > cm[i - 1] ? 1 : -1;
    if (way != 0 && now != way) turns.push_back(cm[i - 1]);
    way = now;
  }
  turns.push_back(cm.back());
  return RunsMarks(turns, per, repeat);
}

ScreenReading ReadTeleviewerScreen(CBHTVView& view, double metresPerUnit) {
  ScreenReading out;
  // A window as tall as the rows the view holds: every one of them drawn.
  const int rowsHeld = TeleviewerViewRows(view);
  const int wanted = view.HeadingHeight() + rowsHeld;
  if (view.height() != wanted) {
    QWidget* window = view.window();
    window->resize(window->width(), window->height() + wanted - view.height());
    QCoreApplication::processEvents();
  }
  QImage picture(view.size(), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  view.render(&picture);
  // The amplitude track: the first curve of physical channel 1.
  const TrackRecord* track = nullptr;
  for (const CurveRecord& c : view.Curves())
    if (c.physicalChannel == 1 && c.headerFlag && c.firstTrack >= 0 &&
        c.firstTrack < static_cast<int>(view.Tracks().size())) {
      track = &view.Tracks()[static_cast<size_t>(c.firstTrack)];
      break;
    }
  if (!track || track->width <= 2) return out;
  // The labels as drawn, by their line, and the image row each line shows.
  std::map<int, double> labelAt;
  for (const auto& [line, n] : view.DepthLabels()) labelAt[line] = n / 2.0 * metresPerUnit;
  out.drawn.assign(labelAt.begin(), labelAt.end());
  std::map<int, int> rowOfLine;
  for (int age = 0; age < rowsHeld; ++age) rowOfLine[view.RowLine(age)] = qv::TeleviewerRowBuilder::kNewest + age;
  LabelledRows rows;
  for (int y = view.HeadingHeight(); y < picture.height(); ++y) {
    double sum = 0;
    int dots = 0;
    for (int x = track->screenRect.left + 1; x < track->screenRect.left + track->width - 1; ++x) {
      const int a = AmplitudeOfColour(picture.pixel(x, y));
      if (a < 0) continue;
      sum += a;
      ++dots;
    }
    // White (no sweep there) is colour 128: no amplitude's.
    if (dots < track->width / 2) continue;
    rows.values.push_back(sum / dots);
    const auto label = labelAt.find(y);
    if (label == labelAt.end()) continue;
    rows.labels.emplace_back(rows.values.size() - 1, label->second);
    const auto row = rowOfLine.find(y);
    if (row == rowOfLine.end()) continue;
    LabelledSweep l;
    l.metres = label->second;
    l.where = "line " + std::to_string(y);
    const size_t at = static_cast<size_t>(row->second) * qv::TeleviewerImageStore::kWidth;
    for (size_t j = 0; j < 128; ++j) {
      l.amplitude[j] = static_cast<std::uint8_t>(view.Images().Amplitude()[at + j] / 2);
      l.transit[j] = view.Images().Transit()[at + j];
    }
    out.labelled.push_back(l);
  }
  out.samples = rows.Samples(1.0);
  return out;
}

std::vector<std::string> LabelOrderFaults(const std::vector<std::pair<int, double>>& drawn) {
  std::vector<std::string> faults;
  for (size_t i = 1; i < drawn.size(); ++i)
    if (!(drawn[i].second > drawn[i - 1].second)) {
      char text[160];
      std::snprintf(text, sizeof text, "the label %.2f at line %d lies below %.2f at line %d: depth runs up the screen",
                    drawn[i].second, drawn[i].first, drawn[i - 1].second, drawn[i - 1].first);
      faults.emplace_back(text);
    }
  return faults;
}

// ---- the televiewer's chart

// The margin of a row of paper: bytes 102 to 109 of its four raster lines,
// where the recorder lays a depth tick's number over the tick's row and the
// seven after it (a line each of the number's 32 glyph rows).
using MarginBytes = std::array<std::uint8_t, 32>;
// The recorder's ten digit glyphs as it lays them (16 x 32 dots, 2 bytes a row).
using DigitGlyphs = std::array<std::array<std::uint8_t, 64>, 10>;

struct TeleviewerTape::Paper {
  mutable std::mutex mutex;
  LabelledRows rows;
  std::vector<TeleviewerImageRow> printed;  // every row, as sent
  std::vector<MarginBytes> margins;         // every row's margin, as the recorder sent it
  DigitGlyphs glyphs{};
  std::vector<std::string> faults;  // of the raster itself
  // What the recorder writes to its port.
  std::mutex portMutex;
  std::vector<std::uint8_t> port;

  // The margin numbers, read off the raster: each tick's number from its
  // eight rows, by the recorder's glyphs (four slots, turned: the units'
  // digit in the first). A number cut short by the end of the paper or by the
  // next tick is no label.
  void ReadNumbers() {
    rows.labels.clear();
    for (std::size_t row = 0; row < printed.size(); ++row) {
      if (!(printed[row].marks & kRowDepthTick) || row + 8 > printed.size()) continue;
      bool cut = false;
      for (std::size_t k = row + 1; k < row + 8; ++k) cut = cut || (printed[k].marks & kRowDepthTick);
      if (cut) continue;
      int number = 0, scale = 1;
      bool read = true;
      for (int slot = 0; slot < 4 && read; ++slot, scale *= 10) {
        int digit = -1;
        for (int d = 0; d < 10 && digit < 0; ++d) {
          bool same = true;
          for (int r = 0; r < 32 && same; ++r)
            for (int b = 0; b < 2 && same; ++b)
              same =
                  margins[row + static_cast<std::size_t>(r / 4)][static_cast<std::size_t>(r % 4 * 8 + 2 * slot + b)] ==
                  glyphs[static_cast<std::size_t>(d)][static_cast<std::size_t>(2 * r + b)];
          if (same) digit = d;
        }
        read = digit >= 0;
        number += digit * scale;
      }
      if (read)
        rows.labels.emplace_back(row, number);
      else
        faults.push_back("the margin number at row " + std::to_string(row) + " reads as no number");
    }
  }

  // The rows the numbers read stand beside, with their numbers; SWEEPOFROW:
  // the recorded sweep each printed row is, where known.
  std::vector<LabelledSweep> Numbered(double metresPerUnit, const std::vector<long>* sweepOfRow = nullptr) const {
    std::vector<LabelledSweep> numbered;
    for (const auto& [row, number] : rows.labels) {
      const TeleviewerImageRow& r = printed[row];
      LabelledSweep l;
      l.metres = number * metresPerUnit;
      l.where = "row " + std::to_string(row);
      if (sweepOfRow && row < sweepOfRow->size()) l.sweep = (*sweepOfRow)[row];
      std::copy(std::begin(r.amplitude), std::end(r.amplitude), l.amplitude.begin());
      std::copy(std::begin(r.transit), std::end(r.transit), l.transit.begin());
      numbered.push_back(l);
    }
    return numbered;
  }
};

namespace {

// The recorder's port: what it is sent goes on the tape's paper.
class TapePort final : public qv::ParallelPort {
 public:
  explicit TapePort(std::shared_ptr<TeleviewerTape::Paper> paper) : paper_(std::move(paper)) {}
  bool Write(const std::uint8_t* data, std::size_t n) override {
    std::lock_guard lock(paper_->portMutex);
    paper_->port.insert(paper_->port.end(), data, data + n);
    return true;
  }

 private:
  std::shared_ptr<TeleviewerTape::Paper> paper_;
};

// The real recorder of the views, on the tape's port: its rows are read back
// off the raster lines it sends.
class TeleviewerTapeRecorder final : public qv::TeleviewerChartRecorder {
 public:
  TeleviewerTapeRecorder(std::shared_ptr<TeleviewerTape::Paper> paper, const qv::TeleviewerChartArgs& args)
      : paper_(std::move(paper)), model_(args.model) {
    {
      // The digits as this recorder lays them (the chart is turned).
      const CGulton glyphs(static_cast<std::uint8_t>(args.model), kPrintTeleviewer, args.verticalKind, nullptr, 1, 0,
                           1);
      std::lock_guard lock(paper_->mutex);
      for (int d = 0; d < 10; ++d)
        std::copy_n(glyphs.DigitGlyph(d), 64, paper_->glyphs[static_cast<std::size_t>(d)].begin());
    }
    real_ = qv::MakePortTeleviewerRecorder(args);
  }
  void SendPrintrexStart() override { real_->SendPrintrexStart(); }
  int LineFeed(int count) override { return real_->LineFeed(count); }
  bool WaitsForPort() const override { return real_->WaitsForPort(); }
  void SetStartDepth(int depth) override { real_->SetStartDepth(depth); }
  void PrintTeleviewerRows(const TeleviewerImageRow* rows, int count, int flags) override {
    TakePort();  // what came before is no row
    real_->PrintTeleviewerRows(rows, count, flags);
    const DecodedCapture sent = DecodeCapture(TakePort(), model_);
    std::lock_guard lock(paper_->mutex);
    if (sent.lines.size() != 4 * static_cast<std::size_t>(count)) {
      paper_->faults.push_back(std::to_string(count) + " rows went out as " + std::to_string(sent.lines.size()) +
                               " raster lines");
      return;
    }
    for (int i = 0; i < count; ++i) {
      const TeleviewerImageRow& r = rows[i];
      paper_->printed.push_back(r);
      paper_->rows.values.push_back(MeanAmplitude(r.amplitude, 1));
      MarginBytes margin{};
      for (std::size_t line = 0; line < 4; ++line)
        std::copy_n(sent.lines[4 * static_cast<std::size_t>(i) + line].begin() + 102, 8, margin.begin() + 8 * line);
      paper_->margins.push_back(margin);
    }
  }
  void PrintTeleviewerHeader() override { real_->PrintTeleviewerHeader(); }
  void PrintTeleviewerFooter() override { real_->PrintTeleviewerFooter(); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { real_->PrintLogHeading(t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { real_->PrintRemarks(t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { real_->PrintTrailerText(t); }
  void EjectToFormMark() override { real_->EjectToFormMark(); }

 private:
  std::vector<std::uint8_t> TakePort() {
    std::lock_guard lock(paper_->portMutex);
    return std::exchange(paper_->port, {});
  }

  std::shared_ptr<TeleviewerTape::Paper> paper_;
  int model_;
  std::unique_ptr<qv::TeleviewerChartRecorder> real_;
};

}  // namespace

TeleviewerTape::TeleviewerTape() : paper_(std::make_shared<Paper>()) {
  previousPort_ = qv::SetParallelPortOpener([paper = paper_](int) { return std::make_unique<TapePort>(paper); });
  previous_ = qv::SetTeleviewerRecorderFactory([paper = paper_](const qv::TeleviewerChartArgs& args) {
    return std::make_unique<TeleviewerTapeRecorder>(paper, args);
  });
}

TeleviewerTape::~TeleviewerTape() {
  qv::SetTeleviewerRecorderFactory(previous_);
  qv::SetParallelPortOpener(previousPort_);
}

DepthSamples TeleviewerTape::Samples(double metresPerUnit) const {
  std::lock_guard lock(paper_->mutex);
  paper_->ReadNumbers();
  return paper_->rows.Samples(metresPerUnit);
}

int TeleviewerTape::Rows() const {
  std::lock_guard lock(paper_->mutex);
  return static_cast<int>(paper_->rows.values.size());
}

TeleviewerTape::Verdict TeleviewerTape::Check(const std::vector<UnitSweep>& recorded, double metresPerUnit,
                                              double tolerance) const {
  std::lock_guard lock(paper_->mutex);
  paper_->ReadNumbers();
  Verdict v;
  v.faults = paper_->faults;
  v.recorded = static_cast<int>(recorded.size());
  v.printed = static_cast<int>(paper_->printed.size());
  // Each row's sweep: the next recorded sweep with its samples.
  size_t next = 0;
  long firstLost = -1;
  std::vector<long> sweepOfRow;
  for (const TeleviewerImageRow& r : paper_->printed) {
    size_t k = next;
    while (k < recorded.size() && !recorded[k].SameSamples(r.amplitude, r.transit)) ++k;
    sweepOfRow.push_back(k == recorded.size() ? -1 : static_cast<long>(k));
    if (k == recorded.size()) {
      ++v.invented;
      continue;
    }
    if (k > next && firstLost < 0) firstLost = static_cast<long>(next);
    v.lost += static_cast<int>(k - next);
    next = k + 1;
  }
  if (next < recorded.size() && firstLost < 0) firstLost = static_cast<long>(next);
  v.lost += static_cast<int>(recorded.size() - next);
  char text[200];
  if (v.lost > 0) {
    std::snprintf(text, sizeof text, "%d of the log's %d sweeps are not on the paper, the first at %.2f m", v.lost,
                  v.recorded, recorded[static_cast<size_t>(firstLost)].metres);
    v.faults.emplace_back(text);
  }
  if (v.invented > 0) v.faults.push_back(std::to_string(v.invented) + " rows of paper are no sweep of the log");
  // Each margin number against the sweep its row shows.
  v.numbered = paper_->Numbered(metresPerUnit, &sweepOfRow);
  for (const LabelledSweep& l : v.numbered) v.read.push_back(std::lround(l.metres / metresPerUnit));
  v.numbers = CheckLabels(v.numbered, recorded, tolerance);
  for (const std::string& f : v.numbers.faults) v.faults.push_back("margin numbers: " + f);
  return v;
}

std::vector<LabelledSweep> TeleviewerTape::Numbered(double metresPerUnit) const {
  std::lock_guard lock(paper_->mutex);
  paper_->ReadNumbers();
  return paper_->Numbered(metresPerUnit);
}

// ---- the printed page

DepthSamples TeleviewerPageSamples(const std::string& pdf, const std::string& folder, double metresPerUnit) {
  // The strip's colours index the televiewer colour table by the sample
  // itself: each dot is read back as the index of the nearest colour.
  std::unordered_map<QRgb, int> index;
  const auto sampleOf = [&](QRgb c) {
    const auto it = index.find(c);
    if (it != index.end()) return it->second;
    int best = 0, nearest = INT_MAX;
    for (int i = 0; i < qv::kBhtvColours; ++i) {
      const std::uint32_t t = qv::BhtvColourTable[static_cast<size_t>(i)];
      const int dr = qRed(c) - static_cast<int>(t >> 16 & 0xFF), dg = qGreen(c) - static_cast<int>(t >> 8 & 0xFF),
                db = qBlue(c) - static_cast<int>(t & 0xFF);
      const int d = dr * dr + dg * dg + db * db;
      if (d < nearest) nearest = d, best = i;
    }
    return index[c] = best;
  };
  DepthSamples out;
  ForEachPageRow(pdf, folder, [&](const QImage& image, int y, double depth) {
    // The strip's dots run from dark red through orange to yellow: red well
    // above blue, which neither the white paper nor the black lines are.
    double sum = 0;
    int dots = 0;
    for (int x = 0; x < image.width() / 2; ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) - qBlue(c) < 40) continue;
      sum += sampleOf(c);
      ++dots;
    }
    if (dots > 20) out.emplace_back(depth * metresPerUnit, sum / dots);
  });
  return out;
}

int TeleviewerPageStripRows(const std::string& pdf) {
  // pdfimages lists each image: page, number, type, width, height, ...
  const QRegularExpression row(QStringLiteral("^\\s*\\d+\\s+\\d+\\s+\\w+\\s+(\\d+)\\s+(\\d+)"),
                               QRegularExpression::MultilineOption);
  int rows = 0;
  for (auto it = row.globalMatch(QString::fromStdString(RunTool("pdfimages", {"-list", QString::fromStdString(pdf)})));
       it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1).toInt() == qv::kRowSamples) rows += m.captured(2).toInt();
  }
  return rows;
}

}  // namespace qvtest

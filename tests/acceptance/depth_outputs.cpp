#include "tests/acceptance/depth_outputs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "curveview/curveview.h"
#include "logdoc/records/records.h"
#include "logtools/las_ui/las_dialog.h"
#include "logtools/ui/file_dialog.h"
#include "logview/model/layout.h"
#include "print/page/page_model.h"
#include "print/page/print_dialog.h"
#include "print/recorder/gulton.h"
#include "tests/support/run_tool.h"

namespace qvtest {

DepthSamples ViewSamples(CCurveView& view, int physicalChannel, double metresPerUnit) {
  return RowSamples(view.Rows(), view.Curves(), physicalChannel, metresPerUnit);
}

DepthSamples RowSamples(const qv::logview::CurveRows& rows, const std::vector<CurveRecord>& curves, int physicalChannel,
                        double metresPerUnit) {
  DepthSamples shown;
  std::lock_guard<std::mutex> lock(rows.DisplayLock());
  const auto k =
      std::find_if(curves.begin(), curves.end(), [&](const auto& c) { return c.physicalChannel == physicalChannel; });
  if (k == curves.end()) return shown;
  for (int i = 0; i < qv::logview::kHistoryLength; ++i) {
    int depth = 0;
    if (rows.RowDepth(i, &depth))
      shown.emplace_back(depth / 1000.0 * metresPerUnit, rows.DisplayValue(static_cast<int>(k - curves.begin()), i));
  }
  return shown;
}

// ---- the chart recorder's paper

struct ChartTape::Paper {
  mutable std::mutex mutex;
  // The depth the recorder was last set to (thousandths of the depth unit)
  // and the rows plotted since: the paper is advanced to that depth, and
  // each row moves it on by a line.
  bool started = false;
  int startDepth = 0;
  int rowsSinceStart = 0;
  std::vector<std::string> captions;
  RecorderGate gate;
  int gaps = 0;
  struct Row {
    int startDepth = 0;
    int line = 0;             // lines after the start depth
    std::vector<int> values;  // one per legend entry
  };
  std::vector<Row> rows;
};

namespace {

class TapeRecorder final : public qv::logview::CurveChartRecorder {
 public:
  TapeRecorder(std::shared_ptr<ChartTape::Paper> paper, std::unique_ptr<qv::logview::CurveChartRecorder> port)
      : paper_(std::move(paper)), port_(std::move(port)) {}
  void SendPrintrexStart() override { Port(&Recorder::SendPrintrexStart); }
  int LineFeed(int count) override {
    Port(&Recorder::LineFeed, count);
    return count;
  }
  bool WaitsForPort() const override { return port_ && port_->WaitsForPort(); }
  void SetStartDepth(int depth) override {
    Port(&Recorder::SetStartDepth, depth);
    std::lock_guard lock(paper_->mutex);
    paper_->startDepth = depth;
    paper_->rowsSinceStart = 0;
    paper_->started = true;
  }
  void AdvanceToDepth() override { Port(&Recorder::AdvanceToDepth); }
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override {
    std::vector<std::string> captions;
    for (const auto& i : *list) captions.push_back(i->caption);
    Port(&Recorder::PrintPlotTrackHeader, list, print);
    std::lock_guard lock(paper_->mutex);
    paper_->captions = std::move(captions);
    list->clear();
  }
  void PlotCurveRow(const int* values, int count, int tickRow, bool final) override {
    paper_->gate.Pass();
    Port(&Recorder::PlotCurveRow, values, count, tickRow, final);
    std::lock_guard lock(paper_->mutex);
    const int curves = static_cast<int>(paper_->captions.size());
    if (curves == 0 || count % curves != 0) return;
    for (int r = 0; r < count / curves; ++r)
      paper_->rows.push_back(
          {paper_->startDepth, paper_->rowsSinceStart++,
           std::vector<int>(values + static_cast<size_t>(r) * curves, values + static_cast<size_t>(r + 1) * curves)});
  }
  void FinishPlot() override { Port(&Recorder::FinishPlot); }
  void RepeatPlotTrackHeader() override { Port(&Recorder::RepeatPlotTrackHeader); }
  void EjectToFormMark() override { Port(&Recorder::EjectToFormMark); }
  void BuildGridTemplate() override { Port(&Recorder::BuildGridTemplate); }
  void SetTrackScales(const TrackScaleTable& table) override { Port(&Recorder::SetTrackScales, table); }
  void ClearInscriptions() override { Port(&Recorder::ClearInscriptions); }
  void SetScaleEnd(int n, int kind, const std::string& t) override { Port(&Recorder::SetScaleEnd, n, kind, t); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override {
    Port(&Recorder::SetScaleRange, n, l, r);
  }
  void SetCurveStyle(int n, int style) override { Port(&Recorder::SetCurveStyle, n, style); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { Port(&Recorder::PrintLogHeading, t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { Port(&Recorder::PrintRemarks, t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { Port(&Recorder::PrintTrailerText, t); }
  // The paper moves past the rows left out: the rows after the gap stand at
  // their own lines from the start depth.
  void MarkGap(const std::function<void()>& mark, int lines) override {
    if (port_)
      port_->MarkGap(mark, lines);
    else
      mark();
    std::lock_guard lock(paper_->mutex);
    paper_->rowsSinceStart += lines;
    ++paper_->gaps;
  }

 private:
  using Recorder = qv::logview::CurveChartRecorder;
  // The real recorder's own call, when there is one (it may throw).
  template <typename Call, typename... Args>
  void Port(Call call, Args&&... args) {
    if (port_) ((*port_).*call)(std::forward<Args>(args)...);
  }

  std::shared_ptr<ChartTape::Paper> paper_;
  std::unique_ptr<qv::logview::CurveChartRecorder> port_;
};

}  // namespace

ChartTape::ChartTape(bool throughPort) : paper_(std::make_shared<Paper>()) {
  previous_ =
      qv::logview::SetChartRecorderFactory([paper = paper_, throughPort](const qv::logview::ChartRecorderArgs& args) {
        return std::make_unique<TapeRecorder>(paper, throughPort ? qv::logview::MakePortChartRecorder(args) : nullptr);
      });
}

ChartTape::~ChartTape() {
  qv::logview::SetChartRecorderFactory(previous_);
}

DepthSamples ChartTape::Samples(int position, int scale, bool upward, double metresPerUnit) const {
  std::lock_guard lock(paper_->mutex);
  DepthSamples out;
  if (!paper_->started || position < 1) return out;
  // A line of the recorder's paper is 1/200 inch: at 1:N it stands for N
  // times that of depth.
  const double line = 0.0254 / 200 * scale;
  for (const Paper::Row& row : paper_->rows) {
    if (static_cast<size_t>(position) > row.values.size()) continue;
    const int v = row.values[static_cast<size_t>(position - 1)];
    if (v == kNoCurveValue) continue;
    out.emplace_back(row.startDepth / 1000.0 * metresPerUnit + (upward ? -1.0 : 1.0) * row.line * line, v);
  }
  return out;
}

std::vector<std::string> ChartTape::Captions() const {
  std::lock_guard lock(paper_->mutex);
  return paper_->captions;
}

int ChartTape::Rows() const {
  std::lock_guard lock(paper_->mutex);
  return static_cast<int>(paper_->rows.size());
}

RecorderGate& ChartTape::RowGate() {
  return paper_->gate;
}

int ChartTape::Gaps() const {
  std::lock_guard lock(paper_->mutex);
  return paper_->gaps;
}

namespace {

// The colours a job draws the curves under test in (COLORREFs), and
// whether a pixel shows one (antialiased edges are lighter).
constexpr std::uint32_t kInkColour[kPageInks] = {0x0000FF, 0x00C000, 0xFF0000};  // red, green, blue
bool OfInk(QRgb c, int ink) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  switch (ink) {
    case 0:
      return r > 160 && g < 110 && b < 110;
    case 1:
      return g > 140 && r < 110 && b < 110;
    default:
      return b > 160 && r < 110 && g < 110;
  }
}

// The x of the dots of INK of a row of IMAGE (a curve under test).
std::vector<int> InkDots(const QImage& image, int y, int ink = 0) {
  std::vector<int> xs;
  for (int x = 0; x < image.width(); ++x)
    if (OfInk(image.pixel(x, y), ink)) xs.push_back(x);
  return xs;
}

// The curves of CHANNELS (physical channels) alone, each in its ink, while a
// job runs.
class InkedCurves {
 public:
  InkedCurves(std::vector<CurveRecord>& curves, const std::vector<int>& channels) : curves_(curves) {
    for (CurveRecord& c : curves_) {
      saved_.emplace_back(c.headerFlag, c.lineColour);
      const auto it = std::find(channels.begin(), channels.end(), c.physicalChannel);
      c.headerFlag = it != channels.end() ? 1 : 0;
      if (it != channels.end()) c.lineColour = kInkColour[(it - channels.begin()) % kPageInks];
    }
  }
  ~InkedCurves() {
    for (size_t i = 0; i < curves_.size() && i < saved_.size(); ++i) {
      curves_[i].headerFlag = saved_[i].first;
      curves_[i].lineColour = saved_[i].second;
    }
  }

 private:
  std::vector<CurveRecord>& curves_;
  std::vector<std::pair<int, std::uint32_t>> saved_;
};

}  // namespace

int WidestScreenStroke(QWidget& view, std::vector<CurveRecord>& curves, int legendHeight, int physicalChannel) {
  InkedCurves red(curves, {physicalChannel});
  const QImage image = view.grab().toImage();
  // A red rule down the whole picture (the cement-bond view's gates over its
  // waveforms) is no part of the curve.
  std::vector<int> reds(static_cast<std::size_t>(image.width()), 0);
  for (int y = legendHeight; y < image.height(); ++y)
    for (int x : InkDots(image, y)) ++reds[static_cast<std::size_t>(x)];
  const int rows = image.height() - legendHeight;
  std::vector<std::vector<int>> dots;
  for (int y = legendHeight; y < image.height(); ++y) {
    std::vector<int> xs = InkDots(image, y);
    // A rule runs down every row; a curve that holds one reading down most
    // of the picture (a collar locator between its collars) leaves it where
    // it reads something else, and stays a curve.
    std::erase_if(xs, [&](int x) { return reds[static_cast<std::size_t>(x)] >= rows; });
    dots.push_back(std::move(xs));
  }
  // A run that joins the curve above it to the curve below it is the curve
  // stepping between two readings; a stroke from the track's edge has no
  // curve above or below its edge end.
  const auto curveNear = [&](std::size_t row, int x) {
    for (std::size_t r : {row - 1, row + 1})
      if (r < dots.size())
        for (int d : dots[r])
          if (std::abs(d - x) <= 2) return true;
    return false;
  };
  int widest = 0;
  for (std::size_t r = 0; r < dots.size(); ++r) {
    const std::vector<int>& xs = dots[r];
    if (xs.empty()) continue;
    widest = std::max(widest, 1);  // the curve is drawn
    if (curveNear(r, xs.front()) && curveNear(r, xs.back())) continue;
    widest = std::max(widest, xs.back() - xs.front() + 1);
  }
  return widest;
}

// ---- the printed page

std::string PrintCurveToPdf(qv::print::LogPagePrinter* printer, std::vector<CurveRecord>& curves, int physicalChannel,
                            const std::string& folder, QWidget* parent) {
  return PrintCurvesToPdf(printer, curves, {physicalChannel}, folder, parent);
}

std::string PrintCurvesToPdf(qv::print::LogPagePrinter* printer, std::vector<CurveRecord>& curves,
                             const std::vector<int>& physicalChannels, const std::string& folder, QWidget* parent) {
  if (!printer) return {};
  InkedCurves inked(curves, physicalChannels);
  // Each scale a quarter wider either side (a logarithmic one, whose ends
  // lie decades apart, half as much again): a reading at a scale's end is
  // drawn along its track's frame, which the page draws over the curve, and
  // the page would seem to hold nothing there.
  std::vector<std::pair<float, float>> scales;
  for (CurveRecord& c : curves) {
    scales.emplace_back(c.scaleMinimum, c.scaleMaximum);
    const float lo = c.scaleMinimum, hi = c.scaleMaximum;
    if (lo > 0 && hi > 0 && std::max(lo, hi) / std::min(lo, hi) >= 10) {
      c.scaleMinimum = lo < hi ? lo / 1.5f : lo * 1.5f;
      c.scaleMaximum = lo < hi ? hi * 1.5f : hi / 1.5f;
    } else {
      c.scaleMinimum = lo - (hi - lo) / 4, c.scaleMaximum = hi + (hi - lo) / 4;
    }
  }
  struct Restore {
    std::vector<CurveRecord>& curves;
    const std::vector<std::pair<float, float>>& scales;
    ~Restore() {
      for (std::size_t i = 0; i < curves.size() && i < scales.size(); ++i)
        std::tie(curves[i].scaleMinimum, curves[i].scaleMaximum) = scales[i];
    }
  } restore{curves, scales};
  const std::string pdf = folder + "/log.pdf";
  std::filesystem::remove(pdf);
  QPrinter& q = printer->Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setResolution(300);
  q.setPageSize(QPageSize(QPageSize::A4));
  q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer->SetDialogRunner([&](qv::print::CQVPrintDlg& dlg) {
    if (!dlg.OnInitDialog()) return int(QDialog::Rejected);
    for (const char* off : {"continuousMode", "headerPage", "calibrationDetails", "fitToPage", "formMarks"})
      if (auto* box = dlg.findChild<QCheckBox*>(off)) box->setChecked(false);
    dlg.accept();
    q.setOutputFileName(QString::fromStdString(pdf));
    return dlg.result();
  });
  qv::print::PrintLogPages(*printer, parent);
  return std::filesystem::exists(pdf) ? pdf : std::string();
}

namespace {

// The depth labels of each page (pdftotext -bbox): their value and the
// y (points) of their middle. The labels stand centred in the depth track;
// other numbers of the page (the scale ends of the track headers) do not.
// CENTRES gets each page's depth-track centre (points).
std::vector<std::vector<std::pair<double, double>>> DepthLabels(const std::string& pdf, std::vector<double>* centres) {
  std::vector<std::vector<std::pair<double, double>>> pages;
  const std::string bbox = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                     "yMax=\"([0-9.]+)\">(-?[0-9]+\\.[0-9][0-9])</word>"));
  size_t at = 0;
  while ((at = bbox.find("<page ", at)) != std::string::npos) {
    const size_t end = bbox.find("</page>", at);
    const QString page = QString::fromStdString(bbox.substr(at, end - at));
    struct Label {
      double value, y, x;
    };
    std::vector<Label> found;
    // The labels' values by their centre x, to the point: the depth track's
    // column holds the most different values (the track headers repeat
    // their scale ends, page after page and curve after curve). Its values
    // run one way down the page, each once; a column of scale ends, with
    // more of them than a coarse scale's page has depth labels, does not.
    std::map<long, std::set<double>> columns;
    std::map<long, std::vector<std::pair<double, double>>> placed;  // y, value
    for (auto it = word.globalMatch(page); it.hasNext();) {
      const auto m = it.next();
      const double x = (m.captured(1).toDouble() + m.captured(3).toDouble()) / 2;
      found.push_back({m.captured(5).toDouble(), (m.captured(2).toDouble() + m.captured(4).toDouble()) / 2, x});
      columns[std::lround(x)].insert(m.captured(5).toDouble());
      placed[std::lround(x)].emplace_back(found.back().y, found.back().value);
    }
    const auto runsOneWay = [&](long x) {
      std::vector<std::pair<double, double>> v = placed[x];
      std::sort(v.begin(), v.end());
      bool up = true, down = true;
      for (std::size_t i = 1; i < v.size(); ++i) {
        up = up && v[i].second > v[i - 1].second;
        down = down && v[i].second < v[i - 1].second;
      }
      return up || down;
    };
    std::vector<std::pair<double, double>> labels;
    long column = 0;
    if (!columns.empty()) {
      column = std::max_element(columns.begin(), columns.end(), [&](auto& a, auto& b) {
                 const bool ma = runsOneWay(a.first), mb = runsOneWay(b.first);
                 return ma != mb ? mb : a.second.size() < b.second.size();
               })->first;
      for (const Label& l : found)
        if (std::abs(l.x - column) <= 1.5) labels.emplace_back(l.value, l.y);
    }
    pages.push_back(std::move(labels));
    centres->push_back(static_cast<double>(column));
    at = end;
  }
  return pages;
}

// The rows of a page's log section around row Y: those the left edge of the
// first track's frame runs down (the grid's lines, solid or dotted, and the
// legends above and below cross no such edge). Empty when no edge runs
// through row Y.
std::pair<int, int> FrameRows(const QImage& image, int y) {
  const auto dark = [&](int x, int v) { return image.valid(x, v) && qGray(image.pixel(x, v)) < 235; };
  // The edge: the leftmost column dark over the rows around Y.
  for (int x = 0; x < image.width() / 2; ++x) {
    bool edge = true;
    for (int v = y - 12; v <= y + 12 && edge; ++v) edge = dark(x, v);
    if (!edge) continue;
    int top = y, bottom = y;
    while (dark(x, top - 1)) --top;
    while (dark(x, bottom + 1)) ++bottom;
    return {top, bottom};
  }
  return {0, -1};
}

// Whether the page shows ink around a point (pixels): a label the page
// clips away (a waveform page's labels past the log's end) stays in the
// file's text but not on the paper.
bool Inked(const QImage& image, double x, double y) {
  for (int v = static_cast<int>(y) - 4; v <= static_cast<int>(y) + 4; ++v)
    for (int u = static_cast<int>(x) - 8; u <= static_cast<int>(x) + 8; ++u)
      if (image.valid(u, v) && qGray(image.pixel(u, v)) < 128) return true;
  return false;
}

}  // namespace

void ForEachPageRow(const std::string& pdf, const std::string& folder, const PageRowReader& read) {
  constexpr int kDpi = 200;
  std::vector<double> centres;
  const auto labels = DepthLabels(pdf, &centres);
  const std::string prefix = folder + "/page";
  RunTool("pdftoppm", {"-r", QString::number(kDpi), QString::fromStdString(pdf), QString::fromStdString(prefix)});
  QDir dir(QString::fromStdString(folder));
  QStringList files = dir.entryList({QStringLiteral("page-*.ppm")}, QDir::Files, QDir::Name);
  // The labels' spacing (pixels) and the pixels a unit of depth on the pages
  // so far: a last page that holds less of the log than a label spacing
  // shows a single label, and its rows lie at the scale of the pages before.
  double lastSpacing = 0, lastScale = 0;
  for (int p = 0; p < files.size() && p < static_cast<int>(labels.size()); ++p) {
    const auto& l = labels[static_cast<size_t>(p)];
    if (l.empty()) continue;  // a page without a log section
    // depth = a + b * y (pixels), by least squares over the page's labels.
    double sy = 0, sd = 0, syy = 0, syd = 0;
    for (const auto& [d, yPt] : l) {
      const double y = yPt * kDpi / 72.0;
      sy += y, sd += d, syy += y * y, syd += y * d;
    }
    const double n = static_cast<double>(l.size());
    const double b = l.size() >= 2 ? (n * syd - sy * sd) / (n * syy - sy * sy) : lastScale;
    if (!std::isfinite(b) || b == 0) continue;
    const double a = (sd - b * sy) / n;
    const QImage image(dir.filePath(files[p]));
    // The labels the page shows: the run of them from the first one down.
    std::vector<double> ys;
    for (const auto& [d, yPt] : l) ys.push_back(yPt * kDpi / 72.0);
    std::sort(ys.begin(), ys.end());
    double first = 1e9, last = -1e9;
    int shown = 0;
    for (const double y : ys) {
      if (!Inked(image, centres[static_cast<size_t>(p)] * kDpi / 72.0, y)) {
        if (shown > 0) break;
        continue;
      }
      first = std::min(first, y), last = std::max(last, y);
      ++shown;
    }
    if (shown == 0 || (shown == 1 && lastSpacing == 0)) continue;
    const double spacing = shown > 1 ? (last - first) / static_cast<double>(shown - 1) : lastSpacing;
    lastSpacing = spacing, lastScale = b;
    // Within a label spacing of the first and last label, and within the
    // frame of the tracks (the track headers above, and below at the log's
    // end, hold the curve's legend).
    // The edge is looked for inside the section: between the labels, or a
    // half spacing either side of a page's one label.
    std::pair<int, int> frame{0, -1};
    for (const double y : {(first + last) / 2, first + spacing / 2, first - spacing / 2})
      if (frame.first > frame.second) frame = FrameRows(image, static_cast<int>(y));
    const auto [top, bottom] = frame;
    const int from = std::max({0, static_cast<int>(first - spacing), top});
    const int to = std::min({image.height() - 1, static_cast<int>(last + spacing), bottom});
    for (int y = from; y <= to; ++y) read(image, y, a + b * y);
  }
}

namespace {

// Whether X on row Y lies against a rule of grey running down the page (a
// track's frame, a line of its grid) that INK does not show in.
bool AgainstRule(const QImage& image, int x, int y, int ink) {
  for (const int side : {-1, 1})
    for (int k = 1; k <= 4; ++k) {
      const int u = x + side * k;
      bool rule = true;
      for (int v = y - 12; v <= y + 12 && rule; ++v)
        rule = image.valid(u, v) && qGray(image.pixel(u, v)) < 235 && !OfInk(image.pixel(u, v), ink);
      if (rule) return true;
    }
  return false;
}

// Whether the red curve runs on from (X, Y), an end of a run of red whose
// other end is OTHER, up or down the page: in one of the rows just above or
// below, red that reaches near X without reaching OTHER as well: a short piece
// (a curve going down the track, or turning back at a spike's tip), or a run
// going on from X (a curve changing faster than a dot row holds: a collar's
// swing, the next step of a held reading). The rows of a stroke's own width
// are no such red: their red runs along it, from one end to the other.
// Against a track's frame (or a line of its grid) the curve runs under the
// rule (the frames are drawn over the data): a reading at the track's edge
// holds the curve there out of sight, for as many rows as a waveform log
// holds a reading, and it shows again where the curve reached the edge. A
// row drawn where the channel holds no reading (a delay still filling) and
// the stroke from it to the first reading look like any such hold and step:
// the depth table finds those rows by where an output shows the channel.
bool JoinsCurve(const QImage& image, int x, int other, int y, int ink) {
  constexpr int kNear = 8, kPiece = 12, kRows = 8, kHeldRows = 100;
  const int rows = AgainstRule(image, x, y, ink) ? kHeldRows : kRows;
  for (int d = 1; d <= rows; ++d)
    for (const int v : {y - d, y + d}) {
      if (v < 0 || v >= image.height()) continue;
      const std::vector<int> xs = InkDots(image, v, ink);
      for (std::size_t i = 0; i < xs.size();) {
        std::size_t j = i + 1;
        while (j < xs.size() && xs[j] - xs[j - 1] <= 2) ++j;
        const int a = xs[i], b = xs[j - 1];
        const auto reaches = [&](int at) { return a - kNear <= at && at <= b + kNear; };
        if (reaches(x) && (b - a + 1 < kPiece || !reaches(other))) return true;
        i = j;
      }
    }
  return false;
}

}  // namespace

DepthSamples PageSamples(const std::string& pdf, const std::string& folder, double metresPerUnit, int* widest) {
  std::vector<int> widths;
  std::vector<DepthSamples> out = PageCurves(pdf, folder, metresPerUnit, 1, &widths);
  if (widest) *widest = widths[0];
  return std::move(out[0]);
}

std::vector<DepthSamples> PageCurves(const std::string& pdf, const std::string& folder, double metresPerUnit, int inks,
                                     std::vector<int>* widest) {
  std::vector<DepthSamples> out(static_cast<std::size_t>(inks));
  widest->assign(static_cast<std::size_t>(inks), 0);
  // Each ink's last row: a curve that runs into a track's frame (or a line of
  // its grid) and comes out of it where it went in ran under it, as the
  // reader of the page sees: the rows between hold it there.
  struct Seen {
    const QImage* page = nullptr;
    int y = 0;
    int ruled = -1;  // the x of the row's end against a rule, -1: none
    double depth = 0;
  };
  std::vector<Seen> seen(static_cast<std::size_t>(inks));
  ForEachPageRow(pdf, folder, [&](const QImage& image, int y, double depth) {
    for (int ink = 0; ink < inks; ++ink) {
      const std::vector<int> xs = InkDots(image, y, ink);
      if (xs.empty()) continue;
      Seen& last = seen[static_cast<std::size_t>(ink)];
      const int x = xs[xs.size() / 2];
      const int ruled = AgainstRule(image, xs.front(), y, ink)  ? xs.front()
                        : AgainstRule(image, xs.back(), y, ink) ? xs.back()
                                                                : -1;
      if (last.page == &image && ruled >= 0 && last.ruled >= 0 && std::abs(ruled - last.ruled) <= 3 && y - last.y > 1)
        for (int v = last.y + 1; v < y; ++v)
          out[static_cast<std::size_t>(ink)].emplace_back(
              (last.depth + (depth - last.depth) * (v - last.y) / (y - last.y)) * metresPerUnit, ruled);
      last = {&image, y, ruled, depth};
      // A wide run that joins the curve at both its ends is the step from
      // one reading to the next within a dot row; a stroke from the track's
      // edge (a row that holds no reading drawn as one) hangs free at that end.
      const int run = xs.back() - xs.front() + 1;
      int& w = (*widest)[static_cast<std::size_t>(ink)];
      if (run < kPageStrokeDots || !JoinsCurve(image, xs.front(), xs.back(), y, ink) ||
          !JoinsCurve(image, xs.back(), xs.front(), y, ink))
        w = std::max(w, run);
      out[static_cast<std::size_t>(ink)].emplace_back(depth * metresPerUnit, x);
    }
  });
  return out;
}

std::vector<int> SectionRowInk(const std::string& pdf, const std::string& folder, int* pages) {
  std::vector<int> out;
  *pages = 0;
  const std::string prefix = folder + "/rows";
  RunTool("pdftoppm", {"-r", "200", QString::fromStdString(pdf), QString::fromStdString(prefix)});
  QDir dir(QString::fromStdString(folder));
  for (const QString& file : dir.entryList({QStringLiteral("rows-*.ppm")}, QDir::Files, QDir::Name)) {
    const QImage image(dir.filePath(file));
    // The section: the rows the first track's frame runs down, past the
    // track headers (no page holds less than a centimetre of it).
    std::pair<int, int> frame{0, -1};
    for (int y = 20; y + 20 < image.height() && frame.second - frame.first < 80; y += 10) frame = FrameRows(image, y);
    if (frame.second - frame.first < 80) continue;
    ++*pages;
    // The frame's top line is drawn over the section's first row.
    for (int y = frame.first + 1; y < frame.second; ++y) {
      const std::vector<int> xs = InkDots(image, y);
      out.push_back(xs.empty() ? -1 : xs[xs.size() / 2]);
    }
  }
  return out;
}

// ---- the LAS file, through las-js

std::map<std::string, DepthSamples> LasCurves(const std::string& las, double metresPerUnit, std::string* error) {
  std::map<std::string, DepthSamples> out;
  const std::string cmd =
      "NODE_PATH='" QV_NODE_MODULES "' node '" QV_TEST_SOURCE_DIR "/read_las_curve.js' '" + las + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *error = "node could not be started";
    return out;
  }
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  if (::pclose(p) != 0) {
    *error = text;
    return out;
  }
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::istringstream heading(line);
  std::vector<std::string> names;
  for (std::string name; heading >> name;) names.push_back(name);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (row.size() != names.size()) continue;
    for (std::size_t i = 1; i < row.size(); ++i)
      if (row[i] != -999.25) out[names[i]].emplace_back(row[0] * metresPerUnit, row[i]);
  }
  return out;
}

// ---- the LAS dialog's offer, the LAS range, the records' times

LasOffer OfferedLasRange(const std::string& path) {
  LasOffer offer;
  const qv::ToolFileHandler previous =
      qv::SetToolFileHandler([&](const qv::ToolFileRequest&) -> std::optional<std::string> { return path; });
  {
    CLASCfg dialog;
    // The input's Browse button.
    if (auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("3075"))) {
      browse->click();
      offer.read = dialog.Settings().InputPath == path;
      offer.header = dialog.Header();
      offer.from = dialog.Settings().FromDepth;
      offer.to = dialog.Settings().ToDepth;
    }
  }
  qv::SetToolFileHandler(previous);
  return offer;
}

std::pair<double, double> LasRange(const std::string& las) {
  // "STRT.M        26.000 : START DEPTH": the value between the unit and the colon.
  const auto value = [&](const char* mnemonic) {
    static const QRegularExpression line(QStringLiteral("^\\s*([A-Z]+)\\s*\\.\\S*\\s+(-?[0-9.]+)\\s*:"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromStdString(las)); it.hasNext();) {
      const auto m = it.next();
      if (m.captured(1) == QLatin1String(mnemonic)) return m.captured(2).toDouble();
    }
    return std::nan("");
  };
  return {value("STRT"), value("STOP")};
}

std::vector<double> RecordTimes(const std::string& data, std::size_t recordSize) {
  std::vector<double> times;
  std::ifstream in(data, std::ios::binary);
  std::vector<std::uint8_t> record(std::max(recordSize, qv::TwelveChannelFileRecord::kSize));
  while (in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(recordSize))) {
    const auto head =
        qv::TwelveChannelFileRecord::Decode(std::span<const std::uint8_t, qv::TwelveChannelFileRecord::kSize>(
            record.data(), qv::TwelveChannelFileRecord::kSize));
    times.push_back(head.time / 1000.0);
  }
  return times;
}

}  // namespace qvtest

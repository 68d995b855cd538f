// Which way a televiewer view's screen runs, as an engineer reads it: the
// view's own way (its newest row at the bottom or the top) and its picture's.
// The amplitude image fills from its newest row: a picture not yet full shows
// the sweeps against its newest end and white beyond the oldest, so the side
// the sweeps lie against tells the way the picture runs, whatever the sweeps
// show. The judge shows itself failing: the same picture turned over must
// read the other way.
#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/televiewer/bhtv_view.h"
#include "tools/televiewer/image_rows.h"

namespace qvtest {

// A view's picture as drawn, and the columns of its amplitude image.
struct ScreenPicture {
  QImage image;
  int top = 0;  // the first line below the heading
  int left = 0, right = 0;
};

inline ScreenPicture PictureOf(CBHTVView& view) {
  ScreenPicture p;
  p.image = QImage(view.size(), QImage::Format_ARGB32);
  p.image.fill(Qt::black);
  view.render(&p.image);
  p.top = view.HeadingHeight();
  for (const CurveRecord& c : view.Curves())
    if (c.physicalChannel == 1 && c.headerFlag && c.firstTrack >= 0 &&
        c.firstTrack < static_cast<int>(view.Tracks().size())) {
      const TrackRecord& t = view.Tracks()[static_cast<std::size_t>(c.firstTrack)];
      // Inside its borders.
      p.left = t.screenRect.left + 1;
      p.right = t.screenRect.left + t.width - 2;
      break;
    }
  return p;
}

// The picture with its image area turned over, top to bottom.
inline ScreenPicture TurnedOver(const ScreenPicture& p) {
  ScreenPicture out = p;
  for (int y = p.top; y < p.image.height(); ++y)
    for (int x = 0; x < p.image.width(); ++x)
      out.image.setPixel(x, y, p.image.pixel(x, p.image.height() - 1 - (y - p.top)));
  return out;
}

// Which way the picture runs: true down (the sweeps against the bottom of the
// image, white above them), false up; nothing when it does not tell (no
// sweep, or sweeps from end to end).
inline std::optional<bool> PictureRunsDown(const ScreenPicture& p) {
  // An amplitude pixel is an even colour of the table below white.
  static const std::unordered_map<QRgb, bool> colours = [] {
    std::unordered_map<QRgb, bool> m;
    for (int i = 0; i < qv::kBhtvColours; ++i)
      m.emplace(0xFF000000u | qv::BhtvColourTable[static_cast<std::size_t>(i)], false);
    for (int i = 0; i + 1 < qv::kBhtvColours; i += 2)
      m[0xFF000000u | qv::BhtvColourTable[static_cast<std::size_t>(i)]] = true;
    return m;
  }();
  if (p.right <= p.left) return std::nullopt;
  int imageFirst = -1, imageLast = -1, sweepFirst = -1, sweepLast = -1;
  for (int y = p.top; y < p.image.height(); ++y) {
    int image = 0, sweep = 0;
    for (int x = p.left; x <= p.right; ++x) {
      const auto it = colours.find(p.image.pixel(x, y) | 0xFF000000u);
      if (it == colours.end()) continue;
      ++image;
      sweep += it->second;
    }
    const int half = (p.right - p.left + 1) / 2;
    if (image < half) continue;  // no line of the image
    if (imageFirst < 0) imageFirst = y;
    imageLast = y;
    if (sweep < half) continue;  // white: no sweep
    if (sweepFirst < 0) sweepFirst = y;
    sweepLast = y;
  }
  if (sweepFirst < 0) return std::nullopt;
  const bool atTop = sweepFirst == imageFirst, atBottom = sweepLast == imageLast;
  if (atTop == atBottom) return std::nullopt;
  return atBottom;
}

// What is wrong with the way the view's screen runs against DOWN (the log's
// way: its newest row at the bottom): the view's way, the picture's where
// it tells one, and the judge itself where the picture turned over does not
// read the other way. *READ: whether the picture told a way.
inline std::vector<std::string> ScreenWayFaults(CBHTVView& view, bool down, bool* read = nullptr) {
  std::vector<std::string> faults;
  const char* way = down ? "down (its newest row at the bottom)" : "up (its newest row at the top)";
  if (view.NewestAtBottom() != down) faults.push_back(std::string("the view does not run ") + way);
  const ScreenPicture picture = PictureOf(view);
  const std::optional<bool> runs = PictureRunsDown(picture);
  if (read) *read = runs.has_value();
  if (!runs) return faults;
  if (*runs != down) faults.push_back(std::string("the picture does not run ") + way);
  const std::optional<bool> turned = PictureRunsDown(TurnedOver(picture));
  if (turned != !*runs) faults.push_back("the judge reads the picture turned over the same way: it cannot fail");
  return faults;
}

}  // namespace qvtest

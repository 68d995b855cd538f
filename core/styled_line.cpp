/*
 * Builds dash patterns from a style and a pen width, and draws lines in them. Each line is walked
 * pixel by pixel, and the device only gets a MoveTo or LineTo where a dash or gap ends. SetStyle
 * sets the device, pattern and pen and resets the phase; later LineTo calls carry the pattern on
 * from where the last one stopped. Between BeginPath and StrokePath the device only records the
 * pieces, and StrokePath then draws them all with the drawer's solid pen.
 */
#include "styled_line.h"

#include <cstdlib>
#include <initializer_list>

// Lengths scale with the width. For example, style 4 at width 2 fills {6, 4, 1, 4} and returns 4:
// a 6-pixel dash, a 4-pixel gap, a 1-pixel dot, then another 4-pixel gap.
int BuildDashPattern(int pattern[8], int width, unsigned style) {
  // Slots past the returned count stay zero; the walk only reads indices below that count.
  for (int i = 0; i < 8; ++i) pattern[i] = 0;
  // A zero or negative width would give empty segments, and a walk that never
  // leaves one; such a pen draws one pixel wide anyway.
  const int w = width < 1 ? 1 : width;
  auto fill = [&](std::initializer_list<int> lengths) {
    int n = 0;
    for (int l : lengths) pattern[n++] = l;
    return n;
  };
  switch (style) {
    // Style 0 is a long dash followed by three short dashes, each gap one pixel longer than the
    // pen is wide.
    case 0: return fill({4 * w, w + 1, w, w + 1, w, w + 1, w, w + 1});
    case 2: return fill({4 * w, w + 1});
    // The dot stays one pixel long at any width; only its gap grows.
    case 3: return fill({1, 2 * w});
    case 4: return fill({3 * w, 2 * w, 1, 2 * w});
    case 5: return fill({3 * w, 2 * w, 1, 2 * w, 1, 2 * w});
    case 6: return fill({3 * w, 2 * w, 1, 2 * w, 1, 2 * w, 1, 2 * w});
    default: return 0;  // 1 and above 6: solid
  }
}

PrintLineStyle PrintLineStyleOf(int printStyle) {
  static const PrintLineStyle kStyles[kPrintLineStyleCount] = {{1, 1}, {3, 1}, {2, 1}, {4, 1},
                                                               {1, 2}, {3, 2}, {2, 2}, {4, 2}};
  // A value outside 0 to 7 falls back to solid at width 1 instead of reading past the table.
  if (printStyle < 0 || printStyle >= kPrintLineStyleCount) return {1, 1};
  return kStyles[printStyle];
}

CStyledLine::CStyledLine() {
  // Style 1 gives a count of 0, so a new drawer is solid with no device and no pen set (HasPen is
  // false).
  count_ = static_cast<unsigned>(BuildDashPattern(pattern_, 1, 1));
  Reset();
}

void CStyledLine::SetStyle(LineDevice* dc, unsigned style, int width, COLORREF colour) {
  dc_ = dc;
  count_ = static_cast<unsigned>(BuildDashPattern(pattern_, width, style));
  // The pen's ends follow the style value as passed, before larger values
  // became solid.
  pen_ = LinePen{width, colour, style > 2};
  hasPen_ = true;
  Reset();
}

void CStyledLine::Reset() {
  index_ = 0;
  // The first dash is loaded; a solid pattern leaves remaining_ alone because the walk is never
  // used.
  if (count_ > 0) remaining_ = pattern_[0];
  MoveTo(0, 0);
}

void CStyledLine::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  // Without a device, only the drawer's own position moves.
  if (dc_) dc_->MoveTo(x, y);
}

void CStyledLine::SetX(int x) { MoveTo(x, y_); }
void CStyledLine::SetY(int y) { MoveTo(x_, y); }

void CStyledLine::LineTo(int x, int y) {
  if (count_ > 0) {
    StyledLineTo(x, y);
    return;
  }
  if (dc_) dc_->LineTo(x, y);
  x_ = x;
  y_ = y;
}

void CStyledLine::StyledLineTo(int x, int y) {
  // LineTo only calls back here when count_ > 0, so these two methods cannot recurse into each
  // other without end.
  if (count_ == 0) return LineTo(x, y);
  const int dx = x - x_;
  const int dy = y - y_;
  // Ties go to x. With dx = 4 and dy = 2, x is major: n = 4 and m = 2.
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int n = xMajor ? std::abs(dx) : std::abs(dy);
  const int m = xMajor ? std::abs(dy) : std::abs(dx);
  const int sx = dx >= 0 ? 1 : -1;
  const int sy = dy >= 0 ? 1 : -1;
  // Tracing dx = 4, dy = 2: error goes 4→2, then →0 (y steps, error back to 4), then →2, then →0
  // (y steps). After four x steps the walk lands on (4, 2).
  int error = n;
  bool endedOnSwitch = false;
  // A zero-length line skips the loop. If it is inside a dash, the LineTo after the loop still
  // draws to the same point.
  for (int i = 0; i < n; ++i) {
    error -= m;
    if (error <= 0) {
      if (xMajor)
        y_ += sy;
      else
        x_ += sx;
      error += n;
    }
    if (xMajor)
      x_ += sx;
    else
      y_ += sy;
    // Index 0 is a dash, so even indices are dashes and odd ones are gaps. Moving onto a gap draws
    // the finished dash; moving onto a dash only moves there.
    if (--remaining_ == 0) {
      index_ = (index_ + 1) % count_;
      remaining_ = pattern_[index_];
      if (dc_) {
        if (index_ & 1)
          dc_->LineTo(x_, y_);  // a gap begins: the dash ends here
        else
          dc_->MoveTo(x_, y_);  // a dash begins
      }
      // If a segment ends exactly on the last pixel, the device has already been moved or drawn
      // there, so the closing LineTo is skipped.
      if (i == n - 1) endedOnSwitch = true;
    }
  }
  // A walk that ends inside a dash draws the dash up to here. The next call continues that same
  // dash from this point.
  if (!endedOnSwitch && !(index_ & 1) && dc_) dc_->LineTo(x_, y_);
  x_ = x;
  y_ = y;
}

void CStyledLine::BeginPath() {
  if (dc_) dc_->BeginPath();
}

void CStyledLine::StrokePath() {
  if (dc_) dc_->StrokePath(pen_);
}

// The styled-line drawer on a QPainter (screen, printer, image).
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "core/styled_line.h"

class PainterLineDevice : public LineDevice {
public:
  explicit PainterLineDevice(QPainter& painter) : p_(painter) {}
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void BeginPath() override;
  void StrokePath(const LinePen& pen) override;
  static QPen ToQPen(const LinePen& pen);

private:
  // The painter is held by reference, so it must outlive this device.
  QPainter& p_;
  QPainterPath path_;
  // Set by BeginPath and cleared by StrokePath; it decides whether LineTo records into the path or
  // draws at once.
  bool inPath_ = false;
  // Where the last move or line ended, and where the next LineTo outside a path starts.
  QPoint pos_;
};

/*
 * Draws one straight sample line between two points in the dash style and width a print style
 * number gives, in the given colour, through a styled line on the painter.
 */
#include "logview/styled_sample.h"

#include <QPainter>

#include "core/styled_line.h"
#include "core/ui/painter_line_device.h"

void DrawStyledSample(QPainter& painter, QPoint from, QPoint to, int printStyle, std::uint32_t colour) {
  PainterLineDevice device(painter);
  CStyledLine line;
  const PrintLineStyle style = PrintLineStyleOf(printStyle);
  line.SetStyle(&device, style.dashStyle, style.width, colour);
  line.BeginPath();
  line.MoveTo(from.x(), from.y());
  line.LineTo(to.x(), to.y());
  line.StrokePath();
}

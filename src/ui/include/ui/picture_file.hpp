#pragma once

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QChartView;

namespace marlune {

class MapView;

// Where the pieces of a saved figure go, in the figure's own units: the population chart above
// the rate chart in a column of one width, the landscape with its legend beside them over the
// same height, and the caption line below all three. Every piece is drawn in `font` and at one
// scale: `scale` picture pixels to the unit.
struct FigureLayout {
  double scale = 1;
  QSizeF canvas;
  QRectF chart1, chart2, map, caption;
  QFont font;
};

// The layout of a figure `size` pixels large showing `map`, with `caption` (none when empty).
FigureLayout ArrangeFigure(QSize size, const MapView& map, const QString& caption);

// Writes the population chart and the rate chart, one above the other, with the landscape
// beside them and the caption below, on white, as one picture `size` pixels large: an SVG
// drawing when the name ends in ".svg", otherwise a PNG image. The charts are drawn afresh for
// the figure from what the window's charts hold. Throws RunError when the file cannot be
// written.
void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map, const QString& caption);

}  // namespace marlune

#pragma once

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QChartView;

namespace marlune {

class MapView;

// What a saved figure says about what it shows, beside what the charts say themselves.
struct FigureTexts {
  // The line below: the batch shown (seed, map, parameters), where it stopped if it failed, and
  // how to repeat it.
  QString caption;
  // Above the landscape: the run and year it shows.
  QString landscape_title;
  // The legend's name for the population chart's line of the current run ("run 4 of 4"); the
  // line is left out when it is empty.
  QString run_line;
  // Whether the population chart's average is the batch's shown; another batch's is left out.
  bool with_mean = true;
};

// Where the pieces of a saved figure go, in the figure's own units: the population chart above
// the rate chart in a column of one width, the landscape with its legend beside them under its
// title, from their top, and the caption line below all three. Every piece is drawn in `font`
// and at one scale: `scale` picture pixels to the unit.
struct FigureLayout {
  double scale = 1;
  QSizeF canvas;
  QRectF chart1, chart2, landscape_title, map, caption;
  QFont font;
};

// The layout of a figure `size` pixels large showing `map`, with these texts (a caption or
// title left empty takes no room).
FigureLayout ArrangeFigure(QSize size, const MapView& map, const FigureTexts& texts);

// Writes the population chart and the rate chart, one above the other, with the landscape
// beside them and the caption below, on white, as one picture `size` pixels large: an SVG
// drawing when the name ends in ".svg", otherwise a PNG image. The charts are drawn afresh for
// the figure from what the window's charts hold, with plot areas one above the other, axes that
// end at a mark, a title each and the average named as what it is: the mean of the runs not
// extinct in each year. Throws RunError when the file cannot be written.
void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map, const FigureTexts& texts);

}  // namespace marlune

#pragma once

#include <QSize>
#include <QString>

class QChartView;

namespace marlune {

class MapView;

// Writes the population chart and the rate chart, one above the other, with the landscape
// beside them, as one picture `size` pixels large: an SVG drawing when the name ends in ".svg",
// otherwise a PNG image. The three keep their proportions on the window and are scaled
// together to fill the picture. Throws RunError when the file cannot be written.
void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map);

}  // namespace marlune

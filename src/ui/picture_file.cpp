#include "ui/picture_file.hpp"

#include <QBuffer>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

#include "model/error.hpp"
#include "ui/map_view.hpp"

namespace marlune {

namespace {

constexpr int kGap = 8;  // between the pieces, in pixels of the window

// The three pieces at their sizes on the window: the charts in a column, the rate chart scaled
// to the population chart's width, and the landscape to the right.
struct Arrangement {
  QRect chart1, chart2, map;
  QSize whole;
};

Arrangement Arrange(const QWidget* chart1, const QWidget* chart2, const QWidget* map) {
  Arrangement a;
  const int column = chart1->width();
  const int chart2_height = chart2->width() > 0 ? chart2->height() * column / chart2->width() : 0;
  a.chart1 = QRect(QPoint(0, 0), chart1->size());
  a.chart2 = QRect(0, a.chart1.bottom() + 1 + kGap, column, chart2_height);
  a.map = QRect(QPoint(column + kGap, 0), map->size());
  a.whole = QSize(a.map.right() + 1, std::max(a.chart2.bottom(), a.map.bottom()) + 1);
  return a;
}

void Draw(QPainter& painter, QSize size, QChartView* chart1, QChartView* chart2, MapView* map) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const Arrangement a = Arrange(chart1, chart2, map);
  const double scale = std::min(static_cast<double>(size.width()) / a.whole.width(),
                                static_cast<double>(size.height()) / a.whole.height());
  painter.translate((size.width() - scale * a.whole.width()) / 2,
                    (size.height() - scale * a.whole.height()) / 2);
  painter.scale(scale, scale);
  chart1->render(&painter, QRectF(a.chart1), chart1->viewport()->rect());
  chart2->render(&painter, QRectF(a.chart2), chart2->viewport()->rect());
  painter.translate(a.map.topLeft());
  map->Paint(painter, QRect(QPoint(0, 0), a.map.size()));
}

[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
  throw RunError("cannot write " + path.toStdString() + ": " + reason.toStdString());
}

}  // namespace

void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map) {
  QByteArray data;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QBuffer buffer(&data);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // Text is laid out for the screen; the drawing measures it the same way.
    svg.setResolution(chart1->logicalDpiX());
    svg.setTitle(QStringLiteral("marlune: population, rates and landscape"));
    QPainter painter(&svg);
    Draw(painter, size, chart1, chart2, map);
  } else {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&image);
      Draw(painter, size, chart1, chart2, map);
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) CannotWrite(path, QStringLiteral("PNG encoding failed"));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) CannotWrite(path, file.errorString());
  file.write(data);
  if (!file.commit()) CannotWrite(path, file.errorString());
}

}  // namespace marlune

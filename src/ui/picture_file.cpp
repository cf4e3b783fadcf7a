#include "ui/picture_file.hpp"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>

#include "model/error.hpp"
#include "ui/map_view.hpp"

namespace marlune {

namespace {

// The figure's units: a figure is at least kWidth by kHeight units, so that text of kFontSize
// units keeps the size it has beside the charts and the landscape, whatever the picture's size.
constexpr double kWidth = 900;
constexpr double kHeight = 540;
constexpr int kFontSize = 13;
constexpr double kMargin = 12;
constexpr double kGap = 12;
// The landscape takes at most this share of the width beside the charts.
constexpr double kMapShare = 0.5;

// A chart for the figure with what `source` shows: its series with their points, pens and
// names, its axes with their ranges, marks and titles, its title and legend; on white, every
// text in `font`.
QChart* FigureChart(const QChart& source, const QFont& font) {
  auto* chart = new QChart;
  chart->setBackgroundRoundness(0);
  chart->setBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundVisible(true);
  chart->setMargins(source.margins());
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setTitle(source.title());
  chart->setTitleBrush(source.titleBrush());
  chart->setTitleFont(font);
  chart->legend()->setVisible(source.legend()->isVisible());
  chart->legend()->setAlignment(source.legend()->alignment());
  chart->legend()->setMarkerShape(source.legend()->markerShape());
  chart->legend()->setFont(font);

  std::map<const QAbstractAxis*, QValueAxis*> axes;
  for (QAbstractAxis* abstract : source.axes()) {
    auto* from = qobject_cast<QValueAxis*>(abstract);
    if (from == nullptr) continue;
    auto* axis = new QValueAxis(chart);
    axis->setTickType(from->tickType());
    axis->setRange(from->min(), from->max());
    axis->setTickAnchor(from->tickAnchor());
    axis->setTickInterval(from->tickInterval());
    axis->setTickCount(from->tickCount());
    axis->setLabelFormat(from->labelFormat());
    axis->setGridLineColor(from->gridLineColor());
    axis->setMinorGridLineVisible(from->isMinorGridLineVisible());
    axis->setTitleText(from->titleText());
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
    chart->addAxis(axis, from->alignment());
    axes[from] = axis;
  }
  for (QAbstractSeries* abstract : source.series()) {
    auto* from = qobject_cast<QLineSeries*>(abstract);
    if (from == nullptr) continue;
    auto* series = new QLineSeries(chart);
    series->setName(from->name());
    series->replace(from->points());
    chart->addSeries(series);
    for (QAbstractAxis* axis : from->attachedAxes()) {
      if (axes.count(axis) != 0) series->attachAxis(axes[axis]);
    }
    // After addSeries, so that the chart's theme leaves the pen alone.
    series->setPen(from->pen());
  }
  return chart;
}

// Draws `source` as the figure shows it into `target`, at the painter's scale.
void DrawChart(QPainter& painter, const QChart& source, const QFont& font, const QRectF& target) {
  QGraphicsScene scene;
  QChart* chart = FigureChart(source, font);
  scene.addItem(chart);  // the scene owns the chart
  chart->setGeometry(QRectF(QPointF(0, 0), target.size()));
  // The chart lays out its axes and legend when it handles its events.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  chart->layout()->activate();
  scene.setSceneRect(QRectF(QPointF(0, 0), target.size()));
  scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
}

void Draw(QPainter& painter, QSize size, QChartView* chart1, QChartView* chart2, MapView* map,
          const QString& caption) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const FigureLayout figure = ArrangeFigure(size, *map, caption);
  painter.scale(figure.scale, figure.scale);
  DrawChart(painter, *chart1->chart(), figure.font, figure.chart1);
  DrawChart(painter, *chart2->chart(), figure.font, figure.chart2);
  map->Paint(painter, figure.map.toRect(), figure.font);
  if (!caption.isEmpty()) {
    painter.setFont(figure.font);
    painter.setPen(Qt::black);
    painter.drawText(figure.caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
  }
}

[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
  throw RunError("cannot write " + path.toStdString() + ": " + reason.toStdString());
}

}  // namespace

FigureLayout ArrangeFigure(QSize size, const MapView& map, const QString& caption) {
  FigureLayout f;
  f.scale = std::min(size.width() / kWidth, size.height() / kHeight);
  f.canvas = QSizeF(size.width() / f.scale, size.height() / f.scale);
  f.font = QApplication::font();
  f.font.setPixelSize(kFontSize);

  const double inner_width = f.canvas.width() - 2 * kMargin;
  double bottom = f.canvas.height() - kMargin;
  if (!caption.isEmpty()) {
    const QRectF text = QFontMetricsF(f.font).boundingRect(
        QRectF(0, 0, inner_width, f.canvas.height()), Qt::AlignLeft | Qt::TextWordWrap, caption);
    f.caption = QRectF(kMargin, bottom - text.height(), inner_width, text.height());
    bottom = f.caption.top() - kGap;
  }
  // Whole units for the landscape, whose cells are placed on whole pixels of its area.
  const double height = std::floor(bottom - kMargin);
  const double map_width =
      std::min(static_cast<double>(map.WidthFor(static_cast<int>(height), f.font)),
               std::floor((inner_width - kGap) * kMapShare));
  const double column = inner_width - kGap - map_width;
  const double chart_height = (height - kGap) / 2;
  f.chart1 = QRectF(kMargin, kMargin, column, chart_height);
  f.chart2 = QRectF(kMargin, kMargin + chart_height + kGap, column, chart_height);
  f.map = QRectF(kMargin + column + kGap, kMargin, map_width, height);
  return f;
}

void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map, const QString& caption) {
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
    if (!caption.isEmpty()) svg.setDescription(caption);
    QPainter painter(&svg);
    Draw(painter, size, chart1, chart2, map, caption);
  } else {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&image);
      Draw(painter, size, chart1, chart2, map, caption);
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

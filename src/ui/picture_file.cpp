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
#include <array>
#include <cmath>
#include <map>
#include <vector>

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
constexpr double kTitleGap = 4;   // between the landscape's title and the landscape
constexpr double kLegendGap = 4;  // around a chart's legend

// How the figure shows a chart of the window: the chart's title, the y axis's title where the
// window's chart has none, and the names of the lines by their object names. A line named
// empty, or without points, is left out.
struct ChartLook {
  QString title;
  QString y_title;
  std::map<QString, QString> names;
};

// The end of a figure's axis: the window's end, or the first mark at or above it, so that the
// axis ends at a mark as the ones of a report do. The window's axes end at their data.
double EndAtMark(const QValueAxis& axis) {
  const double step = axis.tickInterval();
  if (axis.tickType() != QValueAxis::TicksDynamic || !(step > 0)) return axis.max();
  const double anchor = axis.tickAnchor();
  // An end that lies on a mark but for rounding stays there.
  const double marks = std::ceil((axis.max() - anchor) / step - 1e-9);
  return std::max(axis.max(), anchor + marks * step);
}

// A chart for the figure with what `source` shows: its series with their points and pens, its
// axes with their marks and titles; on white, every text in `font`, in black.
QChart* FigureChart(const QChart& source, const QFont& font, const ChartLook& look) {
  auto* chart = new QChart;
  chart->setBackgroundRoundness(0);
  chart->setBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundVisible(true);
  chart->setMargins(source.margins());
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setTitle(look.title);
  chart->setTitleBrush(QBrush(Qt::black));
  chart->setTitleFont(font);
  // The figure draws the legend itself (FigureLegend).
  chart->legend()->setVisible(false);

  std::map<const QAbstractAxis*, QValueAxis*> axes;
  for (QAbstractAxis* abstract : source.axes()) {
    auto* from = qobject_cast<QValueAxis*>(abstract);
    if (from == nullptr) continue;
    auto* axis = new QValueAxis(chart);
    axis->setTickType(from->tickType());
    axis->setRange(from->min(), EndAtMark(*from));
    axis->setTickAnchor(from->tickAnchor());
    axis->setTickInterval(from->tickInterval());
    axis->setTickCount(from->tickCount());
    axis->setLabelFormat(from->labelFormat());
    axis->setGridLineColor(from->gridLineColor());
    axis->setMinorGridLineVisible(from->isMinorGridLineVisible());
    // The grid's lines at the plot's edges mark the axes: a chart moved in by its margins draws
    // its axis lines a little beside them.
    axis->setLineVisible(false);
    const bool y_axis = (from->alignment() & Qt::AlignLeft) != 0;
    axis->setTitleText(y_axis && from->titleText().isEmpty() ? look.y_title : from->titleText());
    axis->setLabelsFont(font);
    axis->setLabelsColor(Qt::black);
    axis->setTitleFont(font);
    axis->setTitleBrush(QBrush(Qt::black));
    chart->addAxis(axis, from->alignment());
    axes[from] = axis;
  }
  for (QAbstractSeries* abstract : source.series()) {
    auto* from = qobject_cast<QLineSeries*>(abstract);
    if (from == nullptr || from->count() == 0) continue;
    const auto named = look.names.find(from->objectName());
    const QString name = named == look.names.end() ? from->name() : named->second;
    if (name.isEmpty()) continue;
    auto* series = new QLineSeries(chart);
    series->setName(name);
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

// A chart's legend as the figure draws it below the chart: for each line its pen and name, in
// rows `width` wide, a new row where the next name would pass the row's end.
class FigureLegend {
 public:
  FigureLegend(const QChart& chart, const QFont& font, double width) : metrics_(font) {
    double x = 0;
    int row = 0;
    for (QAbstractSeries* abstract : chart.series()) {
      const auto* series = qobject_cast<const QLineSeries*>(abstract);
      if (series == nullptr) continue;
      const double name_width = metrics_.horizontalAdvance(series->name());
      const double entry = kMarker + kSpace + name_width;
      if (x > 0 && x + entry > width) {
        x = 0;
        ++row;
      }
      entries_.push_back(
          {series->name(), series->pen(), QPointF(x, row * metrics_.height()), name_width});
      x += entry + kEntryGap;
    }
    rows_ = entries_.empty() ? 0 : row + 1;
  }
  double height() const { return rows_ * metrics_.height(); }
  void Draw(QPainter& painter, QPointF top_left) const {
    painter.save();
    for (const Entry& entry : entries_) {
      const QPointF at = top_left + entry.at;
      const double middle = at.y() + metrics_.height() / 2;
      painter.setPen(entry.pen);
      painter.drawLine(QPointF(at.x(), middle), QPointF(at.x() + kMarker, middle));
      painter.setPen(Qt::black);
      // A little wider than measured, so that rounding cannot cut the name's last letter.
      painter.drawText(
          QRectF(at.x() + kMarker + kSpace, at.y(), entry.name_width + kSpace, metrics_.height()),
          Qt::AlignLeft | Qt::AlignVCenter, entry.name);
    }
    painter.restore();
  }

 private:
  static constexpr double kMarker = 20;    // the length of a line's sample
  static constexpr double kSpace = 5;      // between the sample and the name
  static constexpr double kEntryGap = 16;  // between one name and the next sample
  struct Entry {
    QString name;
    QPen pen;
    QPointF at;  // of the sample's left end and the top of the name
    double name_width;
  };
  QFontMetricsF metrics_;
  std::vector<Entry> entries_;
  int rows_ = 0;
};

// Draws the two charts as the figure shows them into their targets, at the painter's scale:
// their plot areas at one left and one right edge whatever their axes' labels and titles, and
// each legend below its plot.
void DrawCharts(QPainter& painter, const std::array<const QChart*, 2>& sources,
                const std::array<ChartLook, 2>& looks, const QFont& font,
                const std::array<QRectF, 2>& targets) {
  std::array<QGraphicsScene, 2> scenes;
  std::array<QChart*, 2> charts{};
  std::vector<FigureLegend> legends;
  const auto lay_out = [&] {
    // The charts lay out their axes when they handle their events.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QChart* chart : charts) chart->layout()->activate();
  };
  std::array<QSizeF, 2> sizes;
  for (size_t i = 0; i < 2; ++i) {
    charts[i] = FigureChart(*sources[i], font, looks[i]);
    scenes[i].addItem(charts[i]);  // the scene owns the chart
    legends.emplace_back(*charts[i], font, targets[i].width() - 2 * kLegendGap);
    sizes[i] = QSizeF(targets[i].width(),
                      std::max(1.0, targets[i].height() - legends[i].height() - kLegendGap));
    charts[i]->setGeometry(QRectF(QPointF(0, 0), sizes[i]));
  }
  lay_out();
  // The plot areas are moved in by the layouts' margins: a chart's fixed plot area would leave
  // its axes where they were.
  const std::array<QRectF, 2> plots = {charts[0]->plotArea(), charts[1]->plotArea()};
  const double left = std::max(plots[0].left(), plots[1].left());
  const double right = std::min(plots[0].right(), plots[1].right());
  if (right > left) {
    for (size_t i = 0; i < 2; ++i) {
      charts[i]->layout()->setContentsMargins(left - plots[i].left(), 0, plots[i].right() - right,
                                              0);
    }
    lay_out();
  }
  for (size_t i = 0; i < 2; ++i) {
    scenes[i].setSceneRect(QRectF(QPointF(0, 0), sizes[i]));
    const QRectF target(targets[i].topLeft(), sizes[i]);
    scenes[i].render(&painter, target, scenes[i].sceneRect(), Qt::IgnoreAspectRatio);
    legends[i].Draw(painter, QPointF(target.left() + kLegendGap, target.bottom() + kLegendGap));
  }
}

void Draw(QPainter& painter, QSize size, QChartView* chart1, QChartView* chart2, MapView* map,
          const FigureTexts& texts) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const FigureLayout figure = ArrangeFigure(size, *map, texts);
  painter.scale(figure.scale, figure.scale);
  ChartLook population{QStringLiteral("population by year"), QString(), {}};
  population.names[QStringLiteral("Chart1LineSeries1")] = texts.run_line;
  population.names[QStringLiteral("Chart1LineSeries2")] =
      texts.with_mean ? QStringLiteral("mean of the runs not extinct") : QString();
  const ChartLook rates{chart2->chart()->title(), QStringLiteral("probability"), {}};
  DrawCharts(painter, {chart1->chart(), chart2->chart()}, {population, rates}, figure.font,
             {figure.chart1, figure.chart2});
  map->Paint(painter, figure.map.toRect(), figure.font);
  painter.setFont(figure.font);
  painter.setPen(Qt::black);
  const int wrapped = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  if (!texts.landscape_title.isEmpty()) {
    painter.drawText(figure.landscape_title, wrapped, texts.landscape_title);
  }
  if (!texts.caption.isEmpty()) painter.drawText(figure.caption, wrapped, texts.caption);
}

[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
  throw RunError("cannot write " + path.toStdString() + ": " + reason.toStdString());
}

}  // namespace

FigureLayout ArrangeFigure(QSize size, const MapView& map, const FigureTexts& texts) {
  FigureLayout f;
  f.scale = std::min(size.width() / kWidth, size.height() / kHeight);
  f.canvas = QSizeF(size.width() / f.scale, size.height() / f.scale);
  f.font = QApplication::font();
  f.font.setPixelSize(kFontSize);
  const QFontMetricsF metrics(f.font);
  // The height of a text wrapped at `width`; none for no text.
  const auto text_height = [&](const QString& text, double width) {
    if (text.isEmpty()) return 0.0;
    return metrics
        .boundingRect(QRectF(0, 0, width, f.canvas.height()), Qt::AlignLeft | Qt::TextWordWrap,
                      text)
        .height();
  };

  const double inner_width = f.canvas.width() - 2 * kMargin;
  double bottom = f.canvas.height() - kMargin;
  if (!texts.caption.isEmpty()) {
    const double height = text_height(texts.caption, inner_width);
    f.caption = QRectF(kMargin, bottom - height, inner_width, height);
    bottom = f.caption.top() - kGap;
  }
  // Whole units for the landscape, whose cells are placed on whole pixels of its area.
  const double height = std::floor(bottom - kMargin);
  const double line = texts.landscape_title.isEmpty() ? 0 : std::ceil(metrics.height()) + kTitleGap;
  const double map_width =
      std::min(static_cast<double>(map.WidthFor(static_cast<int>(height - line), f.font)),
               std::floor((inner_width - kGap) * kMapShare));
  const double column = inner_width - kGap - map_width;
  const double chart_height = (height - kGap) / 2;
  f.chart1 = QRectF(kMargin, kMargin, column, chart_height);
  f.chart2 = QRectF(kMargin, kMargin + chart_height + kGap, column, chart_height);
  // The landscape under its title from the top, as high as the map needs at its width.
  const double left = kMargin + column + kGap;
  const double title = std::ceil(text_height(texts.landscape_title, map_width));
  f.landscape_title = QRectF(left, kMargin, map_width, title);
  const double top = kMargin + (title > 0 ? title + kTitleGap : 0);
  const double map_height =
      std::min(std::floor(kMargin + height - top),
               static_cast<double>(map.HeightFor(static_cast<int>(map_width), f.font)));
  f.map = QRectF(left, top, map_width, map_height);
  return f;
}

void SavePicture(const QString& path, QSize size, QChartView* chart1, QChartView* chart2,
                 MapView* map, const FigureTexts& texts) {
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
    if (!texts.caption.isEmpty()) svg.setDescription(texts.caption);
    QPainter painter(&svg);
    Draw(painter, size, chart1, chart2, map, texts);
  } else {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&image);
      Draw(painter, size, chart1, chart2, map, texts);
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

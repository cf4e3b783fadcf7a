#include "ui/chart_display.hpp"

#include <QApplication>
#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace marlune {

// How one line series is drawn and named in its legend.
struct SeriesLook {
  Series series;
  const char* legend;
  QColor colour;
  qreal width;
  Qt::PenStyle style;
};

namespace {

const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);

const SeriesLook kChart1Series[] = {
    {Series::Chart1LineSeries1, "current run", Qt::black, 1, Qt::SolidLine},
    {Series::Chart1LineSeries2, "average", kRed, 2, Qt::SolidLine},
};

const SeriesLook kChart2Series[] = {
    {Series::Chart2LineSeries1, "reproduction", Qt::black, 1, Qt::SolidLine},
    {Series::Chart2LineSeries2, "survival", kRed, 1, Qt::SolidLine},
    {Series::Chart2LineSeries3, "settlement", kLime, 1, Qt::SolidLine},
    {Series::Chart2LineSeries4, "sink rep.", Qt::black, 1, Qt::DotLine},
    {Series::Chart2LineSeries5, "sink surv.", kRed, 1, Qt::DotLine},
    {Series::Chart2LineSeries6, "sink sett.", kLime, 1, Qt::DotLine},
};

const char* SeriesName(Series series) {
  static const char* const names[] = {
      "Chart1LineSeries1", "Chart1LineSeries2", "Chart2LineSeries1", "Chart2LineSeries2",
      "Chart2LineSeries3", "Chart2LineSeries4", "Chart2LineSeries5", "Chart2LineSeries6",
  };
  return names[static_cast<size_t>(series)];
}

// The font of legends and axes, a little smaller than the window's.
QFont Smaller(QFont font) {
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.8);
  return font;
}

// The look both charts share: the button-face colour around a white plotting area, a legend
// that draws each series' pen, and thin margins for the small chart boxes.
void SetUpFrame(QChartView* view) {
  view->setRenderHint(QPainter::Antialiasing);
  QChart* chart = view->chart();
  chart->setBackgroundRoundness(0);
  chart->setBackgroundBrush(QApplication::palette().color(QPalette::Button));
  chart->setPlotAreaBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundVisible(true);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->legend()->setVisible(true);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  chart->legend()->setFont(Smaller(chart->legend()->font()));
}

// The end of a data-driven axis: the largest coordinate held, or 1 while there is none above 0,
// so that the axis always spans a range.
double AxisEnd(bool any, double largest) {
  return any && largest > 0 ? largest : 1;
}

// Sets an axis to 0..end with marks at a round step (1, 2 or 5 times a power of ten) that gives
// at most five intervals; the range itself is not rounded.
void SetRange(QValueAxis* axis, double end) {
  if (axis->max() == end && axis->min() == 0) return;
  double step = std::pow(10.0, std::floor(std::log10(end / 5)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (end / (step * factor) <= 5) {
      step *= factor;
      break;
    }
  }
  // The axis lays out a mark for every step of its range as soon as either changes: the step
  // goes first when it grows and last when it shrinks, so that no range is ever laid out at a
  // step far too fine for it (0..100000 at the step of 0..1 would be half a million marks).
  axis->setTickAnchor(0);
  if (step >= axis->tickInterval()) {
    axis->setTickInterval(step);
    axis->setRange(0, end);
  } else {
    axis->setRange(0, end);
    axis->setTickInterval(step);
  }
}

QValueAxis* AddAxis(QChart* chart, Qt::Alignment alignment, const char* title, double max) {
  auto* axis = new QValueAxis(chart);
  axis->setTickType(QValueAxis::TicksDynamic);
  SetRange(axis, max);
  axis->setGridLineColor(kSilver);
  axis->setMinorGridLineVisible(false);
  axis->setLabelFormat(QStringLiteral("%g"));
  if (title != nullptr) axis->setTitleText(QString::fromUtf8(title));
  axis->setLabelsFont(Smaller(axis->labelsFont()));
  axis->setTitleFont(Smaller(axis->titleFont()));
  chart->addAxis(axis, alignment);
  return axis;
}

}  // namespace

ChartDisplay::ChartDisplay(QChartView* chart1, QChartView* chart2, QPlainTextEdit* memo)
    : memo_(memo) {
  SetUpChart1(chart1->chart());
  SetUpFrame(chart1);
  SetUpChart2(chart2->chart());
  SetUpFrame(chart2);
}

void ChartDisplay::SetUpChart1(QChart* chart) {
  chart->setTitle(QString());
  chart1_x_ = AddAxis(chart, Qt::AlignBottom, "year", 100);
  chart1_y_ = AddAxis(chart, Qt::AlignLeft, "population size", 1);
  for (const SeriesLook& look : kChart1Series) AddSeries(chart, look, chart1_x_, chart1_y_);
}

void ChartDisplay::SetUpChart2(QChart* chart) {
  chart->setTitle(QStringLiteral("density dependent demographic rates"));
  chart->setTitleBrush(QBrush(kBlue));
  chart2_x_ = AddAxis(chart, Qt::AlignBottom, "population size", 1);
  chart2_y_ = AddAxis(chart, Qt::AlignLeft, nullptr, 1);
  for (const SeriesLook& look : kChart2Series) AddSeries(chart, look, chart2_x_, chart2_y_);
}

void ChartDisplay::AddSeries(QChart* chart, const SeriesLook& look, QValueAxis* x, QValueAxis* y) {
  auto* series = new QLineSeries(chart);
  series->setObjectName(QString::fromLatin1(SeriesName(look.series)));
  series->setName(QString::fromUtf8(look.legend));
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
  // After addSeries, so that the chart's theme leaves the pen alone.
  series->setPen(QPen(look.colour, look.width, look.style));
  lines_[Index(look.series)].series = series;
}

void ChartDisplay::ClearSeries(Series series) {
  Line& line = lines_[Index(series)];
  Pending& pending = pending_[Index(series)];
  pending.points.clear();
  pending.cleared = true;
  line.empty = true;
  line.largest_x = 0;
  line.largest_y = 0;
  if (OnChart1(series)) {
    chart1_y_due_ = true;
  } else {
    chart2_x_due_ = true;
  }
}

void ChartDisplay::AppendPoint(Series series, double x, double y) {
  Line& line = lines_[Index(series)];
  if (std::isfinite(x) && std::isfinite(y)) {
    pending_[Index(series)].points.append(QPointF(x, y));
  } else {
    // The series refuses such a point, with its warning; it is offered at once, as a point that
    // leaves the series unchanged.
    line.series->append(x, y);
  }
  // A coordinate that is not a number cannot be an end of a range.
  if (std::isfinite(x)) line.largest_x = line.empty ? x : std::max(line.largest_x, x);
  if (std::isfinite(y)) line.largest_y = line.empty ? y : std::max(line.largest_y, y);
  line.empty = false;
  if (OnChart1(series)) {
    chart1_y_due_ = true;
  } else {
    chart2_x_due_ = true;
  }
}

void ChartDisplay::Flush() const {
  for (size_t i = 0; i < kLines; ++i) {
    Pending& pending = pending_[i];
    QLineSeries* series = lines_[i].series;
    if (pending.cleared && pending.points.isEmpty()) {
      series->clear();
    } else if (pending.cleared) {
      series->replace(pending.points);
    } else if (!pending.points.isEmpty()) {
      // One change for all the points: appended one by one, each would be a change of its own.
      series->replace(series->points() + pending.points);
    }
    pending.points.clear();
    pending.cleared = false;
  }
  if (chart1_y_due_) FitChart1AxisY();
  if (chart2_x_due_) FitChart2AxisX();
  chart1_y_due_ = false;
  chart2_x_due_ = false;
}

QLineSeries* ChartDisplay::LineSeries(Series series) const {
  Flush();
  return lines_[Index(series)].series;
}

QValueAxis* ChartDisplay::Chart1AxisX() const {
  Flush();
  return chart1_x_;
}

QValueAxis* ChartDisplay::Chart1AxisY() const {
  Flush();
  return chart1_y_;
}

QValueAxis* ChartDisplay::Chart2AxisX() const {
  Flush();
  return chart2_x_;
}

QValueAxis* ChartDisplay::Chart2AxisY() const {
  Flush();
  return chart2_y_;
}

void ChartDisplay::FitChart1AxisY() const {
  bool any = false;
  double largest = 0;
  for (size_t i = 0; i < 2; ++i) {
    if (lines_[i].empty) continue;
    largest = any ? std::max(largest, lines_[i].largest_y) : lines_[i].largest_y;
    any = true;
  }
  SetRange(chart1_y_, AxisEnd(any, largest));
}

void ChartDisplay::FitChart2AxisX() const {
  bool any = false;
  double largest = 0;
  for (size_t i = 2; i < kLines; ++i) {
    if (lines_[i].empty) continue;
    largest = any ? std::max(largest, lines_[i].largest_x) : lines_[i].largest_x;
    any = true;
  }
  SetRange(chart2_x_, AxisEnd(any, largest));
}

void ChartDisplay::SetMemoText(const std::string& text) {
  memo_->setPlainText(QString::fromStdString(text));
}

void ChartDisplay::ProcessMessages() {
  Flush();
  QApplication::processEvents();
}

}  // namespace marlune

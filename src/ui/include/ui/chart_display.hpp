#pragma once

#include <QChartView>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QValueAxis>
#include <array>
#include <string>

#include "ui/display.hpp"

namespace marlune {

struct SeriesLook;

// The window's result displays as the model sees them: the population chart Chart1, the rate
// chart Chart2 and the memo Memo1. Sets both charts up once and carries out the drawing
// operations of the rate curves and the batch on them.
//
// The charts are drawn only where the window processes its messages, so the points and the
// data-driven axis ends gather here and reach the charts together at those points (Flush):
// handing the charts one point at a time costs a new layout of the axes for every point, many
// times what the year it records costs. Whatever reads the charts through this class sees them
// as if every point had reached them at once.
class ChartDisplay : public Display {
 public:
  ChartDisplay(QChartView* chart1, QChartView* chart2, QPlainTextEdit* memo);

  void ClearSeries(Series series) override;
  void AppendPoint(Series series, double x, double y) override;
  double UpperBound() const override { return upper_bound_; }
  void SetUpperBound(double value) override { upper_bound_ = value; }
  void SetMemoText(const std::string& text) override;
  void ProcessMessages() override;

  // Hands the charts the points and axis ends gathered since the last time.
  void Flush() const;

  // The series and axes as the drawing operations so far have left them.
  QLineSeries* LineSeries(Series series) const;
  QValueAxis* Chart1AxisX() const;
  QValueAxis* Chart1AxisY() const;
  QValueAxis* Chart2AxisX() const;
  QValueAxis* Chart2AxisY() const;

 private:
  // One line series with the extremes of the points it holds, kept up to date so that the
  // data-driven ends of the axes need no pass over the points.
  struct Line {
    QLineSeries* series = nullptr;
    double largest_x = 0;
    double largest_y = 0;
    bool empty = true;
  };
  // What a series has been given since the last Flush: points to append, after clearing the
  // series when `cleared` is set.
  struct Pending {
    QList<QPointF> points;
    bool cleared = false;
  };
  static constexpr size_t kLines = 8;
  static size_t Index(Series series) { return static_cast<size_t>(series); }
  static bool OnChart1(Series series) { return Index(series) < 2; }

  void SetUpChart1(QChart* chart);
  void SetUpChart2(QChart* chart);
  void AddSeries(QChart* chart, const SeriesLook& look, QValueAxis* x, QValueAxis* y);
  // Chart1's y axis runs from 0 to the largest y held by its two series, Chart2's x axis from 0
  // to the largest x held by its six.
  void FitChart1AxisY() const;
  void FitChart2AxisX() const;

  std::array<Line, kLines> lines_;
  // Flush changes only the charts, which the const readers must see up to date.
  mutable std::array<Pending, kLines> pending_;
  mutable bool chart1_y_due_ = false;
  mutable bool chart2_x_due_ = false;
  QValueAxis* chart1_x_ = nullptr;
  QValueAxis* chart1_y_ = nullptr;
  QValueAxis* chart2_x_ = nullptr;
  QValueAxis* chart2_y_ = nullptr;
  QPlainTextEdit* memo_;
  // Chart1's stored upper y bound: the record count since the window opened. It takes no part
  // in the plotted range.
  double upper_bound_ = 0;
};

}  // namespace marlune

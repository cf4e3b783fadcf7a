#pragma once

#include <string>

#include "model/observer.hpp"

namespace marlune {

// The line series of the two charts, named as the window names them.
enum class Series {
  Chart1LineSeries1,  // current run
  Chart1LineSeries2,  // average over the runs
  Chart2LineSeries1,  // reproduction
  Chart2LineSeries2,  // survival
  Chart2LineSeries3,  // settlement
  Chart2LineSeries4,  // reproduction in sink habitat
  Chart2LineSeries5,  // survival in sink habitat
  Chart2LineSeries6,  // settlement in sink habitat
};

// The drawing operations of the window's charts and memo, and the points at which it handles
// its messages. DisplayAdapter carries a batch out on them; the window draws, tests record.
class Display {
 public:
  virtual ~Display() = default;
  virtual void ClearSeries(Series series) = 0;
  virtual void AppendPoint(Series series, double x, double y) = 0;
  // The population chart's stored upper y bound: the largest count shown since the display
  // was created. It is a record kept by the display, not a setting of the plotted range.
  virtual double UpperBound() const = 0;
  virtual void SetUpperBound(double value) = 0;
  virtual void SetMemoText(const std::string& text) = 0;
  // Lets the window handle pending events and repaint; called at three points of a batch.
  virtual void ProcessMessages() = 0;
  // Called after each year's point, with the landscape and population as the year left them;
  // valid only during the call. Displays that show the landscape override it.
  virtual void YearEnded(const YearView& view) { (void)view; }
  // Called at the end of each run, just before the memo reports it.
  virtual void RunEnded(const RunCounts& counts) { (void)counts; }
};

// A display that shows nothing. It keeps only the stored upper bound, which the adapter reads
// back; tests override what they need of the rest.
class QuietDisplay : public Display {
 public:
  void ClearSeries(Series) override {}
  void AppendPoint(Series, double, double) override {}
  double UpperBound() const override { return upper_bound_; }
  void SetUpperBound(double value) override { upper_bound_ = value; }
  void SetMemoText(const std::string&) override {}
  void ProcessMessages() override {}

 private:
  double upper_bound_ = 0;
};

}  // namespace marlune

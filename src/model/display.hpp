#pragma once

#include <cstdint>
#include <string>

namespace marlune {

class Model;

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

// What the model needs of a front end while it draws the rate curves and runs a batch. The
// model calls these at fixed points; the window draws on its charts, the command line reports
// progress, and tests record the sequence.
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
  // Lets the front end handle pending events and repaint; called at three points of a batch.
  virtual void ProcessMessages() = 0;
  // Called after each year of a run, once the year's count is recorded, with read-only access
  // to the model: the map, the grids and the population as the year left them. Valid only
  // during the call. Front ends that show or save the landscape override it.
  virtual void YearEnded(const Model& model, int32_t year) {
    (void)model;
    (void)year;
  }
};

// A display that shows nothing. It keeps only the stored upper bound, which the batch reads
// back; front ends without charts (and tests) override what they need of the rest.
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

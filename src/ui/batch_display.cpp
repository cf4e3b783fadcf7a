#include "ui/batch_display.hpp"

#include <QLabel>

#include "model/model.hpp"
#include "ui/map_view.hpp"

namespace marlune {

BatchDisplay::BatchDisplay(QChartView* chart1, QChartView* chart2, QPlainTextEdit* memo,
                           MapView* map, QLabel* progress)
    : ChartDisplay(chart1, chart2, memo), map_(map), progress_(progress) {}

void BatchDisplay::BeginBatch() {
  runs_.clear();
  habitat_.Reset();
  // The batch reads its map before its first year.
  map_shown_ = false;
  stage_ = Stage::kReading;
  run_ = 0;
  year_ = 0;
}

void BatchDisplay::ClearSeries(Series series) {
  // The rate curves are the first thing a batch draws, once its parameters and map are read;
  // each run begins by clearing the current run's line.
  if (series == Series::Chart1LineSeries1) {
    stage_ = Stage::kRuns;
  } else if (stage_ == Stage::kReading) {
    stage_ = Stage::kRateCurves;
  }
  ChartDisplay::ClearSeries(series);
}

void BatchDisplay::Refresh() {
  Flush();
  if (!behind_ || model_ == nullptr) return;
  behind_ = false;
  if (map_shown_) {
    map_->ShowAnimals(*model_);
  } else {
    map_->Show(*model_);
    map_shown_ = true;
  }
  progress_->setText(
      QStringLiteral("run %1 of %2, year %3").arg(run_).arg(runs_in_batch_).arg(year_));
}

void BatchDisplay::SetMemoText(const std::string& text) {
  ChartDisplay::SetMemoText(text);
  // The batch reports a run in the memo once POP_SIZE holds that run's counts.
  if (model_ != nullptr) runs_.push_back(CountsOfLastRun(*model_));
}

void BatchDisplay::ProcessMessages() {
  Refresh();
  ChartDisplay::ProcessMessages();
}

void BatchDisplay::YearEnded(const Model& model, int32_t year) {
  model_ = &model;
  run_ = model.CURRENT_SIM;
  runs_in_batch_ = model.N_SIM;
  year_ = year;
  behind_ = true;
  habitat_.YearEnded(model);
}

}  // namespace marlune

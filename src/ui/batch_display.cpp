#include "ui/batch_display.hpp"

#include <QLabel>

#include "model/landscape.hpp"
#include "model/population.hpp"
#include "ui/map_view.hpp"

namespace marlune {

BatchDisplay::BatchDisplay(QChartView* chart1, QChartView* chart2, QPlainTextEdit* memo,
                           MapView* map, QLabel* progress)
    : ChartDisplay(chart1, chart2, memo), map_(map), progress_(progress) {}

void BatchDisplay::BeginBatch() {
  // The batch reads its map before its first year.
  map_shown_ = false;
  stage_ = Stage::kReading;
  ++batches_;
  run_ = 0;
  year_ = 0;
}

void BatchDisplay::ClearSeries(Series series) {
  // The rate curves are the first thing a batch draws, once its parameters and map are read;
  // each run begins by clearing the current run's line.
  if (series == Series::Chart1LineSeries1) {
    stage_ = Stage::kRuns;
    shown_.run_line = batches_;
  } else if (series == Series::Chart1LineSeries2) {
    shown_.mean_line = batches_;
  } else {
    if (stage_ == Stage::kReading) stage_ = Stage::kRateCurves;
    shown_.rates = batches_;
  }
  ChartDisplay::ClearSeries(series);
}

void BatchDisplay::Refresh() {
  Flush();
  if (!behind_ || landscape_ == nullptr) return;
  behind_ = false;
  if (map_shown_) {
    map_->ShowAnimals(*landscape_, *population_);
  } else {
    map_->Show(*landscape_, *population_);
    map_shown_ = true;
  }
  shown_.landscape = shown_.last_year;
  progress_->setText(
      QStringLiteral("run %1 of %2, year %3").arg(run_).arg(runs_in_batch_).arg(year_));
}

void BatchDisplay::ProcessMessages() {
  Refresh();
  ChartDisplay::ProcessMessages();
}

void BatchDisplay::YearEnded(const YearView& view) {
  landscape_ = &view.landscape;
  population_ = &view.population;
  run_ = view.run;
  runs_in_batch_ = view.runs;
  year_ = view.year;
  shown_.last_year = {batches_, run_, runs_in_batch_, year_};
  behind_ = true;
}

}  // namespace marlune

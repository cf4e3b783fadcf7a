#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/chart_display.hpp"

class QLabel;

namespace marlune {

class MapView;

// Everything the window shows of a batch while it runs: the charts and the memo (ChartDisplay),
// and beside them the landscape and the progress. The summary at the end is the batch
// request's, which records the runs and the habitat use itself.
// The charts, the landscape and the progress follow the batch at the points where the window
// processes its messages, not every year: a year only notes where the batch stands.
//
// A batch that fails leaves each piece as far as it came: the rate curves may be its own while
// the population chart and the landscape are still the batch's before. The display notes which
// batch each piece shows, so that a figure of them can say what it shows.
class BatchDisplay : public ChartDisplay {
 public:
  BatchDisplay(QChartView* chart1, QChartView* chart2, QPlainTextEdit* memo, MapView* map,
               QLabel* progress);

  // Forgets where the previous batch stood; the new batch takes the next number.
  void BeginBatch();
  // The batches begun, the last one's number: batches are numbered from 1.
  int32_t batches() const { return batches_; }

  // A moment of a batch: its number, the run and the batch's runs, and the year ended.
  struct Moment {
    int32_t batch = 0;
    int32_t run = 0;
    int32_t runs = 0;
    int32_t year = 0;
  };
  // Which batch each piece shows (0: none yet): the rate curves, the current run's line and
  // the average's line of the population chart; the moment of the landscape, and the last year
  // ended of any batch (the current run's line, when it has points, ends there).
  struct Shown {
    int32_t rates = 0;
    int32_t run_line = 0;
    int32_t mean_line = 0;
    Moment landscape;
    Moment last_year;
  };
  const Shown& shown() const { return shown_; }

  // How far the batch has come: reading its parameters and its map, drawing its rate curves
  // (and creating its output file), or in its runs; and the run and year last ended (0 and 0
  // before the first year).
  enum class Stage { kReading, kRateCurves, kRuns };
  Stage stage() const { return stage_; }
  int32_t run() const { return run_; }
  int32_t year() const { return year_; }
  // Brings the charts up to the points given so far, and the landscape and the progress up to
  // the last year ended, if they are behind it.
  void Refresh();

  void ClearSeries(Series series) override;
  void ProcessMessages() override;
  void YearEnded(const YearView& view) override;

 private:
  MapView* map_;
  QLabel* progress_;
  // The landscape and population of the last year ended. They are the window's batch's own and
  // outlive every batch, so the landscape can be drawn from them later, and again once the
  // batch is over.
  const Landscape* landscape_ = nullptr;
  const Population* population_ = nullptr;
  int32_t run_ = 0;
  int32_t runs_in_batch_ = 0;
  int32_t year_ = 0;
  bool behind_ = false;  // a year ended since the landscape was last drawn
  // The landscape shows the batch's map: from then on the view takes the animals, and the
  // habitat only when its codes change (a landscape that changes in some years).
  bool map_shown_ = false;
  Stage stage_ = Stage::kReading;
  int32_t batches_ = 0;
  Shown shown_;
};

}  // namespace marlune

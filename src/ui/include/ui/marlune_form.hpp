#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "ui/batch_display.hpp"
#include "ui/batch_notes.hpp"
#include "ui/batch_results.hpp"
#include "ui/display_adapter.hpp"
#include "ui/picture_file.hpp"

class QCloseEvent;

namespace Ui {
class Tmarlune_Form;
}

namespace marlune {

class MapView;

// The one window of the program, built from its description in marlune_form.ui. The buttons
// are the only entries into the model: Run reads the edit boxes and runs a batch, Exit closes
// the window, Abort ends the process. Beside the charts the window shows the landscape of the
// batch and its results, and saves them. It reads every map the command line reads: map texts,
// and GIS rasters where the build has the raster reader.
class Tmarlune_Form : public QWidget {
  Q_OBJECT

 public:
  // The seed goes into the seed box: every Run then starts the generator from it. With the box
  // empty each Run seeds from the clock.
  explicit Tmarlune_Form(std::optional<uint32_t> seed = std::nullopt, QWidget* parent = nullptr);
  ~Tmarlune_Form() override;

  const Batch& batch() const { return batch_; }
  const BatchDisplay& display() const { return *display_; }
  const MapView& map_view() const;
  bool BatchRunning() const { return running_; }

  // Asks where to save a file, given a caption, a suggested name and the file types; an empty
  // answer saves nothing. The window asks with a file dialog.
  using SavePathQuestion =
      std::function<QString(const QString& caption, const QString& name, const QString& types)>;
  void SetSavePathQuestion(SavePathQuestion question) { ask_save_path_ = std::move(question); }

 public slots:
  void Run_ButtonClick();
  void Exit_ButtonClick();
  void Abort_ButtonClick();
  void SaveCharts_ButtonClick();
  void SaveResults_ButtonClick();

 protected:
  // During a batch a close only marks the application as terminating; the window closes
  // when the batch has ended.
  void closeEvent(QCloseEvent* event) override;
  // Tab and Backtab, extended past Edit10 to the controls of the batch.
  bool focusNextPrevChild(bool next) override;

 private:
  // A failure of a batch: the run-time message of the error box, and the located message
  // (RunError::Describe) when the error has one.
  struct Failure {
    std::string message;
    std::string description;
  };
  // Every batch begun since the window opened, batch n at n - 1 (the display's numbers): what
  // it was given and how it ended, and what a figure of it says: its seed, map and parameters
  // (FigureCaption; empty until it drew its seed), and where it stopped if it failed.
  struct BatchRecord {
    EarlierBatch batch;
    QString caption;
    QString stop;
  };

  void ConnectSignals();
  ParameterTexts ReadEditBoxes() const;
  void ShowBatchEnd(const std::optional<Failure>& failure, const ParameterTexts& texts);
  // What the figure Save charts writes shows, from which batch each piece of the display
  // shows; nothing before any batch has begun its runs.
  std::optional<FigureTexts> DescribeFigure() const;
  void SeedRefused();
  void ShowNotes();
  void EnableSaving(bool charts, bool results);
  void ReportError(const std::string& message);
  void ReportSaveError(const std::string& message);

  std::unique_ptr<Ui::Tmarlune_Form> ui;
  std::unique_ptr<BatchDisplay> display_;
  // The reader of the maps that are no map text; none where the build has no raster reader.
  std::unique_ptr<const MapFormat> other_maps_;
  Batch batch_;
  // The batch is shown on the charts through the adapter, which writes output.txt at its place.
  std::unique_ptr<OutputFileWriter> output_;
  std::unique_ptr<DisplayAdapter> adapter_;
  SavePathQuestion ask_save_path_;
  std::optional<BatchResults> results_;  // of the last batch that ran to its end
  std::vector<BatchRecord> batches_;
  // The panel's notes: on the texts and the end of the batch, on a text the seed box refused,
  // then on what was last saved.
  QStringList batch_notes_;
  QString seed_note_;
  QString seed_text_;  // the seed box's text, as it last changed
  QString saved_note_;
  BoxNames box_names_;
  bool running_ = false;      // a batch is in progress inside Run_ButtonClick
  bool terminating_ = false;  // the window was asked to close during a batch
  bool reporting_ = false;    // the error box is on the screen
};

}  // namespace marlune

#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/model.hpp"
#include "ui/chart_display.hpp"

class QCloseEvent;

namespace Ui {
class Tmarlune_Form;
}

namespace marlune {

// The one window of the program, built from its description in marlune_form.ui. The buttons
// are the only entries into the model: Run reads the edit boxes and runs a batch, Exit closes
// the window, Abort ends the process.
class Tmarlune_Form : public QWidget {
  Q_OBJECT

 public:
  // With a seed every Run starts the generator from it; without one each Run seeds from the
  // clock.
  explicit Tmarlune_Form(std::optional<uint32_t> seed = std::nullopt, QWidget* parent = nullptr);
  ~Tmarlune_Form() override;

  // One run of the model on the population just created, drawn on this window's charts.
  void POP_DYNAMICS();

  const Model& model() const { return model_; }
  const ChartDisplay& display() const { return *display_; }
  bool BatchRunning() const { return running_; }

 public slots:
  void Run_ButtonClick();
  void Exit_ButtonClick();
  void Abort_ButtonClick();

 protected:
  // During a batch a close only marks the application as terminating; the window closes
  // when the batch has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConnectSignals();
  ParameterTexts ReadEditBoxes() const;
  void ReportError(const std::string& message);

  std::unique_ptr<Ui::Tmarlune_Form> ui;
  std::unique_ptr<ChartDisplay> display_;
  Model model_;
  std::optional<uint32_t> seed_;
  bool running_ = false;      // a batch is in progress inside Run_ButtonClick
  bool terminating_ = false;  // the window was asked to close during a batch
  bool reporting_ = false;    // the error box is on the screen
};

}  // namespace marlune

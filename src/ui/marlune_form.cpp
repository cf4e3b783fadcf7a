#include "ui/marlune_form.hpp"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <new>

#include "model/error.hpp"
#include "ui/error_box.hpp"
#include "ui_marlune_form.h"

namespace marlune {

namespace {

// Where the window opens on the screen.
constexpr int kLeft = 414;
constexpr int kTop = 98;

// Draws each caption whose text is wider than its label in a smaller font, so that labels
// sized for a narrower default font show their whole text in the place they are given.
void FitCaptions(QWidget* form) {
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->width() &&
           font.pointSizeF() > 6) {
      font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    if (font != label->font()) label->setFont(font);
  }
}

}  // namespace

Tmarlune_Form::Tmarlune_Form(std::optional<uint32_t> seed, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tmarlune_Form>()), seed_(seed) {
  ui->setupUi(this);
  move(kLeft, kTop);
  FitCaptions(this);
  display_ = std::make_unique<ChartDisplay>(ui->Chart1, ui->Chart2, ui->Memo1);
  ConnectSignals();
}

Tmarlune_Form::~Tmarlune_Form() = default;

void Tmarlune_Form::ConnectSignals() {
  connect(ui->Run_Button, &QPushButton::clicked, this, &Tmarlune_Form::Run_ButtonClick);
  connect(ui->Exit_Button, &QPushButton::clicked, this, &Tmarlune_Form::Exit_ButtonClick);
  connect(ui->Abort_Button, &QPushButton::clicked, this, &Tmarlune_Form::Abort_ButtonClick);
}

ParameterTexts Tmarlune_Form::ReadEditBoxes() const {
  const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
  ParameterTexts texts;
  texts.N_INI = text(ui->Edit1);
  texts.REP_PROB = text(ui->Edit2);
  texts.SURV_PROB = text(ui->Edit3);
  texts.MAX_AGE = text(ui->Edit4);
  texts.N_SIM = text(ui->Edit5);
  texts.ALPHAS = text(ui->Edit6);
  texts.BETAS = text(ui->Edit7);
  texts.ALPHAR = text(ui->Edit8);
  texts.BETAR = text(ui->Edit9);
  texts.SETT_PROB = text(ui->Edit11);
  texts.ALPHAD = text(ui->Edit12);
  texts.BETAD = text(ui->Edit13);
  texts.AVG_STEPS = text(ui->Edit14);
  texts.SINK = text(ui->Edit15);
  texts.MAPNAME = text(ui->Edit10);
  return texts;
}

void Tmarlune_Form::Run_ButtonClick() {
  // The button is disabled while a batch runs; a second batch inside the first would work on
  // the same state and corrupt both.
  if (running_) return;
  running_ = true;
  const bool had_focus = ui->Run_Button->hasFocus();
  ui->Run_Button->setEnabled(false);

  std::optional<std::string> error;
  try {
    model_.SEED(seed_);
    model_.RUN(ReadEditBoxes(), *display_);
  } catch (const std::bad_alloc&) {
    error = msg::kOutOfMemory;
  } catch (const std::exception& e) {
    error = e.what();
  }

  running_ = false;
  ui->Run_Button->setEnabled(true);
  if (had_focus) ui->Run_Button->setFocus();
  if (terminating_) {
    // Exit was pressed during the batch: whatever ended it, the program now ends.
    close();
    return;
  }
  if (error) ReportError(*error);
}

void Tmarlune_Form::POP_DYNAMICS() {
  model_.POP_DYNAMICS(*display_);
}

void Tmarlune_Form::Exit_ButtonClick() {
  close();
}

void Tmarlune_Form::Abort_ButtonClick() {
  EndProcess();
}

void Tmarlune_Form::closeEvent(QCloseEvent* event) {
  if (running_) {
    terminating_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Tmarlune_Form::ReportError(const std::string& message) {
  // A further error while the box is shown ends the program.
  if (reporting_) EndProcess();
  reporting_ = true;
  ShowErrorBox(this, message);
  reporting_ = false;
}

}  // namespace marlune

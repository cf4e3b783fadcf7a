#include "ui/marlune_form.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <array>
#include <new>

#include "analysis/message_text.hpp"
#include "analysis/report.hpp"
#include "model/numtext.hpp"
#ifdef MARLUNE_HAVE_GDAL
#include "gis/raster_plugin.hpp"
#endif
#include "model/error.hpp"
#include "request/batch_request.hpp"
#include "ui/error_box.hpp"
#include "ui/map_view.hpp"
#include "ui/picture_file.hpp"
#include "ui/seed_option.hpp"
#include "ui_marlune_form.h"

namespace marlune {

namespace {

// Where the window opens on the screen.
constexpr int kLeft = 414;
constexpr int kTop = 98;

// Draws each caption whose text is wider than its label in a smaller font, so that labels
// sized for a narrower default font show their whole text in the place they are given. Labels
// in a layout are given the room their text needs.
void FitCaptions(QWidget* form) {
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->parentWidget()->layout() != nullptr) continue;
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->width() &&
           font.pointSizeF() > 6) {
      font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    if (font != label->font()) label->setFont(font);
  }
}

// Asks with the file dialog. A name typed without a suffix gets the one of the chosen type.
QString AskWithDialog(QWidget* parent, const QString& caption, const QString& name,
                      const QString& types) {
  QString chosen_type;
  QString path = QFileDialog::getSaveFileName(parent, caption, name, types, &chosen_type);
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
    const QRegularExpressionMatch suffix =
        QRegularExpression(QStringLiteral("\\*(\\.\\w+)")).match(chosen_type);
    if (suffix.hasMatch()) path += suffix.captured(1);
  }
  return path;
}

QString Runs(int32_t runs) {
  return runs == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(runs);
}

// What a caption adds for a batch after the first since the window opened: the model keeps its
// grids from one batch to the next, so the seed alone repeats only the first.
QString RepeatNote(int32_t number) {
  if (number <= 1) return QString();
  return QStringLiteral(
             "; batch %1 since the window opened: repeat it by starting the window again and "
             "running the batches before it")
      .arg(number);
}

}  // namespace

Tmarlune_Form::Tmarlune_Form(std::optional<uint32_t> seed, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tmarlune_Form>()) {
  ui->setupUi(this);
  move(kLeft, kTop);
  FitCaptions(this);
  display_ = std::make_unique<BatchDisplay>(ui->Chart1, ui->Chart2, ui->Memo1, ui->Map_View,
                                            ui->Progress_Label);
  output_ = std::make_unique<OutputFileWriter>("output.txt");
  adapter_ = std::make_unique<DisplayAdapter>(*display_, output_.get());
  batch_.Attach(*adapter_);
#ifdef MARLUNE_HAVE_GDAL
  other_maps_ = std::make_unique<RasterPlugin>();
  batch_.landscape().other_map_format = other_maps_.get();
#endif
  ui->Seed_Edit->setValidator(new SeedValidator(ui->Seed_Edit));
  connect(ui->Seed_Edit, &QLineEdit::inputRejected, this, &Tmarlune_Form::SeedRefused);
  if (seed) ui->Seed_Edit->setText(QString::number(*seed));
  seed_text_ = ui->Seed_Edit->text();
  ask_save_path_ = [this](const QString& caption, const QString& name, const QString& types) {
    return AskWithDialog(this, caption, name, types);
  };
  EnableSaving(true, false);
  ConnectSignals();
  // The boxes of the parameters by their labels, in the order of kParameters.
  const std::array<const QLabel*, kParameters.size()> labels = {
      ui->Label1,  ui->Label3,  ui->Label4, ui->Label5,  ui->Label7,  ui->Label8,  ui->Label9,
      ui->Label10, ui->Label11, ui->Label6, ui->Label14, ui->Label15, ui->Label16, ui->Label17};
  for (size_t i = 0; i < labels.size(); ++i) box_names_[i] = labels[i]->text();
}

Tmarlune_Form::~Tmarlune_Form() = default;

const MapView& Tmarlune_Form::map_view() const {
  return *ui->Map_View;
}

void Tmarlune_Form::ConnectSignals() {
  connect(ui->Run_Button, &QPushButton::clicked, this, &Tmarlune_Form::Run_ButtonClick);
  connect(ui->Exit_Button, &QPushButton::clicked, this, &Tmarlune_Form::Exit_ButtonClick);
  connect(ui->Abort_Button, &QPushButton::clicked, this, &Tmarlune_Form::Abort_ButtonClick);
  connect(ui->SaveCharts_Button, &QPushButton::clicked, this,
          &Tmarlune_Form::SaveCharts_ButtonClick);
  connect(ui->SaveResults_Button, &QPushButton::clicked, this,
          &Tmarlune_Form::SaveResults_ButtonClick);
  connect(ui->Map_View, &MapView::CellHovered, ui->Cell_Label, &QLabel::setText);
  // A note on a refused seed stays until the box takes a text.
  connect(ui->Seed_Edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    seed_text_ = text;
    if (seed_note_.isEmpty()) return;
    seed_note_.clear();
    ShowNotes();
  });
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
  EnableSaving(false, false);
  results_.reset();
  // Nothing of the previous batch stays in the panel once this one starts.
  ui->Progress_Label->clear();
  ui->Summary_Label->clear();
  const ParameterTexts texts = ReadEditBoxes();
  batch_notes_ = ReadAsZeroNotes(texts, box_names_);
  seed_note_.clear();
  saved_note_.clear();
  ShowNotes();
  display_->BeginBatch();
  batches_.push_back({EarlierBatch{std::nullopt, texts, {}}, QString(), QString()});

  std::optional<Failure> failure;
  try {
    // The window's batch is kept from one Run to the next; its display writes the output file.
    BatchRequest request;
    request.texts = texts;
    request.seed = ParseSeed(ui->Seed_Edit->text());
    request.output.clear();
    BatchHooks hooks;
    hooks.seeded = [&](uint32_t seed) {
      ui->LastSeed_Edit->setText(QString::number(seed));
      batches_.back().batch.seed = seed;
      batches_.back().caption = FigureCaption(seed, texts);
    };
    BatchResult result = RunBatch(batch_, request, hooks);
    results_ =
        BatchResults{std::move(result.summary), std::move(result.origin), display_->batches(), {}};
    for (size_t i = 0; i + 1 < batches_.size(); ++i) results_->before.push_back(batches_[i].batch);
  } catch (const std::bad_alloc&) {
    failure = Failure{msg::kOutOfMemory, {}};
  } catch (const RunError& e) {
    failure = Failure{e.what(), e.described() ? e.Describe() : std::string()};
  } catch (const std::exception& e) {
    failure = Failure{e.what(), {}};
  }

  running_ = false;
  ShowBatchEnd(failure, texts);
  ui->Run_Button->setEnabled(true);
  if (had_focus) ui->Run_Button->setFocus();
  if (terminating_) {
    // Exit was pressed during the batch: whatever ended it, the program now ends.
    close();
    return;
  }
  if (failure) ReportError(failure->message);
}

void Tmarlune_Form::ShowBatchEnd(const std::optional<Failure>& failure,
                                 const ParameterTexts& texts) {
  // The charts, the landscape and the progress as the batch left them, whether it ran to its
  // end or not.
  display_->Refresh();
  if (results_) {
    ui->Progress_Label->setText(
        QStringLiteral("batch of %1 done").arg(Runs(results_->summary.runs)));
    ui->Summary_Label->setText(SummaryText(results_->summary));
  } else {
    // Where the batch stopped, and on what.
    QString where = QStringLiteral("before its first run");
    if (display_->run() > 0 && display_->run() == batch_.CURRENT_SIM()) {
      where = QStringLiteral("in run %1 of %2, after year %3")
                  .arg(batch_.CURRENT_SIM())
                  .arg(batch_.parameters().N_SIM)
                  .arg(display_->year());
    } else if (display_->stage() == BatchDisplay::Stage::kRuns) {
      where = QStringLiteral("in run %1 of %2, before its first year")
                  .arg(batch_.CURRENT_SIM())
                  .arg(batch_.parameters().N_SIM);
    }
    ui->Progress_Label->setText(QStringLiteral("batch stopped ") + where);
    ui->Summary_Label->setText(QStringLiteral("No results: the batch ended with an error."));
    BatchRecord& record = batches_.back();
    record.stop = QStringLiteral("the batch stopped with an error ") + where;
    if (failure) {
      record.batch.error = failure->description.empty() ? failure->message : failure->description;
      batch_notes_.prepend(ErrorNote(failure->message, failure->description,
                                     display_->stage() == BatchDisplay::Stage::kReading, texts,
                                     box_names_));
    }
    ShowNotes();
  }
  EnableSaving(true, results_.has_value());
}

std::optional<FigureTexts> Tmarlune_Form::DescribeFigure() const {
  // The batch shown is the last one whose runs began: the population chart is its own, and so
  // is the landscape once a year of it ended. A batch that failed before its runs changed at
  // most the rate chart.
  const BatchDisplay::Shown& shown = display_->shown();
  if (shown.run_line == 0) return std::nullopt;
  const auto record = [this](int32_t number) -> const BatchRecord& {
    return batches_[static_cast<size_t>(number - 1)];
  };
  const BatchRecord& batch = record(shown.run_line);
  FigureTexts texts;
  texts.caption = batch.caption;
  if (!batch.stop.isEmpty()) texts.caption += QStringLiteral("; ") + batch.stop;
  texts.caption += RepeatNote(shown.run_line);
  if (shown.rates > shown.run_line) {
    // A later batch drew its rate curves and made no run: it failed before its first, or was
    // given none.
    const BatchRecord& later = record(shown.rates);
    texts.caption +=
        QStringLiteral("; the rate chart is that of a later batch (%1), which %2")
            .arg(later.caption, later.stop.isEmpty()
                                    ? QStringLiteral("made no run")
                                    : QStringLiteral("stopped with an error before its first run"));
  }
  const BatchDisplay::Moment& landscape = shown.landscape;
  const QString moment = QStringLiteral("run %1 of %2, year %3")
                             .arg(landscape.run)
                             .arg(landscape.runs)
                             .arg(landscape.year);
  if (landscape.batch == shown.run_line) {
    texts.landscape_title = QStringLiteral("landscape in ") + moment;
  } else if (landscape.batch > 0) {
    texts.landscape_title =
        QStringLiteral("landscape of an earlier batch, batch %1 since the window opened, in ")
            .arg(landscape.batch) +
        moment;
  }
  if (shown.last_year.batch == shown.run_line) {
    texts.run_line =
        QStringLiteral("run %1 of %2").arg(shown.last_year.run).arg(shown.last_year.runs);
  }
  texts.with_mean = shown.mean_line == shown.run_line;
  return texts;
}

void Tmarlune_Form::SeedRefused() {
  const auto* validator = static_cast<const SeedValidator*>(ui->Seed_Edit->validator());
  // The box tells of a refused text before it takes back the text it keeps, its last.
  const QString& kept = seed_text_;
  seed_note_ =
      QStringLiteral("Seed of next Run: \"%1\" is refused, as %2; ")
          .arg(validator->refused(), QString::fromStdString(SeedRule(kMaxBatchSeed))) +
      (kept.isEmpty() ? QStringLiteral("the box stays empty, and each Run seeds from the clock")
                      : QStringLiteral("the box keeps %1").arg(kept));
  ShowNotes();
}

void Tmarlune_Form::ShowNotes() {
  QStringList notes = batch_notes_;
  if (!seed_note_.isEmpty()) notes << seed_note_;
  if (!saved_note_.isEmpty()) notes << saved_note_;
  ui->Notes_Label->setText(notes.join(QLatin1Char('\n')));
}

void Tmarlune_Form::EnableSaving(bool charts, bool results) {
  ui->SaveCharts_Button->setEnabled(charts);
  ui->SaveResults_Button->setEnabled(results);
}

void Tmarlune_Form::SaveCharts_ButtonClick() {
  const std::optional<FigureTexts> texts = DescribeFigure();
  if (!texts) {
    saved_note_ = QStringLiteral("No figure saved: it shows a batch, and no batch has run yet.");
    ShowNotes();
    return;
  }
  const QString path = ask_save_path_(QStringLiteral("Save charts"), QStringLiteral("marlune.png"),
                                      QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  try {
    SavePicture(path, QSize(ui->PictureWidth_Edit->value(), ui->PictureHeight_Edit->value()),
                ui->Chart1, ui->Chart2, ui->Map_View, *texts);
    saved_note_ = QStringLiteral("Saved the figure as %1.").arg(QDir::toNativeSeparators(path));
    ShowNotes();
  } catch (const std::exception& e) {
    ReportSaveError(e.what());
  }
}

void Tmarlune_Form::SaveResults_ButtonClick() {
  if (!results_) return;
  const QString path = ask_save_path_(QStringLiteral("Save results"), QStringLiteral("report.json"),
                                      QStringLiteral("JSON report (*.json)"));
  if (path.isEmpty()) return;
  try {
    SaveResults(*results_, path);
    saved_note_ =
        QStringLiteral("Saved the report as %1 and its per-year figures as %2.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(TablePathFor(path)));
    ShowNotes();
  } catch (const std::exception& e) {
    ReportSaveError(e.what());
  }
}

void Tmarlune_Form::ReportSaveError(const std::string& message) {
  QMessageBox::warning(this, QCoreApplication::applicationName(), QString::fromStdString(message));
}

bool Tmarlune_Form::focusNextPrevChild(bool next) {
  // The controls of the batch take the focus on a click only, so that the window's own Tab
  // stops stay as they are; the keyboard reaches them after Edit10, in the order of the
  // description, which sets the chain of focus.
  const std::array<const QWidget*, 6> batch_controls = {
      ui->Seed_Edit,          ui->LastSeed_Edit,     ui->PictureWidth_Edit,
      ui->PictureHeight_Edit, ui->SaveCharts_Button, ui->SaveResults_Button};
  const auto stops = [&](QWidget* widget) {
    const bool batch_control =
        std::find(batch_controls.begin(), batch_controls.end(), widget) != batch_controls.end();
    return (batch_control || (widget->focusPolicy() & Qt::TabFocus)) &&
           widget->focusProxy() == nullptr && widget->window() == this && widget->isEnabled() &&
           widget->isVisibleTo(this);
  };
  QWidget* current = focusWidget();
  if (current == nullptr) return QWidget::focusNextPrevChild(next);
  QWidget* widget = current;
  do {
    widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    if (stops(widget)) {
      widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  } while (widget != current);
  return false;
}

void Tmarlune_Form::Exit_ButtonClick() {
  close();
}

void Tmarlune_Form::Abort_ButtonClick() {
  EndProcess();
}

void Tmarlune_Form::closeEvent(QCloseEvent* event) {
  if (running_) {
    if (!terminating_) {
      batch_notes_ << QStringLiteral("The program ends when this batch is done.");
      ShowNotes();
    }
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

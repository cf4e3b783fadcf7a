// The panel beside the landscape tells what the window did: its figures go when a Run starts,
// a failed batch says where it stopped and on what (the located message, wrapped at the
// panel's edge), Exit during a batch is acknowledged, a box read as 0 is named with its text,
// the saves name their files; and the figure Save charts writes is one for a report.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <functional>
#include <memory>

#include "model/batch.hpp"
#include "ui/batch_notes.hpp"
#include "ui/map_colours.hpp"
#include "ui/map_view.hpp"
#include "ui/marlune_form.hpp"
#include "ui/picture_file.hpp"
#include "ui_support.hpp"

namespace {

constexpr uint32_t kSeed = 5;

QByteArray HabitatMap() {
  QByteArray map = "20 20\n";
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) map += column == 0 ? "2" : " 2";
    map += "\n";
  }
  return map;
}

}  // namespace

class PanelTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void runClearsPreviousFigures();
  void failedBatchSaysWhereAndWhat_data();
  void failedBatchSaysWhereAndWhat();
  void exitDuringBatchIsAcknowledged();
  void boxReadAsZeroIsNamed_data();
  void boxReadAsZeroIsNamed();
  void captionNamesWhatRan_data();
  void captionNamesWhatRan();
  void figureIsFitForReport();
  void savesNameTheirFiles();

 private:
  QString Text(const char* name) const { return Control<QLabel>(name)->text(); }
  void Type(const char* name, const QString& text) const {
    auto* edit = Control<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
  }
  // Whether the label shows its whole text: wrapped at its width where it wraps, every line
  // within its width and all of them within its height.
  bool ShowsWholeText(const char* name) const {
    auto* label = Control<QLabel>(name);
    const QRect room = label->contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    return room.contains(needed);
  }
  // Calls `action` once, when the memo changes for the `run`-th time since the call.
  void OnMemoChange(int run, std::function<void()> action) {
    auto count = std::make_shared<int>(0);
    connect(Control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, form_.get(),
            [count, run, action] {
              if (++*count == run) action();
            });
  }
};

void PanelTest::init() {
  EnterFolder(HabitatMap());
  form_ = std::make_unique<marlune::Tmarlune_Form>(kSeed);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void PanelTest::cleanup() {
  LeaveFolder();
}

void PanelTest::runClearsPreviousFigures() {
  Type("Edit5", "2");
  Type("Edit2", "0,8");
  Click("Run_Button");
  form_->SetSavePathQuestion(
      [](const QString&, const QString&, const QString&) { return QStringLiteral("first.json"); });
  Click("SaveResults_Button");
  QCOMPARE(Text("Progress_Label"), QStringLiteral("batch of 2 runs done"));
  QVERIFY(!Text("Summary_Label").isEmpty());
  QVERIFY(!Text("Notes_Label").isEmpty());

  // The rate curves are cleared once the batch has read its parameters and map, before its
  // first run: by then the panel holds nothing of the previous batch (at most the progress of
  // this one, where the chart takes its points at the first message point).
  Type("Edit2", "0.8");
  Type("Edit5", "3");
  Type("Seed_Edit", "77");
  // The charts take the batch's points where it processes messages, so the rate curve is
  // replaced (or cleared) at the first of them.
  QStringList seen;
  QObject context;
  const auto look = [&] {
    if (!seen.isEmpty()) return;
    seen << Text("Progress_Label") << Text("Summary_Label") << Text("Notes_Label")
         << Control<QLineEdit>("LastSeed_Edit")->text()
         << (Control("SaveResults_Button")->isEnabled() ? "results" : "no results");
    seen[0] = seen[0].isEmpty() || seen[0].startsWith("run 1 of 3") ? "" : seen[0];
  };
  QLineSeries* rates = form_->display().LineSeries(marlune::Series::Chart2LineSeries1);
  connect(rates, &QLineSeries::pointsRemoved, &context, look);
  connect(rates, &QLineSeries::pointsReplaced, &context, look);
  Click("Run_Button");
  QCOMPARE(seen, QStringList({"", "", "", "77", "no results"}));
}

void PanelTest::failedBatchSaysWhereAndWhat_data() {
  // The box given `text`; "output" removes output.txt during the batch, in the run given as the
  // text; "output folder" makes output.txt a folder; "bad map" writes `text` as bad.txt and
  // names it in the map box.
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("progress");
  QTest::addColumn<QString>("note");  // %1: the message of the error box, without its full stop

  QTest::newRow("missing map") << "Edit10"
                               << "missing.txt"
                               << "batch stopped before its first run"
                               << "error: missing.txt: %1";
  QTest::newRow("number beyond the range") << "Edit3"
                                           << "1e400"
                                           << "batch stopped before its first run"
                                           << "error reading Maximum survival probability Smax "
                                              "\"1e400\": %1";
  QTest::newRow("map with a word for a code")
      << "bad map"
      << "12 14\n" + QString("2 2 2 2 2 2 2 2 2 2 2 2\n").repeated(4) +
             "2 2 2 2 2 2 sixty 2 2 2 2 2\n" + QString("2 2 2 2 2 2 2 2 2 2 2 2\n").repeated(9)
      << "batch stopped before its first run"
      << "error: bad.txt line 6, column 7 of row 5: \"sixty\" is not a number (%1)";
  QTest::newRow("output file a folder") << "output folder"
                                        << ""
                                        << "batch stopped before its first run"
                                        << "error: output.txt: is a folder, not a file (%1)";
  QTest::newRow("output file gone in run 2, wider than the panel")
      << "output"
      << "2"
      << "batch stopped in run 2 of 3, after year 100"
      << "error: output.txt: %1";
}

void PanelTest::failedBatchSaysWhereAndWhat() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(QString, progress);
  QFETCH(QString, note);

  // A good batch of 3 runs first: none of its figures may stay.
  Type("Edit5", "3");
  Click("Run_Button");
  QCOMPARE(Text("Progress_Label"), QStringLiteral("batch of 3 runs done"));

  if (edit == "output") {
    OnMemoChange(text.toInt(), [] { QFile::remove(QStringLiteral("output.txt")); });
  } else if (edit == "output folder") {
    QVERIFY(QFile::remove(QStringLiteral("output.txt")));
    QVERIFY(QDir().mkdir(QStringLiteral("output.txt")));
  } else if (edit == "bad map") {
    WriteFile(QStringLiteral("bad.txt"), text.toLatin1());
    Type("Edit10", "bad.txt");
  } else {
    Type(edit.toLatin1().constData(), text);
  }
  BoxWatcher watcher;
  Click("Run_Button");
  QCOMPARE(watcher.seen().size(), size_t{1});
  QString message = watcher.seen().front().text.section(QStringLiteral("\r\n"), 0, 0);
  message.chop(1);

  QCOMPARE(Text("Progress_Label"), progress);
  QCOMPARE(Text("Summary_Label"), QStringLiteral("No results: the batch ended with an error."));
  QCOMPARE(Text("Notes_Label"), note.arg(message));
  // Nothing of it is cut at the window's edge.
  QApplication::processEvents();
  QVERIFY(ShowsWholeText("Progress_Label"));
  QVERIFY(ShowsWholeText("Summary_Label"));
  QVERIFY(ShowsWholeText("Notes_Label"));
}

void PanelTest::exitDuringBatchIsAcknowledged() {
  Type("Edit5", "3");
  QString during;
  OnMemoChange(1, [this] {
    QMetaObject::invokeMethod(Control<QPushButton>("Exit_Button"), "click", Qt::QueuedConnection);
  });
  OnMemoChange(2, [&] { during = Text("Notes_Label"); });
  Click("Run_Button");
  QCOMPARE(during, QStringLiteral("The program ends when this batch is done."));
  QVERIFY(!form_->isVisible());
}

void PanelTest::boxReadAsZeroIsNamed_data() {
  QTest::addColumn<QStringList>("typed");  // box, text, box, text, ...
  QTest::addColumn<QString>("notes");

  QTest::newRow("decimal comma") << QStringList{"Edit2", "0,8"}
                                 << "Maximum reproduction probability Rmax: \"0,8\" is not a "
                                    "number; it is read as 0";
  QTest::newRow("empty box") << QStringList{"Edit8", ""}
                             << "AlphaR: \"\" is not a number; it is read as 0";
  QTest::newRow("fraction in a whole-number box, number of simulations")
      << QStringList{"Edit1", "2.5", "Edit5", "two"}
      << "Initial population size: \"2.5\" is not a whole number; it is read as 0\n"
         "Number of simulations: \"two\" is not a number; it is read as 0; the batch has no runs";
  QTest::newRow("fraction in the number of simulations")
      << QStringList{"Edit5", "2.5"}
      << "Number of simulations: \"2.5\" is not a whole number; it is read as 0; the batch has "
         "no runs";
  QTest::newRow("in the order of the window, not of typing")
      << QStringList{"Edit15", "x", "Edit3", "high", "Edit4", "9 "}
      << "Maximum age: \"9 \" is not a number; it is read as 0\n"
         "Maximum survival probability Smax: \"high\" is not a number; it is read as 0\n"
         "sink factor in low quality habitat (0 - 1): \"x\" is not a number; it is read as 0";
}

void PanelTest::boxReadAsZeroIsNamed() {
  QFETCH(QStringList, typed);
  QFETCH(QString, notes);
  for (qsizetype i = 0; i + 1 < typed.size(); i += 2) {
    auto* edit = Control<QLineEdit>(typed[i].toLatin1().constData());
    edit->setText(typed[i + 1]);
  }
  QString at_first_run;
  OnMemoChange(1, [&] { at_first_run = Text("Notes_Label"); });
  Click("Run_Button");
  QCOMPARE(Text("Notes_Label"), notes);
  if (!typed.contains("Edit5")) QCOMPARE(at_first_run, notes);
}

void PanelTest::captionNamesWhatRan_data() {
  QTest::addColumn<uint>("seed");
  QTest::addColumn<QStringList>("changes");  // parameter, text, ...
  QTest::addColumn<QString>("caption");

  QTest::newRow("defaults") << 5u << QStringList{}
                            << "seed 5, map map.txt; all parameters at their defaults";
  QTest::newRow("in the order of the window")
      << 4294967295u << QStringList{"n-sim", "20", "rep-prob", "0.6", "n-ini", "50", "map", "b.txt"}
      << "seed 4294967295, map b.txt, n-ini 50, rep-prob 0.6, n-sim 20; the others at their "
         "defaults";
  QTest::newRow("the same value written otherwise")
      << 1u << QStringList{"alphar", "1e-4", "sink", "0.750"}
      << "seed 1, map map.txt; all parameters at "
         "their defaults";
  QTest::newRow("values as read") << 2u << QStringList{"rep-prob", "0,8",    "max-age",
                                                       "$10",      "alphad", "1e400"}
                                  << "seed 2, map map.txt, max-age 16, rep-prob 0, alphad "
                                     "\"1e400\"; the others at their defaults";
}

void PanelTest::captionNamesWhatRan() {
  QFETCH(uint, seed);
  QFETCH(QStringList, changes);
  QFETCH(QString, caption);
  marlune::ParameterTexts texts;
  for (qsizetype i = 0; i + 1 < changes.size(); i += 2) {
    const std::string value = changes[i + 1].toStdString();
    if (changes[i] == "map") {
      texts.MAPNAME = value;
      continue;
    }
    for (const marlune::ParameterInfo& p : marlune::kParameters) {
      if (changes[i] == p.name) texts.*p.text = value;
    }
  }
  QCOMPARE(marlune::FigureCaption(seed, texts), caption);
}

void PanelTest::figureIsFitForReport() {
  Type("Edit5", "2");
  Type("Edit1", "60");
  Click("Run_Button");
  const QString caption =
      QStringLiteral("seed 5, map map.txt, n-ini 60, n-sim 2; the others at their defaults");
  auto* width = Control<QSpinBox>("PictureWidth_Edit");
  auto* height = Control<QSpinBox>("PictureHeight_Edit");
  width->setValue(1800);
  height->setValue(1000);
  QString answer = QStringLiteral("figure.png");
  form_->SetSavePathQuestion(
      [&](const QString&, const QString&, const QString&) { return answer; });
  Click("SaveCharts_Button");
  QImage image;
  QVERIFY(image.load(answer));
  QCOMPARE(image.size(), QSize(1800, 1000));

  // One column of one width for both charts, the landscape over their height beside them, the
  // caption below.
  const marlune::FigureLayout figure =
      marlune::ArrangeFigure(image.size(), form_->map_view(), caption);
  QCOMPARE(figure.chart1.left(), figure.chart2.left());
  QCOMPARE(figure.chart1.width(), figure.chart2.width());
  QCOMPARE(figure.chart1.height(), figure.chart2.height());
  QVERIFY(figure.chart1.bottom() < figure.chart2.top());
  QVERIFY(figure.map.left() > figure.chart1.right());
  QCOMPARE(figure.map.top(), figure.chart1.top());
  QVERIFY(std::abs(figure.map.bottom() - figure.chart2.bottom()) <= 1);
  QVERIFY(figure.caption.top() > figure.chart2.bottom());
  QVERIFY(figure.map.right() <= figure.canvas.width() &&
          figure.caption.bottom() <= figure.canvas.height());
  QCOMPARE(figure.canvas * figure.scale, QSizeF(image.size()));

  const auto pixels = [&](const QRectF& units) {
    const QRectF r(units.topLeft() * figure.scale, units.size() * figure.scale);
    return r.toAlignedRect().intersected(image.rect());
  };
  // White around and inside the charts (the window draws them on its button colour).
  const QRgb white = qRgb(255, 255, 255);
  for (const QRectF& chart : {figure.chart1, figure.chart2}) {
    const QRect r = pixels(chart).adjusted(2, 2, -2, -2);
    for (const QPoint& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
      QCOMPARE(image.pixel(corner) | 0xff000000, white);
    }
  }
  QCOMPARE(image.pixel(0, 0) | 0xff000000, white);
  QCOMPARE(image.pixel(1799, 999) | 0xff000000, white);

  // The landscape in its place, its busiest cell sharp; dark text in the caption's line.
  const auto count = [&](const QRect& r, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixel(x, y) | 0xff000000);
    }
    return n;
  };
  const QRgb busiest = marlune::CountScaleColour(marlune::kCountColours - 1);
  QVERIFY(count(pixels(figure.map), [&](QRgb c) { return c == busiest; }) > 0);
  QVERIFY(count(pixels(figure.caption), [](QRgb c) { return qGray(c) < 100; }) > 20);

  // The caption's text as the SVG drawing holds it.
  answer = QStringLiteral("figure.svg");
  Click("SaveCharts_Button");
  const QByteArray svg = ReadFile(answer);
  QVERIFY2(svg.contains((">" + caption + "</text>").toUtf8()), svg.right(2000).constData());
}

void PanelTest::savesNameTheirFiles() {
  Click("Run_Button");
  const QString folder = QDir::toNativeSeparators(Folder());
  QString answer = Folder() + QStringLiteral("/results.json");
  form_->SetSavePathQuestion(
      [&](const QString&, const QString&, const QString&) { return answer; });
  Click("SaveResults_Button");
  QCOMPARE(Text("Notes_Label"),
           QStringLiteral("Saved the report as %1/results.json and its per-year figures as "
                          "%1/results.csv.")
               .arg(folder));
  QVERIFY(QFileInfo::exists(QStringLiteral("results.json")));
  QVERIFY(QFileInfo::exists(QStringLiteral("results.csv")));

  answer = Folder() + QStringLiteral("/figure.png");
  Click("SaveCharts_Button");
  QCOMPARE(Text("Notes_Label"), QStringLiteral("Saved the figure as %1/figure.png.").arg(folder));
}

QTEST_MAIN(PanelTest)
#include "panel_test.moc"

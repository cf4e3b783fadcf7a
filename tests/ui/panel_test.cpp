// The panel beside the landscape tells what the window did: its figures go when a Run starts,
// a failed batch says where it stopped and on what (the located message, wrapped at the
// panel's edge), Exit during a batch is acknowledged, a box read as 0 is named with its text,
// the saves name their files; and the figure Save charts writes is one for a report, whose
// caption and titles say what it shows, also after a failed batch.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QXmlStreamReader>
#include <QtTest>
#include <climits>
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
  void figureIsFitForReport_data();
  void figureIsFitForReport();
  void figureAfterFailureSaysWhatItShows_data();
  void figureAfterFailureSaysWhatItShows();
  void noFigureBeforeAnyBatch();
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
  // The figure's texts as an SVG drawing of it holds them: its description, then its texts.
  QStringList FigureTexts(const QString& svg_file) const {
    QXmlStreamReader svg(ReadFile(svg_file));
    QString description;
    QStringList texts;
    while (!svg.atEnd()) {
      if (svg.readNext() != QXmlStreamReader::StartElement) continue;
      if (svg.name() == QLatin1String("desc")) description = svg.readElementText();
      if (svg.name() == QLatin1String("text")) {
        texts << svg.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
      }
    }
    return QStringList{description} + texts;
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

void PanelTest::figureIsFitForReport_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("wide") << QSize(1800, 1000);
  QTest::newRow("tall") << QSize(1000, 2000);
}

void PanelTest::figureIsFitForReport() {
  QFETCH(QSize, size);
  Type("Edit5", "2");
  Type("Edit1", "60");
  Click("Run_Button");
  marlune::FigureTexts texts;
  texts.caption =
      QStringLiteral("seed 5, map map.txt, n-ini 60, n-sim 2; the others at their defaults");
  texts.landscape_title = QStringLiteral("landscape in run 2 of 2, year 100");
  auto* width = Control<QSpinBox>("PictureWidth_Edit");
  auto* height = Control<QSpinBox>("PictureHeight_Edit");
  width->setValue(size.width());
  height->setValue(size.height());
  QString answer = QStringLiteral("figure.png");
  form_->SetSavePathQuestion(
      [&](const QString&, const QString&, const QString&) { return answer; });
  Click("SaveCharts_Button");
  QImage image;
  QVERIFY(image.load(answer));
  QCOMPARE(image.size(), size);

  // One column of one width for both charts, the landscape under its title beside them from
  // their top, the caption below.
  const marlune::FigureLayout figure =
      marlune::ArrangeFigure(image.size(), form_->map_view(), texts);
  QCOMPARE(figure.chart1.left(), figure.chart2.left());
  QCOMPARE(figure.chart1.width(), figure.chart2.width());
  QCOMPARE(figure.chart1.height(), figure.chart2.height());
  QVERIFY(figure.chart1.bottom() < figure.chart2.top());
  QVERIFY(figure.map.left() > figure.chart1.right());
  QCOMPARE(figure.landscape_title.top(), figure.chart1.top());
  QVERIFY(figure.landscape_title.height() > 0);
  QVERIFY(figure.map.top() > figure.landscape_title.bottom());
  QVERIFY(figure.map.bottom() <= figure.chart2.bottom() + 1);
  QVERIFY(figure.caption.top() > figure.chart2.bottom());
  QVERIFY(figure.map.right() <= figure.canvas.width() &&
          figure.caption.bottom() <= figure.canvas.height());
  QCOMPARE(figure.canvas * figure.scale, QSizeF(image.size()));
  // The legend's colour bar no higher than the map, unless its texts need more.
  const marlune::MapView::Placement place =
      form_->map_view().Place(figure.map.toRect(), figure.font);
  QVERIFY(place.map.height() > 0);
  QVERIFY(place.legend.height() <=
          std::max(place.map.height(), marlune::MapView::LegendMinimumHeight(figure.font)));
  QVERIFY(place.legend.top() >= figure.map.top() && place.legend.bottom() <= figure.map.bottom());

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
  QCOMPARE(image.pixel(size.width() - 1, size.height() - 1) | 0xff000000, white);

  // The plot areas, found by their grids (only grid lines run straight across most of a plot):
  // one above the other at one left and one right edge, each axis ending at a mark, so that
  // the top grid line is where the upright ones begin.
  struct Plot {
    int left = INT_MAX, right = -1, upright_top = INT_MAX, top_line = INT_MAX;
  };
  const auto find_plot = [&](const QRect& r) {
    const auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 250; };
    Plot plot;
    for (int x = r.left(); x <= r.right(); ++x) {
      for (int y = r.top(), run = 0; y <= r.bottom(); ++y) {
        run = inked(x, y) ? run + 1 : 0;
        if (run < r.height() * 2 / 5) continue;
        if (x < plot.left) plot.upright_top = y - run + 1;
        plot.left = std::min(plot.left, x);
        plot.right = std::max(plot.right, x);
        break;
      }
    }
    for (int y = r.top(); y <= r.bottom() && plot.top_line == INT_MAX; ++y) {
      for (int x = r.left(), run = 0; x <= r.right(); ++x) {
        run = inked(x, y) ? run + 1 : 0;
        if (run >= r.width() * 2 / 5) {
          plot.top_line = y;
          break;
        }
      }
    }
    return plot;
  };
  const Plot population = find_plot(pixels(figure.chart1));
  const Plot rates = find_plot(pixels(figure.chart2));
  for (const Plot& plot : {population, rates}) {
    QVERIFY(plot.right > plot.left + size.width() / 5);
    QVERIFY2(std::abs(plot.top_line - plot.upright_top) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(plot.top_line).arg(plot.upright_top)));
  }
  QVERIFY(std::abs(population.left - rates.left) <= 1);
  QVERIFY(std::abs(population.right - rates.right) <= 1);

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
  QVERIFY(count(pixels(figure.landscape_title), [](QRgb c) { return qGray(c) < 100; }) > 20);

  // The texts as the SVG drawing holds them: a title for each chart and each axis, the lines
  // named for what they are, the run and year of the landscape, the caption.
  answer = QStringLiteral("figure.svg");
  Click("SaveCharts_Button");
  const QStringList svg = FigureTexts(answer);
  QCOMPARE(svg.front(), texts.caption);
  for (const char* text :
       {"population by year", "year", "population size", "density dependent demographic rates",
        "probability", "run 2 of 2", "mean of the runs not extinct", "reproduction", "sink sett.",
        "landscape in run 2 of 2, year 100",
        "seed 5, map map.txt, n-ini 60, n-sim 2; the others at their defaults"}) {
    QVERIFY2(svg.contains(QString::fromLatin1(text)), text);
  }
}

void PanelTest::figureAfterFailureSaysWhatItShows_data() {
  // What the second batch is given: a box and its text; "output" removes output.txt when the
  // memo changes in the run given; "output folder" makes output.txt a folder.
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("caption");    // of the figure saved after it
  QTest::addColumn<QStringList>("shown");  // texts of the figure besides the caption
  QTest::addColumn<QStringList>("absent");

  const QString first =
      QStringLiteral("seed 5, map map.txt, n-ini 60, n-sim 2; the others at their defaults");
  QTest::newRow("map missing: the batch before")
      << "Edit10"
      << "missing.txt" << first
      << QStringList{"landscape in run 2 of 2, year 100", "run 2 of 2",
                     "mean of the runs not extinct"}
      << QStringList{"run 1 of 3"};
  QTest::newRow("output file gone in run 2 of 3: the failed batch as far as it came")
      << "output"
      << "2"
      << "seed 5, map map.txt, n-ini 60, n-sim 3; the others at their defaults; the batch stopped "
         "with an error in run 2 of 3, after year 100; batch 2 since the window opened: repeat it "
         "by starting the window again and running the batches before it"
      << QStringList{"landscape in run 2 of 3, year 100", "run 2 of 3",
                     "mean of the runs not extinct"}
      << QStringList{"run 2 of 2"};
  QTest::newRow("output file a folder: the rate curves of the failed batch")
      << "output folder"
      << ""
      << first +
             "; the rate chart is that of a later batch (seed 5, map map.txt, n-ini 60, "
             "n-sim 3; the others at their defaults), which stopped with an error "
             "before its first run"
      << QStringList{"landscape in run 2 of 2, year 100", "run 2 of 2"} << QStringList{};
  QTest::newRow("no runs: the rate curves of the batch without runs")
      << "Edit5"
      << "0"
      << first +
             "; the rate chart is that of a later batch (seed 5, map map.txt, n-ini 60, "
             "n-sim 0; the others at their defaults), which made no run"
      << QStringList{"landscape in run 2 of 2, year 100", "run 2 of 2"} << QStringList{};
}

void PanelTest::figureAfterFailureSaysWhatItShows() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(QString, caption);
  QFETCH(QStringList, shown);
  QFETCH(QStringList, absent);

  Type("Edit5", "2");
  Type("Edit1", "60");
  Click("Run_Button");
  Type("Edit5", "3");
  if (edit == "output") {
    OnMemoChange(text.toInt(), [] { QFile::remove(QStringLiteral("output.txt")); });
  } else if (edit == "output folder") {
    QVERIFY(QFile::remove(QStringLiteral("output.txt")));
    QVERIFY(QDir().mkdir(QStringLiteral("output.txt")));
  } else {
    Type(edit.toLatin1().constData(), text);
  }
  BoxWatcher watcher;
  Click("Run_Button");

  form_->SetSavePathQuestion(
      [](const QString&, const QString&, const QString&) { return QStringLiteral("after.svg"); });
  Click("SaveCharts_Button");
  const QStringList texts = FigureTexts(QStringLiteral("after.svg"));
  QCOMPARE(texts.front(), caption);
  for (const QString& piece : shown) QVERIFY2(texts.contains(piece), qPrintable(piece));
  for (const QString& piece : absent) QVERIFY2(!texts.contains(piece), qPrintable(piece));
}

void PanelTest::noFigureBeforeAnyBatch() {
  int asked = 0;
  form_->SetSavePathQuestion([&](const QString&, const QString&, const QString&) {
    ++asked;
    return QStringLiteral("empty.png");
  });
  const QString refused =
      QStringLiteral("No figure saved: it shows a batch, and no batch has run yet.");
  Click("SaveCharts_Button");
  QCOMPARE(Text("Notes_Label"), refused);
  // Nor after a batch that stopped before its runs.
  Type("Edit10", "missing.txt");
  BoxWatcher watcher;
  Click("Run_Button");
  Click("SaveCharts_Button");
  QVERIFY(Text("Notes_Label").endsWith(refused));
  QCOMPARE(asked, 0);
  QVERIFY(!QFileInfo::exists(QStringLiteral("empty.png")));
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

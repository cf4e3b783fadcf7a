// The window driven through its real widgets, headless, in a temporary working directory with
// a small map: its layout, its batches against the command line's, its displays, its error box,
// and the ways it ends.

#include <QAbstractButton>
#include <QAbstractSeries>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <QXYSeries>
#include <QtTest>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/batch.hpp"
#include "model/extended.hpp"
#include "ui/error_box.hpp"
#include "ui/marlune_form.hpp"
#include "ui/seed_option.hpp"
#include "ui_support.hpp"

using marlune::Series;

namespace {

// Drives the application's window through its own controls, mostly by typing into edit boxes and
// clicking buttons, and checks what it shows and writes. Qt Test calls init before and cleanup
// after every data row, so each row gets a new folder with map.txt and a new window. Run works
// synchronously: the click returns when the batch is over, and the tests then read output.txt, the
// memo and the chart series. Anything that must happen inside a batch is hooked to the memo's text
// changes, posted to the event queue or fired by a timer. Endings that take the whole process down
// are run in a child process instead.
constexpr uint32_t kSeed = 5;

// 20 x 20 cells of habitat: room for the start cell (column 11, row 14).
QByteArray SmallMap() {
  QByteArray map = "20 20\n";
  for (int row = 0; row < 20; ++row) {
    // The blank goes in front of each code but the first, so a row reads "2 2 ... 2" with 20 codes
    // and no blank at either end.
    for (int column = 0; column < 20; ++column) map += column == 0 ? "2" : " 2";
    map += "\n";
  }
  return map;
}

// The lines of a file whose every line ends with CR LF.
QList<QByteArray> Lines(const QByteArray& data) {
  QList<QByteArray> lines = data.split('\n');
  // Splitting text that ends in a line feed leaves an empty last piece. Dropping it makes the
  // list's size the number of lines, and makes empty data give 0 lines, not 1.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines) {
    // The carriage return has to go, or it would stick to the last field of a row and spoil its
    // conversion to a number.
    if (line.endsWith('\r')) line.chop(1);
  }
  return lines;
}

// The counts of every run as the run rows of output.txt give them, indexed [run - 1][year].
using Counts = std::vector<std::array<int32_t, marlune::MAX_YEARS + 1>>;

// Picks the run rows out of the output and files each count by run and year: "2 15 130" puts 130
// at [1][15]. Runs are numbered from 1, so the result's size is the highest run number met.
// Entries no row names, year 0 among them, stay 0 because resize value-initializes the arrays.
Counts RunCounts(const QByteArray& output) {
  Counts counts;
  for (const QByteArray& line : Lines(output)) {
    const QList<QByteArray> fields = line.split(' ');
    // The average rows start with "avg" in place of a run number and must not be taken for a run.
    if (fields.size() != 3 || fields[0] == "avg") continue;
    const int run = fields[0].toInt();
    const int year = fields[1].toInt();
    if (static_cast<size_t>(run) > counts.size()) counts.resize(static_cast<size_t>(run));
    counts[static_cast<size_t>(run) - 1][static_cast<size_t>(year)] = fields[2].toInt();
  }
  return counts;
}

// The result of one command line run. An exit code of -1 stands for a process that did not finish
// in time or did not exit normally, so comparing with 0 covers those cases too.
struct CliResult {
  int exit_code = -1;
  QByteArray output;  // the file the command line wrote
  QByteArray stdout_text;
};

// The command line on the map of the working directory with the same seed, writing cli.txt.
CliResult RunCli(uint32_t seed, const QStringList& options) {
  QProcess cli;
  // The process inherits the test's working directory, so it reads the same map.txt as the window.
  // Its output goes to cli.txt because the window's own output.txt lies in the same folder and is
  // compared with it afterwards.
  cli.start(QStringLiteral(MARLUNE_CLI), QStringList{"--seed", QString::number(seed), "--map",
                                                     "map.txt", "--output", "cli.txt"} +
                                             options);
  CliResult result;
  // On a timeout the result goes back with its initial -1 and empty texts.
  if (!cli.waitForFinished()) return result;
  result.exit_code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  result.output = ReadFile(QStringLiteral("cli.txt"));
  result.stdout_text = cli.readAllStandardOutput();
  return result;
}

// Copies a series' points as the display reports them. Being a copy, it can be kept over a later
// Run and compared with what the series holds then.
std::vector<QPointF> Points(const marlune::ChartDisplay& display, Series series) {
  const QList<QPointF> points = display.LineSeries(series)->points();
  return {points.begin(), points.end()};
}

}  // namespace

// Each private slot is a test function; a slot ending in _data supplies the rows for the slot of
// the same name without that ending. The private helpers type text and schedule actions for the
// middle of a batch.
class WindowTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void descriptionPlacesControls_data();
  void descriptionPlacesControls();
  void windowHasCaptionSizeAndPlace();
  void tabOrderRunsThroughPanel();
  void freshWindowShowsNothingYet();
  void editBoxesFeedTheirParameters();
  void batchMatchesCommandLine_data();
  void batchMatchesCommandLine();
  void chart1HoldsLastRunAndAverage_data();
  void chart1HoldsLastRunAndAverage();
  void memoShowsProbabilityAfterEachRun();
  void rateCurvesFollowParameters_data();
  void rateCurvesFollowParameters();
  void chart1RangeFollowsPointsHeld();
  void chartsHoldEveryPointWhenMessagesAreProcessed();
  void errorBoxReportsAndWindowGoesOn_data();
  void errorBoxReportsAndWindowGoesOn();
  void errorBoxText_data();
  void errorBoxText();
  void closeDuringBatchLetsItFinish_data();
  void closeDuringBatchLetsItFinish();
  void errorAfterExitEndsBatchWithoutBox();
  void runIsDisabledDuringBatch();
  void exitWhenIdleClosesWindow();
  void processEndsWithCodeZero_data();
  void processEndsWithCodeZero();
  void seedOption_data();
  void seedOption();

 private:
  // The result is not null: Control ends the test program when no child has the name and type.
  QLineEdit* Edit(const char* name) const { return Control<QLineEdit>(name); }
  // Replaces the text of an edit box by typing.
  void Type(const char* name, const QString& text) const {
    QLineEdit* edit = Edit(name);
    // Selecting everything first makes the first typed key replace the old text.
    edit->selectAll();
    if (text.isEmpty()) {
      // An empty text has no keys to send, so the selection has to be deleted explicitly.
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
    // Confirms that the box accepted every key. A failure here marks the test as failed but
    // returns only from this helper; the calling test goes on.
    QCOMPARE(edit->text(), text);
  }
  // Calls `action` once, when the memo changes for the `run`-th time since the call.
  void OnMemoChange(int run, std::function<void()> action) {
    // The counter lives on the heap and is shared with the connected lambda, because it must
    // outlast this call. Each call has its own counter, so several actions can wait for different
    // runs of one batch.
    auto count = std::make_shared<int>(0);
    // The connection is direct, so the action runs inside the memo's change, in the middle of the
    // batch. With the window as context object, the connection ends when the window is destroyed.
    // Variables the action captures by reference must live until the batch is over.
    connect(Control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, form_.get(),
            [count, run, action] {
              if (++*count == run) action();
            });
  }
  // Presses a button when the window next handles its events.
  void ClickLater(const char* name) const {
    // A direct click would run the button's handler at once, nested in whatever code is running.
    // Queued, it waits until the batch next lets the window process events.
    QMetaObject::invokeMethod(Control<QPushButton>(name), "click", Qt::QueuedConnection);
  }
};

void WindowTest::init() {
  // The folder comes first: the window names its map and output file relative to the working
  // directory, so the directory must be set before a test can press Run.
  EnterFolder(SmallMap());
  form_ = std::make_unique<marlune::Tmarlune_Form>(kSeed);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::cleanup() {
  // Qt Test calls this after a failed test as well, so the next row starts from the original
  // working directory with no window left over.
  LeaveFolder();
}

// Geometries are relative to the parent named in the row. Run_Button's place is counted from the
// window's corner, Edit1's from the panel's.
void WindowTest::descriptionPlacesControls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");

  const QString window = QStringLiteral("marlune_Form");
  const QString panel = QStringLiteral("Panel1");
  // The control's name serves twice: as the row's tag in the test report and as the object name to
  // look up.
  const auto row = [](const char* name, const char* kind, const QString& parent, QRect geometry,
                      const char* text) {
    QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << parent
                        << geometry << QString::fromLatin1(text);
  };
  row("Run_Button", "QPushButton", window, {976, 608, 73, 24}, "Run");
  row("Panel1", "QFrame", window, {8, 16, 352, 744}, "");
  row("Exit_Button", "QPushButton", window, {976, 640, 72, 26}, "Exit");
  row("Abort_Button", "QPushButton", window, {977, 672, 72, 26}, "Abort");
  row("Chart1", "QChartView", window, {392, 16, 504, 178}, "");
  row("Label7", "QLabel", window, {720, 608, 122, 15}, "Number of simulations");
  row("Edit5", "QLineEdit", window, {853, 608, 75, 23}, "1");
  row("Edit6", "QLineEdit", window, {248, 152, 75, 23}, "0.001");
  row("Edit8", "QLineEdit", window, {248, 240, 75, 23}, "0.0001");
  row("Chart2", "QChartView", window, {24, 560, 319, 194}, "");
  row("Label12", "QLabel", window, {392, 253, 112, 15}, "extinction probability");
  // Until a first run ends, the memo shows its own name as text.
  row("Memo1", "QPlainTextEdit", window, {517, 248, 56, 25}, "Memo1");
  row("Edit10", "QLineEdit", window, {853, 648, 75, 23}, "map.txt");
  row("Label2", "QLabel", panel, {136, 8, 73, 15}, "PARAMETERS");
  row("Edit1", "QLineEdit", panel, {240, 28, 75, 23}, "100");
  row("Label3", "QLabel", panel, {7, 192, 218, 15}, "Maximum reproduction probability Rmax");
  row("Edit9", "QLineEdit", panel, {240, 248, 75, 23}, "3");
  row("Label16", "QLabel", panel, {48, 368, 190, 15}, "Avg number of steps per year (1 - n)");
  row("Edit15", "QLineEdit", panel, {240, 408, 75, 23}, "0.75");
  row("Image1", "QLabel", panel, {16, 432, 168, 96}, "");
}

void WindowTest::descriptionPlacesControls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);

  QWidget* control = Control(name.toLatin1().constData());
  // Compares by class name and accepts subclasses, so a control may be of a class derived from the
  // one listed.
  QVERIFY(control->inherits(kind.toLatin1().constData()));
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->geometry(), geometry);

  // Only the kinds that carry text fill this in. For frames and chart views it stays empty, which
  // is what their rows expect.
  QString shown;
  if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) shown = button->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    shown = memo->toPlainText();
    QVERIFY(memo->isReadOnly());
  }
  QCOMPARE(shown, text);

  // Controls keep their places when the window is resized.
  form_->resize(700, 500);
  QCOMPARE(control->geometry(), geometry);
}

void WindowTest::windowHasCaptionSizeAndPlace() {
  QCOMPARE(form_->objectName(), QStringLiteral("marlune_Form"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("marlune model"));
  QCOMPARE(form_->size(), QSize(1134, 787));
  QCOMPARE(form_->pos(), QPoint(414, 98));
  // The maximum width has to lie above the starting width, so that the user can enlarge the
  // window.
  QVERIFY(form_->maximumSize().width() > 1134);

  auto* panel = Control<QFrame>("Panel1");
  QCOMPARE(panel->frameShape(), QFrame::Panel);
  QCOMPARE(panel->frameShadow(), QFrame::Raised);

  auto* image = Control<QLabel>("Image1");
  QVERIFY(image->hasScaledContents());
  // The picture keeps its own 387 x 223 pixels. The label, 168 x 96 in its row of the placement
  // table, scales it only when painting.
  QCOMPARE(image->pixmap().size(), QSize(387, 223));

  // Above the panel in the stacking order: they come after it in the description.
  const QObjectList children = form_->children();
  const auto position = [&](const char* name) { return children.indexOf(Control(name)); };
  // These controls are children of the window but lie over the panel: Edit6 starts at (248, 152),
  // while the panel covers x from 8 to 360 and y from 16 to 760. Further down the stacking order
  // they would be hidden behind it.
  for (const char* name : {"Edit6", "Edit7", "Edit8", "Chart2"}) {
    QVERIFY2(position(name) > position("Panel1"), name);
  }
  for (const char* name : {"Run_Button", "Exit_Button", "Abort_Button"}) {
    auto* button = Control<QPushButton>(name);
    // In a Qt dialog, Enter typed in an edit box presses a default or auto-default button, which
    // here could start or end a batch by accident.
    QVERIFY2(!button->isDefault() && !button->autoDefault(), name);
  }
}

// Walks the focus chain from Run_Button and collects the names of the widgets Tab stops at, in
// order.
void WindowTest::tabOrderRunsThroughPanel() {
  const QStringList expected = {"Run_Button", "Edit1",       "Edit2",        "Edit3",  "Edit4",
                                "Edit9",      "Edit11",      "Edit12",       "Edit13", "Edit14",
                                "Edit15",     "Exit_Button", "Abort_Button", "Edit5",  "Edit6",
                                "Edit7",      "Edit8",       "Memo1",        "Edit10"};
  QStringList order;
  QWidget* widget = Control("Run_Button");
  do {
    // What the Tab key stops at: widgets taking focus themselves, not through a proxy.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr) {
      order << widget->objectName();
    }
    widget = widget->nextInFocusChain();
  } while (widget != Control("Run_Button") && order.size() <= expected.size());
  // Joined into one string, a mismatch prints the complete order and not just the first differing
  // entry.
  QCOMPARE(order.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
  // Only the controls of the list take the keyboard's focus.
  for (const char* name : {"Chart1", "Chart2", "Panel1", "Image1"}) {
    QVERIFY2(!(Control(name)->focusPolicy() & Qt::TabFocus), name);
  }
}

void WindowTest::freshWindowShowsNothingYet() {
  const marlune::ChartDisplay& display = form_->display();
  for (int i = 0; i < 8; ++i) {
    // The numbers 0 to 7 cast to Series cover both charts: two series of Chart1 and six of Chart2,
    // the same eight the table below lists.
    QVERIFY(display.LineSeries(static_cast<Series>(i))->points().isEmpty());
  }
  // The bound starts at 0, so that the first count above 0 sets a record.
  QCOMPARE(display.UpperBound(), 0.0);
  QCOMPARE(Control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Memo1"));

  // Legend titles, pens and ranges of the two charts.
  struct Look {
    Series series;
    const char* legend;
    QColor colour;
    int width;
    Qt::PenStyle style;
  };
  const Look looks[] = {
      {Series::Chart1LineSeries1, "current run", Qt::black, 1, Qt::SolidLine},
      {Series::Chart1LineSeries2, "average", QColor(255, 0, 0), 2, Qt::SolidLine},
      {Series::Chart2LineSeries1, "reproduction", Qt::black, 1, Qt::SolidLine},
      {Series::Chart2LineSeries2, "survival", QColor(255, 0, 0), 1, Qt::SolidLine},
      {Series::Chart2LineSeries3, "settlement", QColor(0, 255, 0), 1, Qt::SolidLine},
      {Series::Chart2LineSeries4, "sink rep.", Qt::black, 1, Qt::DotLine},
      {Series::Chart2LineSeries5, "sink surv.", QColor(255, 0, 0), 1, Qt::DotLine},
      {Series::Chart2LineSeries6, "sink sett.", QColor(0, 255, 0), 1, Qt::DotLine},
  };
  for (const Look& look : looks) {
    const QLineSeries* series = display.LineSeries(look.series);
    QCOMPARE(series->name(), QString::fromUtf8(look.legend));
    QCOMPARE(series->pen().color(), look.colour);
    QCOMPARE(series->pen().width(), look.width);
    QCOMPARE(series->pen().style(), look.style);
    QVERIFY(!series->pointsVisible());
  }
  QCOMPARE(display.Chart1AxisX()->min(), 0.0);
  // The year axis has its full length before any run, so it does not grow while a batch draws.
  QCOMPARE(display.Chart1AxisX()->max(), 100.0);
  QCOMPARE(display.Chart1AxisX()->titleText(), QStringLiteral("year"));
  QCOMPARE(display.Chart1AxisY()->titleText(), QStringLiteral("population size"));
  QCOMPARE(display.Chart2AxisX()->titleText(), QStringLiteral("population size"));
  QCOMPARE(display.Chart2AxisY()->titleText(), QString());
  QCOMPARE(display.Chart2AxisY()->max(), 1.0);
  QCOMPARE(display.Chart1AxisY()->gridLineColor(), QColor(192, 192, 192));
  QCOMPARE(display.Chart2AxisX()->gridLineColor(), QColor(192, 192, 192));

  auto* chart2 = Control<QChartView>("Chart2")->chart();
  QCOMPARE(chart2->title(), QStringLiteral("density dependent demographic rates"));
  QCOMPARE(chart2->titleBrush().color(), QColor(0, 0, 255));
  QCOMPARE(Control<QChartView>("Chart1")->chart()->title(), QString());
  QVERIFY(chart2->legend()->isVisible());
  QVERIFY(Control<QChartView>("Chart1")->chart()->legend()->isVisible());
}

void WindowTest::editBoxesFeedTheirParameters() {
  // Every box a value of its own; Edit5 = 0 makes the batch end before its first run.
  Type("Edit1", "101");
  // The distinct values show up a box wired to the wrong parameter; two boxes with equal text
  // could be swapped unnoticed.
  Type("Edit2", "0.81");
  Type("Edit3", "0.96");
  Type("Edit4", "11");
  Type("Edit5", "0");
  Type("Edit6", "0.002");
  Type("Edit7", "1.6");
  Type("Edit8", "0.0002");
  Type("Edit9", "3.5");
  Type("Edit11", "0.9");
  Type("Edit12", "0.02");
  Type("Edit13", "2.5");
  Type("Edit14", "12");
  Type("Edit15", "0.7");
  // The file must exist before Run is pressed: no BoxWatcher is active here, and a missing map
  // would open a modal box that nobody closes. The blank in the name checks that the box's text is
  // taken whole.
  WriteFile(QStringLiteral("other map.txt"), SmallMap());
  Type("Edit10", "other map.txt");
  Click("Run_Button");

  const marlune::Parameters& model = form_->batch().parameters();
  QCOMPARE(model.N_INI, 101);
  QCOMPARE(model.REP_PROB, 0.81);
  QCOMPARE(model.SURV_PROB, 0.96);
  QCOMPARE(model.MAX_AGE, 11);
  QCOMPARE(model.N_SIM, 0);
  QCOMPARE(model.ALPHAS, 0.002);
  QCOMPARE(model.BETAS, 1.6);
  QCOMPARE(model.ALPHAR, 0.0002);
  QCOMPARE(model.BETAR, 3.5);
  QCOMPARE(model.SETT_PROB, 0.9);
  QCOMPARE(model.ALPHAD, 0.02);
  QCOMPARE(model.BETAD, 2.5);
  QCOMPARE(model.AVG_STEPS, 12);
  QCOMPARE(model.SINK, 0.7);
  QCOMPARE(model.MAPNAME, std::string("other map.txt"));
  // The dimension comes from the loaded file, so the map was read even though no run followed.
  QCOMPARE(form_->batch().landscape().MAPDIMX(), 20);

  // No run: an empty output file, the memo and Chart1 as they were, new rate curves.
  QCOMPARE(ReadFile(QStringLiteral("output.txt")), QByteArray());
  QCOMPARE(Control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Memo1"));
  QVERIFY(form_->display().LineSeries(Series::Chart1LineSeries1)->points().isEmpty());
  // The sink settlement curve, the last of the six, has one point for each population size from 1
  // to 100.
  QCOMPARE(form_->display().LineSeries(Series::Chart2LineSeries6)->count(), 100);
}

void WindowTest::batchMatchesCommandLine_data() {
  QTest::addColumn<uint>("seed");
  QTest::addColumn<QString>("runs");
  QTest::addColumn<QString>("sink");

  QTest::newRow("defaults") << 5u << "1"
                            << "0.75";
  QTest::newRow("three runs") << 5u << "3"
                              << "0.75";
  // 4294967295 is the largest value of 32 unsigned bits; a seed passing through a signed type
  // would come out different.
  QTest::newRow("largest seed, no sink") << 4294967295u << "2"
                                         << "0";
}

void WindowTest::batchMatchesCommandLine() {
  QFETCH(uint, seed);
  QFETCH(QString, runs);
  QFETCH(QString, sink);

  // The window from init was built with the fixed seed. The seed is a constructor argument, so a
  // row with another one needs a new window, which replaces the old.
  form_ = std::make_unique<marlune::Tmarlune_Form>(seed);
  form_->show();
  Type("Edit5", runs);
  Type("Edit15", sink);
  Click("Run_Button");

  const QByteArray window_output = ReadFile(QStringLiteral("output.txt"));
  // Each run writes 100 rows, one a year, and the batch adds 100 average rows at its end: one run
  // gives 200 lines, three give 400.
  QCOMPARE(Lines(window_output).size(), 100 * runs.toInt() + 100);

  // Only the run count and the sink factor are passed on. The other parameters come from each
  // program's defaults, so the comparison also ties the edit boxes' initial texts to the command
  // line's defaults.
  const CliResult cli = RunCli(seed, {"--n-sim", runs, "--sink", sink});
  QCOMPARE(cli.exit_code, 0);
  // Byte for byte, line ends included.
  QCOMPARE(window_output, cli.output);
  const QString memo = Control<QPlainTextEdit>("Memo1")->toPlainText();
  QVERIFY2(cli.stdout_text.contains("extinction probability: " + memo.toLatin1() + "\n"),
           cli.stdout_text.constData());
}

void WindowTest::chart1HoldsLastRunAndAverage_data() {
  QTest::addColumn<QString>("runs");
  QTest::addColumn<bool>("average");

  QTest::newRow("one run: no average") << "1" << false;
  QTest::newRow("three runs") << "3" << true;
}

void WindowTest::chart1HoldsLastRunAndAverage() {
  QFETCH(QString, runs);
  QFETCH(bool, average);

  Type("Edit5", runs);
  Click("Run_Button");
  const Counts counts = RunCounts(ReadFile(QStringLiteral("output.txt")));
  QCOMPARE(counts.size(), static_cast<size_t>(runs.toInt()));

  const marlune::ChartDisplay& display = form_->display();
  const std::vector<QPointF> current = Points(display, Series::Chart1LineSeries1);
  QCOMPARE(current.size(), size_t{100});
  int32_t largest = 0;
  for (const auto& run : counts) {
    // Takes the maximum over all runs, not just the last one, since the stored bound covers the
    // whole batch.
    for (int year = 1; year <= 100; ++year) largest = std::max(largest, run[year]);
  }
  for (int year = 1; year <= 100; ++year) {
    // The current-run series is started anew for each run, so after the batch it holds the last
    // run alone, with year 1 at index 0.
    QCOMPARE(current[year - 1], QPointF(year, counts.back()[year]));
  }

  // The average divides by the runs still alive in that year.
  const std::vector<QPointF> averages = Points(display, Series::Chart1LineSeries2);
  if (!average) {
    QVERIFY(averages.empty());
  } else {
    QCOMPARE(averages.size(), size_t{100});
    for (int year = 1; year <= 100; ++year) {
      int32_t sum = 0;
      int32_t alive = 0;
      for (const auto& run : counts) {
        sum += run[year];
        // A run with count 0 adds nothing to the sum and is left out of the divisor: counts of 10,
        // 0 and 20 average 30 / 2 = 15, not 10.
        alive += run[year] > 0 ? 1 : 0;
      }
      // Keeps the division below from dividing by zero. The test relies on a seed and map with
      // which at least one run is alive in each year.
      QVERIFY(alive > 0);
      const double expected =
          static_cast<double>(marlune::Extended(sum) / marlune::Extended(alive));
      QCOMPARE(averages[year - 1].x(), static_cast<double>(year));
      QCOMPARE(averages[year - 1].y(), expected);
    }
  }

  // The stored bound is the record count; the axis follows the points held.
  QCOMPARE(display.UpperBound(), static_cast<double>(largest));
  // The highest point now in the chart can lie below the record. If run 1 peaked at 150, the last
  // run at 120 and the average at 130, the bound would be 150 and the axis would end at 130.
  double held = 0;
  for (const auto& point : current) held = std::max(held, point.y());
  for (const auto& point : averages) held = std::max(held, point.y());
  QCOMPARE(display.Chart1AxisY()->min(), 0.0);
  QCOMPARE(display.Chart1AxisY()->max(), held);
  QCOMPARE(display.Chart1AxisX()->max(), 100.0);
}

void WindowTest::memoShowsProbabilityAfterEachRun() {
  // Habitat code 0 everywhere: nobody settles, and the runs may die out at different times.
  QByteArray map = "20 20\n";
  // Each row alternates the codes 0 and 1: ten pairs make the 20 columns. The new map.txt replaces
  // the one from init and is read when Run is pressed.
  for (int row = 0; row < 20; ++row) map += QByteArray("0 1 ").repeated(10) + "\n";
  WriteFile(QStringLiteral("map.txt"), map);
  Type("Edit5", "4");
  Type("Edit1", "3");
  QStringList texts;
  connect(Control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, form_.get(),
          [&] { texts << Control<QPlainTextEdit>("Memo1")->toPlainText(); });
  Click("Run_Button");

  const Counts counts = RunCounts(ReadFile(QStringLiteral("output.txt")));
  QCOMPARE(counts.size(), size_t{4});
  QStringList expected;
  int extinct = 0;
  for (int run = 1; run <= 4; ++run) {
    // A run counts as extinct when its count in year 100 is 0. For final counts of 0, 5, 0 and 0
    // the memo should show the probabilities 1 of 1, 1 of 2, 2 of 3 and 3 of 4.
    extinct += counts[run - 1][100] == 0 ? 1 : 0;
    expected << QString::fromStdString(marlune::FormatProbability(extinct, run));
  }
  // Requires exactly one memo change per run, in order, including runs that leave the probability
  // as it was.
  QCOMPARE(texts, expected);
  QCOMPARE(Control<QPlainTextEdit>("Memo1")->toPlainText(), expected.last());
}

void WindowTest::rateCurvesFollowParameters_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("series");
  QTest::addColumn<int>("n");
  QTest::addColumn<double>("rate");

  const auto row = [](const char* name, const char* edit, const char* text, Series series, int n,
                      double rate) {
    // The series travels as an int, which a test column can hold without registering the enum with
    // Qt's type system.
    QTest::newRow(name) << edit << text << static_cast<int>(series) << n << rate;
  };
  // Defaults: R = 0.8 / (1 + 0.0001 N^3), S = 0.95 / (1 + 0.001 N^1.5),
  // D = 1 / (1 + 0.01 N^2), sink factor 0.75.
  row("reproduction at 1", "Edit5", "0", Series::Chart2LineSeries1, 1, 0.8 / 1.0001);
  // At N = 100 the density term is 0.0001 * 1000000 = 100, hence the divisor 101. The survival
  // term there is 0.001 * 1000 = 1, hence the 2.
  row("reproduction at 100", "Edit5", "0", Series::Chart2LineSeries1, 100, 0.8 / 101);
  row("survival at 100", "Edit5", "0", Series::Chart2LineSeries2, 100, 0.95 / 2);
  row("settlement at 10", "Edit5", "0", Series::Chart2LineSeries3, 10, 0.5);
  // Sink curves are the plain ones times 0.75: 0.8 * 0.75 = 0.6 and 0.95 * 0.75 = 0.7125, over the
  // same divisors.
  row("sink reproduction at 100", "Edit5", "0", Series::Chart2LineSeries4, 100, 0.6 / 101);
  row("sink survival at 100", "Edit5", "0", Series::Chart2LineSeries5, 100, 0.7125 / 2);
  row("sink settlement at 10", "Edit5", "0", Series::Chart2LineSeries6, 10, 0.375);
  // A maximum above 1 is used as entered: 50 cubed is 125000, the divisor is 1 + 12.5 = 13.5, and
  // the rate is about 0.111.
  row("flat reproduction above 1", "Edit2", "1.5", Series::Chart2LineSeries1, 50,
      1.5 / (1 + 0.0001 * 125000));
  // With a factor of 0 the divisor is 1 at every N, so the curve is flat at 0.8 * 0.75 = 0.6.
  row("no density term", "Edit8", "0", Series::Chart2LineSeries4, 77, 0.6);
  row("sink factor 1", "Edit15", "1", Series::Chart2LineSeries5, 100, 0.95 / 2);
  row("sink factor 0", "Edit15", "0", Series::Chart2LineSeries6, 3, 0.0);
}

void WindowTest::rateCurvesFollowParameters() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(int, series);
  QFETCH(int, n);
  QFETCH(double, rate);

  // Zero runs are enough, as the curves are drawn before the first run. Rows that name Edit5
  // therefore test the defaults.
  Type("Edit5", "0");
  Type(edit.toLatin1().constData(), text);
  Click("Run_Button");

  const std::vector<QPointF> points = Points(form_->display(), static_cast<Series>(series));
  QCOMPARE(points.size(), size_t{100});
  for (int i = 0; i < 100; ++i) QCOMPARE(points[i].x(), i + 1.0);
  // The tolerance is set by hand because QCOMPARE allows doubles a relative error of about 1e-12.
  // Every rate in the table is below 1, so the limit is 1e-15 absolute, which also works for the
  // rate 0.
  QVERIFY2(std::abs(points[n - 1].y() - rate) <= 1e-15 * std::max(1.0, std::abs(rate)),
           qPrintable(QString::number(points[n - 1].y(), 'g', 17)));
  QCOMPARE(form_->display().Chart2AxisX()->max(), 100.0);
  QCOMPARE(form_->display().Chart2AxisY()->max(), 1.0);
}

void WindowTest::chart1RangeFollowsPointsHeld() {
  Type("Edit5", "2");
  Click("Run_Button");
  const double record = form_->display().UpperBound();
  // A record above the 100 starting animals is the precondition of the second half, where counts
  // cannot exceed 100.
  QVERIFY(record > 100);

  // Without reproduction the counts only fall from 100: the axis shrinks to them while the
  // stored bound keeps the record.
  Type("Edit2", "0");
  Click("Run_Button");
  double held = 0;
  for (const Series series : {Series::Chart1LineSeries1, Series::Chart1LineSeries2}) {
    for (const QPointF& point : Points(form_->display(), series)) held = std::max(held, point.y());
  }
  QVERIFY(held <= 100);
  QCOMPARE(form_->display().Chart1AxisY()->max(), held);
  // Neither a new batch nor lower counts reset the bound; it lasts as long as the window.
  QCOMPARE(form_->display().UpperBound(), record);
}

void WindowTest::chartsHoldEveryPointWhenMessagesAreProcessed() {
  // What both charts hold and how their axes run, read from the charts themselves.
  struct Shown {
    std::vector<QList<QPointF>> points;
    std::vector<std::array<double, 3>> axes;  // minimum, maximum, tick interval
    bool operator==(const Shown&) const = default;
  };
  // Reads the QChart objects directly. Going through the display's accessors would bring the
  // charts up to date first and hide a delay.
  const auto shown = [this] {
    Shown now;
    for (const char* name : {"Chart1", "Chart2"}) {
      QChart* chart = Control<QChartView>(name)->chart();
      for (QAbstractSeries* series : chart->series()) {
        now.points.push_back(static_cast<QXYSeries*>(series)->points());
      }
      for (QAbstractAxis* axis : chart->axes()) {
        const auto* values = static_cast<QValueAxis*>(axis);
        now.axes.push_back({values->min(), values->max(), values->tickInterval()});
      }
    }
    return now;
  };

  // A fresh window takes messages in the years of run 1 that set a record too. Each time the
  // batch lets the window process them, the charts must already hold every point and axis end
  // the batch has given: what the display reports, brought up to date, is what is drawn.
  Type("Edit5", "3");
  int message_points = 0;
  int behind = 0;
  QTimer timer;
  // With interval 0 the timer fires whenever the batch has events processed, so its handler sees
  // the charts as a repaint at that moment would.
  timer.setInterval(0);
  connect(&timer, &QTimer::timeout, form_.get(), [&] {
    // Firings before or after the batch, such as those while the click itself is delivered, say
    // nothing about it and are not counted.
    if (!form_->BatchRunning()) return;
    ++message_points;
    // The order matters: first a picture of what is drawn, then the accessor calls, which bring
    // the charts up to date, then a second picture. Had a point or axis end been held back, the
    // two would differ.
    const Shown drawn = shown();
    for (int i = 0; i < 8; ++i) form_->display().LineSeries(static_cast<Series>(i));
    form_->display().Chart1AxisY();
    if (shown() != drawn) ++behind;
  });
  timer.start();
  Click("Run_Button");
  timer.stop();

  // Three runs that processed events only at their ends would give few firings. More than 6 shows
  // that events were also processed within runs, so the check above was really exercised.
  QVERIFY2(message_points > 6, qPrintable(QString::number(message_points)));
  QCOMPARE(behind, 0);
  // After the batch, too.
  const Shown drawn = shown();
  form_->display().Chart1AxisY();
  QVERIFY(shown() == drawn);
  QCOMPARE(drawn.points[0].size(), 100);
}

void WindowTest::errorBoxReportsAndWindowGoesOn_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");

  QTest::newRow("missing map") << "Edit10"
                               << "missing.txt"
                               << "File not found.";
  // 1e400 is a well-formed number but beyond the range of a double, which ends near 1.8e308.
  QTest::newRow("real too large") << "Edit2"
                                  << "1e400"
                                  << "Floating point overflow.";
}

void WindowTest::errorBoxReportsAndWindowGoesOn() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(QString, message);

  // A good batch first: its rate curves must survive the failing Run.
  Click("Run_Button");
  const std::vector<QPointF> curves = Points(form_->display(), Series::Chart2LineSeries1);
  // Keeps the box's original text, needed to repair the input after the failure.
  const QString good = Edit(edit.toLatin1().constData())->text();

  // Must exist before the failing click: the box is modal, and the click returns only after the
  // watcher has pressed OK.
  BoxWatcher watcher;
  Type(edit.toLatin1().constData(), text);
  Click("Run_Button");
  QCOMPARE(watcher.seen().size(), size_t{1});
  const BoxSeen& box = watcher.seen().front();
  QCOMPARE(box.text, message +
                         "\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
                         "Press Cancel to kill the program.");
  QCOMPARE(box.title, QCoreApplication::applicationName());
  // Qt falls back on the executable's name when no application name is set, so the title is the
  // program's file name without its extension.
  QCOMPARE(box.title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  QVERIFY(form_->isVisible());
  QVERIFY(Control("Run_Button")->isEnabled());
  QVERIFY(Points(form_->display(), Series::Chart2LineSeries1) == curves);

  // After OK the corrected text runs.
  QVERIFY(QFile::remove(QStringLiteral("output.txt")));
  Type(edit.toLatin1().constData(), good);
  Click("Run_Button");
  QCOMPARE(watcher.seen().size(), size_t{1});
  QCOMPARE(Lines(ReadFile(QStringLiteral("output.txt"))).size(), 200);
}

void WindowTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("first_line");

  // A full stop is added only where the message lacks one, so "Disk Full." does not end in two. A
  // message ending in a digit gets one too.
  QTest::newRow("full stop added") << "Range check error"
                                   << "Range check error.";
  QTest::newRow("full stop kept") << "Disk Full."
                                  << "Disk Full.";
  QTest::newRow("number in message") << "Unknown Run-Time error : 021"
                                     << "Unknown Run-Time error : 021.";
}

void WindowTest::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, first_line);
  QCOMPARE(marlune::ErrorBoxText(message.toStdString()),
           first_line +
               "\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
               "Press Cancel to kill the program.");
}

void WindowTest::closeDuringBatchLetsItFinish_data() {
  QTest::addColumn<bool>("title_bar");
  QTest::newRow("Exit button") << false;
  QTest::newRow("title bar") << true;
}

void WindowTest::closeDuringBatchLetsItFinish() {
  QFETCH(bool, title_bar);

  Type("Edit5", "3");
  int memo_changes = 0;
  bool open_after_close = false;
  connect(Control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, form_.get(),
          [&] { ++memo_changes; });
  // The first memo change falls inside run 1, so the close is queued, not called, and arrives when
  // the batch next processes events.
  OnMemoChange(1, [&] {
    if (title_bar) {
      QMetaObject::invokeMethod(form_.get(), "close", Qt::QueuedConnection);
    } else {
      ClickLater("Exit_Button");
    }
  });
  // By the second change the close request has been handled; a window still visible here has put
  // off closing.
  OnMemoChange(2, [&] { open_after_close = form_->isVisible(); });
  Click("Run_Button");

  // The close took effect at the end of run 1; runs 2 and 3 still ran and were displayed with
  // the window open, and the window closed when the batch had ended.
  QVERIFY(open_after_close);
  QCOMPARE(memo_changes, 3);
  // 3 * 100 run rows and 100 average rows: the batch was not cut short.
  QCOMPARE(Lines(ReadFile(QStringLiteral("output.txt"))).size(), 400);
  QCOMPARE(form_->display().LineSeries(Series::Chart1LineSeries2)->count(), 100);
  QVERIFY(!form_->isVisible());
  QVERIFY(!form_->BatchRunning());
}

void WindowTest::errorAfterExitEndsBatchWithoutBox() {
  Type("Edit5", "4");
  BoxWatcher watcher;
  // The order of the two actions is the point: Exit is requested after run 1, and only then does
  // run 2 hit an error. With the exit pending, the error ends the batch silently, where otherwise
  // a box would open.
  OnMemoChange(1, [&] { ClickLater("Exit_Button"); });
  // Run 2's rows cannot be appended once the file is gone: "File not found".
  OnMemoChange(2, [] { QFile::remove(QStringLiteral("output.txt")); });
  Click("Run_Button");

  QVERIFY(watcher.seen().empty());
  QVERIFY(!QFile::exists(QStringLiteral("output.txt")));
  // Stopped in run 2 of 4: the error ended the batch and runs 3 and 4 did not start.
  QCOMPARE(form_->batch().CURRENT_SIM(), 2);
  QVERIFY(!form_->isVisible());
}

void WindowTest::runIsDisabledDuringBatch() {
  Type("Edit5", "2");
  bool enabled_during_batch = true;
  OnMemoChange(1, [&] {
    enabled_during_batch = Control("Run_Button")->isEnabled();
    // A queued click on a disabled button does nothing, so this tests the button's state, while
    // the direct call below tests the handler's own guard.
    ClickLater("Run_Button");
    // Called directly, too, the handler does not start a second batch.
    form_->Run_ButtonClick();
  });
  Click("Run_Button");

  QVERIFY(!enabled_during_batch);
  QVERIFY(Control("Run_Button")->isEnabled());
  // A nested batch would have created the file anew and left other rows in it.
  const QList<QByteArray> lines = Lines(ReadFile(QStringLiteral("output.txt")));
  // Two runs and the averages make 300 lines. Run 1 fills indexes 0 to 99, so index 100 is year 1
  // of run 2.
  QCOMPARE(lines.size(), 300);
  QVERIFY(lines[0].startsWith("1 1 "));
  QVERIFY(lines[100].startsWith("2 1 "));
}

void WindowTest::exitWhenIdleClosesWindow() {
  Click("Exit_Button");
  QVERIFY(!form_->isVisible());
}

void WindowTest::processEndsWithCodeZero_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<int>("lines");  // of output.txt when the process has ended; -1: no file

  // Just the 100 rows of run 1: the process ends before a second run writes its rows and before
  // the averages.
  QTest::newRow("Abort after the first of five runs") << "abort" << 100;
  // The map is missing, so the failure comes before output.txt is created.
  QTest::newRow("Cancel in the error box") << "cancel" << -1;
}

void WindowTest::processEndsWithCodeZero() {
  QFETCH(QString, mode);
  QFETCH(int, lines);

  // Abort and Cancel end the whole process, which would take this test program with them; hence
  // the child. It works in the test's folder, where init has put map.txt.
  QProcess probe;
  probe.setWorkingDirectory(Folder());
  probe.start(QStringLiteral(MARLUNE_UI_PROBE), {mode});
  QVERIFY(probe.waitForFinished());
  QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
  QCOMPARE(probe.exitCode(), 0);
  // The child prints "returned" and exits with 3 if the click handler comes back, so empty output
  // and code 0 together show that the process ended inside the handler.
  QCOMPARE(probe.readAllStandardOutput(), QByteArray());
  if (lines < 0) {
    QVERIFY(!QFile::exists(QStringLiteral("output.txt")));
  } else {
    QCOMPARE(Lines(ReadFile(QStringLiteral("output.txt"))).size(), lines);
  }
}

void WindowTest::seedOption_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<uint>("seed");

  QTest::newRow("zero") << "0" << true << 0u;
  QTest::newRow("largest") << "4294967295" << true << 4294967295u;
  // Length is limited to ten characters whatever the value: this text has ten and gives 42, while
  // the eleven-digit one below is refused although it means 1.
  QTest::newRow("leading zeros") << "0000000042" << true << 42u;
  // 2 to the power 32, one more than a 32-bit seed can hold. The seed column is ignored in rows
  // that are not valid.
  QTest::newRow("too large") << "4294967296" << false << 0u;
  QTest::newRow("eleven digits") << "00000000001" << false << 0u;
  QTest::newRow("negative") << "-1" << false << 0u;
  QTest::newRow("plus sign") << "+1" << false << 0u;
  QTest::newRow("blank") << " 1" << false << 0u;
  QTest::newRow("empty") << "" << false << 0u;
  QTest::newRow("hexadecimal") << "0x10" << false << 0u;
}

void WindowTest::seedOption() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(uint, seed);
  const std::optional<uint32_t> parsed = marlune::ParseSeed(text);
  // On a mismatch QCOMPARE returns from the test, so the dereference below is reached only when a
  // value is present.
  QCOMPARE(parsed.has_value(), valid);
  if (valid) QCOMPARE(*parsed, seed);
}

// Generates main with a QApplication and runs all the slots. The .moc file included after it holds
// the class's meta-object code, needed here because Q_OBJECT stands in a source file and not in a
// header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"

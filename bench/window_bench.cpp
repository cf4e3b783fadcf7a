// What the window costs beside the command line for the same batch.
//
// BM_WindowBatch opens the real window offscreen, types the settings into its edit boxes and
// clicks Run, as a user would; the batch draws on the charts and the landscape at the points
// where it processes the window's messages. Beside it the command line runs the same settings
// and seed in this process, as marlune-cli does; both must write the same output.txt.
//
// Each iteration opens a fresh window and clicks Run twice. window_to_cli is the window's time
// over the command line's for the second batch, whose messages are processed only where its
// runs end; first_window_to_cli the same for the first batch of the window, which processes
// them in each year that sets a record for the population chart too, and so draws the charts
// and the landscape up to a hundred times more. Both sides run on this thread, so the *_cpu
// counters, the same quotients of this thread's processor time, tell the two apart on a machine
// busy with other work, where elapsed times take in the waits for a processor.
//
// The cases: N_INI 100 and 1000 on the bundled map, and N_INI 1000 on a 2000 x 2000 map that
// the benchmark writes into a temporary folder.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "ui/marlune_form.hpp"

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int32_t kLargeSide = 2000;

// The folder the batches write output.txt into, and the large map in it.
QTemporaryDir& Folder() {
  static QTemporaryDir folder;
  return folder;
}

QString LargeMapPath() {
  return Folder().filePath(QStringLiteral("large.txt"));
}

// Habitat of several codes in diagonal bands, a band of sink habitat down the middle and
// patches without habitat; the start cell is habitat.
bool WriteLargeMap() {
  std::string text = std::to_string(kLargeSide) + ' ' + std::to_string(kLargeSide) + '\n';
  text.reserve(static_cast<size_t>(kLargeSide) * kLargeSide * 2 + 16);
  for (int32_t row = 1; row <= kLargeSide; ++row) {
    for (int32_t column = 1; column <= kLargeSide; ++column) {
      int code = 2 + (column + row) % 4;
      if (column > 950 && column <= 1050) code = 1;
      if ((column / 150 + row / 150) % 7 == 3) code = 0;
      text += static_cast<char>('0' + code);
      text += column == kLargeSide ? '\n' : ' ';
    }
  }
  QFile file(LargeMapPath());
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(text.data(), static_cast<qint64>(text.size())) ==
             static_cast<qint64>(text.size());
}

QByteArray Output() {
  QFile file(QStringLiteral("output.txt"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Type(marlune::Tmarlune_Form& form, const char* name, const QString& text) {
  auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The processor time of this thread so far.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Elapsed and processor time of one side's batches.
struct Times {
  double first = 0;
  double first_cpu = 0;
  double again = 0;
  double again_cpu = 0;
};

// Runs `batch` and adds its times to `wall` and `cpu`.
template <typename Batch>
void Timed(double& wall, double& cpu, Batch batch) {
  const double cpu_start = ThreadSeconds();
  const auto start = std::chrono::steady_clock::now();
  batch();
  wall += Seconds(std::chrono::steady_clock::now() - start);
  cpu += ThreadSeconds() - cpu_start;
}

// The command line's batch in this process, as marlune-cli runs it: the model with its
// progress display, the output file, the summary and the record of what was run.
int CommandLine(int n_ini, int runs, const QString& map) {
  std::vector<std::string> words = {
      "marlune-cli",         "--seed",  std::to_string(kSeed), "--n-ini",
      std::to_string(n_ini), "--n-sim", std::to_string(runs),  "--map",
      map.toStdString()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  std::ostringstream out;
  std::ostringstream err;
  return marlune::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, false);
}

// One case: the initial population, the number of runs and the map. The window runs the batch
// twice, as a user clicks Run twice: the first batch of a window processes its messages in
// every year that sets a record for the population chart (the record lives as long as the
// window), the second only when its runs end. The command line runs each batch afresh.
void WindowBatch(benchmark::State& state, int n_ini, int runs, const QString& map) {
  Times window;
  Times cli;
  for (auto _ : state) {
    marlune::Tmarlune_Form form(kSeed);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
      state.SkipWithError("the window was not shown");
      return;
    }
    Type(form, "Edit1", QString::number(n_ini));
    Type(form, "Edit5", QString::number(runs));
    Type(form, "Edit10", map);
    auto* run = form.findChild<QPushButton*>(QStringLiteral("Run_Button"));
    const auto click_run = [run] {
      QTest::mouseClick(run, Qt::LeftButton);
      // What the click left to draw is drawn before the time is taken.
      QApplication::processEvents();
    };
    const double again_before = window.again;
    Timed(window.first, window.first_cpu, click_run);
    const QByteArray window_first = Output();
    Timed(window.again, window.again_cpu, click_run);

    int status = -1;
    Timed(cli.first, cli.first_cpu, [&] { status = CommandLine(n_ini, runs, map); });
    if (status != 0 || Output() != window_first || window_first.isEmpty()) {
      state.SkipWithError("the window and the command line wrote different files");
      return;
    }
    state.SetIterationTime(window.again - again_before);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["window_s"] = window.again / iterations;
  state.counters["cli_s"] = cli.first / iterations;
  state.counters["window_to_cli"] = window.again / cli.first;
  state.counters["window_to_cli_cpu"] = window.again_cpu / cli.first_cpu;
  state.counters["first_window_to_cli"] = window.first / cli.first;
  state.counters["first_window_to_cli_cpu"] = window.first_cpu / cli.first_cpu;
}

void BM_WindowBatch_MapTxt_NIni100(benchmark::State& state) {
  WindowBatch(state, 100, 5, QStringLiteral(MARLUNE_MAP));
}
BENCHMARK(BM_WindowBatch_MapTxt_NIni100)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_WindowBatch_MapTxt_NIni1000(benchmark::State& state) {
  WindowBatch(state, 1000, 5, QStringLiteral(MARLUNE_MAP));
}
BENCHMARK(BM_WindowBatch_MapTxt_NIni1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_WindowBatch_Map2000_NIni1000(benchmark::State& state) {
  WindowBatch(state, 1000, 3, LargeMapPath());
}
BENCHMARK(BM_WindowBatch_Map2000_NIni1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The window needs an application, which needs no screen.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Folder().isValid() || !QDir::setCurrent(Folder().path()) || !WriteLargeMap()) {
    std::fputs("cannot write the large map into a temporary folder\n", stderr);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

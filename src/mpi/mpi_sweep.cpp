#include "mpi/mpi_sweep.hpp"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/message_text.hpp"
#include "analysis/version_line.hpp"
#include "cli/command_options.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"
#include "sweep/scenario_table.hpp"
#include "sweep/sweep_command.hpp"

namespace marlune {

namespace {

// A worker's report, which is also its request for the next scenario, comes as a header and,
// when the header announces one, the text of an error; the coordinator answers every report
// with a scenario index or kNoMoreWork. After kNoMoreWork a worker's last report, on a tag of its
// own so that it is never taken for a request, says whether the disk holds its scenarios.
enum Tag : int { kReportTag = 1, kReportTextTag = 2, kWorkTag = 3, kConfirmedTag = 4 };
constexpr int kNoMoreWork = -1;

// How the scenario a worker reports on ended. kNone: the worker has had none yet. kFault: the
// worker cannot go on (it could not read the table or write into DIR), and neither can the
// sweep.
enum class Ending : int { kNone, kDone, kFailed, kFault };

struct Report {
  int source = 0;
  int index = kNoMoreWork;
  Ending ending = Ending::kNone;
  std::string text;
};

void SendReport(MPI_Comm comm, int index, Ending ending, const std::string& text,
                int tag = kReportTag) {
  const int header[3] = {index, static_cast<int>(ending), static_cast<int>(text.size())};
  MPI_Send(header, 3, MPI_INT, 0, tag, comm);
  if (!text.empty()) {
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, 0, kReportTextTag, comm);
  }
}

Report ReceiveReport(MPI_Comm comm, int tag = kReportTag) {
  int header[3];
  MPI_Status status;
  MPI_Recv(header, 3, MPI_INT, MPI_ANY_SOURCE, tag, comm, &status);
  Report report{status.MPI_SOURCE, header[0], static_cast<Ending>(header[1]),
                std::string(static_cast<size_t>(header[2]), '\0')};
  if (!report.text.empty()) {
    MPI_Recv(report.text.data(), header[2], MPI_CHAR, report.source, kReportTextTag, comm,
             MPI_STATUS_IGNORE);
  }
  return report;
}

void SendWork(MPI_Comm comm, int worker, int index) {
  MPI_Send(&index, 1, MPI_INT, worker, kWorkTag, comm);
}

int ReceiveWork(MPI_Comm comm) {
  int index = kNoMoreWork;
  MPI_Recv(&index, 1, MPI_INT, 0, kWorkTag, comm, MPI_STATUS_IGNORE);
  return index;
}

}  // namespace

SweepCoordinator::SweepCoordinator(MPI_Comm comm, std::ostream& out, std::ostream& err)
    : comm_(comm), out_(out), err_(err) {
  MPI_Comm_size(comm, &workers_);
  --workers_;
}

int SweepCoordinator::Run(const MpiSweepOptions& o) {
  std::optional<Sweep> sweep;
  std::string error;
  try {
    sweep.emplace(o.table, o.out, o.seed, o.quasi);
  } catch (const std::exception& e) {
    error = CommandErrorText(e);
  }
  // Whether the sweep can run, and its seed.
  uint64_t setup[2] = {sweep ? 1u : 0u, sweep ? sweep->sweep_seed() : 0};
  MPI_Bcast(setup, 2, MPI_UINT64_T, 0, comm_);
  if (!sweep) {
    err_ << "error: " << error << '\n';
    return 1;
  }
  err_ << "seed: " << sweep->sweep_seed() << '\n';
  for (const std::string& warning : ScenarioWarnings(sweep->scenarios())) {
    err_ << "warning: " << o.table << ", " << warning << '\n';
  }
  if (sweep->design_warning()) err_ << "warning: " << *sweep->design_warning() << '\n';

  // The whole list is made before any worker writes into DIR, as a sweep on threads makes it.
  const std::vector<Scenario>& scenarios = sweep->scenarios();
  sweep->RedoChangedMaps(o.redo_changed);
  std::vector<int> work;
  size_t selected = 0, done = 0, failed = 0;
  // A plan that cannot be made (rows whose map changed) stops the sweep before any worker has
  // work, as it stops a sweep on threads.
  std::optional<std::string> fault;
  try {
    for (const size_t i : sweep->PlanOf(o.rows).work) work.push_back(static_cast<int>(i));
  } catch (const std::exception& e) {
    fault = CommandErrorText(e);
  }
  for (const Scenario& scenario : scenarios) selected += o.rows.Includes(scenario.row) ? 1 : 0;
  ProgressReport progress(err_, false);
  if (!fault) progress.Started(work.size());

  size_t next = 0;
  for (int active = workers_; active > 0;) {
    const Report report = ReceiveReport(comm_);
    if (report.ending == Ending::kDone || report.ending == Ending::kFailed) {
      const bool ok = report.ending == Ending::kDone;
      ++(ok ? done : failed);
      progress.Finished(
          scenarios[static_cast<size_t>(report.index)],
          {ok ? ScenarioOutcome::State::kDone : ScenarioOutcome::State::kFailed, report.text});
    } else if (report.ending == Ending::kFault && !fault) {
      fault = report.text;
    }
    if (!fault && next < work.size()) {
      SendWork(comm_, report.source, work[next++]);
    } else {
      SendWork(comm_, report.source, kNoMoreWork);
      --active;
    }
  }

  // Each worker's last word: whether the disk holds the folders of the scenarios it ran, which
  // results.csv is made from.
  for (int worker = 0; worker < workers_; ++worker) {
    const Report last = ReceiveReport(comm_, kConfirmedTag);
    if (last.ending == Ending::kFault && !fault) fault = last.text;
  }

  int status = 1;
  if (fault) {
    err_ << "error: " << *fault << '\n';
  } else {
    try {
      sweep->ConfirmScenarios();  // the folder's own records, written here
      const StudyStatus study = FinishResults(o.out);
      const SweepCounts counts{selected, done, failed, selected - work.size(), 0};
      out_ << ClosingLine(counts, study, o.out) << '\n';
      status = failed > 0 ? 1 : 0;
    } catch (const std::exception& e) {
      err_ << "error: " << CommandErrorText(e) << '\n';
    }
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, comm_);
  return status;
}

SweepWorker::SweepWorker(MPI_Comm comm) : comm_(comm) {
  int rank = 0, length = 0;
  char host[MPI_MAX_PROCESSOR_NAME];
  MPI_Comm_rank(comm, &rank);
  MPI_Get_processor_name(host, &length);
  where_ = "rank " + std::to_string(rank) + " on " + std::string(host, static_cast<size_t>(length));
}

int SweepWorker::Run(const MpiSweepOptions& o) {
  uint64_t setup[2];
  MPI_Bcast(setup, 2, MPI_UINT64_T, 0, comm_);
  if (setup[0] == 0) return 1;

  std::optional<Sweep> sweep;
  int index = kNoMoreWork;
  Ending ending = Ending::kNone;
  std::string text;
  try {
    sweep.emplace(o.table, o.out, setup[1], o.quasi, Sweep::Unchecked{});
  } catch (const std::exception& e) {
    ending = Ending::kFault;
    text = where_ + ": " + CommandErrorText(e);
  }
  // After a fault the answer is always kNoMoreWork.
  for (;;) {
    SendReport(comm_, index, ending, text);
    index = ReceiveWork(comm_);
    if (index == kNoMoreWork) break;
    try {
      if (static_cast<size_t>(index) >= sweep->scenarios().size()) {
        throw RunError(o.table + " has changed since the sweep started");
      }
      const ScenarioOutcome outcome = sweep->RunScenario(sweep->scenarios()[index]);
      ending = outcome.state == ScenarioOutcome::State::kDone ? Ending::kDone : Ending::kFailed;
      text = outcome.error;
    } catch (const std::exception& e) {
      ending = Ending::kFault;
      text = where_ + ": " + CommandErrorText(e);
    }
  }
  ending = Ending::kNone;
  text.clear();
  try {
    if (sweep) sweep->ConfirmScenarios();
  } catch (const std::exception& e) {
    ending = Ending::kFault;
    text = where_ + ": " + CommandErrorText(e);
  }
  SendReport(comm_, kNoMoreWork, ending, text, kConfirmedTag);
  int status = 1;
  MPI_Bcast(&status, 1, MPI_INT, 0, comm_);
  return status;
}

int RunMpiSweep(int argc, char** argv, MPI_Comm comm, std::ostream& out, std::ostream& err) {
  int rank = 0, size = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &size);
  // Every rank reads the same words and comes to the same verdict; only rank 0 tells it.
  std::ostream silent(nullptr);
  std::ostream& say = rank == 0 ? out : silent;
  std::ostream& warn = rank == 0 ? err : silent;

  CLI::App app{"Runs every scenario of a table into one folder, on the processes of an MPI job."};
  app.name("marlune-mpi");
  app.set_version_flag("--version", VersionLine("marlune-mpi"), "print the version and exit");
  SweepOptions cli;
  app.add_option("TABLE", cli.table, "scenario table (CSV)")->required();
  app.add_option("--out", cli.out, "folder for the results")->required();
  app.add_option("--seed", cli.seed, "seed from which rows without a seed of their own get one")
      ->transform(SeedOption(kMaxSweepSeed));
  app.add_option("--rows", cli.rows, "run only rows A to B (1-based, inclusive): A:B");
  AddQuasiOption(app, cli.quasi);
  app.add_flag("--redo-changed", cli.redo_changed,
               "run again the finished rows whose map has changed since they ran");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    say << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    say << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    warn << "marlune-mpi: " << e.what() << '\n' << app.help();
    return 2;
  }

  MpiSweepOptions options{cli.table, cli.out, cli.seed, {}, 0, cli.redo_changed};
  if (!ReadRowsAndQuasi(cli, "marlune-mpi", warn, options.rows, options.quasi)) return 2;

  if (size == 1) {
    // A job of one process runs the sweep itself, one scenario at a time.
    cli.threads = 1;
    const std::atomic<bool> never{false};
    return RunSweep(cli, out, err, false, never);
  }
  if (rank == 0) return SweepCoordinator(comm, out, err).Run(options);
  return SweepWorker(comm).Run(options);
}

}  // namespace marlune

#pragma once

#include <mpi.h>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "sweep/sweep.hpp"

namespace marlune {

// The options of marlune-mpi, read as "marlune-cli sweep" reads them.
struct MpiSweepOptions {
  std::string table;
  std::string out;
  std::optional<uint64_t> seed;
  RowSelection rows;
  int32_t quasi = 0;
  bool redo_changed = false;  // run again finished rows whose map has changed
};

// Rank 0 of a sweep over MPI. It reads the table and checks DIR, tells the workers the sweep
// seed, then hands out the unfinished scenarios one at a time to whichever worker asks next,
// since scenarios differ widely in cost. It reports progress, and once every worker has been
// told there is no more work and has answered that the disk holds its scenarios, it writes
// results.csv and tells them the exit status.
class SweepCoordinator {
 public:
  SweepCoordinator(MPI_Comm comm, std::ostream& out, std::ostream& err);
  int Run(const MpiSweepOptions& options);

 private:
  MPI_Comm comm_;
  int workers_;
  std::ostream& out_;
  std::ostream& err_;
};

// Any other rank: reads the table itself, then asks the coordinator for a scenario, runs it
// into DIR and reports how it ended, until there is no more work; then has the disk confirm the
// folders of its scenarios and says whether it could.
class SweepWorker {
 public:
  explicit SweepWorker(MPI_Comm comm);
  int Run(const MpiSweepOptions& options);

 private:
  MPI_Comm comm_;
  std::string where_;  // "rank R on HOST", for the coordinator's messages
};

// Reads the command line, identical on every rank, and runs this rank's part of the sweep.
// Only rank 0 writes to `out` and `err`. Returns the exit status, the same on every rank: 0
// when every scenario finished, 1 when some failed or the sweep could not run, 2 for bad
// options. With a single rank the sweep runs as "marlune-cli sweep --threads 1" runs it.
int RunMpiSweep(int argc, char** argv, MPI_Comm comm, std::ostream& out, std::ostream& err);

}  // namespace marlune

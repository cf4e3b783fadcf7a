#include <mpi.h>

#include <iostream>

#include "mpi/mpi_sweep.hpp"

int main(int argc, char** argv) {
  // Each rank confirms its scenarios' folders on the disk from a thread of its own, which makes
  // no MPI calls.
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  const int status = marlune::RunMpiSweep(argc, argv, MPI_COMM_WORLD, std::cout, std::cerr);
  MPI_Finalize();
  return status;
}

#include <mpi.h>

#include <iostream>

#include "mpi/mpi_sweep.hpp"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  const int status = marlune::RunMpiSweep(argc, argv, MPI_COMM_WORLD, std::cout, std::cerr);
  MPI_Finalize();
  return status;
}

// The entry point of the raster module (marlune-gdal.so): the one symbol the programs look up
// when they open it. Its name carries the version of the RasterReader interface, so that a
// module built against another one is refused rather than called.
#include "gis/raster_map.hpp"

extern "C" __attribute__((visibility("default"))) marlune::RasterReader*
marlune_raster_reader_v2() {
  try {
    return new marlune::RasterMapFormat();
  } catch (...) {
    return nullptr;
  }
}

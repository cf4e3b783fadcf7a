#include "gis/raster_map.hpp"

#include <cpl_error.h>
#include <gdal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "model/doubletext.hpp"
#include "model/error.hpp"

namespace marlune {

namespace {

// Drivers whose files describe data elsewhere: other files, or servers on the network. A map
// must be the file itself, and reading it must never wait on a server.
constexpr const char* kDescriptionDrivers[] = {"VRT",    "WMS",    "WMTS", "WCS",
                                               "STACTA", "STACIT", "MEM"};

void RegisterDrivers() {
  static std::once_flag registered;  // GDAL's driver list belongs to the process
  std::call_once(registered, [] { GDALAllRegister(); });
}

// GDAL reports problems to a handler that prints them; a map reader reports them in its own
// messages instead. The handler stack is GDAL's per thread, so this quiets the calling thread
// only, for the lifetime of the object.
class QuietGdal {
 public:
  QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

struct DatasetCloser {
  void operator()(void* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

std::string ValueText(double value) {
  return DoubleText(value);
}

// GDAL's own addition to a message, when it gave one, without the file name it opened.
std::string GdalDetail(const std::string& open_name) {
  std::string detail = CPLGetLastErrorMsg();
  if (detail.rfind(open_name + ", ", 0) == 0) detail.erase(0, open_name.size() + 2);
  return detail.empty() ? std::string() : " (" + detail + ")";
}

// What a raster is read as: the whole ("a habitat map"), one of its values ("a habitat code"),
// the largest value, and what a message calls it when it cannot be held ("map").
struct CellKind {
  const char* whole;
  const char* value;
  double largest;
  const char* held;
};

constexpr CellKind kCodes{"a habitat map", "a habitat code", 255, "map"};
constexpr CellKind kCounts{"a grid of counts", "a count", 2147483647, "grid"};

// A single-band raster's cells, row 1 (the northern) first, and where the raster lies.
template <typename Value>
struct RasterCells {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<Value> values;
  Georeference georeference;
};

// Reads the raster at path as whole numbers from 0 to kind.largest, a NODATA cell as 0.
// A raster of more cells than the limit is refused from its size, before its band is read, and
// so is one too large for the memory free now: `cell_bytes` is what a cell costs the caller in
// all. Empty when GDAL cannot open the file as a raster; RunError naming the file, and the cell
// where there is one, when it is a raster but not of that kind.
template <typename Value>
std::optional<RasterCells<Value>> ReadCells(const std::string& path, const char* const* drivers,
                                            const CellKind& kind, uint64_t cell_bytes,
                                            const BatchLimits& limits) {
  const QuietGdal quiet;
  // A map name is a file name: "./" keeps GDAL from taking a relative one for a connection
  // text such as "DRIVER:...".
  const std::filesystem::path file(path);
  const std::string open_name = file.is_relative() ? "./" + path : path;
  Dataset dataset(
      GDALOpenEx(open_name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  if (!dataset) return std::nullopt;

  const int bands = GDALGetRasterCount(dataset.get());
  if (bands != 1) {
    throw RunError(path + " has " + std::to_string(bands) + " bands; " + kind.whole +
                   " has a single band");
  }
  RasterCells<Value> cells;
  cells.columns = GDALGetRasterXSize(dataset.get());
  cells.rows = GDALGetRasterYSize(dataset.get());
  const int32_t columns = cells.columns;
  const int32_t rows = cells.rows;
  RequireCells(limits, path, kind.held, columns, rows);
  const uint64_t count = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
  RequireMemory(count, cell_bytes);

  GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
  int has_nodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
  // A Float32 band's NODATA value is compared as the band stores it.
  const bool single_precision = GDALGetRasterDataType(band) == GDT_Float32;
  auto is_nodata = [&](double value) {
    if (!has_nodata) return false;
    if (std::isnan(nodata)) return std::isnan(value);
    if (single_precision) return static_cast<float>(value) == static_cast<float>(nodata);
    return value == nodata;
  };

  std::vector<double> line;
  try {
    cells.values.reserve(count);
    line.resize(static_cast<size_t>(columns));
  } catch (const std::bad_alloc&) {
    throw RunError(msg::kOutOfMemory, path + ": the " + kind.held + " does not fit in memory");
  }
  for (int32_t row = 0; row < rows && columns > 0; ++row) {
    if (GDALRasterIO(band, GF_Read, 0, row, columns, 1, line.data(), columns, 1, GDT_Float64, 0,
                     0) != CE_None) {
      throw RunError(path + " row " + std::to_string(row + 1) + ": the raster cannot be read" +
                     GdalDetail(open_name));
    }
    for (int32_t column = 0; column < columns; ++column) {
      const double value = line[static_cast<size_t>(column)];
      if (is_nodata(value)) {
        cells.values.push_back(0);
        continue;
      }
      if (!(value >= 0 && value <= kind.largest && value == std::floor(value))) {
        throw RunError(path + " row " + std::to_string(row + 1) + ", column " +
                       std::to_string(column + 1) + ": " + ValueText(value) + " is not " +
                       kind.value + " (a whole number from 0 to " + ValueText(kind.largest) + ")");
      }
      cells.values.push_back(static_cast<Value>(value));
    }
  }

  std::array<double, 6> transform;
  if (GDALGetGeoTransform(dataset.get(), transform.data()) == CE_None) {
    cells.georeference.transform = transform;
  }
  if (const char* wkt = GDALGetProjectionRef(dataset.get())) cells.georeference.projection = wkt;
  if (has_nodata) cells.georeference.nodata = nodata;
  return cells;
}

}  // namespace

RasterMapFormat::RasterMapFormat() {
  RegisterDrivers();
  for (int i = 0; i < GDALGetDriverCount(); ++i) {
    GDALDriverH driver = GDALGetDriver(i);
    if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) continue;
    const std::string name = GDALGetDriverShortName(driver);
    if (std::find(std::begin(kDescriptionDrivers), std::end(kDescriptionDrivers), name) !=
        std::end(kDescriptionDrivers)) {
      continue;
    }
    drivers_.push_back(name);
  }
  for (const std::string& name : drivers_) driver_names_.push_back(name.c_str());
  driver_names_.push_back(nullptr);
}

bool RasterMapFormat::Read(const std::string& path, HabitatCodes& map,
                           const BatchLimits& limits) const {
  georeference_.reset();
  // The codes, and the grids the model makes of them.
  std::optional<RasterCells<uint8_t>> cells = ReadCells<uint8_t>(
      path, driver_names_.data(), kCodes,
      sizeof(uint8_t) + sizeof(uint8_t) + sizeof(uint8_t) + sizeof(int32_t), limits);
  if (!cells) return false;
  map.columns = cells->columns;
  map.rows = cells->rows;
  map.codes = std::move(cells->values);
  georeference_ = std::move(cells->georeference);
  return true;
}

bool RasterMapFormat::ReadCounts(const std::string& path, CountGrid& grid,
                                 const BatchLimits& limits) const {
  std::optional<RasterCells<int32_t>> cells =
      ReadCells<int32_t>(path, driver_names_.data(), kCounts, sizeof(int32_t), limits);
  if (!cells) return false;
  grid.columns = cells->columns;
  grid.rows = cells->rows;
  grid.counts = std::move(cells->values);
  return true;
}

}  // namespace marlune

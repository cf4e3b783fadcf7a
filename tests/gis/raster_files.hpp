#pragma once

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A raster for a test to write through GDAL's own drivers: its size, bands, cell type, the
// values band after band and row after row (the north row first), and its georeference.
struct RasterContent {
  int columns = 1;
  int rows = 1;
  int bands = 1;
  GDALDataType type = GDT_Byte;
  std::vector<double> values;  // columns × rows × bands
  std::optional<std::array<double, 6>> transform;
  std::string projection;
  std::optional<double> nodata;
  std::vector<std::string> options;  // creation options of the target driver
};

// Writes the raster to path with the named driver (GTiff, AAIGrid, ...), through a dataset in
// memory and the driver's CreateCopy, which every driver that writes has.
inline void WriteRaster(const std::string& path, const char* driver_name,
                        const RasterContent& raster) {
  GDALAllRegister();
  GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", raster.columns, raster.rows,
                                   raster.bands, raster.type, nullptr);
  if (memory == nullptr) throw std::runtime_error("cannot create a raster in memory");
  std::vector<double> values = raster.values;
  const size_t cells = static_cast<size_t>(raster.columns) * static_cast<size_t>(raster.rows);
  for (int b = 1; b <= raster.bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(memory, b);
    if (raster.nodata) GDALSetRasterNoDataValue(band, *raster.nodata);
    if (GDALRasterIO(band, GF_Write, 0, 0, raster.columns, raster.rows,
                     values.data() + cells * static_cast<size_t>(b - 1), raster.columns,
                     raster.rows, GDT_Float64, 0, 0) != CE_None) {
      throw std::runtime_error("cannot fill the raster");
    }
  }
  if (raster.transform) {
    std::array<double, 6> transform = *raster.transform;
    GDALSetGeoTransform(memory, transform.data());
  }
  if (!raster.projection.empty()) GDALSetProjection(memory, raster.projection.c_str());
  std::vector<char*> options;
  for (const std::string& option : raster.options)
    options.push_back(const_cast<char*>(option.c_str()));
  options.push_back(nullptr);
  GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName(driver_name), path.c_str(), memory, FALSE,
                                     options.data(), nullptr, nullptr);
  GDALClose(memory);
  if (copy == nullptr) throw std::runtime_error("cannot write " + path);
  GDALClose(copy);
}

// The WKT of an EPSG coordinate system, as GDAL writes it.
inline std::string EpsgWkt(int code) {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  char* wkt = nullptr;
  if (OSRImportFromEPSG(srs, code) != OGRERR_NONE || OSRExportToWkt(srs, &wkt) != OGRERR_NONE) {
    OSRDestroySpatialReference(srs);
    throw std::runtime_error("EPSG:" + std::to_string(code) + " is not known");
  }
  std::string text = wkt;
  CPLFree(wkt);
  OSRDestroySpatialReference(srs);
  return text;
}

#include "gis/raster_plugin.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/error.hpp"

namespace marlune {

namespace {

namespace fs = std::filesystem;

using ReaderFactory = RasterReader* (*)();
constexpr const char* kFactoryName = "marlune_raster_reader_v2";

// The folders in a message: "A", "A or B", "A, B or C".
std::string FolderList(const std::vector<std::string>& folders) {
  std::string list;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) list += i + 1 == folders.size() ? " or " : ", ";
    list += folders[i];
  }
  return list;
}

// The text reader's error for a file it refuses, with what kept the raster reader from trying
// it. Read again here, since the model hands the raster reader the name alone; a file that has
// become map text since is taken as such.
template <typename Read>
bool ReadAsTextOnly(const std::string& path, const std::string& problem, Read read) {
  try {
    read();
  } catch (const RunError& e) {
    throw RunError(e.what(),
                   e.Describe() + "; " + path + " is not read as a GIS raster: " + problem);
  }
  return true;
}

}  // namespace

bool OthersMayChange(const std::string& path) {
  std::error_code error;
  fs::path at = fs::canonical(path, error);
  if (error) return true;
  const uid_t me = geteuid();
  for (;;) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) return true;
    if (info.st_uid != 0 && info.st_uid != me) return true;
    // In a folder with the sticky bit (as /tmp) only an entry's owner may rename or remove it.
    const bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky_folder) return true;
    if (at == at.root_path()) return false;
    at = at.parent_path();
  }
}

std::vector<std::string> RasterModuleFolders() {
  if (const char* folder = std::getenv(kRasterModuleVariable); folder && *folder) return {folder};
  std::vector<std::string> folders;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    folders.push_back(
        (program.parent_path() / MARLUNE_MODULE_RELATIVE_DIR).lexically_normal().string());
  }
  // The folder the module was built in serves the programs run where they were built. An
  // installed program may run long after that folder is gone, and whoever makes a folder of
  // that name then would choose the code it runs: the folder is taken only while no one else
  // can change the module in it.
  const std::string built = MARLUNE_MODULE_BUILD_DIR;
  if ((folders.empty() || fs::path(built) != fs::path(folders.front())) &&
      !OthersMayChange((fs::path(built) / kRasterModuleFile).string())) {
    folders.push_back(built);
  }
  return folders;
}

RasterPlugin::RasterPlugin() = default;
RasterPlugin::~RasterPlugin() = default;

const RasterReader* RasterPlugin::Reader(std::string& problem) const {
  if (reader_) return reader_.get();
  const std::vector<std::string> folders = RasterModuleFolders();
  for (const std::string& folder : folders) {
    const fs::path file = fs::path(folder) / kRasterModuleFile;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    // Never unloaded: GDAL's drivers and caches are the process's until it ends.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
      const char* detail = dlerror();
      problem = "the raster reader " + file.parent_path().string() +
                "/marlune-gdal.so cannot be loaded (" + (detail ? detail : "no reason given") + ")";
      return nullptr;
    }
    const auto factory = reinterpret_cast<ReaderFactory>(dlsym(module, kFactoryName));
    if (factory != nullptr) reader_.reset(factory());
    dlclose(module);
    if (!reader_) {
      problem = "the raster reader " + file.parent_path().string() +
                "/marlune-gdal.so is not one of this version";
      return nullptr;
    }
    return reader_.get();
  }
  problem = "the raster reader marlune-gdal.so is not in " + FolderList(folders);
  return nullptr;
}

bool RasterPlugin::Read(const std::string& path, HabitatCodes& map,
                        const BatchLimits& limits) const {
  std::string problem;
  georeference_.reset();
  if (const RasterReader* reader = Reader(problem)) {
    const bool read = reader->Read(path, map, limits);
    georeference_ = reader->georeference();
    return read;
  }
  return ReadAsTextOnly(path, problem, [&] { map = ReadHabitatCodes(path, nullptr, limits); });
}

bool RasterPlugin::ReadCounts(const std::string& path, CountGrid& grid,
                              const BatchLimits& limits) const {
  std::string problem;
  if (const RasterReader* reader = Reader(problem)) return reader->ReadCounts(path, grid, limits);
  return ReadAsTextOnly(path, problem, [&] { grid = ReadCountGrid(path, nullptr, limits); });
}

const std::optional<Georeference>& RasterPlugin::georeference() const {
  return georeference_;
}

}  // namespace marlune

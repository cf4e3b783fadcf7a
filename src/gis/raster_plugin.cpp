#include "gis/raster_plugin.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/error.hpp"

namespace marlune {

namespace {

namespace fs = std::filesystem;

using ReaderFactory = RasterReader* (*)();
constexpr const char* kFactoryName = "marlune_raster_reader_v2";
// The most symbolic links a path may lead through, as the system allows.
constexpr int kMostLinks = 40;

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

// The module in `folder` as the messages name it (spelled out, so that they can be looked up).
std::string ModuleIn(const std::string& folder) {
  return (fs::path(folder) / kRasterModuleFile).parent_path().string() + "/marlune-gdal.so";
}

std::string SystemReason(int error) {
  return std::generic_category().message(error);
}

// Why others may have put or changed the entry at `path`, whose lstat or fstat is `info`.
std::optional<std::string> EntryProblem(const std::string& path, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != geteuid()) return path + " belongs to another user";
  // In a folder with the sticky bit (as /tmp) only an entry's owner may rename or remove it.
  const bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky_folder) {
    return path + " may be written by other users";
  }
  return std::nullopt;
}

// What following a path from the root tells of it (OthersMayChange has the rules).
struct PathTrust {
  enum class Kind { kOwn, kMissing, kOthers } kind = Kind::kOwn;
  // kOwn: the path with every link replaced by what it points to, which no one else can change.
  std::string physical;
  // kOthers: the entry that others may change, and how.
  std::string problem;
};

PathTrust TrustOf(const std::string& path) {
  using Kind = PathTrust::Kind;
  // The names still to follow, the next one last.
  std::vector<std::string> rest;
  const auto follow = [&rest](const std::string& names) {
    std::vector<std::string> split;
    size_t begin = 0;
    for (size_t end; (end = names.find('/', begin)) != std::string::npos; begin = end + 1) {
      split.push_back(names.substr(begin, end - begin));
    }
    split.push_back(names.substr(begin));
    rest.insert(rest.end(), split.rbegin(), split.rend());
  };
  follow(path);
  if (path.empty() || path.front() != '/') {
    // The working folder as the system names it has no link on its way.
    std::error_code error;
    const fs::path working = fs::current_path(error);
    if (error) {
      return {Kind::kOthers, {}, "the working folder cannot be told (" + error.message() + ")"};
    }
    follow(working.string());
  }
  std::string at = "/";
  struct stat info {};
  if (::lstat(at.c_str(), &info) != 0) {
    return {Kind::kOthers, {}, "/ cannot be examined (" + SystemReason(errno) + ")"};
  }
  if (auto problem = EntryProblem(at, info)) return {Kind::kOthers, {}, *problem};
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // `at` has no link on its way: its parent is the folder above it.
      at = fs::path(at).parent_path().string();
      continue;
    }
    const std::string next = (at == "/" ? "" : at) + "/" + name;
    if (::lstat(next.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {Kind::kMissing, {}, {}};
      return {Kind::kOthers, {}, next + " cannot be examined (" + SystemReason(errno) + ")"};
    }
    if (S_ISLNK(info.st_mode)) {
      // The link itself, then what it points to, from the folder it lies in (`at`).
      if (info.st_uid != 0 && info.st_uid != geteuid()) {
        return {Kind::kOthers, {}, "the link " + next + " belongs to another user"};
      }
      if (++links > kMostLinks) {
        return {
            Kind::kOthers,
            {},
            next + " leads through more than " + std::to_string(kMostLinks) + " symbolic links"};
      }
      std::error_code error;
      const std::string target = fs::read_symlink(next, error).string();
      if (error) {
        return {
            Kind::kOthers, {}, "the link " + next + " cannot be read (" + error.message() + ")"};
      }
      if (!target.empty() && target.front() == '/') at = "/";
      follow(target);
      continue;
    }
    if (auto problem = EntryProblem(next, info)) return {Kind::kOthers, {}, *problem};
    at = next;
  }
  return {Kind::kOwn, at, {}};
}

// A descriptor, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Gives the module's descriptor a number under whose name, /proc/self/fd/N, the dynamic loader
// opens that file. The loader hands back the object it holds under a name it has seen, even once
// that number has been closed and reused for another file (the name a module was loaded under,
// and the names it added to an object it found loaded already): a probe, a descriptor of the
// root folder, which is no module, takes a number first, and while the loader answers the
// probe's name with an object it holds, a further number is tried. The module's descriptor then
// takes the probe's number. Empty, with errno set, when no descriptor can be had.
std::optional<std::string> LoaderName(Descriptor& module_file) {
  std::vector<int> probes;
  std::optional<std::string> name;
  for (;;) {
    const int probe = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (probe < 0) break;
    probes.push_back(probe);
    const std::string candidate = "/proc/self/fd/" + std::to_string(probe);
    if (void* held = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      dlclose(held);
      continue;
    }
    dlerror();  // the probe's own refusal
    if (::dup3(module_file.get(), probe, O_CLOEXEC) < 0) break;
    probes.pop_back();
    module_file.reset(probe);
    name = candidate;
    break;
  }
  const int error = errno;
  for (const int probe : probes) ::close(probe);
  errno = error;
  return name;
}

// `text` with the name the module was loaded under replaced by the file's own name.
std::string WithFileName(std::string text, const std::string& loaded, const std::string& file) {
  for (size_t at = text.find(loaded); at != std::string::npos; at = text.find(loaded, at)) {
    const size_t end = at + loaded.size();
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, loaded.size(), file);
    at += file.size();
  }
  return text;
}

}  // namespace

bool OthersMayChange(const std::string& path) {
  return TrustOf(path).kind != PathTrust::Kind::kOwn;
}

std::vector<RasterModuleFolder> RasterModuleFolders(const std::string& program) {
  if (const char* folder = std::getenv(kRasterModuleVariable); folder && *folder) {
    return {{folder, true, false}};
  }
  std::vector<RasterModuleFolder> folders;
  if (!program.empty()) {
    folders.push_back({(fs::path(program).parent_path() / MARLUNE_MODULE_RELATIVE_DIR)
                           .lexically_normal()
                           .string(),
                       false, false});
  }
  // The folder the module was built in serves the programs run where they were built. An
  // installed program may run long after that folder is gone, and whoever makes a folder of
  // that name then would choose the code it runs: it is searched with the same care as the
  // installed one.
  const std::string built = MARLUNE_MODULE_BUILD_DIR;
  if (folders.empty() || fs::path(built) != fs::path(folders.front().path)) {
    folders.push_back({built, false, true});
  }
  return folders;
}

std::vector<RasterModuleFolder> RasterModuleFolders() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return RasterModuleFolders(error ? std::string() : program.string());
}

RasterPlugin::RasterPlugin(Warn warn, std::optional<std::vector<RasterModuleFolder>> folders)
    : warn_(std::move(warn)), folders_(std::move(folders)) {}
RasterPlugin::~RasterPlugin() = default;

const RasterReader* RasterPlugin::Reader(std::string& problem) const {
  if (reader_) return reader_.get();
  const std::vector<RasterModuleFolder> folders = folders_ ? *folders_ : RasterModuleFolders();
  std::vector<std::string> missing;  // the folders without the module
  std::vector<std::string> passed;   // the folders passed over, each with why
  for (const RasterModuleFolder& folder : folders) {
    // The module as the messages name it, from the folder as given.
    const std::string file = ModuleIn(folder.path);
    const PathTrust trust = TrustOf(folder.path);
    if (trust.kind == PathTrust::Kind::kMissing) {
      if (!folder.built) missing.push_back(folder.path);
      continue;
    }
    std::vector<std::string> warnings;
    if (folder.chosen && fs::path(folder.path).is_relative()) {
      warnings.push_back(std::string(kRasterModuleVariable) +
                         " is a relative folder, so the raster reader " + file +
                         " is the one found from the working folder: a program run elsewhere "
                         "opens whatever module lies there");
    }
    if (trust.kind == PathTrust::Kind::kOthers) {
      if (!folder.chosen) {
        passed.push_back(folder.path + " is not used: " + trust.problem);
        continue;
      }
      warnings.push_back("the raster reader " + file + " from " + kRasterModuleVariable +
                         " is opened though others may have changed it: " + trust.problem);
    }
    // O_PATH: the entry is only found, not opened, so that a device or a pipe put in the
    // module's place is neither started nor waited on; the loader opens the file through it.
    const std::string open_at =
        trust.kind == PathTrust::Kind::kOwn ? trust.physical + "/" + kRasterModuleFile : file;
    Descriptor module_file(::open(open_at.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (module_file.get() < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        missing.push_back(folder.path);
      } else {
        passed.push_back(folder.path + " is not used: " + file + " cannot be opened (" +
                         SystemReason(error) + ")");
      }
      continue;
    }
    struct stat info {};
    std::optional<std::string> refused;
    if (::fstat(module_file.get(), &info) != 0) {
      refused = file + " cannot be examined (" + SystemReason(errno) + ")";
    } else if (S_ISLNK(info.st_mode)) {
      refused = file + " is a symbolic link";
    } else if (!S_ISREG(info.st_mode)) {
      refused = file + " is not a regular file";
    } else {
      refused = EntryProblem(file, info);
    }
    if (refused) {
      passed.push_back(folder.path + " is not used: " + *refused);
      continue;
    }
    if (warn_) {
      for (const std::string& warning : warnings) warn_(warning);
    }
    const std::optional<std::string> loaded = LoaderName(module_file);
    if (!loaded) {
      problem = "the raster reader " + file + " cannot be loaded (" + SystemReason(errno) + ")";
      return nullptr;
    }
    // Never unloaded: GDAL's drivers and caches are the process's until it ends.
    void* module = dlopen(loaded->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
      const char* detail = dlerror();
      problem = "the raster reader " + file + " cannot be loaded (" +
                (detail ? WithFileName(detail, *loaded, file) : "no reason given") + ")";
      return nullptr;
    }
    const auto factory = reinterpret_cast<ReaderFactory>(dlsym(module, kFactoryName));
    if (factory != nullptr) reader_.reset(factory());
    dlclose(module);
    if (!reader_) {
      problem = "the raster reader " + file + " is not one of this version";
      return nullptr;
    }
    return reader_.get();
  }
  // Only a build folder that is gone was searched: it is named all the same.
  if (missing.empty() && passed.empty()) {
    for (const RasterModuleFolder& folder : folders) missing.push_back(folder.path);
  }
  problem = missing.empty() ? "the raster reader marlune-gdal.so is not loaded"
                            : "the raster reader marlune-gdal.so is not in " + FolderList(missing);
  for (size_t i = 0; i < passed.size(); ++i) {
    problem += (i == 0 && missing.empty() ? ", as " : "; ") + passed[i];
  }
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

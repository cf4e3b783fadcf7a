#include "analysis/sync_batch.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "model/error.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marlune {

namespace {

namespace fs = std::filesystem;

// Confirming is done in two passes over the paths. The first starts the writing of every file
// without waiting for it; the second waits for each file and folder. Where the system records
// changes to its folders and files in a journal, the first confirmation in the second pass then
// commits the whole batch's changes at once, and the others find theirs committed already,
// instead of each making a commit of its own.
enum class Pass { kStart, kFinish };

#ifdef _WIN32
// A folder's entries cannot be confirmed here, and files that are committed are confirmed as
// they are written (see AtomicFile), so there is nothing left to do.
void Confirm(const std::string&, bool, Pass, bool) {}
#else
RunError WriteError(const std::string& path, int error_number) {
  return RunError("cannot write " + path + ": " + std::strerror(error_number));
}

// Starts writing one file or folder (kStart), or waits until the disk has confirmed it
// (kFinish); for a folder with `inside`, what it holds first. Passes over what has gone, and
// what is neither a file nor a folder. A path as given may be a symbolic link (`follow`); one
// found in a folder leads out of it and is passed over.
void Confirm(const std::string& path, bool inside, Pass pass, bool follow) {
  // Without O_NONBLOCK a pipe put in the folder would hold the open until it had a writer.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT || (!follow && errno == ELOOP)) return;  // gone, or a symbolic link
    throw WriteError(path, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    throw WriteError(path, error_number);
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (!folder && !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  try {
    if (folder && inside) {
      std::error_code ec;
      for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        Confirm(it->path().string(), true, pass, false);
      }
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  bool failed = false;
  if (pass == Pass::kFinish) {
    // Some file systems cannot confirm a folder's entries (EINVAL) and write them through.
    failed = ::fsync(fd) != 0 && !(folder && errno == EINVAL);
  } else if (!folder) {
#ifdef __linux__
    // Where the system cannot start the writing alone, the second pass does all of it.
    failed = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL &&
             errno != ENOSYS && errno != ESPIPE;
#endif
  }
  if (failed) {
    const int error_number = errno;
    ::close(fd);
    throw WriteError(path, error_number);
  }
  ::close(fd);
}
#endif

// Confirms the paths, then the entry of each name in the folder that holds it; each such folder
// once, after all the paths, since many share one.
void ConfirmPaths(const std::vector<std::string>& paths) {
  std::set<std::string> holders;
  for (const std::string& path : paths) {
    fs::path name(path);
    if (!name.has_filename()) name = name.parent_path();  // "out/" is "out"
    const fs::path parent = name.parent_path();
    holders.insert(parent.empty() ? "." : parent.string());
  }
  for (const Pass pass : {Pass::kStart, Pass::kFinish}) {
    for (const std::string& path : paths) Confirm(path, true, pass, true);
    for (const std::string& folder : holders) Confirm(folder, false, pass, true);
  }
}

}  // namespace

SyncBatch::SyncBatch(std::chrono::milliseconds interval) : interval_(interval) {}

void SyncBatch::SetInterval(std::chrono::milliseconds interval) {
  const std::lock_guard lock(mutex_);
  interval_ = interval;
  wake_.notify_all();
}

SyncBatch::~SyncBatch() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  try {
    Flush();
  } catch (...) {
    // Nobody is left to tell; Flush is there to hear of it.
  }
}

void SyncBatch::Add(std::string path) {
  std::unique_lock lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  if (interval_.count() == 0) {
    // Confirmed here and now, alongside what other threads confirm.
    lock.unlock();
    ConfirmPaths({path});
    return;
  }
  if (waiting_.empty()) oldest_ = std::chrono::steady_clock::now();
  waiting_.push_back(std::move(path));
  if (!thread_.joinable() && !ending_) thread_ = std::thread([this] { ConfirmInBackground(); });
  wake_.notify_all();
}

void SyncBatch::Flush() {
  const std::lock_guard confirming(confirming_);
  std::vector<std::string> paths;
  {
    const std::lock_guard lock(mutex_);
    paths.swap(waiting_);
    if (failure_) std::rethrow_exception(failure_);
  }
  ConfirmPaths(paths);
}

void SyncBatch::ConfirmInBackground() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    if (ending_) return;
    // Flush may have taken them meanwhile; then the next ones start a new interval.
    if (wake_.wait_until(lock, oldest_ + interval_, [&] { return ending_ || waiting_.empty(); })) {
      continue;
    }
    lock.unlock();
    std::exception_ptr failure;
    try {
      Flush();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
  }
}

}  // namespace marlune

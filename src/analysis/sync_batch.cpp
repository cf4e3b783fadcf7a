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

#ifdef _WIN32
// A folder's entries cannot be confirmed here, and files that are committed are confirmed as
// they are written (see AtomicFile), so there is nothing left to do.
void ConfirmTree(const std::string&) {}
void ConfirmEntry(const std::string&) {}
#else
RunError WriteError(const std::string& path, int error_number) {
  return RunError("cannot write " + path + ": " + std::strerror(error_number));
}

// Has the disk confirm one file or folder; for a folder with `inside`, what it holds first.
// Passes over what has gone, and what is neither a file nor a folder.
void Confirm(const std::string& path, bool inside) {
  // Without O_NONBLOCK a pipe put in the folder would hold the open until it had a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return;  // gone, or a symbolic link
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
        Confirm(it->path().string(), true);
      }
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Some file systems cannot confirm a folder's entries (EINVAL) and write them through.
  if (::fsync(fd) != 0 && !(folder && errno == EINVAL)) {
    const int error_number = errno;
    ::close(fd);
    throw WriteError(path, error_number);
  }
  ::close(fd);
}

void ConfirmTree(const std::string& path) {
  Confirm(path, true);
}
void ConfirmEntry(const std::string& folder) {
  Confirm(folder, false);
}
#endif

}  // namespace

SyncBatch::SyncBatch(std::chrono::milliseconds interval) : interval_(interval) {}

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
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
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
  if (paths.empty()) return;
  // Each folder that holds a name once, after all the paths: many scenarios share one.
  std::set<std::string> holders;
  for (const std::string& path : paths) {
    ConfirmTree(path);
    const fs::path parent = fs::path(path).parent_path();
    holders.insert(parent.empty() ? "." : parent.string());
  }
  for (const std::string& folder : holders) ConfirmEntry(folder);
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

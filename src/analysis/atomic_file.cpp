#include "analysis/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "model/error.hpp"

namespace marlune {

namespace {

RunError WriteError(const std::string& path, int error_number) {
  return RunError("cannot write " + path + ": " + std::strerror(error_number));
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  std::vector<char> name(path_.begin(), path_.end());
  const char suffix[] = ".tmp-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw WriteError(path_, errno);
  temp_path_ = name.data();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void AtomicFile::Commit(const std::string& text) {
  if (temp_path_.empty()) throw WriteError(path_, EBADF);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(path_, errno);
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  // mkostemp makes the file private to its owner; results are for everyone to read. (Reading
  // the umask would mean changing it, which races with other threads creating files.)
  if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) throw WriteError(path_, errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw WriteError(path_, errno);
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) throw WriteError(path_, errno);
  temp_path_.clear();
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  AtomicFile(path).Commit(text);
}

}  // namespace marlune

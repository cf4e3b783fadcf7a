#include "fileio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marlune {

namespace {

// True when the folder that would hold path is missing or is not a folder.
bool FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

}  // namespace

RunError FileError(int error_number, const std::string& path) {
  switch (error_number) {
    case ENOENT:
      return RunError(FolderMissing(path) ? msg::kInvalidFilename : msg::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return RunError(msg::kInvalidFilename);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return RunError(msg::kAccessDenied);
    case EMFILE:
    case ENFILE:
      return RunError(msg::kTooManyOpenFiles);
    case ENOSPC:
    case EDQUOT:
      return RunError(msg::kDiskFull);
    case ENOMEM:
      return RunError(msg::kOutOfMemory);
    default:
      return RunError(UnknownRunTimeError(error_number));
  }
}

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
  const int flags = mode == Mode::kCreate ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) throw FileError(errno, path);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno, path_);
    }
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw FileError(errno, path_);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(errno, path);
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      ::close(fd);
      throw FileError(error_number, path);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace marlune

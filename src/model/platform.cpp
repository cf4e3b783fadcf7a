#include "platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace marlune::platform {

#ifdef _WIN32

int OpenForWriting(const std::string& path, bool create) {
  const int flags =
      _O_WRONLY | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT | _O_TRUNC : _O_APPEND);
  int fd = -1;
  return _sopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) == 0 ? fd : -1;
}

int OpenForReading(const std::string& path) {
  int fd = -1;
  const int flags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
  if (_sopen_s(&fd, path.c_str(), flags, _SH_DENYNO, 0) != 0) return -1;
  // Opening a folder succeeds here; reading it must fail as it does elsewhere.
  struct _stat64 info {};
  if (_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFDIR) != 0) {
    _close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

std::ptrdiff_t ReadSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int Close(int fd) {
  return _close(fd);
}

bool FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  struct _stat64 info {};
  return _stat64(folder.c_str(), &info) != 0 || (info.st_mode & _S_IFDIR) == 0;
}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

#else

int OpenForWriting(const std::string& path, bool create) {
  const int flags = create ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
  return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}

int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

std::ptrdiff_t ReadSome(int fd, char* data, std::size_t size) {
  return ::read(fd, data, size);
}

int Close(int fd) {
  return ::close(fd);
}

bool FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size),
                             &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
}

#endif

}  // namespace marlune::platform

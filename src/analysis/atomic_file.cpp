#include "analysis/atomic_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "model/error.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marlune {

namespace {

RunError WriteError(const std::string& path, int error_number) {
  return RunError("cannot write " + path + ": " + std::strerror(error_number));
}

// The temporary file is hidden beside its target (".name.tmp-..."), so that folder listings,
// such as a sweep's check of its folder, pass over it.
std::string TemporaryPrefix(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + "." + path.substr(start) + ".tmp-";
}

#ifdef _WIN32
// A new file of its own, opened in binary mode so that line ends stay as written. No other
// process can open it, nor remove it, while it is open; `lock_fd` is not needed here.
int CreateTemporary(const std::string& path, std::string& temp_path, int& lock_fd) {
  lock_fd = -1;
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = TemporaryPrefix(path) + std::to_string(entropy());
    int fd = -1;
    const errno_t failed =
        _sopen_s(&fd, temp_path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                 _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (!failed) return fd;
    if (errno != EEXIST) break;
  }
  temp_path.clear();
  return -1;
}

int WriteSome(int fd, const char* data, size_t size) {
  return _write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}
// Always confirmed: the folder the file is renamed into cannot be confirmed later here.
int FlushAndClose(int fd, SyncMode) {
  return _commit(fd) != 0 ? -1 : _close(fd);
}
bool ReplaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}
void CloseQuietly(int fd) {
  _close(fd);
}
void RemoveQuietly(const std::string& path) {
  _unlink(path.c_str());
}

// Whether `suffix`, what follows TemporaryPrefix in a name, is one CreateTemporary makes.
bool IsTemporarySuffix(std::string_view suffix) {
  if (suffix.empty() || suffix.size() > 10) return false;
  for (const char c : suffix) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A writer keeps its temporary file open, which no other process can remove here, until just
// before it renames it: a file last written a minute ago is past that moment.
void RemoveIfStale(const std::string& file) {
  struct _stat64 info {};
  if (_stat64(file.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return;
  if (std::time(nullptr) - info.st_mtime < 60) return;
  _unlink(file.c_str());
}

// Names are replaced as they are: links and devices are not told apart here.
enum class Target { kFile, kThrough };
Target Classify(const std::string& path, std::string& target) {
  target = path;
  return Target::kFile;
}
int OpenThrough(const std::string&, bool) {
  errno = EINVAL;
  return -1;
}
int CloseThrough(int fd) {
  return _close(fd);
}
#else
// Takes the lock of a temporary file without waiting: 0, or -1 with errno EWOULDBLOCK when
// another descriptor holds it, or another errno when the file system has no locks.
int TryLock(int fd) {
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)  // emscripten has flock() alone
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
  return -1;
#else
  return ::flock(fd, LOCK_EX | LOCK_NB);
#endif
}

// Whether the descriptor and the name are one file.
bool SameFile(int fd, const char* name) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// A new file of its own, locked from its creation until it is renamed or removed, with
// `lock_fd` a second descriptor that holds the lock while the first is closed before the rename
// (closing is where some file systems report a failed write). RemoveIfStale takes the lock
// before it removes a temporary file, so that it never removes one whose writer lives.
int CreateTemporary(const std::string& path, std::string& temp_path, int& lock_fd) {
  const std::string prefix = TemporaryPrefix(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::vector<char> name(prefix.begin(), prefix.end());
    const char suffix[] = "XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Between the two calls another process may have taken the new file for a stale one: it
    // then holds the lock, or has removed the file. A file system without locks is written as
    // it always was.
    if ((TryLock(fd) == 0 || errno != EWOULDBLOCK) && SameFile(fd, name.data())) {
#ifdef __EMSCRIPTEN__
      // Emscripten's files on node cannot be duplicated; a second opening holds the (there only
      // advisory) lock as well.
      lock_fd = ::open(name.data(), O_RDONLY);
#else
      lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
      if (lock_fd >= 0) {
        temp_path = name.data();
        return fd;
      }
      const int error_number = errno;
      ::unlink(name.data());
      ::close(fd);
      errno = error_number;
      return -1;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

ssize_t WriteSome(int fd, const char* data, size_t size) {
  return ::write(fd, data, size);
}
int FlushAndClose(int fd, SyncMode sync) {
  // mkostemp makes the file private to its owner; results are for everyone to read. (Reading
  // the umask would mean changing it, which races with other threads creating files.)
  if (::fchmod(fd, 0644) != 0 || (sync == SyncMode::kNow && ::fsync(fd) != 0)) {
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  return ::close(fd);
}
bool ReplaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
void CloseQuietly(int fd) {
  ::close(fd);
}
void RemoveQuietly(const std::string& path) {
  ::unlink(path.c_str());
}

// Whether `suffix`, what follows TemporaryPrefix in a name, is one CreateTemporary makes:
// mkostemp's six letters and digits.
bool IsTemporarySuffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (const char c : suffix) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Removes a temporary file whose lock no writer holds, taking the lock first and removing the
// file while holding it (see CreateTemporary). Only a plain file of ours is opened at all.
void RemoveIfStale(const std::string& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return;
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (TryLock(fd) == 0 && SameFile(fd, file.c_str())) ::unlink(file.c_str());
  ::close(fd);
}

enum class Target { kFile, kThrough };

// How the name is written, and the file a rename puts in place. Throws for a folder and for a
// link that leads nowhere.
Target Classify(const std::string& path, std::string& target) {
  target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Target::kFile;  // a new file, or the error later
  const bool link = S_ISLNK(info.st_mode);
  if (link && ::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      throw RunError("cannot write " + path + ": it is a symbolic link to a missing file");
    }
    throw WriteError(path, errno);
  }
  if (S_ISDIR(info.st_mode)) throw WriteError(path, EISDIR);
  if (!S_ISREG(info.st_mode)) return Target::kThrough;
  if (link) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) throw WriteError(path, errno);
    target = resolved;
    std::free(resolved);
  }
  return Target::kFile;
}

// The device, pipe or socket itself. A pipe without a reader yet is opened only when the text
// is ready (wait), since opening it waits for one.
int OpenThrough(const std::string& path, bool wait) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
  if (fd < 0 || wait) return fd;
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  return fd;
}
int CloseThrough(int fd) {
  return ::close(fd);
}
#endif

}  // namespace

AtomicFile::AtomicFile(std::string path, SyncMode sync) : path_(std::move(path)), sync_(sync) {
  if (Classify(path_, target_) == Target::kThrough) {
    through_ = true;
    fd_ = OpenThrough(path_, false);
    if (fd_ < 0 && errno != ENXIO) throw WriteError(path_, errno);
    return;
  }
  fd_ = CreateTemporary(target_, temp_path_, lock_fd_);
  if (fd_ < 0) throw WriteError(path_, errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) CloseQuietly(fd_);
  if (!temp_path_.empty()) RemoveQuietly(temp_path_);
  // Only once the temporary file is gone: until then its lock says that its writer lives.
  if (lock_fd_ >= 0) CloseQuietly(lock_fd_);
}

namespace {
constexpr size_t kBufferSize = 1 << 16;
}  // namespace

void AtomicFile::Write(std::string_view text) {
  if (buffer_.size() + text.size() <= kBufferSize) {
    buffer_ += text;
    return;
  }
  Flush();
  // A piece as large as the buffer goes to the file as it is, without a copy.
  if (text.size() > kBufferSize) {
    WriteAll(text);
  } else {
    buffer_ = text;
  }
}

void AtomicFile::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
}

void AtomicFile::WriteAll(std::string_view text) {
  if (through_ && fd_ < 0) {
    fd_ = OpenThrough(path_, true);
    if (fd_ < 0) throw WriteError(path_, errno);
  }
  if (!through_ && temp_path_.empty()) throw WriteError(path_, EBADF);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const auto written = WriteSome(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(path_, errno);
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void AtomicFile::Commit() {
  Flush();
  if (through_) {
    const int fd = fd_;
    fd_ = -1;
    if (CloseThrough(fd) != 0 && errno != EINTR) throw WriteError(path_, errno);
    return;
  }
  const int closed = FlushAndClose(fd_, sync_);
  fd_ = -1;
  if (closed != 0) throw WriteError(path_, errno);
  if (!ReplaceFile(temp_path_, target_)) throw WriteError(path_, errno);
  temp_path_.clear();
  if (lock_fd_ >= 0) CloseQuietly(lock_fd_);
  lock_fd_ = -1;
}

void AtomicFile::Commit(std::string_view text) {
  Write(text);
  Commit();
}

void WriteFileAtomically(const std::string& path, std::string_view text, SyncMode sync) {
  AtomicFile(path, sync).Commit(text);
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string target;
  try {
    if (Classify(path, target) != Target::kFile) return;
  } catch (const RunError&) {
    return;  // a folder, or a link that leads nowhere: no file of ours to write beside it
  }
  const std::string prefix = TemporaryPrefix(target);
  const size_t slash = prefix.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > start.size() && name.compare(0, start.size(), start) == 0 &&
        IsTemporarySuffix(std::string_view(name).substr(start.size()))) {
      RemoveIfStale(it->path().string());
    }
  }
}

}  // namespace marlune

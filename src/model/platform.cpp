/*
 * Gives the rest of the program one interface to files, lock files, memory figures, error numbers
 * and processor counts, with separate bodies for Windows and for other systems. Failures of the
 * system come back as return values; the functions that open or lock a file return -1 with the
 * cause in errno. A lock lives as long as the descriptor from LockFile, which goes back through
 * ReleaseLock with the same path. On Linux the memory figure is the system's own, lowered by the
 * limits of the control groups the process is in.
 */
#include "model/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif
#if !defined(_WIN32) && !defined(__APPLE__)
#include <sched.h>
#endif

namespace marlune::platform {

namespace {

// The whole of a small file, such as those under /proc; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  text.clear();
  char buffer[4096];
  bool ok = true;
  // Files under /proc report a size of 0, so the text is read until the end instead of by size.
  for (;;) {
    const std::ptrdiff_t n = ReadSome(fd, buffer, sizeof buffer);
    // A signal interrupted the call before it read anything, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 marks the end of the file. After an error, text still holds what was read before it.
      ok = n == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  Close(fd);
  return ok;
}

// The decimal number at the start of text, after blanks; false when there is none.
bool LeadingNumber(std::string_view text, uint64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A word such as "max" ends here as no number, which GroupRoom takes as no limit.
  if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
  value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(text[i] - '0'), &value)) {
      // A number beyond 64 bits still counts as found, at the largest value, so that GroupRoom's
      // test for a huge limit catches it.
      value = UINT64_MAX;
      return true;
    }
  }
  return true;
}

// The number after "key" at the start of a line of text ("MemAvailable:  123 kB").
bool KeyedNumber(std::string_view text, std::string_view key, uint64_t& value) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // The key has to begin the line and carries its own end, a colon or a blank: "inactive_file "
    // does not match a line that starts with "total_inactive_file ". The first line that matches
    // decides, even when no number follows.
    if (line.substr(0, key.size()) == key) return LeadingNumber(line.substr(key.size()), value);
    start = end + 1;
  }
  return false;
}

bool FileNumber(const std::string& path, uint64_t& value) {
  std::string text;
  return ReadSmallFile(path, text) && LeadingNumber(text, value);
}

// What one group leaves below its limit: the limit less the usage, with the inactive file cache
// counted as free since the system reclaims it first. False when the group has no limit.
bool GroupRoom(const std::string& dir, const char* limit_file, const char* usage_file,
               std::string_view inactive_key, uint64_t& room) {
  uint64_t limit = 0, usage = 0, inactive = 0;
  // Unlimited reads "max" (v2) or a number near 2^63 (v1).
  if (!FileNumber(dir + "/" + limit_file, limit) || limit >= (uint64_t{1} << 62)) return false;
  // Without a usage figure the whole limit counts as room.
  if (!FileNumber(dir + "/" + usage_file, usage)) usage = 0;
  std::string stat;
  if (!ReadSmallFile(dir + "/memory.stat", stat) || !KeyedNumber(stat, inactive_key, inactive)) {
    inactive = 0;
  }
  // Usage and cache come from two files read one after the other, so the cache can exceed the
  // usage; the test avoids an unsigned wrap-around. With limit 1000, usage 700 and inactive 200,
  // used is 500 and room is 500.
  const uint64_t used = usage > inactive ? usage - inactive : 0;
  room = limit > used ? limit - used : 0;
  return true;
}

// The least room along a group's path and its ancestors, up to the root of its hierarchy.
void LeastRoom(const std::string& root, std::string path, const char* limit_file,
               const char* usage_file, std::string_view inactive_key, uint64_t& least) {
  // A limit on an ancestor binds its descendants too: "/a/b" tests root/a/b, root/a and root.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    uint64_t room = 0;
    if (GroupRoom(root + path, limit_file, usage_file, inactive_key, room) && room < least) {
      least = room;
    }
    // The empty path stands for the root itself, so the return comes after its test.
    if (path.empty()) return;
    // The slash goes with the last name, and a path without a slash is emptied whole, so each pass
    // shortens the path and the loop ends.
    path.erase(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  }
}

}  // namespace

std::optional<uint64_t> LinuxAvailableMemory(const std::string& proc_root,
                                             const std::string& cgroup_root) {
  std::string meminfo;
  uint64_t kilobytes = 0;
  if (!ReadSmallFile(proc_root + "/meminfo", meminfo)) return std::nullopt;
  // MemFree leaves out cache the system could reclaim, so it serves just as a fallback for kernels
  // that do not report MemAvailable.
  if (!KeyedNumber(meminfo, "MemAvailable:", kilobytes) &&
      !KeyedNumber(meminfo, "MemFree:", kilobytes)) {
    return std::nullopt;
  }
  // From here on the figure can only go down, as LeastRoom replaces it with smaller ones.
  uint64_t least = kilobytes > UINT64_MAX / 1024 ? UINT64_MAX : kilobytes * 1024;

  // Lines "id:controllers:path": "0::path" for v2, a list with "memory" for v1.
  std::string groups;
  // Without a list of groups the system-wide figure stands.
  if (!ReadSmallFile(proc_root + "/self/cgroup", groups)) return least;
  for (size_t start = 0; start < groups.size();) {
    size_t end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string_view line(groups.data() + start, end - start);
    // Moved on before the line is examined, so that the continue below cannot repeat the same
    // line.
    start = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    // What follows the second colon is kept whole, so a path may contain colons.
    const std::string path(line.substr(second + 1));
    // The commas put around the list make the search match whole names: "cpu,memory" becomes
    // ",cpu,memory," and is found, while a longer name that merely contains "memory" is not.
    if (controllers.empty()) {
      LeastRoom(cgroup_root, path, "memory.max", "memory.current", "inactive_file ", least);
    } else if (("," + std::string(controllers) + ",").find(",memory,") != std::string::npos) {
      LeastRoom(cgroup_root + "/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes",
                "total_inactive_file ", least);
    }
  }
  return least;
}

#ifdef _WIN32

int OpenForWriting(const std::string& path, bool create) {
  // Without create the file must exist already, since _O_APPEND does not make one. Binary mode
  // keeps the C runtime from expanding "\n" to "\r\n".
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

int OpenFileForReading(const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return -1;
  struct _stat64 info {};
  // Devices and pipes are refused here; a folder was already turned away by OpenForReading with
  // EISDIR.
  if (_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFREG) == 0) {
    _close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  // _write returns an int, so a count is capped at 2^30 to keep the result representable. The
  // caller has to go on with the rest.
  return _write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

std::ptrdiff_t ReadSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int Close(int fd) {
  return _close(fd);
}

int LockFile(const std::string& path) {
  int fd = -1;
  const int flags = _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT;
  if (_sopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) return -1;
  OVERLAPPED whole{};
  // One byte at offset 0 stands for the whole file; Windows lets it be locked even when the file
  // is empty. LockFileEx does not report through errno, so a value is set below.
  if (!LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                  LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    _close(fd);
    errno = EWOULDBLOCK;
    return -1;
  }
  return fd;
}

void ReleaseLock(int fd, const std::string&) {
  // The lock goes with the handle; the file stays, since another process may have it open.
  _close(fd);
}

bool FileLocked(const std::string& path) {
  int fd = -1;
  // Without _O_CREAT the question does not create the file, and a file that cannot be opened
  // counts as unlocked.
  if (_sopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0) {
    return false;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED whole{};
  // No exclusive flag here: the shared lock asked for conflicts with the exclusive one LockFile
  // takes, but not with another process asking the same question.
  const bool free = LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole);
  if (free) UnlockFileEx(handle, 0, 1, 0, &whole);
  _close(fd);
  return !free;
}

bool FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  // A bare name lies in the current folder, which counts as present.
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  struct _stat64 info {};
  return _stat64(folder.c_str(), &info) != 0 || (info.st_mode & _S_IFDIR) == 0;
}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::optional<uint64_t> AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullAvailPhys;
}

#else

int OpenForWriting(const std::string& path, bool create) {
  const int flags = create ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
  // The process's umask takes its bits away from 0666.
  return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}

int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenFileForReading(const std::string& path) {
  // Opening a named pipe for reading would otherwise wait for a writer; with O_NONBLOCK it returns
  // at once and the type test below can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // The first test that fails sets the cause. A regular file reaches the last one, which takes
  // O_NONBLOCK off again so that the caller gets an ordinary descriptor.
  int error_number = 0;
  if (fstat(fd, &info) != 0) {
    error_number = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error_number = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error_number = EACCES;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error_number = errno;
  }
  if (error_number != 0) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = error_number;
    return -1;
  }
  return fd;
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

namespace {

// Takes the lock on fd without waiting: -1 with EWOULDBLOCK when another holds it.
int TryLock(int fd) {
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)  // emscripten has flock() alone
  // This kind of lock belongs to the open file and not to the process, so closing another
  // descriptor of the same file does not drop it, and a second LockFile in the same process is
  // refused too. The zeroed start and length cover the whole file at any size.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  // Systems may report a conflict by either number; callers get one, the same that flock() gives.
  if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
  return -1;
#else
  return flock(fd, LOCK_EX | LOCK_NB);
#endif
}

}  // namespace

int LockFile(const std::string& path) {
  // A lock won on a file that has lost its name is given up, and the next pass opens the path
  // afresh, creating the file if need be.
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (TryLock(fd) != 0) {
      const int error_number = errno;
      ::close(fd);
      errno = error_number;
      return -1;
    }
    // The holder before us may have removed the file between our open and our lock; a lock on
    // a removed file owns nothing.
    struct stat held {
    }, named{};
    // Device and inode together identify a file, so equal pairs show that the path still leads to
    // the locked one.
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

// The name goes while the lock is still held. In the other order a process could lock the file
// between the two steps and then have its name removed. One that already had the old file open
// notices this in LockFile and tries again.
void ReleaseLock(int fd, const std::string& path) {
  ::unlink(path.c_str());
  ::close(fd);
}

bool FileLocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
#if defined(F_OFD_GETLK) && !defined(__EMSCRIPTEN__)
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  // The query takes no lock: it overwrites probe with a conflicting lock, or sets l_type to
  // F_UNLCK when there is none. A read lock is asked about because it conflicts with the write
  // lock of TryLock.
  const bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
#else
  // flock() has no test; a shared lock taken and given back at once tells the same.
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
#endif
  ::close(fd);
  return locked;
}

bool FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  // For a file directly under the root, cutting at the slash would leave an empty name, so "/" is
  // kept.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for a value it does not know, which has to be caught before the casts to
  // unsigned. The result 0 means unknown.
  if (pages <= 0 || page_size <= 0) return 0;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size),
                             &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
}

std::optional<uint64_t> AvailableMemory() {
  // Where /proc cannot be read, the total physical memory stands in, so the figure then includes
  // memory already in use.
  if (const auto available = LinuxAvailableMemory("/proc", "/sys/fs/cgroup")) return available;
  const uint64_t physical = PhysicalMemory();
  if (physical == 0) return std::nullopt;
  return physical;
}

#endif

bool StandardErrorIsTerminal() {
#if defined(__EMSCRIPTEN__)
  // Emscripten calls its standard streams terminals wherever it runs, a page's worker included,
  // which takes the error stream line by line: progress comes as lines there.
  return false;
#elif defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// Gives an error the same number on different systems: EAGAIN is 35 on macOS but becomes 11 here.
// A number without an entry passes through unchanged.
int LinuxErrorNumber(int error_number) {
  // A table, not a switch: some C libraries give two of these names one number.
  static constexpr struct {
    int number;
    int linux_number;
  } kNumbers[] = {
      {EPERM, 1},       {ENOENT, 2},  {ESRCH, 3},    {EINTR, 4},         {EIO, 5},     {ENXIO, 6},
      {E2BIG, 7},       {ENOEXEC, 8}, {EBADF, 9},    {ECHILD, 10},       {EAGAIN, 11}, {ENOMEM, 12},
      {EACCES, 13},     {EFAULT, 14}, {EBUSY, 16},   {EEXIST, 17},       {EXDEV, 18},  {ENODEV, 19},
      {ENOTDIR, 20},    {EISDIR, 21}, {EINVAL, 22},  {ENFILE, 23},       {EMFILE, 24}, {ENOTTY, 25},
      {EFBIG, 27},      {ENOSPC, 28}, {ESPIPE, 29},  {EROFS, 30},        {EMLINK, 31}, {EPIPE, 32},
      {EDOM, 33},       {ERANGE, 34}, {EDEADLK, 35}, {ENAMETOOLONG, 36}, {ENOLCK, 37}, {ENOSYS, 38},
      {ENOTEMPTY, 39},  {EILSEQ, 84},
#ifdef ETXTBSY
      {ETXTBSY, 26},
#endif
#ifdef ELOOP
      {ELOOP, 40},
#endif
#ifdef EOVERFLOW
      {EOVERFLOW, 75},
#endif
#ifdef EOPNOTSUPP
      {EOPNOTSUPP, 95},
#endif
#ifdef EDQUOT
      {EDQUOT, 122},
#endif
  };
  for (const auto& entry : kNumbers) {
    if (entry.number == error_number) return entry.linux_number;
  }
  return error_number;
}

int AvailableCpus() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  // The mask is zero when the process spans several processor groups; the count then falls through
  // to the last line.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each pass clears the lowest set bit, so the mask 1011 takes three passes.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#elif defined(__APPLE__) || defined(__EMSCRIPTEN__)
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // The cap keeps the cast to int in range.
  if (online > 0) return static_cast<int>(std::min<long>(online, 1 << 20));
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on, which can be fewer than the machine has. The
  // call fails when the kernel's mask is larger than cpu_set_t, and the last line then answers.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  // hardware_concurrency may return 0 when it cannot tell; callers get at least 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace marlune::platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marlune::platform {

// The few operating-system calls the model and its front ends make, in one place: POSIX here,
// the C runtime's equivalents on Windows. Every file is opened in binary mode, so that line ends
// are written and read exactly as they are. Each call returns -1 (or false) and leaves errno set on
// failure.

int OpenForWriting(const std::string& path, bool create);  // create: truncate or make a new file
int OpenForReading(const std::string& path);
// A file to be read to its end, such as a map: a folder fails with EISDIR, and a device, a
// pipe or a socket with EACCES, since reading one may never end. A pipe is opened without
// waiting for a writer.
int OpenFileForReading(const std::string& path);
std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size);
std::ptrdiff_t ReadSome(int fd, char* data, std::size_t size);
int Close(int fd);

// An advisory lock that processes take on a lock file to own what it stands for. LockFile
// creates the file if need be and returns a descriptor holding the lock, or -1 with errno
// EWOULDBLOCK when another process (or another descriptor of this one) holds it. ReleaseLock
// removes the file while it still holds the lock, so that a process that opened it meanwhile
// finds its lock on a removed file and tries again; on Windows the file stays. FileLocked tells,
// without taking the lock, whether another descriptor holds it; a missing file is not locked.
// Linux uses open file description locks, other POSIX systems flock(); Windows LockFileEx.
int LockFile(const std::string& path);
void ReleaseLock(int fd, const std::string& path);
bool FileLocked(const std::string& path);

// True when the folder that would hold path is missing or is not a folder.
bool FolderMissing(const std::string& path);

// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemory();

// The memory this process can still get, in bytes; empty when it cannot be told. On Linux the
// smaller of the system's available memory and what the process's control groups leave below
// their memory limits; on Windows the available physical memory; elsewhere the physical memory.
std::optional<uint64_t> AvailableMemory();

// Whether the process's standard error is a terminal, where progress is drawn as a bar.
bool StandardErrorIsTerminal();

// An error number (errno) as Linux numbers it, which is the number a message of the model shows
// ("Unknown Run-Time error : 021" for a folder): other C libraries number some errors
// differently (WebAssembly's EISDIR is 31). A number without a Linux name stays as it is.
int LinuxErrorNumber(int error_number);

// The processors this process may run on, at least 1: its affinity mask on Linux and Windows;
// on macOS, which has no affinity masks, and in WebAssembly, the processors online.
int AvailableCpus();

// The Linux part of AvailableMemory(), read from the files under proc_root (in place of /proc)
// and cgroup_root (in place of /sys/fs/cgroup): MemAvailable in meminfo and, for the process's
// groups and their ancestors, the limit less the usage that cannot be reclaimed (control groups
// v2: memory.max, memory.current and inactive_file in memory.stat; v1: memory.limit_in_bytes,
// memory.usage_in_bytes and total_inactive_file). Empty when meminfo cannot be read.
std::optional<uint64_t> LinuxAvailableMemory(const std::string& proc_root,
                                             const std::string& cgroup_root);

}  // namespace marlune::platform

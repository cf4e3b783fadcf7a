#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlune::platform {

// The few operating-system calls the model makes, in one place: POSIX here, the C runtime's
// equivalents on Windows. Every file is opened in binary mode, so that line ends are written
// and read exactly as they are. Each call returns -1 (or false) and leaves errno set on failure.

int OpenForWriting(const std::string& path, bool create);  // create: truncate or make a new file
int OpenForReading(const std::string& path);
std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size);
std::ptrdiff_t ReadSome(int fd, char* data, std::size_t size);
int Close(int fd);

// True when the folder that would hold path is missing or is not a folder.
bool FolderMissing(const std::string& path);

// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemory();

}  // namespace marlune::platform

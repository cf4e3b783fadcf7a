#pragma once

#include <string>

#include "error.hpp"

namespace marlune {

// The run-time error for an operating-system error number met while opening, reading or
// writing the file at path. A missing file and a missing folder on its path are told apart.
RunError FileError(int error_number, const std::string& path);

// A file written by POSIX calls so that every failure has its error number. The descriptor is
// closed when the object goes, whatever way the batch ends.
class OutputFile {
 public:
  enum class Mode { kCreate, kAppend };
  OutputFile(const std::string& path, Mode mode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::string& text);
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
};

// The bytes of a whole file, for reading a map.
std::string ReadWholeFile(const std::string& path);
// The same for a file that must be a plain file: a pipe, a device or a socket is refused
// ("Access denied") at once rather than waited on, as a map is.
std::string ReadRegularFile(const std::string& path);

}  // namespace marlune

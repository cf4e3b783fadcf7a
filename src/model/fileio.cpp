/*
 * Reads whole files into strings and writes strings to files through the platform layer's
 * descriptors. A failed open, read, write or explicit close throws the RunError that FileError
 * builds from errno. The readers close their descriptor before returning or throwing, while an
 * OutputFile owns its own until Close or destruction.
 */
#include "model/fileio.hpp"

#include <cerrno>

#include "model/platform.hpp"

namespace marlune {

namespace {

std::string MessageOf(int error_number, const std::string& path) {
  switch (error_number) {
    case ENOENT:
      // ENOENT covers both a missing file and a missing folder on the path, so the folder is
      // checked to tell them apart.
      return platform::FolderMissing(path) ? msg::kInvalidFilename : msg::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return msg::kInvalidFilename;
    case EACCES:
    case EPERM:
    case EROFS:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return msg::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return msg::kTooManyOpenFiles;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return msg::kDiskFull;
    case ENOMEM:
      return msg::kOutOfMemory;
    default:
      return UnknownRunTimeError(platform::LinuxErrorNumber(error_number));
  }
}

}  // namespace

RunError FileError(int error_number, const std::string& path) {
  const std::string message = MessageOf(error_number, path);
  std::string description = path + ": " + message;
  // The bare message does not say which part of the name is wrong.
  if (message == msg::kInvalidFilename && error_number == ENOENT) {
    // ENOTDIR and ENAMETOOLONG give the same message, hence the test of the error number too.
    description += " (a folder on the path does not exist)";
  } else if (error_number == EISDIR) {
    description = path + ": is a folder, not a file";
  }
  return RunError(message, std::move(description));
}

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
  fd_ = platform::OpenForWriting(path, mode == Mode::kCreate);
  if (fd_ < 0) throw FileError(errno, path);
}

// The result of closing is dropped here; only an explicit Close reports it.
OutputFile::~OutputFile() {
  if (fd_ >= 0) platform::Close(fd_);
}

void OutputFile::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the 6
    // from offset 4.
    const std::ptrdiff_t n = platform::WriteSome(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno, path_);
    }
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Close() {
  const int fd = fd_;
  // Cleared before closing, so that neither a second Close nor the destructor closes the
  // descriptor again, even after a throw.
  fd_ = -1;
  if (fd >= 0 && platform::Close(fd) != 0 && errno != EINTR) throw FileError(errno, path_);
}

namespace {

// Reads from the descriptor to its end and closes it.
std::string ReadToEnd(int fd, const std::string& path) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const std::ptrdiff_t n = platform::ReadSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, as closing may overwrite errno.
      const int error_number = errno;
      platform::Close(fd);
      throw FileError(error_number, path);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  platform::Close(fd);
  return data;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  const int fd = platform::OpenForReading(path);
  if (fd < 0) throw FileError(errno, path);
  return ReadToEnd(fd, path);
}

std::string ReadRegularFile(const std::string& path) {
  const int fd = platform::OpenFileForReading(path);
  if (fd < 0) throw FileError(errno, path);
  return ReadToEnd(fd, path);
}

}  // namespace marlune

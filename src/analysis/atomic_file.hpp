#pragma once

#include <string>

namespace marlune {

// A file that appears whole under its final name or not at all. The text goes to a temporary
// file beside the target, created when the object is made (so that an unwritable path is
// reported before any long work), and is renamed over the target by Commit. A file that was
// never committed is removed when the object goes.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Writes the whole text, flushes it to disk and renames the file to its final name.
  void Commit(const std::string& text);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
};

// Writes a whole file through an AtomicFile.
void WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace marlune

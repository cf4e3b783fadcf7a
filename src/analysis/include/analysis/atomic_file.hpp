#pragma once

#include <string>
#include <string_view>

namespace marlune {

// When a committed file is on the disk. kNow: Commit waits until the disk has confirmed it.
// kLater: Commit does not wait, and the caller hands the file, or the folder it ends up in, to a
// SyncBatch. Either way the file appears whole or not at all to other processes, and after the
// writing process is killed; only a crash of the machine can take back a kLater file that its
// SyncBatch had not yet confirmed.
enum class SyncMode { kNow, kLater };

// A file that appears whole under its final name or not at all. The text goes to a temporary
// file beside the target, created when the object is made (so that an unwritable path is
// reported before any long work), and is renamed over the target by Commit. A file that was
// never committed is removed when the object goes.
//
// A name that is a symbolic link to a file has that file replaced, and keeps the link. A name
// that is (or links to) a device, a pipe or a socket is written straight through, as a shell's
// redirection would: a rename would put a plain file in its place. A folder is refused at once.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path, SyncMode sync = SyncMode::kNow);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Adds text to the file. It is gathered in a small buffer, so that a long file can be written
  // piece by piece without being held whole.
  void Write(std::string_view text);
  // Writes what is left, flushes the file to disk and renames it to its final name.
  void Commit();
  // Write(text), then Commit().
  void Commit(std::string_view text);
  const std::string& path() const { return path_; }

 private:
  // Hands the buffer to the file and empties it.
  void Flush();
  // Hands the text to the file, opening a pipe that waits for its reader first.
  void WriteAll(std::string_view text);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary file's lock until it is renamed or removed
  SyncMode sync_;
  bool through_ = false;  // written straight into path_, which is not a plain file
  std::string target_;    // the file renamed over: path_, or the file its link leads to
  std::string buffer_;    // written, not yet handed to the file
};

// Writes a whole file through an AtomicFile.
void WriteFileAtomically(const std::string& path, std::string_view text,
                         SyncMode sync = SyncMode::kNow);

// Removes the temporary files that AtomicFile objects for `path` left behind when their process
// was killed before Commit: those beside the file a commit replaces whose names are the ones an
// AtomicFile gives them (".NAME.tmp-" and the characters the system adds) and whose writer no
// longer lives. A live writer holds a lock on its temporary file from its creation to its
// rename (on Windows the open file cannot be removed), so that one being written stays;
// anything else in the folder stays too. A file that cannot be removed is left as it is.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace marlune

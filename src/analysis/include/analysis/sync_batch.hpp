#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marlune {

// Makes files and folders that were put in place without waiting for the disk durable later,
// many at a time. A file renamed into place is whole for every other process, and after the
// process that wrote it is killed, as soon as the rename is done: what was written belongs to
// the system from then on. Only a crash of the machine itself (a power loss) can take back what
// the disk has not yet confirmed, and waiting for that confirmation file by file makes threads
// that write many small files take turns at the disk. A SyncBatch collects what its owner put in
// place and has it confirmed from a thread of its own, once the oldest of it has waited an
// interval, and at once on Flush: a crash costs at most what was added in the last interval.
//
// Confirming a path confirms its data, and for a folder every file and folder in it; and the
// entry of its name in the folder that holds it. Safe to use from several threads at once.
class SyncBatch {
 public:
  explicit SyncBatch(std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Confirms what is left. An error then is lost: Flush first to hear of it.
  ~SyncBatch();
  SyncBatch(const SyncBatch&) = delete;
  SyncBatch& operator=(const SyncBatch&) = delete;

  // How long the first of what is added may wait for the disk. Zero: Add confirms each path
  // before it returns, as a file that is committed at once would be.
  void SetInterval(std::chrono::milliseconds interval);

  // Takes a file or folder that is in place under its final name. Throws the RunError of an
  // earlier confirmation that failed in the background: what was added then may not be on the
  // disk.
  void Add(std::string path);
  // Confirms everything added so far before returning; throws RunError ("cannot write PATH:
  // REASON") when the system cannot. A path that has gone since it was added is passed over:
  // whoever removed or replaced it is answerable for it.
  void Flush();

 private:
  // The background thread: confirms what is waiting once the oldest of it is an interval old.
  void ConfirmInBackground();

  std::mutex mutex_;  // guards what follows, up to confirming_
  std::chrono::milliseconds interval_;
  std::condition_variable wake_;
  std::vector<std::string> waiting_;
  std::chrono::steady_clock::time_point oldest_;  // when the first of waiting_ came
  std::exception_ptr failure_;                    // of a confirmation in the background
  bool ending_ = false;
  std::thread thread_;  // started with the first Add
  // Held while paths are confirmed, so that Flush returns only after a confirmation under way
  // in the background is done too.
  std::mutex confirming_;
};

}  // namespace marlune

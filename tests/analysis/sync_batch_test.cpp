#include "analysis/sync_batch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/expect_error.hpp"
#include "model/error.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class SyncBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("marlune_sync_batch_" + std::to_string(static_cast<long>(getpid())));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "plain") << "text\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A scenario-like folder of two files and a folder inside.
  fs::path Folder(const std::string& name) const {
    const fs::path folder = dir_ / name;
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "report.json") << "{}\n";
    std::ofstream(folder / "inner" / "output.txt") << "1 1 20\r\n";
    return folder;
  }
  // A path no system can confirm: its folder is a file.
  std::string Unconfirmable() const { return (dir_ / "plain" / "x").string(); }
  std::string UnconfirmableError() const {
    return "cannot write " + Unconfirmable() + ": Not a directory";
  }

  fs::path dir_;
};

// Folders, files and paths that have gone since are confirmed or passed over without a word,
// also when many threads add them while the background confirms earlier ones; so are a pipe
// and a link that leads nowhere inside a folder, and a link given to a folder.
TEST_F(SyncBatchTest, ConfirmsWhatThreadsAddAndPassesOverWhatHasGone) {
  std::vector<std::string> folders;
  for (int i = 0; i < 40; ++i) folders.push_back(Folder("s" + std::to_string(i)).string());
  ASSERT_EQ(::mkfifo((dir_ / "s0" / "pipe").c_str(), 0600), 0);
  fs::create_symlink("nowhere", dir_ / "s0" / "link");
  fs::create_directory_symlink("s1", dir_ / "linked");
  folders.push_back((dir_ / "linked").string());
  SyncBatch batch(milliseconds(1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < folders.size(); i += 4) batch.Add(folders[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  batch.Add((dir_ / "plain").string());
  batch.Add((dir_ / "gone").string());
  const fs::path removed = Folder("removed");
  batch.Add(removed.string());
  fs::remove_all(removed);
  EXPECT_NO_THROW(batch.Flush());
}

// A path that cannot be confirmed is reported with its path: by Flush; by Add itself when every
// path is confirmed at once; and, when the background found it, by the next Add and Flush.
TEST_F(SyncBatchTest, WhatCannotBeConfirmedIsReported) {
  {
    SyncBatch batch(std::chrono::hours(1));
    batch.Add(Folder("a").string());
    batch.Add(Unconfirmable());
    EXPECT_RUN_ERROR(batch.Flush(), UnconfirmableError());
  }
  {
    SyncBatch batch(milliseconds(0));
    batch.Add(Folder("b").string());
    EXPECT_RUN_ERROR(batch.Add(Unconfirmable()), UnconfirmableError());
  }
  {
    SyncBatch batch(milliseconds(1));
    batch.Add(Unconfirmable());
    // The background has the path confirmed a millisecond later; ten seconds is for a busy
    // machine.
    std::string caught;
    for (int attempt = 0; attempt < 1000 && caught.empty(); ++attempt) {
      std::this_thread::sleep_for(milliseconds(10));
      try {
        batch.Add(Folder("c").string());
      } catch (const RunError& error) {
        caught = error.what();
      }
    }
    EXPECT_EQ(caught, UnconfirmableError());
    EXPECT_RUN_ERROR(batch.Flush(), UnconfirmableError());
  }
}

}  // namespace
}  // namespace marlune

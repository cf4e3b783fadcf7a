#include "analysis/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "model/error.hpp"

namespace marlune {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("marlune_atomic_" + std::to_string(static_cast<long>(getpid())));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Pieces around the size of the file's buffer, so that some fill it, some overflow it and
  // one is larger than it.
  static std::vector<std::string> Pieces() {
    return {"header\n", std::string(65530, 'a'), "bc", std::string(200000, 'd'), "", "end\n"};
  }
  static std::string Joined() {
    std::string text;
    for (const std::string& piece : Pieces()) text += piece;
    return text;
  }

  fs::path dir_;
};

// A file written in pieces holds them all, in order, and appears only when committed.
TEST_F(AtomicFileTest, PiecesAppearWholeOnCommit) {
  const fs::path file = dir_ / "results.csv";
  {
    AtomicFile out(file.string());
    for (const std::string& piece : Pieces()) out.Write(piece);
    EXPECT_FALSE(fs::exists(file));
    out.Commit();
  }
  EXPECT_EQ(Read(file), Joined());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A file abandoned before its commit leaves neither itself nor its temporary file, and an
// earlier file of that name stays as it was.
TEST_F(AtomicFileTest, UncommittedFileLeavesNothing) {
  const fs::path file = dir_ / "results.csv";
  std::ofstream(file) << "earlier\n";
  {
    AtomicFile out(file.string());
    for (const std::string& piece : Pieces()) out.Write(piece);
  }
  EXPECT_EQ(Read(file), "earlier\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A pipe is written through, piece by piece, and stays a pipe.
TEST_F(AtomicFileTest, PipeIsWrittenThrough) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return Read(fifo); });
  {
    AtomicFile out(fifo.string());
    for (const std::string& piece : Pieces()) out.Write(piece);
    out.Commit();
  }
  EXPECT_EQ(reader.get(), Joined());
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A folder is refused at once, by name.
TEST_F(AtomicFileTest, FolderIsRefused) {
  try {
    AtomicFile out(dir_.string());
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " + dir_.string() + ": Is a directory");
  }
}

// The names in the folder, hidden ones included, in order.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer killed before its commit leaves its temporary file, which RemoveStaleTemporaries
// clears away once the writer is gone. The temporary file of a live writer, in another process
// or in this one, stays; so does every file whose name is not one of a temporary of the target.
TEST_F(AtomicFileTest, StaleTemporariesGoOnceTheirWriterIsGone) {
  const fs::path file = dir_ / "results.csv";
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    AtomicFile out(file.string());
    out.Write("half a file\n");
    char c = 0;
    const bool told = ::write(ready[1], &c, 1) == 1;
    while (told && ::read(hold[0], &c, 1) < 0) {
    }
    ::_exit(0);  // never reached: the writer is killed
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::vector<std::string> killed = Names(dir_);
  ASSERT_EQ(killed.size(), 1u);
  ASSERT_EQ(killed[0].rfind(".results.csv.tmp-", 0), 0u) << killed[0];

  AtomicFile live(file.string());
  live.Write("whole\n");
  const std::vector<std::string> others = {".other.csv.tmp-Ab12Cd", ".results.csv.tmp-notes",
                                           ".results.csv.tmp-Ab12Cd.txt", "results.csv.tmp-Ab12Cd"};
  for (const std::string& name : others) std::ofstream(dir_ / name) << "mine\n";
  fs::create_directory(dir_ / ".results.csv.tmp-Fo1der");
  const std::vector<std::string> before = Names(dir_);
  RemoveStaleTemporaries(file.string());
  EXPECT_EQ(Names(dir_), before) << "a temporary file of a live writer went";

  ASSERT_EQ(::kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  RemoveStaleTemporaries(file.string());
  std::vector<std::string> after = before;
  after.erase(std::find(after.begin(), after.end(), killed[0]));
  EXPECT_EQ(Names(dir_), after);

  live.Commit();
  EXPECT_EQ(Read(file), "whole\n");
  for (const int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
}

}  // namespace
}  // namespace marlune

#include "analysis/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace marlune

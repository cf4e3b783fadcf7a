/*
 * Checks what happens when memory runs short, from the estimate to the recovery. The first test
 * lays out small copies of the Linux memory files and compares the bytes that LinuxAvailableMemory
 * works out from them. The second asks RequireMemory for sizes that must pass or be refused. The
 * last lets a batch outgrow a real limit in a child process and then runs another batch in the
 * same model.
 */
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/expect_error.hpp"
#include "common/temp_dir.hpp"
#include "model/batch.hpp"
#include "model/output_file.hpp"
#include "model/platform.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with its own macro, while Clang answers through
// __has_feature.
#define MARLUNE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The question stands in an #if of its own because a preprocessor without __has_feature could not
// parse it, even behind a defined() in the same condition.
#define MARLUNE_ADDRESS_SANITIZER 1
#endif
#endif

namespace marlune {
namespace {

using Files = std::map<std::string, std::string>;

// Writes the files under the working folder, making their folders.
void Lay(const Files& files) {
  // Folders that already exist are left alone, so files of one case may share a folder, as those
  // in cg/jobs/one do.
  for (const auto& [path, text] : files) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text);
  }
}

TEST(AvailableMemory, TheLeastOfTheSystemAndTheControlGroups) {
  const std::string meminfo = "MemTotal: 16000000 kB\nMemFree: 3000 kB\nMemAvailable: 8000 kB\n";
  // No value means that the memory is not known, which differs from 0, where a group has used up
  // its limit.
  struct Case {
    const char* name;
    Files files;
    std::optional<uint64_t> expected;
  };
  // The result is the smallest figure found. In the first v2 case 262144 of the 524288 bytes used
  // are inactive file cache and count as free, which leaves 1048576 - 262144 = 786432, less than
  // the 8192000 of meminfo. An ancestor counts as well: 600000 - 100000 = 500000 beats the group's
  // own 1048576. In v1 the limit of 2000000 less 1500000 - 100000 gives 600000, and the huge limit
  // of the last case loses against meminfo.
  const Case cases[] = {
      {"no meminfo", {}, std::nullopt},
      {"meminfo without the group file", {{"proc/meminfo", meminfo}}, 8000 * 1024},
      {"an old kernel: MemFree",
       {{"proc/meminfo", "MemTotal: 9 kB\nMemFree: 3000 kB\n"}},
       3000 * 1024},
      {"a meminfo without either", {{"proc/meminfo", "MemTotal: 9 kB\n"}}, std::nullopt},
      {"v2 group: limit less the usage that is not inactive file cache",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/jobs/one\n"},
        {"cg/jobs/one/memory.max", "1048576\n"},
        {"cg/jobs/one/memory.current", "524288\n"},
        {"cg/jobs/one/memory.stat", "anon 100\ninactive_file 262144\nactive_file 5\n"}},
       1048576 - (524288 - 262144)},
      {"v2: a tighter limit on an ancestor",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/jobs/one\n"},
        {"cg/jobs/one/memory.max", "1048576\n"},
        {"cg/jobs/one/memory.current", "0\n"},
        {"cg/jobs/memory.max", "600000\n"},
        {"cg/jobs/memory.current", "100000\n"}},
       500000},
      {"v2 without a limit",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/jobs/one\n"},
        {"cg/jobs/one/memory.max", "max\n"},
        {"cg/jobs/one/memory.current", "1\n"}},
       8000 * 1024},
      {"v2: a group path not in view, the limit at the root of the view",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/elsewhere/job\n"},
        {"cg/memory.max", "700000\n"},
        {"cg/memory.current", "200000\n"}},
       500000},
      {"v2: usage beyond the limit leaves nothing",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/\n"},
        {"cg/memory.max", "1000\n"},
        {"cg/memory.current", "5000\n"}},
       0},
      {"v1 memory controller among others",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/jobs/two\n0::/\n"},
        {"cg/memory/jobs/two/memory.limit_in_bytes", "2000000\n"},
        {"cg/memory/jobs/two/memory.usage_in_bytes", "1500000\n"},
        {"cg/memory/jobs/two/memory.stat", "cache 7\ntotal_inactive_file 100000\n"}},
       600000},
      {"v1 without a limit",
       {{"proc/meminfo", meminfo},
        {"proc/self/cgroup", "4:memory:/jobs/two\n"},
        {"cg/memory/jobs/two/memory.limit_in_bytes", "9223372036854771712\n"},
        {"cg/memory/jobs/two/memory.usage_in_bytes", "1500000\n"}},
       8000 * 1024},
  };
  for (const Case& c : cases) {
    // A new folder for each case: files left from an earlier one would change the result. The
    // ancestor's limit in cg/jobs, for example, would turn "v2 without a limit" into 500000.
    TempDir dir;
    Lay(c.files);
    EXPECT_EQ(platform::LinuxAvailableMemory("proc", "cg"), c.expected) << c.name;
  }
}

TEST(RequireMemory, RefusesWhatCannotFit) {
  RequireMemory(1 << 20, 1);  // small blocks are left to the allocator
  RequireMemory(0, 1);
  // The product of the two arguments does not fit in 64 bits here, while in the next call it is 2
  // to the 60th, which fits but is more than a machine has.
  EXPECT_RUN_ERROR(RequireMemory(UINT64_MAX, 2), "Out of memory");
  EXPECT_RUN_ERROR(RequireMemory(uint64_t{1} << 60, 1), "Out of memory");
}

#if defined(__linux__) && !defined(MARLUNE_ADDRESS_SANITIZER)
// The address space this process has mapped, in bytes.
rlim_t MappedBytes() {
  // The first number in statm is the total size in pages. If the file cannot be opened or read,
  // the result is 0.
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A population that nothing holds back grows until the memory it may have runs out. The
// batch ends with "Out of memory" rather than the process, and the next batch runs. The limit
// is set on the address space of a child process, so the allocator is refused as it would be
// under any limit the system imposes.
TEST(MemoryDeathTest, GrowthBeyondTheLimitIsOutOfMemoryAndTheNextBatchRuns) {
#if !defined(__linux__) || defined(MARLUNE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "needs a limit on the address space, which the address sanitizer rules out";
#else
  TempDir dir;
  // Every cell of the 20 by 20 map has code 2.
  std::string map = "20 20\n";
  for (int y = 0; y < 20; ++y) map += "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n";
  WriteFile("map.txt", map);
  // The statement runs in a child process, so the lowered limit cannot reach the other tests. The
  // limit is what the child has mapped already plus 192 MiB, since the space in use counts towards
  // it. Only the soft limit is lowered, which lets the child raise it again before the second run.
  // The parent sees nothing but the exit code: 0 for success, 1 for another ending of the first
  // batch, 2 for a list that is still large. The bound of 65536 is below the first run's N_INI of
  // 100000.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        rlimit lowered = limit;
        lowered.rlim_cur = MappedBytes() + (rlim_t{192} << 20);
        setrlimit(RLIMIT_AS, &lowered);
        Batch model;
        OutputFileWriter output("output.txt");
        model.Attach(output);
        ParameterTexts texts;
        texts.N_INI = "100000";
        texts.REP_PROB = texts.SURV_PROB = "1";
        texts.MAX_AGE = "1000";
        texts.BETAR = texts.BETAS = texts.BETAD = "0";
        model.SEED(1);
        std::string message = "none";
        try {
          model.RUN(texts);
        } catch (const RunError& error) {
          message = error.what();
        }
        setrlimit(RLIMIT_AS, &limit);
        if (message != "Out of memory") {
          std::fprintf(stderr, "the batch ended with: %s\n", message.c_str());
          // _Exit ends the child at once, without destructors or exit handlers.
          std::_Exit(1);
        }
        model.RUN(ParameterTexts{});
        // The next run's list is small again: the large one went back to the system.
        std::_Exit(model.population().POPULATION.capacity() <= 65536 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace marlune

// The room a memory cgroup leaves and the cores a CPU cgroup allows, read from a made-up tree of
// /proc and /sys/fs/cgroup files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory/Cgroup.h"
#include "tests/support/TempFolder.h"

namespace twinlex::test {
namespace {

namespace fs = std::filesystem;

// Builds small folder trees that imitate /proc and /sys/fs/cgroup, then checks what
// memory::cgroupMemoryRoom and memory::cgroupCpuLimit read from them. Two tests run through
// tables: a row holds the text of the two process files, the limit files under the mounts and the
// expected answer, treeOf writes these to a fresh folder, and the folder goes to the function as
// the root in place of the system's own. An empty optional stands for no limit found, which is a
// different answer from zero. The last test gives both functions a root with no files in it.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Mounts as a system with both versions shows them.
const char* const kMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// With this one version 2 mount, a process line "0::/box" leads to the folder sys/fs/cgroup/box,
// so the file paths in a row have to follow the path in its cgroup text.
const char* const kUnifiedOnly = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";

// One memory case. The three inputs have to agree with each other: the mount point from mountinfo
// joined with the path from cgroup gives the folder where the limit files are expected.
struct CgroupRow {
    const char* name;
    std::string mountinfo;
    // Each line is hierarchy number, controllers, path. Version 2 has number 0 and no controllers,
    // as in "0::/box"; version 1 names them, as in "4:memory:/jobs/7".
    std::string cgroup;                                   // /proc/self/cgroup
    // Paths have no leading slash, because joining an absolute path to the root would drop the
    // root and point at the real system.
    std::vector<std::pair<std::string, std::string>> files;  // under the root: contents
    // Bytes still free under the tightest limit. Empty means that no limit applies, while 0 means
    // a limit that is already used up, as in the row with 300 MiB used of 256.
    std::optional<std::uint64_t> room;
};

// Gives the text of a limit or usage file: the count in bytes, in decimal, with a line end. For
// example, mib(1) is "1048576\n".
std::string mib(std::uint64_t n) { return std::to_string(n * kMiB) + "\n"; }

std::vector<CgroupRow> rows() {
    // Room is the limit less the usage plus the inactive file cache, and the least over the levels
    // counts. So 256 - 250 + 200 gives 206 MiB in the file cache row. In the first version 1 row
    // 256 - 56 + 10 gives 210, which comes out only if total_inactive_file is read and not the
    // inactive_file line before it.
    return {
        {"version 2: limit less usage", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/memory.max", mib(256)}, {"sys/fs/cgroup/box/memory.current", mib(40)}},
         216 * kMiB},
        {"version 2: no limit", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/memory.max", "max\n"}, {"sys/fs/cgroup/box/memory.current", mib(40)}},
         std::nullopt},
        // A systemd slice sets the limit, the scope below it none.
        {"version 2: a parent's limit", kUnifiedOnly, "0::/work.slice/run.scope\n",
         {{"sys/fs/cgroup/work.slice/memory.max", mib(512)}, {"sys/fs/cgroup/work.slice/memory.current", mib(500)},
          {"sys/fs/cgroup/work.slice/run.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/work.slice/run.scope/memory.current", mib(100)}},
         12 * kMiB},
        {"version 2: the least of the levels", kUnifiedOnly, "0::/a/b\n",
         {{"sys/fs/cgroup/a/memory.max", mib(1024)}, {"sys/fs/cgroup/a/memory.current", mib(100)},
          {"sys/fs/cgroup/a/b/memory.max", mib(300)}, {"sys/fs/cgroup/a/b/memory.current", mib(100)}},
         200 * kMiB},
        {"version 2: the file cache it drops first is room", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/memory.max", mib(256)}, {"sys/fs/cgroup/box/memory.current", mib(250)},
          {"sys/fs/cgroup/box/memory.stat", "anon 1000\nfile 9\ninactive_file " + std::to_string(200 * kMiB) + "\n"}},
         206 * kMiB},
        {"version 2: over its limit", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/memory.max", mib(256)}, {"sys/fs/cgroup/box/memory.current", mib(300)}},
         0},
        // In a container's namespace its own cgroup is the root the mount shows.
        {"version 2: a container's own root", kUnifiedOnly, "0::/\n",
         {{"sys/fs/cgroup/memory.max", mib(256)}, {"sys/fs/cgroup/memory.current", mib(6)}},
         250 * kMiB},
        {"version 1: limit less usage", kMounts, "4:memory:/jobs/7\n3:pids:/\n0::/\n",
         {{"sys/fs/cgroup/memory/jobs/7/memory.limit_in_bytes", mib(256)},
          {"sys/fs/cgroup/memory/jobs/7/memory.usage_in_bytes", mib(56)},
          {"sys/fs/cgroup/memory/jobs/7/memory.stat", "cache 5\ninactive_file 7\ntotal_inactive_file " +
                                                          std::to_string(10 * kMiB) + "\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         210 * kMiB},
        {"version 1: unlimited", kMounts, "4:memory:/jobs/7\n0::/\n",
         {{"sys/fs/cgroup/memory/jobs/7/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/jobs/7/memory.usage_in_bytes", mib(56)}},
         std::nullopt},
        // A mount that shows a part of the hierarchy, as some containers have.
        {"version 1: a mount of a subtree", "50 40 0:36 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         "6:memory:/docker/abc\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", mib(128)}, {"sys/fs/cgroup/memory/memory.usage_in_bytes", mib(28)}},
         100 * kMiB},
        // Both versions mounted, each with its own limit.
        {"both versions: the smaller", kMounts, "4:memory:/j\n0::/j\n",
         {{"sys/fs/cgroup/memory/j/memory.limit_in_bytes", mib(400)}, {"sys/fs/cgroup/memory/j/memory.usage_in_bytes", "0\n"},
          {"sys/fs/cgroup/unified/j/memory.max", mib(300)}, {"sys/fs/cgroup/unified/j/memory.current", "0\n"}},
         300 * kMiB},
        {"a mount point with a space", "30 23 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n", "0::/box\n",
         {{"sys/fs/my cgroup/box/memory.max", mib(64)}, {"sys/fs/my cgroup/box/memory.current", "0\n"}},
         64 * kMiB},
        {"no memory hierarchy mounted", "44 36 0:40 / /sys/fs/cgroup/pids rw - cgroup cgroup rw,pids\n",
         "3:pids:/x\n", {}, std::nullopt},
        {"limit files unreadable", kUnifiedOnly, "0::/box\n", {{"sys/fs/cgroup/box/memory.max", "lots\n"}}, std::nullopt},
    };
}

// A made-up tree of the files a row names, under a fresh folder.
fs::path treeOf(const std::string& mountinfo, const std::string& cgroup,
                const std::vector<std::pair<std::string, std::string>>& files) {
    // A new folder for each call keeps the files of one row from being found while another is
    // checked. The caller has to remove it.
    const fs::path root = makeTempFolder("twinlex-cgroup-");
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads the tree. Binary mode keeps the line ends as given on
        // every platform.
        std::ofstream(root / path, std::ios::binary) << text;
    };
    write("proc/self/mountinfo", mountinfo);
    write("proc/self/cgroup", cgroup);
    for (const auto& [path, text] : files) write(path, text);
    return root;
}

TEST(CgroupMemoryRoom, ReadsEachVersionAndEveryLevelUp) {
    for (const CgroupRow& row : rows()) {
        SCOPED_TRACE(row.name);
        const fs::path root = treeOf(row.mountinfo, row.cgroup, row.files);
        // EXPECT rather than ASSERT, so that after a mismatch the folder is still removed and the
        // remaining rows still run.
        EXPECT_EQ(memory::cgroupMemoryRoom(root), row.room);
        removeTempFolder(root);
    }
}

// The CPU controller shares its mount with cpuacct, so the comma is part of the folder name as
// well as of the controller list, and "cpu" has to be found as one entry of that list.
const char* const kCpuMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "41 36 0:37 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

struct CpuRow {
    const char* name;
    std::string mountinfo;
    std::string cgroup;
    std::vector<std::pair<std::string, std::string>> files;
    // Whole cores, the quota divided by the period and rounded up: 150000 over 100000 gives 2, and
    // 50000 over 100000 gives 1, never 0. Empty means no quota, written "max" in version 2 and -1
    // in version 1.
    std::optional<std::size_t> cores;
};

TEST(CgroupCpuLimit, ReadsEachVersionRoundsUpAndTakesTheLeast) {
    // The parent is the tighter level in the row for the least of the levels, 2 cores against 8
    // below it, so reading only the process's own cgroup would give the wrong count.
    const std::vector<CpuRow> cpuRows = {
        {"version 2: two cores", kUnifiedOnly, "0::/box\n", {{"sys/fs/cgroup/box/cpu.max", "200000 100000\n"}}, 2},
        {"version 2: a part of a core is one", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/cpu.max", "50000 100000\n"}}, 1},
        {"version 2: one and a half is two", kUnifiedOnly, "0::/box\n",
         {{"sys/fs/cgroup/box/cpu.max", "150000 100000\n"}}, 2},
        {"version 2: no quota", kUnifiedOnly, "0::/box\n", {{"sys/fs/cgroup/box/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"version 2: a parent's quota under a scope without", kUnifiedOnly, "0::/work.slice/run.scope\n",
         {{"sys/fs/cgroup/work.slice/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/work.slice/run.scope/cpu.max", "max 100000\n"}},
         3},
        {"version 2: the least of the levels", kUnifiedOnly, "0::/a/b\n",
         {{"sys/fs/cgroup/a/cpu.max", "200000 100000\n"}, {"sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"}}, 2},
        {"version 1: quota over period", kCpuMounts, "5:cpu,cpuacct:/jobs/7\n4:memory:/jobs/7\n",
         {{"sys/fs/cgroup/cpu,cpuacct/jobs/7/cpu.cfs_quota_us", "400000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/jobs/7/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         4},
        {"version 1: no quota", kCpuMounts, "5:cpu,cpuacct:/jobs/7\n",
         {{"sys/fs/cgroup/cpu,cpuacct/jobs/7/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/jobs/7/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"a memory limit is no CPU limit", kUnifiedOnly, "0::/box\n", {{"sys/fs/cgroup/box/memory.max", mib(64)}},
         std::nullopt},
        {"unreadable", kUnifiedOnly, "0::/box\n", {{"sys/fs/cgroup/box/cpu.max", "lots 100000\n"}}, std::nullopt},
    };
    for (const CpuRow& row : cpuRows) {
        SCOPED_TRACE(row.name);
        const fs::path root = treeOf(row.mountinfo, row.cgroup, row.files);
        EXPECT_EQ(memory::cgroupCpuLimit(root), row.cores);
        removeTempFolder(root);
    }
}

TEST(CgroupMemoryRoom, NothingWithoutTheProcessFiles) {
    // The root exists but is empty, so even proc/self/mountinfo and proc/self/cgroup cannot be
    // opened. Both functions have to answer that there is no limit, not zero and not an exception.
    const fs::path root = makeTempFolder("twinlex-cgroup-");
    EXPECT_EQ(memory::cgroupMemoryRoom(root), std::nullopt);
    EXPECT_EQ(memory::cgroupCpuLimit(root), std::nullopt);
    removeTempFolder(root);
}

}  // namespace
}  // namespace twinlex::test

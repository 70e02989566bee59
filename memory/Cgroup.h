#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

// What a control group (a container, a systemd slice) still lets this process take, read from the
// files Linux keeps under /proc and /sys/fs/cgroup. Portable code: it only reads files, so it is
// tested on a made-up tree, and finds nothing where there are none.
namespace twinlex::memory {

// For each memory cgroup from this process's up to the root of its hierarchy, version 2
// (memory.max less memory.current) and version 1 (memory.limit_in_bytes less
// memory.usage_in_bytes): the least room any of them leaves. The file cache a cgroup drops first
// (its inactive_file) counts as room. Nothing when no cgroup sets a limit or none can be read.
// `root` is put before every path read: "/" but in tests.
std::optional<std::uint64_t> cgroupMemoryRoom(const std::filesystem::path& root);

// The cores' worth of time the CPU cgroups from this process's up to the root allow, the least
// of them: version 2's cpu.max ("QUOTA PERIOD"), version 1's cpu.cfs_quota_us over
// cpu.cfs_period_us, rounded up, at least 1. Nothing when none sets a quota.
std::optional<std::size_t> cgroupCpuLimit(const std::filesystem::path& root);

}  // namespace twinlex::memory

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// The memory a control group (a container, a systemd slice) still lets this process take, read
// from the files Linux keeps under /proc and /sys/fs/cgroup. Portable code: it only reads files,
// so it is tested on a made-up tree.
namespace twinlex::cli::spill {

// For each memory cgroup from this process's up to the root of its hierarchy, version 2
// (memory.max less memory.current) and version 1 (memory.limit_in_bytes less
// memory.usage_in_bytes): the least room any of them leaves. The file cache a cgroup drops first
// (its inactive_file) counts as room. Nothing when no cgroup sets a limit or none can be read.
// `root` is put before every path read: "/" but in tests.
std::optional<std::uint64_t> cgroupMemoryRoom(const std::filesystem::path& root);

}  // namespace twinlex::cli::spill

// The Windows side of the thread seam (Threads.h).
#include "memory/ThreadsSystem.h"
#include "memory/Threads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinlex::memory {

namespace detail {

// Console control events come on a thread of their own: no thread here takes them.
std::thread threadWithoutSignals(std::function<void()> work) { return std::thread(std::move(work)); }

std::size_t affinityCores() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 0;
    const auto inMask = static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
    // The mask covers one processor group; a process free to use them all may use every one.
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return process == system && active > inMask ? static_cast<std::size_t>(active) : inMask;
}

}  // namespace detail

// Windows has no cgroups; a job object's CPU rate is not read.
std::size_t usableCores() noexcept {
    std::size_t cores = detail::affinityCores();
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::max<std::size_t>(cores, 1);
}

}  // namespace twinlex::memory

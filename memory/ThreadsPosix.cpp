// The POSIX side of the thread seam (Threads.h).
#include "memory/ThreadsSystem.h"
#include "memory/Threads.h"
#include "memory/Cgroup.h"

#include <algorithm>
#include <csignal>
#include <system_error>
#include <utility>

#include <pthread.h>
#if defined(__linux__)
#include <sched.h>
#endif

namespace twinlex::memory {

namespace detail {

std::thread threadWithoutSignals(std::function<void()> work) {
    // A new thread starts with its creator's mask: block everything around its start.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

std::size_t affinityCores() noexcept {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    return 0;
}

}  // namespace detail

std::size_t usableCores() noexcept {
    std::size_t cores = detail::affinityCores();
    if (cores == 0) cores = std::thread::hardware_concurrency();
    try {
        if (const auto limit = cgroupCpuLimit("/")) cores = std::min(cores == 0 ? *limit : cores, *limit);
    } catch (...) {
        // A cgroup tree that cannot be read sets no limit.
    }
    return std::max<std::size_t>(cores, 1);
}

}  // namespace twinlex::memory

#pragma once
// Threads for work that divides, below the engine and the documents: how many cores this process
// may use, and a way to run tasks on them. The system calls are in ThreadsPosix.cpp and
// ThreadsWin32.cpp; the cgroup files are read by Cgroup.cpp.

#include <cstddef>
#include <functional>

namespace twinlex::memory {

// The cores this process may run on: its affinity mask (or every core, where the system has no
// mask to ask), fewer where its cgroup's CPU quota allows less. At least one.
std::size_t usableCores() noexcept;

// Runs task(0) ... task(count - 1), at most `threads` at once: on this thread and on up to
// threads - 1 others of a pool kept for the process's life, which take no signals (so a blocking
// read on the calling thread still returns early on Ctrl-C). Returns once every task has ended,
// rethrowing what the lowest-numbered task that threw threw. Where no thread can be started, the
// tasks run on fewer threads, at worst all on this one. Callers on several threads may share the
// pool at once.
void runTasks(std::size_t threads, std::size_t count, const std::function<void(std::size_t)>& task);

// Faults in the pages of [data, data + bytes) (see populatePages) on up to `threads` threads.
void populateOnThreads(void* data, std::size_t bytes, std::size_t threads);

}  // namespace twinlex::memory

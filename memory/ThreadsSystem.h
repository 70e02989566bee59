#pragma once
// What Threads.cpp asks of each platform (ThreadsPosix.cpp, ThreadsWin32.cpp).

#include <cstddef>
#include <functional>
#include <thread>

namespace twinlex::memory::detail {

// A thread that never takes a signal. Throws std::system_error when none can be started.
std::thread threadWithoutSignals(std::function<void()> work);

// The processors in this process's affinity mask; 0 when the system cannot tell.
std::size_t affinityCores() noexcept;

}  // namespace twinlex::memory::detail

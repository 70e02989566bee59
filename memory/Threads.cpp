#include "memory/Threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "memory/Memory.h"
#include "memory/ThreadsSystem.h"

namespace twinlex::memory {

void runTasks(std::size_t threads, std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    std::vector<std::exception_ptr> thrown(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                task(i);
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(threads, count);
    if (wanted > 1) helpers.reserve(wanted - 1);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            helpers.push_back(detail::threadWithoutSignals(work));
        } catch (const std::system_error&) {
            break;  // the threads started, and this one, take the rest
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& error : thrown) {
        if (error) std::rethrow_exception(error);
    }
}

void populateOnThreads(void* data, std::size_t bytes, std::size_t threads) {
    // Shares of whole huge pages, so that no two threads fault in one.
    constexpr std::size_t kShare = std::size_t{8} << 20;
    auto* const begin = static_cast<unsigned char*>(data);
    const std::size_t shares = (bytes + kShare - 1) / kShare;
    runTasks(threads, shares, [&](std::size_t k) {
        const std::size_t from = k * kShare;
        populatePages(begin + from, std::min(kShare, bytes - from));
    });
}

}  // namespace twinlex::memory

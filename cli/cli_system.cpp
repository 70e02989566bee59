// The portable part of the command-line tool's system seam (cli_system.h); each platform's own
// calls are in cli_system_posix.cpp and cli_system_win32.cpp.
#include "cli/cli_system.h"

#include <filesystem>
#include <system_error>

#include "documents/FileAccess.h"

namespace twinlex::cli::sys {

// Holds the flag an interrupt sets, two waits that poll it between one-millisecond sleeps, and a
// runner for two pieces of work at once. runBeside() gives the second piece to a
// signallessThread() and collects what both threw, so neither exception hides the other.
std::atomic<int> detail::interruptFlag{0};

void waitForInterrupt(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!interrupted() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void waitUntilExists(std::string_view path, std::chrono::milliseconds limit) {
    const std::filesystem::path file = documents::pathFromUtf8(path);
    const auto end = std::chrono::steady_clock::now() + limit;
    std::error_code ignored;
    while (!std::filesystem::exists(file, ignored) && !interrupted() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::array<std::exception_ptr, 2> runBeside(const std::function<void()>& here,
                                            const std::function<void()>& there) {
    // Slot 0 is for `here`, slot 1 for `there`. The worker writes only its own slot, and the join
    // comes before the return, so no lock is needed.
    std::array<std::exception_ptr, 2> thrown;
    auto guarded = [](const std::function<void()>& work, std::exception_ptr& error) {
        try {
            work();
        } catch (...) {
            // An exception leaving the worker's function would end the process, as would one from
            // `here` that destroyed a joinable worker.
            error = std::current_exception();
        }
    };
    std::thread worker;
    try {
        worker = signallessThread([&] { guarded(there, thrown[1]); });
    } catch (const std::system_error&) {
    }
    guarded(here, thrown[0]);
    if (worker.joinable()) {
        worker.join();
    } else {
        guarded(there, thrown[1]);
    }
    return thrown;
}

}  // namespace twinlex::cli::sys

// The POSIX side of the command-line tool's system seam (cli_system.h).
#include "cli/cli_system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace twinlex::cli::sys {

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
    int none = 0;
    // The first signal is the one the process ends by.
    detail::interruptFlag.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

IoResult failure(int error) {
    if (error == EPIPE) return {IoStatus::BrokenPipe, std::strerror(error)};
    return {IoStatus::Failed, std::strerror(error)};
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns to look at the flag
    for (const int signal : kInterruptSignals) sigaction(signal, &action, nullptr);
}

void endByInterruptSignal() {
    const int signal = detail::interruptFlag.load(std::memory_order_relaxed);
    if (signal != SIGTERM && signal != SIGHUP) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void endByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);  // an inherited mask must not hold it
    std::raise(SIGPIPE);
}

std::thread signallessThread(std::function<void()> work) {
    // The new thread inherits the blocked signals.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

bool isTerminal(int fd) noexcept { return ::isatty(fd) == 1; }

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

bool terminalTakesEscapes() noexcept {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

void returnLargeBlocksToSystem() noexcept {
#if defined(__GLIBC__)
    // glibc raises its mmap threshold each time a large block is freed, after which blocks of up
    // to 32 MiB come from the heap and stay resident once freed: a tenth more peak memory on
    // million-line lists. A fixed threshold keeps every large block mapped on its own.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

IoResult writeAll(int fd, std::string_view bytes, OnInterrupt onInterrupt) {
    while (!bytes.empty()) {
        if (onInterrupt == OnInterrupt::Stop && interrupted()) return {IoStatus::Interrupted, {}};
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

IoResult readAll(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(bytes.size() + static_cast<std::size_t>(info.st_size) + 1);
    std::size_t chunk = 1 << 16;
    for (;;) {
        if (interrupted()) return {IoStatus::Interrupted, {}};
        if (bytes.capacity() - bytes.size() < chunk) bytes.reserve(bytes.size() * 2 + chunk);
        const std::size_t old = bytes.size();
        const std::size_t room = bytes.capacity() - old;
        bytes.resize(old + room);
        const ssize_t n = ::read(fd, bytes.data() + old, room);
        const int error = errno;
        bytes.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n == 0) return {};
        if (n < 0 && error != EINTR) return failure(error);
    }
}

}  // namespace twinlex::cli::sys

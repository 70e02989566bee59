#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The few operating-system services the command-line tool needs, behind one seam: a portable part
// (cli_system.cpp) and one file per platform (cli_system_posix.cpp, cli_system_win32.cpp).
namespace twinlex::cli::sys {

inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// The arguments after the program's name, as UTF-8 (on Windows from the wide command line, not
// in the ANSI code page). Turn one into a path with documents::pathFromUtf8.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing the console) set a flag that the run polls, instead of ending the process
// mid-write. Blocking reads and writes on pipes and terminals return early then, so the flag is
// seen promptly.
void installInterruptHandler();
// After an interrupt has been handled: a SIGTERM or SIGHUP ends the process by that signal again
// (its default action), so the caller sees how it ended; Ctrl-C returns, for exit status 130.
void endByInterruptSignal();
namespace detail {
// The signal seen, or 0. Atomic, not only volatile: the writer threads read it too. Lock-free, so
// the handler may set it.
extern std::atomic<int> interruptFlag;
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace detail
// Inline: the run asks after every item.
inline bool interrupted() noexcept { return detail::interruptFlag.load(std::memory_order_relaxed) != 0; }
// Sleeps until interrupted() or until `limit` has passed.
void waitForInterrupt(std::chrono::milliseconds limit);
// Sleeps until `path` exists, interrupted() or `limit` has passed.
void waitUntilExists(std::string_view path, std::chrono::milliseconds limit);

// A write to a closed pipe, or past the file size limit, then fails with an error instead of
// killing the process.
void ignoreWriteSignals();

// Ends the process by SIGPIPE, its default action restored, as shell tools end when their reader
// has gone (status 141 in a shell). Returns only if the signal could not end it (always on
// Windows, which has no such signal: the caller's failure status stands).
void endByBrokenPipe();

bool isTerminal(int fd) noexcept;
// Whether standard error's terminal takes escape sequences: not where TERM is unset, empty or
// "dumb"; on Windows, where the console's VT mode could be turned on.
bool terminalTakesEscapes() noexcept;

// Keeps large blocks out of the heap, so that the big lists freed during a run are returned to
// the system at once instead of staying resident.
void returnLargeBlocksToSystem() noexcept;

// A thread that never takes a signal, so Ctrl-C reaches the main thread (a blocking read there
// returns early). Throws std::system_error when no thread can be started.
std::thread signallessThread(std::function<void()> work);

// Runs `here` on this thread while `there` runs on another, which never takes the interrupt
// signal (so a blocking read here still returns early on Ctrl-C). Returns once both are done,
// with what each threw: here's first. Without a second thread, runs them one after the other.
std::array<std::exception_ptr, 2> runBeside(const std::function<void()>& here,
                                            const std::function<void()>& there);

enum class IoStatus { Ok, Interrupted, BrokenPipe, Failed };

struct IoResult {
    IoStatus status = IoStatus::Ok;
    std::string reason;  // the system's description of a failure
};

enum class OnInterrupt { Stop, Continue };

// Writes all bytes, retrying short writes. Stops early when interrupted(), unless told not to.
IoResult writeAll(int fd, std::string_view bytes, OnInterrupt onInterrupt = OnInterrupt::Stop);
// Appends everything up to end of file to `bytes`. Stops early when interrupted().
IoResult readAll(int fd, std::string& bytes);

}  // namespace twinlex::cli::sys

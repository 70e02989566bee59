// The Windows side of the command-line tool's system seam (cli_system.h).
#include "cli/cli_system.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <algorithm>

#include "documents/FileAccess.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace twinlex::cli::sys {

namespace {

// Carries the tool's input, output and interrupts over to Win32 handles, UTF-16 text and console
// events. writeAll() sends console output through writeConsole(), which converts it to UTF-16, and
// writes anything else as raw bytes. Console events set the shared interrupt flag, which the read
// and write loops look at between system calls.
std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted or written.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
    return text;
}

// An empty text returns early because the conversion call treats a length of 0 as an error. Units
// are not characters: a four-byte UTF-8 sequence becomes two.
std::wstring toWide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
    return wide;
}

HANDLE handleOf(int fd) {
    switch (fd) {
        case kStdin: return GetStdHandle(STD_INPUT_HANDLE);
        case kStdout: return GetStdHandle(STD_OUTPUT_HANDLE);
        default: return GetStdHandle(STD_ERROR_HANDLE);
    }
}

// The NUL device is a character device too; only a real console also answers GetConsoleMode.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

IoResult failure(DWORD error) {
    // A pipe whose reader has gone.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA)
        return {IoStatus::BrokenPipe, documents::systemErrorText(static_cast<int>(error))};
    return {IoStatus::Failed, documents::systemErrorText(static_cast<int>(error))};
}

// The system calls this on a thread of its own, so the flag must be atomic. The exchange succeeds
// only from 0, which keeps the first event when more follow.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    detail::interruptFlag.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    // A closing console ends the process when this returns: give the run a moment to clean up.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
    // TRUE marks the event as handled, so the default handler does not end the process on Ctrl-C.
    return TRUE;
}

// The console takes UTF-16 and shows it in any code page; a partial UTF-8 sequence at the end
// of one write is kept for the next.
IoResult writeConsole(HANDLE console, std::string_view bytes, OnInterrupt onInterrupt) {
    // One per thread, so that writers on different threads do not mix their partial sequences.
    static thread_local std::string held;
    std::string text = std::exchange(held, std::string());
    text.append(bytes);
    std::size_t whole = text.size();
    // Looks back for the last lead byte. For a text ending in E2 82, back = 1 is a continuation
    // byte and back = 2 finds E2, which needs 3 bytes, so both are held until the next write
    // brings the third. After C3 A9 the need equals back and nothing is held. Three steps suffice,
    // as a cut sequence has at most three bytes.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) whole = text.size() - back;
        break;
    }
    held = text.substr(whole);
    std::wstring wide = toWide(std::string_view(text).substr(0, whole));
    std::wstring_view left = wide;
    while (!left.empty()) {
        if (onInterrupt == OnInterrupt::Stop && interrupted()) return {IoStatus::Interrupted, {}};
        DWORD written = 0;
        // Blocks of at most 16384 units let the flag be seen during a long text: 40000 units go as
        // 16384, 16384 and 7232.
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 14));
        if (!WriteConsoleW(console, left.data(), count, &written, nullptr)) return failure(GetLastError());
        left.remove_prefix(written);
    }
    return {};
}

}  // namespace

std::vector<std::string> utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    // The array and its strings are one block, so the single LocalFree below releases them all;
    // toUtf8 has copied each by then.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void installInterruptHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// No signal to end by: the caller's exit status tells an interrupt.
void endByInterruptSignal() {}

void ignoreWriteSignals() {}

void endByBrokenPipe() {}

// Console events arrive on a thread the system makes, so there is no signal mask to set here.
std::thread signallessThread(std::function<void()> work) { return std::thread(std::move(work)); }

bool isTerminal(int fd) noexcept { return isConsole(handleOf(fd)); }

bool terminalTakesEscapes() noexcept {
    const char* term = std::getenv("TERM");
    // An unset TERM does not rule escapes out here, unlike on POSIX; the console's own mode
    // decides.
    if (term != nullptr && (*term == '\0' || std::strcmp(term, "dumb") == 0)) return false;
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// The Windows heap returns large blocks to the system by itself.
void returnLargeBlocksToSystem() noexcept {}

IoResult writeAll(int fd, std::string_view bytes, OnInterrupt onInterrupt) {
    const HANDLE handle = handleOf(fd);
    if (isConsole(handle)) return writeConsole(handle, bytes, onInterrupt);
    while (!bytes.empty()) {
        if (onInterrupt == OnInterrupt::Stop && interrupted()) return {IoStatus::Interrupted, {}};
        DWORD written = 0;
        // WriteFile takes a 32-bit count. Without the cap, exactly 4 GiB would be cast to 0; with
        // it, 3 GiB goes out in three writes.
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        if (!WriteFile(handle, bytes.data(), count, &written, nullptr)) return failure(GetLastError());
        bytes.remove_prefix(written);
    }
    return {};
}

IoResult readAll(int fd, std::string& bytes) {
    const HANDLE handle = handleOf(fd);
    LARGE_INTEGER size{};
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart > 0)
        bytes.reserve(bytes.size() + static_cast<std::size_t>(size.QuadPart) + 1);
    const std::size_t chunk = 1 << 16;
    for (;;) {
        if (interrupted()) return {IoStatus::Interrupted, {}};
        // Growth more than doubles, so copying stays proportional to the input: an empty string
        // gets room for at least 65536 bytes, and a full 65536 grows to at least 196608.
        if (bytes.capacity() - bytes.size() < chunk) bytes.reserve(bytes.size() * 2 + chunk);
        const std::size_t old = bytes.size();
        const std::size_t room = std::min<std::size_t>(bytes.capacity() - old, DWORD{1} << 30);
        bytes.resize(old + room);
        DWORD got = 0;
        const BOOL read = ReadFile(handle, bytes.data() + old, static_cast<DWORD>(room), &got, nullptr);
        // Taken before the resize, which might call something that changes the thread's last
        // error.
        const DWORD error = read ? 0 : GetLastError();
        // Cuts off the unused room, so on every return `bytes` holds its earlier content plus only
        // what was read.
        bytes.resize(old + got);
        // A pipe whose writer has gone has ended.
        if (!read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return failure(error);
        if (got == 0) return {};
    }
}

}  // namespace twinlex::cli::sys

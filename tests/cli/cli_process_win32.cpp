// Starts twinlex-cli on Windows: CreateProcessW with its standard streams on pipes, each pipe
// served by a thread of its own.
#include "cli_process.h"

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinlex::test {

namespace {

std::wstring wide(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here. The
    // first call below measures and the second fills; with an explicit length neither adds a
    // terminator.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), units);
    return out;
}

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    // Quoting every argument also preserves empty ones, which become "".
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become three
        // backslashes and a quote, while the backslash in a\b stays single.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// This process's environment with `changes` (NAME=value sets, NAME alone unsets) applied, as a
// block for CreateProcessW.
std::wstring environmentWith(const std::vector<std::string>& changes) {
    // The search starts at index 1 because Windows keeps entries such as =C:=C:\dir, whose name
    // itself begins with '='.
    const auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
    std::vector<std::wstring> wideChanges;
    for (const auto& change : changes) wideChanges.push_back(wide(change));
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* e = strings; *e != L'\0'; e += wcslen(e) + 1) {
        const std::wstring entry(e);
        bool changed = false;
        // Windows environment names ignore case, so a change to Path must also replace PATH.
        for (const auto& change : wideChanges) changed = changed || _wcsicmp(nameOf(change).c_str(), nameOf(entry).c_str()) == 0;
        if (!changed) block += entry + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& change : wideChanges) {
        if (change.find(L'=') != std::wstring::npos) block += change + L'\0';
    }
    // Each entry carries its own terminator, and this additional one marks the end of the block.
    block += L'\0';
    return block;
}

void closeHandle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

// Shared between the test's thread and up to three pipe threads. The mutex guards `outcome` and
// `open` while the readers run, and `changed` wakes pumpUntil(). The threads hold pointers into
// this object, so they must be joined before it is destroyed.
struct Child::State {
    PROCESS_INFORMATION process{};
    HANDLE in = nullptr, out = nullptr, err = nullptr;
    HANDLE threads[3] = {nullptr, nullptr, nullptr};
    std::string input;
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;  // output pipes still read
    Outcome outcome;

    struct Reader {
        State* state;
        HANDLE pipe;
        std::string Outcome::*sink;
    };
    Reader readers[2];

    static DWORD WINAPI read(void* context) {
        Reader& reader = *static_cast<Reader*>(context);
        char buffer[1 << 16];
        DWORD got = 0;
        // ReadFile runs without the lock, so a silent child doesn't block the test's thread. The
        // loop ends when the write end is closed or the read is cancelled.
        while (ReadFile(reader.pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
            const std::lock_guard lock(reader.state->mutex);
            (reader.state->outcome.*reader.sink).append(buffer, got);
            reader.state->changed.notify_all();
        }
        const std::lock_guard lock(reader.state->mutex);
        // Tells a waiting pumpUntil() that this pipe will bring no more data, even if its
        // condition never came true.
        --reader.state->open;
        reader.state->changed.notify_all();
        return 0;
    }

    static DWORD WINAPI write(void* context) {
        State& state = *static_cast<State*>(context);
        std::string_view left = state.input;
        DWORD put = 0;
        // Goes on in pieces of at most 65536 bytes until all is written or the write fails, as it
        // does when the child has closed its input.
        while (!left.empty() &&
               WriteFile(state.in, left.data(), static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 16)), &put,
                         nullptr)) {
            left.remove_prefix(put);
        }
        // Closing the pipe gives the child end of file; without it a child that reads to the end
        // would wait forever.
        closeHandle(state.in);
        return 0;
    }
};

Child::Child(const Launch& launch) : s_(std::make_unique<State>()) {
    if (launch.stderrTerminal) throw std::runtime_error("no pseudo-terminal on Windows");
    s_->input = launch.input;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    if (!CreatePipe(&childIn, &s_->in, &inherited, 0) || !CreatePipe(&s_->err, &childErr, &inherited, 0))
        throw std::runtime_error("CreatePipe failed");
    if (launch.outputPath.empty()) {
        if (!CreatePipe(&s_->out, &childOut, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
    } else {
        // OPEN_EXISTING requires the file to be there already. It is opened in this process, so a
        // relative path does not depend on launch.cwd.
        childOut = CreateFileW(wide(launch.outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherited, OPEN_EXISTING, 0, nullptr);
        if (childOut == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + launch.outputPath);
    }
    // The test's own ends stay here.
    for (HANDLE mine : {s_->in, s_->out, s_->err}) {
        // CreatePipe made both ends inheritable. A child holding the write end of its own input
        // would never see end of file on it.
        if (mine != nullptr) SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    }

    std::wstring line;
    // CreateProcessW gets no separate program name and takes it from the start of this line, so
    // the quotes keep a path with spaces in one piece.
    appendQuoted(line, wide(TWINLEX_CLI));
    for (const auto& argument : launch.args) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }
    std::wstring environment = environmentWith(launch.env);
    const std::wstring folder = wide(launch.cwd);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    // wine now and then fails to start a process while the machine is busy (ERROR_INTERNAL_ERROR,
    // the child never ran): that is tried again, a few times, and any other failure is not.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) Sleep(200);
        // The line is passed as a writable buffer because CreateProcessW may modify it. The new
        // process group lets signal() address this child alone.
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(),
                                 folder.empty() ? nullptr : folder.c_str(), &startup, &s_->process);
        error = GetLastError();
        if (started || error != ERROR_INTERNAL_ERROR) break;
    }
    // Must happen before reading starts: while this process keeps a write end open, the readers
    // would not see the output end.
    for (HANDLE* theirs : {&childIn, &childOut, &childErr}) closeHandle(*theirs);
    if (!started) throw std::runtime_error("CreateProcessW " TWINLEX_CLI " failed: " + std::to_string(error));

    s_->readers[0] = {s_.get(), s_->out, &Outcome::out};
    s_->readers[1] = {s_.get(), s_->err, &Outcome::err};
    for (int k = 0; k < 2; ++k) {
        // With outputPath set there is no output pipe, so no thread is started for it and `open`
        // counts standard error alone.
        if (s_->readers[k].pipe == nullptr) continue;
        ++s_->open;
        s_->threads[k] = CreateThread(nullptr, 0, &State::read, &s_->readers[k], 0, nullptr);
    }
    if (s_->input.empty()) {
        closeHandle(s_->in);
    } else {
        s_->threads[2] = CreateThread(nullptr, 0, &State::write, s_.get(), 0, nullptr);
    }
}

Child::~Child() {
    // Ending the process first breaks its pipes, which releases threads blocked on them; joining
    // first could wait forever. The pipe handles are closed after the joins, when no thread uses
    // them any more.
    if (s_->process.hProcess != nullptr) {
        TerminateProcess(s_->process.hProcess, 1);
        WaitForSingleObject(s_->process.hProcess, INFINITE);
    }
    for (HANDLE& thread : s_->threads) {
        if (thread == nullptr) continue;
        WaitForSingleObject(thread, INFINITE);
        closeHandle(thread);
    }
    closeHandle(s_->in);
    closeHandle(s_->out);
    closeHandle(s_->err);
    closeHandle(s_->process.hProcess);
    closeHandle(s_->process.hThread);
}

bool Child::pumpUntil(const std::function<bool(const std::string&, const std::string&)>& done,
                      std::chrono::seconds limit) {
    std::unique_lock lock(s_->mutex);
    // `done` runs with the mutex held, so the readers can't change the strings under it. It is
    // evaluated again after the wait, since the wait also ends when both pipes close or time runs
    // out.
    s_->changed.wait_for(lock, limit, [&] { return done(s_->outcome.out, s_->outcome.err) || s_->open == 0; });
    return done(s_->outcome.out, s_->outcome.err);
}

void Child::closeOutput() {
    // The reader blocked on the pipe lets go of it first.
    if (s_->threads[0] != nullptr) {
        // Joining the reader before closing the handle also makes sure that no ReadFile is using
        // it.
        CancelSynchronousIo(s_->threads[0]);
        WaitForSingleObject(s_->threads[0], INFINITE);
        closeHandle(s_->threads[0]);
    }
    closeHandle(s_->out);
}

bool Child::signal(int sig) {
    // Ctrl-C is disabled in a process started with CREATE_NEW_PROCESS_GROUP, so Ctrl-Break is
    // sent. The child's process id is also the id of its group.
    if (sig == SIGINT) return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, s_->process.dwProcessId) != 0;
    // Other signals end the process with 128 plus the signal number, so signal 15 gives exit code
    // 143.
    return TerminateProcess(s_->process.hProcess, 128 + static_cast<UINT>(sig)) != 0;
}

int Child::pid() const { return static_cast<int>(s_->process.dwProcessId); }

Outcome Child::finish(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const bool ended = pumpUntil([](const auto&, const auto&) { return false; }, limit) || s_->open == 0;
    // The wait for the process gets what the output left of the limit, so both together stay
    // within it. A process can close its outputs and still be running.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!ended || WaitForSingleObject(s_->process.hProcess, static_cast<DWORD>(std::max<long long>(left.count(), 0))) !=
                      WAIT_OBJECT_0) {
        TerminateProcess(s_->process.hProcess, 1);
        WaitForSingleObject(s_->process.hProcess, INFINITE);
        // After a timeout the readers may still be appending to `outcome`, hence the lock.
        const std::lock_guard lock(s_->mutex);
        s_->outcome.err += "\n[test: killed after the time limit]";
    }
    DWORD status = 0;
    GetExitCodeProcess(s_->process.hProcess, &status);
    // closeHandle() also clears the handle, which tells the destructor that there is no process
    // left to terminate.
    closeHandle(s_->process.hProcess);
    closeHandle(s_->process.hThread);
    // Output can still be in the pipes after the process has ended. Joining the readers makes
    // `outcome` complete and lets the lines below use it without the lock.
    for (HANDLE& thread : s_->threads) {
        if (thread == nullptr) continue;
        WaitForSingleObject(thread, INFINITE);
        closeHandle(thread);
    }
    // `signal` stays 0 on Windows. A crash code such as 0xC0000005 becomes a negative exit code.
    s_->outcome.exitCode = static_cast<int>(status);
    return s_->outcome;
}

Outcome runCli(const Launch& launch) { return Child(launch).finish(); }

Outcome runCli(std::vector<std::string> args) { return runCli(Launch{std::move(args)}); }

}  // namespace twinlex::test

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace twinlex::test {

// Whether Launch::withStderrOnTerminal() can be had: Windows has no pseudo-terminal that a test
// can read back.
#if defined(_WIN32)
inline constexpr bool kHasPseudoTerminal = false;
#else
inline constexpr bool kHasPseudoTerminal = true;
#endif

// How a finished child ended and what it wrote.
struct Outcome {
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct Launch {
    explicit Launch(std::vector<std::string> arguments) : args(std::move(arguments)) {}
    Launch& withInput(std::string bytes) { return input = std::move(bytes), *this; }
    Launch& withEnv(std::string nameIsValue) {
        return env.push_back(std::move(nameIsValue)), *this;
    }
    Launch& inFolder(std::string folder) { return cwd = std::move(folder), *this; }
    Launch& withOutputTo(std::string path) { return outputPath = std::move(path), *this; }
    Launch& withStderrOnTerminal() { return stderrTerminal = true, *this; }
    Launch& withOutputClosed() { return outputClosed = true, *this; }

    std::vector<std::string> args;  // without the program
    std::string input;              // written to its standard input, which is then closed
    std::vector<std::string> env;   // NAME=value over this process's environment; NAME unsets
    std::string cwd;                // empty: this process's
    std::string outputPath;         // standard output goes to this file instead of a pipe
    bool stderrTerminal = false;    // standard error is a pseudo-terminal (raw: bytes as written)
    // Standard output is a pipe whose reader is gone before the program starts, so its first
    // write meets a closed pipe however soon it comes (POSIX only).
    bool outputClosed = false;
};

// A twinlex-cli process with its three standard streams on pipes (cli_process_posix.cpp,
// cli_process_win32.cpp).
class Child {
public:
    explicit Child(const Launch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Moves data until `done(out, err)` holds, the child has closed its output, or the limit is
    // reached; true when `done` held.
    bool pumpUntil(const std::function<bool(const std::string&, const std::string&)>& done,
                   std::chrono::seconds limit = std::chrono::seconds(60));
    // Stops reading standard output, so the child's next write finds a closed pipe.
    void closeOutput();
    // POSIX: sends the signal. Windows: SIGINT is a Ctrl-C console event for the child; false
    // where the system cannot send it.
    bool signal(int sig);
    int pid() const;
    // Collects the rest of the output and the exit status; kills the child past the limit.
    Outcome finish(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Runs twinlex-cli to its end.
Outcome runCli(const Launch& launch);
Outcome runCli(std::vector<std::string> args);
#if !defined(_WIN32)
// Runs it with files limited to `bytes`, so a write past that fails as on a full disk.
Outcome runCliWithFileSizeLimit(const Launch& launch, unsigned long bytes);
// Runs it with at most `files` descriptors open at once.
Outcome runCliWithOpenFilesLimit(const Launch& launch, unsigned long files);
#endif

}  // namespace twinlex::test

#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace twinlex::test {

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

    std::vector<std::string> args;  // without the program
    std::string input;              // written to its standard input, which is then closed
    std::vector<std::string> env;   // NAME=value over this process's environment; NAME unsets
    std::string cwd;                // empty: this process's
    std::string outputPath;         // standard output goes to this file instead of a pipe
    bool stderrTerminal = false;    // standard error is a pseudo-terminal (raw: bytes as written)
};

// A twinlex-cli process with its three standard streams on pipes.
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
    void signal(int sig);
    pid_t pid() const { return pid_; }
    // Collects the rest of the output and the exit status; kills the child past the limit.
    Outcome finish(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    std::size_t written_ = 0;
    Outcome outcome_;
};

// Runs twinlex-cli to its end.
Outcome runCli(const Launch& launch);
Outcome runCli(std::vector<std::string> args);
// Runs it with files limited to `bytes`, so a write past that fails as on a full disk.
Outcome runCliWithFileSizeLimit(const Launch& launch, unsigned long bytes);

}  // namespace twinlex::test

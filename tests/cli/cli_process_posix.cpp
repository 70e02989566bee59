/*
 * Starts the command-line program as a child process, feeds its input and collects its output and
 * exit status, using posix_spawn and a single-threaded poll loop. The constructor wires up the
 * streams, pumpUntil moves data in both directions, and finish drains what is left and reaps the
 * child; all of them work on the descriptors and process id in State, where -1 means closed or
 * already reaped. runCli does the whole sequence in one call. The two limit variants lower a
 * resource limit of this process around such a run, because the child inherits it.
 */
#include "cli_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace twinlex::test {

namespace {

// For the posix_spawn family, which returns the error number itself instead of setting errno.
void check(int result, const char* what) {
    if (result != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

// Resets the caller's variable, so closing twice does nothing and cannot hit a descriptor number
// that has since been reused.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pseudo-terminal in raw mode, so the test reads exactly the bytes written to it.
void openTerminal(int& controller, int& terminal) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other side can be opened only after grantpt() and unlockpt(), in that order.
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
        throw std::runtime_error("no pseudo-terminal");
    terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    // In the default mode the terminal would rewrite output, for example "\n" as "\r\n".
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
}

// This process's environment with `changes` (NAME=value sets, NAME alone unsets) applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    // Without a '=' find() gives npos and substr() keeps the whole entry, so "A=1" and "A" both
    // give the name A.
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool changed = false;
        // Inherited entries that a change names are dropped first and the new values appended
        // below, so no old value remains beside a new one. With A=1 and B=2 inherited, the changes
        // "A=3" and "B" leave just A=3.
        for (const auto& change : changes) changed = changed || nameOf(change) == nameOf(entry);
        if (!changed) env.push_back(entry);
    }
    for (const auto& change : changes) {
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

}  // namespace

struct Child::State {
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    // How many bytes of input_ the child's pipe has accepted; the next write continues from here.
    std::size_t written_ = 0;
    Outcome outcome_;
};

Child::Child(const Launch& launch) : s_(std::make_unique<State>()) {
    s_->input_ = launch.input;
    // A child that exits without reading its input must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    if (launch.stderrTerminal) {
        openTerminal(err[0], err[1]);
    } else if (::pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    // dup2 gives the child a copy without the close-on-exec flag, so the standard streams survive
    // while the original pipe ends, opened with O_CLOEXEC, vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (launch.outputPath.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        // There is no O_CREAT, so the file or device must already exist.
        posix_spawn_file_actions_addopen(&actions, 1, launch.outputPath.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // File actions run in the order added, so a relative outputPath is opened before the change of
    // folder and is resolved against this process's folder.
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());

    // The child starts with default signal handling whatever the test runner set up.
    posix_spawnattr_t attr;
    check(posix_spawnattr_init(&attr), "spawn attributes");
    // Ignored signals stay ignored across exec, so the SIGPIPE setting made above would otherwise
    // reach the child and change how it meets a closed pipe.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argStore{TWINLEX_CLI};
    argStore.insert(argStore.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so they are taken only once argStore is
    // complete; a later insertion could move them. The environment below follows the same rule.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore = environmentWith(launch.env);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (launch.outputClosed) {
        ::close(out[0]);
        out[0] = -1;
    }
    const int spawned = posix_spawn(&s_->pid_, TWINLEX_CLI, &actions, &attr, argv.data(), envp.data());
    // The child has its own copies now. If this process kept the write ends of the output pipes,
    // reading them would never reach the end of the data.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    s_->in_ = in[1];
    s_->out_ = out[0];
    s_->err_ = err[0];
    check(spawned, "posix_spawn " TWINLEX_CLI);
    ::fcntl(s_->in_, F_SETFL, O_NONBLOCK);
    // With nothing to send, closing at once lets a child that reads standard input see its end.
    if (s_->input_.empty()) closeFd(s_->in_);
}

Child::~Child() {
    // Positive only if finish() has not reaped the child, for instance when a test left early. The
    // waitpid() keeps a killed child from remaining as a zombie.
    if (s_->pid_ > 0) {
        ::kill(s_->pid_, SIGKILL);
        ::waitpid(s_->pid_, nullptr, 0);
    }
    closeFd(s_->in_);
    closeFd(s_->out_);
    closeFd(s_->err_);
}

bool Child::pumpUntil(const std::function<bool(const std::string&, const std::string&)>& done,
                      std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[1 << 16];
    for (;;) {
        // Tested before the time limit and before polling, so output collected by an earlier call
        // can satisfy it at once.
        if (done(s_->outcome_.out, s_->outcome_.err)) return true;
        if (s_->out_ < 0 && s_->err_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;

        // Becomes -1 when there is nothing to write, and poll() skips negative descriptors.
        // Otherwise a writable pipe would wake the loop constantly.
        const int writer = s_->in_ >= 0 && s_->written_ < s_->input_.size() ? s_->in_ : -1;
        pollfd fds[3] = {{s_->out_, POLLIN, 0}, {s_->err_, POLLIN, 0}, {writer, POLLOUT, 0}};
        // After an interruption revents are still 0, so the code below does nothing and the loop
        // polls again with the time left.
        if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        int* readers[2] = {&s_->out_, &s_->err_};
        std::string* sinks[2] = {&s_->outcome_.out, &s_->outcome_.err};
        for (int k = 0; k < 2; ++k) {
            // A hang-up can arrive while data is still buffered, so the stream counts as ended
            // only when read() says so.
            if (*readers[k] < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(*readers[k], buffer, sizeof buffer);
            if (n > 0) sinks[k]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) closeFd(*readers[k]);
        }
        if (writer >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The descriptor is non-blocking: a blocking write of a large input could wait for a
            // child that is itself waiting for its output to be read.
            const ssize_t n = ::write(s_->in_, s_->input_.data() + s_->written_, s_->input_.size() - s_->written_);
            if (n > 0) s_->written_ += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) s_->written_ = s_->input_.size();
            // Also reached when the child stopped reading: a failure such as EPIPE marks the rest
            // as written, so it is dropped and the pipe closed.
            if (s_->written_ == s_->input_.size()) closeFd(s_->in_);
        }
    }
}

void Child::closeOutput() { closeFd(s_->out_); }

bool Child::signal(int sig) { return ::kill(s_->pid_, sig) == 0; }

int Child::pid() const { return s_->pid_; }

Outcome Child::finish(std::chrono::seconds limit) {
    // The condition never holds, so pumpUntil returns when both outputs have closed or time is up,
    // and the descriptors tell which.
    const bool ended = pumpUntil([](const auto&, const auto&) { return false; }, limit) ||
                       (s_->out_ < 0 && s_->err_ < 0);
    if (!ended) ::kill(s_->pid_, SIGKILL);
    closeFd(s_->in_);
    int status = 0;
    ::waitpid(s_->pid_, &status, 0);
    // Tells the destructor that there is no child left to kill or wait for.
    s_->pid_ = -1;
    if (WIFEXITED(status)) s_->outcome_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) s_->outcome_.signal = WTERMSIG(status);
    if (!ended) s_->outcome_.err += "\n[test: killed after the time limit]";
    return s_->outcome_;
}

Outcome runCli(const Launch& launch) { return Child(launch).finish(); }

Outcome runCli(std::vector<std::string> args) { return runCli(Launch{std::move(args)}); }

namespace {

// Runs it under a lowered soft limit, which the child inherits.
Outcome runCliWithLimit(const Launch& launch, int resource, rlim_t value) {
    rlimit saved{};
    if (::getrlimit(resource, &saved) != 0) throw std::runtime_error("getrlimit failed");
    rlimit lowered = saved;
    // Only the soft limit changes, and it may not exceed the hard one. An unprivileged process
    // could not raise a lowered hard limit again.
    lowered.rlim_cur = std::min(value, saved.rlim_max);
    if (::setrlimit(resource, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    Outcome run;
    try {
        run = runCli(launch);
    } catch (...) {
        ::setrlimit(resource, &saved);
        throw;
    }
    ::setrlimit(resource, &saved);
    return run;
}

}  // namespace

Outcome runCliWithFileSizeLimit(const Launch& launch, unsigned long bytes) {
    // The child inherits the ignored signal too, so the write fails with EFBIG.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    Outcome run;
    try {
        run = runCliWithLimit(launch, RLIMIT_FSIZE, bytes);
    } catch (...) {
        std::signal(SIGXFSZ, previousHandler);
        throw;
    }
    std::signal(SIGXFSZ, previousHandler);
    return run;
}

Outcome runCliWithOpenFilesLimit(const Launch& launch, unsigned long files) {
    // The limit also holds for this process while it opens the child's pipes, so it must leave
    // room for those beside the descriptors already open.
    return runCliWithLimit(launch, RLIMIT_NOFILE, files);
}

}  // namespace twinlex::test

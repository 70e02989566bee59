// POSIX side of the file seam (FileAccess.h); a Windows build replaces this file.
#include "documents/FileAccess.h"
#include "documents/CommitRecord.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace twinlex::documents {
namespace {

std::string reasonText(int error) { return systemErrorText(error); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when close reports an error (a late write error on some file systems).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// At most this much per read or write: Linux caps a single transfer a little below 2 GiB.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

std::string temporaryName(const char* suffix = ".tmp") {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = counter.fetch_add(1) ^
                      static_cast<std::uint64_t>(::getpid()) << 40 ^
                      static_cast<std::uint64_t>(
                          std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: neighbouring seeds give unrelated names
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    char name[32];
    std::snprintf(name, sizeof name, ".twinlex-%012llx%s",
                  static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFULL), suffix);
    return name;
}

// How often a wait for a pipe looks at the stop hook, which a thread that takes no signals can
// see only this way.
constexpr int kStopCheckMs = 50;

bool stopRequested(const StopHook& stop) { return stop && stop(); }

// Why an entry that is not a regular file is refused, in the system's own words where it has
// some.
std::string kindReason(mode_t mode) {
    if (S_ISDIR(mode)) return reasonText(EISDIR);
    if (S_ISFIFO(mode)) return "Is a named pipe";
    if (S_ISSOCK(mode)) return "Is a socket";
    return "Is a device";
}

struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
    Bytes bytes() const { return {data.get(), size}; }
};

// Opened for reading without waiting (a pipe opens at once, writer or not), never a folder.
Descriptor openForReading(const std::filesystem::path& path, const LoadOptions& options,
                          struct stat& info) {
    Descriptor fd;
    while (!fd) {
        fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd) break;
        if (errno != EINTR) throw cannotOpen(path, reasonText(errno));
        if (stopRequested(options.stop)) throw Stopped{};
    }
    if (::fstat(fd.get(), &info) != 0) throw cannotOpen(path, reasonText(errno));
    if (S_ISDIR(info.st_mode)) throw cannotOpen(path, kindReason(info.st_mode));
    if (S_ISREG(info.st_mode)) {
        ::fcntl(fd.get(), F_SETFL, 0);  // waits only for the disk
    } else if (options.regularFileOnly) {
        throw cannotOpen(path, kindReason(info.st_mode));
    }
    return fd;
}

// Until the pipe or device has bytes, or its end; a pipe nobody has opened for writing yet has
// neither, so this waits for its writer as a blocking open would.
void waitForBytes(const std::filesystem::path& path, const Descriptor& fd, const StopHook& stop) {
    pollfd wanted{fd.get(), POLLIN, 0};
    for (;;) {
        const int n = ::poll(&wanted, 1, stop ? kStopCheckMs : -1);
        if (n > 0) return;
        if (n < 0 && errno != EINTR) throw cannotOpen(path, reasonText(errno));
        if (stopRequested(stop)) throw Stopped{};
    }
}

// A pipe or a device, read whole.
FileBytes readAll(const std::filesystem::path& path, const Descriptor& fd, const StopHook& stop) {
    std::size_t capacity = std::size_t{64} << 10;
    FileBytes file{std::unique_ptr<unsigned char[]>(new unsigned char[capacity]), 0};
    for (;;) {
        if (stopRequested(stop)) throw Stopped{};
        if (file.size == capacity) {
            const std::size_t larger = capacity * 2;
            std::unique_ptr<unsigned char[]> grown(new unsigned char[larger]);
            std::memcpy(grown.get(), file.data.get(), file.size);
            file.data = std::move(grown);
            capacity = larger;
        }
        waitForBytes(path, fd, stop);
        const ssize_t n = ::read(fd.get(), file.data.get() + file.size,
                                 std::min(capacity - file.size, kMaxTransfer));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw cannotOpen(path, reasonText(errno));
        }
        if (n == 0) break;
        file.size += static_cast<std::size_t>(n);
    }
    return file;
}

}  // namespace

FileText readFileText(const std::filesystem::path& path, const LoadOptions& options) {
    struct stat info {};
    const Descriptor fd = openForReading(path, options, info);
    if (!S_ISREG(info.st_mode)) {
        // A pipe or a device cannot be read again for the Windows-1252 fallback: held whole.
        const FileBytes file = readAll(path, fd, options.stop);
        return {compacted(decodeFileText(file.bytes())), breakBound(file.bytes())};
    }
    // Pieces that stay in cache between the read and the decoding, and no fresh memory for bytes.
    PieceDecoder decoder(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), true, options.spread);
    // False when the file must be decoded again from its start.
    auto decodeToEnd = [&] {
        for (;;) {
            if (stopRequested(options.stop)) throw Stopped{};
            const std::span<unsigned char> room = decoder.room();
            const ssize_t n = ::read(fd.get(), room.data(), room.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw cannotOpen(path, reasonText(errno));
            }
            if (n == 0) return decoder.finish();
            if (!decoder.take(static_cast<std::size_t>(n))) return false;
        }
    };
    if (!decodeToEnd()) {
        // Not UTF-8 after all: once more from the start, as Windows-1252 (which always decodes).
        decoder.restart();
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw cannotOpen(path, reasonText(errno));
        decodeToEnd();
    }
    return {decoder.takeText(), decoder.breaks()};
}

namespace {

std::atomic<int> newFileRefusal{0};

// A fresh hidden name beside `target`: one of the commit folder's run where there is one.
std::filesystem::path temporaryBeside(const std::filesystem::path& target, const CommitFolder* together) {
    return together ? together->state().temporaryBeside(target) : target.parent_path() / temporaryName();
}

// A new file beside `target`, without a name where the system allows (Linux's O_TMPFILE), else
// under a fresh hidden name (stored in `named`). The error number when the folder refuses it.
int createBeside(const std::filesystem::path& target, const CommitFolder* together, const StopHook& stop,
                 Descriptor& fd, std::filesystem::path& named) {
    if (const int refused = newFileRefusal.load()) return refused;
    const std::filesystem::path folder = target.parent_path();
#if defined(O_TMPFILE)
    fd.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd) return 0;
    // Only a file system without unnamed files goes on to a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
    // A named file of a run is live only while the run's record is held.
    if (together) {
        if (const int error = together->state().ensureRecord(stop)) return error;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temporaryBeside(target, together);
        fd.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            named = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Puts `from` at `to` and what was at `to` at `from`, in one step where the system can, else
// through `parked`. Returns 0 or the error number.
int exchange(const std::filesystem::path& from, const std::filesystem::path& to,
             const std::filesystem::path& parked) {
#if defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // Three renames through a third name: each can be undone, though not seen as one.
    if (::access(parked.c_str(), F_OK) == 0) return EEXIST;
    if (::rename(to.c_str(), parked.c_str()) != 0) return errno;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::rename(parked.c_str(), to.c_str());
        return error;
    }
    return ::rename(parked.c_str(), from.c_str()) == 0 ? 0 : errno;
}

// Renames `from` to `to` only if nothing is at `to`. Returns 0 or the error number.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // A hard link never replaces anything.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Copies `size` bytes from the start of `from` to the start of `to`. Returns 0 or the error
// number.
int copyFromStart(int from, int to, std::size_t size) {
    off_t in = 0;
    off_t out = 0;
    std::size_t left = size;
    while (left != 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, std::min(left, kMaxTransfer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            // Across file systems on older kernels: through a buffer.
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[std::size_t{1} << 20]);
            while (left != 0) {
                const ssize_t r = ::pread(from, buffer.get(), std::min(left, std::size_t{1} << 20), in);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return r == 0 ? EIO : errno;
                for (ssize_t done = 0; done < r;) {
                    const ssize_t w = ::pwrite(to, buffer.get() + done, std::size_t(r - done), out);
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) return w == 0 ? EIO : errno;
                    done += w;
                    out += w;
                }
                in += r;
                left -= std::size_t(r);
            }
            return 0;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;  // the file got shorter meanwhile
        left -= std::size_t(n);
    }
    return 0;
}

// Where the old text of a file written in place is kept until the new one is on disk: a folder
// of the user's own that takes new files when the target's folder does not. The cache folder is
// on disk, so the copy survives a power cut; the runtime folder and the temporary folder are the
// fallbacks.
std::vector<std::filesystem::path> backupFolders() {
    std::vector<std::filesystem::path> folders;
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && value[0] == '/' ? std::filesystem::path(value) : std::filesystem::path();
    };
    if (auto cache = named("XDG_CACHE_HOME"); !cache.empty()) {
        folders.push_back(cache / "twinlex");
    } else if (auto home = named("HOME"); !home.empty()) {
        folders.push_back(home / ".cache" / "twinlex");
    }
    if (auto runtime = named("XDG_RUNTIME_DIR"); !runtime.empty()) folders.push_back(runtime / "twinlex");
    auto temporary = named("TMPDIR");
    folders.push_back((temporary.empty() ? std::filesystem::path("/tmp") : temporary) /
                      ("twinlex-" + std::to_string(::geteuid())));
    return folders;
}

// Makes the missing folders above `folder`, each for the user alone, as a cache folder is made.
// Whatever fails shows when the folder itself is made.
void makeParents(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (auto p = folder.parent_path(); p != p.parent_path(); p = p.parent_path()) {
        struct stat info {};
        if (::stat(p.c_str(), &info) == 0) break;
        missing.push_back(p);
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) ::mkdir(p->c_str(), 0700);
}

// `folder`, made 0700 where missing, opened and checked: a real folder, not a link, the user's
// own, and closed to everyone else's writes, so no one else can put a link in it or replace or
// remove a copy there, not even one that a killed save left behind. Files go in relative to the
// descriptor, so the folder checked is the one used. Returns 0 or the error number; a folder that
// exists but is not safe gives EPERM and says why in `unsafe`.
int openPrivateFolder(const std::filesystem::path& folder, Descriptor& fd, std::string& unsafe) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == ENOENT) {
            makeParents(folder);
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd) {
        const int error = errno;
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return error;
        unsafe = "is a symbolic link";
    } else if (::fstat(fd.get(), &info) != 0) {
        return errno;
    } else if (info.st_uid != ::geteuid()) {
        unsafe = "belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        unsafe = "can be written by others";
    } else {
        return 0;
    }
    fd.reset();
    unsafe = "The folder for a copy of its old text, \"" + displayPath(folder) + "\", " + unsafe;
    return EPERM;
}

// The catchable signals that end a process, held while a file is written in place so that it
// is never left half old, half new. Counted, so saves on several threads hold them together;
// the last release delivers what came meanwhile, by the action that was in force before.
class SignalHold {
public:
    static void acquire() {
        const std::lock_guard lock(mutex_);
        if (depth_++ != 0) return;
        struct sigaction hold {};
        hold.sa_handler = onSignal;
        sigemptyset(&hold.sa_mask);
        hold.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &hold, nullptr);
        }
    }
    static void release() noexcept {
        int signal = 0;
        {
            const std::lock_guard lock(mutex_);
            if (--depth_ != 0) return;
            for (std::size_t i = 0; i < std::size(kSignals); ++i)
                sigaction(kSignals[i], &previous_[i], nullptr);
            signal = pending_.exchange(0);
        }
        if (signal != 0) ::raise(signal);
    }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
    static void onSignal(int signal) {
        int none = 0;
        pending_.compare_exchange_strong(none, signal);
    }
    static inline std::mutex mutex_;
    static inline int depth_ = 0;
    static inline struct sigaction previous_[std::size(kSignals)] {};
    static inline std::atomic<int> pending_{0};
};

std::function<void()>& inPlaceWriteHook() {
    static std::function<void()> hook;
    return hook;
}

// Exclusive locks on the folders of files committed together, so that two processes committing
// into one folder take turns and each leaves its whole set. Taken in name order, so two such
// commits never wait for each other crosswise. A folder that cannot be opened for reading goes
// unlocked: the commit itself still works there.
class FolderLocks {
public:
    FolderLocks(std::vector<std::filesystem::path> folders, const std::function<void()>& waiting,
                const StopHook& stop) {
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        bool told = false;
        for (const auto& folder : folders) {
            Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd) continue;
            while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) break;
                if (!told && waiting) waiting();
                told = true;
                if (stopRequested(stop)) throw Stopped{};
                ::poll(nullptr, 0, kLockRetryMs);
            }
            held_.push_back(std::move(fd));
        }
    }

private:
    static constexpr int kLockRetryMs = 10;
    std::vector<Descriptor> held_;  // closing a descriptor drops its lock
};

}  // namespace

std::string systemErrorText(int error) { return std::system_category().message(error); }

void refuseNewFilesForTest(int error) { newFileRefusal.store(error); }

void failWritesInsteadOfSignalling() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void onInPlaceWriteForTest(std::function<void()> hook) { inPlaceWriteHook() = std::move(hook); }

struct ReplacingFile::State {
    // Beside: a new file put in place at commit. InPlace: the target itself, written over and
    // cut to length at commit. Stream: a pipe or device, written as it comes.
    enum class Mode { Beside, InPlace, Stream };

    std::filesystem::path target;     // as the user named it, for messages
    std::filesystem::path written;    // the file finally replaced (symbolic links followed)
    std::filesystem::path temporary;  // the new file's name, once it has one
    SaveOptions options;
    Mode mode = Mode::Beside;
    bool targetExists = false;
    Descriptor fd;
    std::size_t offset = 0;  // bytes written so far
    std::uint64_t fileNumber = 0;  // of the new file, once synced and named
    bool committed = false;
    // In place: the old text, copied aside before the first byte is written over, so that a
    // failed write can be undone and a killed one leaves it to the user.
    Descriptor backup;
    Descriptor backupFolder;  // the checked folder it is in
    std::string backupName;
    std::size_t oldSize = 0;
    bool holdingSignals = false;

    ~State() {
        if (mode == Mode::InPlace && !committed) rollBack();
        fd.reset();
        if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
    }

    void openInPlace();
    void keepOldText();
    void rollBack() noexcept;
    void dropOldText() noexcept;
    void openStream();
    void syncAndName();
    // Checks that the target is a regular file or absent, as it is now.
    void checkTarget();
    // Named and closed already (finishWriting), or still open.
    bool finished() const { return mode == Mode::Beside && !fd; }
    // Puts the new file in place; what was there is left at `temporary`.
    int place() const {
        return targetExists ? exchange(temporary, written, temporaryBeside(written, options.commitFolder))
                            : renameNoReplace(temporary, written);
    }
    void undoPlace() const {
        if (targetExists) {
            exchange(temporary, written, temporaryBeside(written, options.commitFolder));
        } else {
            ::rename(written.c_str(), temporary.c_str());
        }
    }
};

void ReplacingFile::State::openInPlace() {
    // Not truncated yet: the old text stays whole until the room for the new one is known.
    fd.reset(::open(written.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throw cannotCreate(target, reasonText(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw cannotCreate(target, reasonText(errno));
    if (!S_ISREG(info.st_mode)) throw cannotCreate(target, kindReason(info.st_mode));
    ::fcntl(fd.get(), F_SETFL, 0);
    oldSize = static_cast<std::size_t>(info.st_size);
    keepOldText();
    mode = Mode::InPlace;
    // From here until the new text is synced, or the old one is back, a signal waits.
    SignalHold::acquire();
    holdingSignals = true;
}

void ReplacingFile::State::keepOldText() {
    const Descriptor source(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) throw cannotCreate(target, reasonText(errno));
    // A name that tells the user which file the copy belongs to, kept short enough for any
    // file system.
    const std::string name = written.filename().string().substr(0, 128);
    int error = ENOENT;
    std::string unsafe;  // why the last folder tried was refused, if it was for that
    for (const auto& folder : backupFolders()) {
        unsafe.clear();
        error = openPrivateFolder(folder, backupFolder, unsafe);
        if (error != 0) continue;
        const std::string candidate = name + temporaryName(".old");
        // Only the user may read it, whoever may read the file.
        backup.reset(::openat(backupFolder.get(), candidate.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!backup) {
            error = errno;
            continue;
        }
        error = copyFromStart(source.get(), backup.get(), oldSize);
        if (error == 0 && ::fsync(backup.get()) != 0) error = errno;
        if (error == 0) {
            backupName = candidate;
            return;
        }
        backup.reset();
        ::unlinkat(backupFolder.get(), candidate.c_str(), 0);
    }
    backupFolder.reset();
    throw cannotCreate(target, unsafe.empty() ? reasonText(error) : unsafe);
}

void ReplacingFile::State::rollBack() noexcept {
    // Nothing written over yet: the old text is still there.
    bool restored = offset == 0;
    if (!restored && fd && backup) {
        restored = copyFromStart(backup.get(), fd.get(), oldSize) == 0 &&
                   ::ftruncate(fd.get(), static_cast<off_t>(oldSize)) == 0 && ::fsync(fd.get()) == 0;
    }
    // Where the old text could not be put back, its copy stays for the user.
    if (restored) dropOldText();
    backup.reset();
    if (holdingSignals) {
        holdingSignals = false;
        SignalHold::release();
    }
}

void ReplacingFile::State::dropOldText() noexcept {
    backup.reset();
    if (!backupName.empty()) ::unlinkat(backupFolder.get(), backupName.c_str(), 0);
    backupName.clear();
    backupFolder.reset();
}

void ReplacingFile::State::openStream() {
    mode = Mode::Stream;
    // A pipe waits here for its reader; a signal cuts the wait short to ask the stop hook.
    while (!fd) {
        if (stopRequested(options.stop)) throw Stopped{};
        fd.reset(::open(written.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd && errno != EINTR) throw cannotCreate(target, reasonText(errno));
    }
}

void ReplacingFile::State::syncAndName() {
    if (::fsync(fd.get()) != 0) throw streamWriteError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw streamWriteError();
    fileNumber = static_cast<std::uint64_t>(info.st_ino);
#if defined(O_TMPFILE)
    // An unnamed file gets its name only now, linked in through /proc; a run's, once the run's
    // record says it is live.
    if (temporary.empty() && options.commitFolder) {
        if (const int error = options.commitFolder->state().ensureRecord(options.stop))
            throw cannotCreate(target, reasonText(error));
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const std::filesystem::path candidate = temporaryBeside(written, options.commitFolder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = candidate;
        } else if (errno != EEXIST) {
            throw cannotCreate(target, reasonText(errno));
        }
    }
    if (temporary.empty()) throw cannotCreate(target, reasonText(EEXIST));
#endif
    if (!fd.close()) throw streamWriteError();
}

void ReplacingFile::State::checkTarget() {
    struct stat info {};
    if (::stat(written.c_str(), &info) != 0) {
        if (errno != ENOENT) throw cannotCreate(target, reasonText(errno));
        targetExists = false;
        return;
    }
    if (!S_ISREG(info.st_mode)) throw cannotCreate(target, kindReason(info.st_mode));
    targetExists = true;
}

ReplacingFile::ReplacingFile(const std::filesystem::path& target, const SaveOptions& options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.options = options;
    std::error_code error;
    s.written = std::filesystem::absolute(target, error);
    if (error) throw cannotCreate(target, error.message());

    // Replace what a link points to, not the link.
    struct stat info {};
    if (::lstat(s.written.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const auto resolved = std::filesystem::weakly_canonical(s.written, error);
        if (!error) s.written = resolved;
    }
    const bool exists = ::stat(s.written.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) throw cannotCreate(target, kindReason(info.st_mode));
    if (exists && !S_ISREG(info.st_mode)) {
        if (options.regularFileOnly) throw cannotCreate(target, kindReason(info.st_mode));
        s.openStream();
        return;
    }
    // A read-only file stays protected even though its folder would allow a rename over it.
    if (exists && ::faccessat(AT_FDCWD, s.written.c_str(), W_OK, AT_EACCESS) != 0) {
        throw cannotCreate(target, reasonText(errno));
    }
    // A new file would cut the other names of the same file off its new text.
    if (exists && info.st_nlink > 1 && options.inPlaceFallback) {
        s.openInPlace();
        return;
    }
    const int refused = createBeside(s.written, options.commitFolder, options.stop, s.fd, s.temporary);
    if (refused == 0) {
        if (exists) {
            // Keep the replaced file's owner and permission bits. Only a privileged user may give
            // the file to someone else; anyone else's new file stays theirs, as when they create
            // one.
            [[maybe_unused]] const int owner = ::fchown(s.fd.get(), info.st_uid, info.st_gid);
            [[maybe_unused]] const int mode = ::fchmod(s.fd.get(), info.st_mode & 07777);
        }
        return;
    }
    if (exists && options.inPlaceFallback && (refused == EACCES || refused == EPERM)) {
        s.openInPlace();
        return;
    }
    throw cannotCreate(target, reasonText(refused));
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::expectSize(std::size_t bytes) {
    State& s = *state_;
    if (s.mode != State::Mode::InPlace) return;
    struct statvfs space {};
    if (::fstatvfs(s.fd.get(), &space) != 0) throw cannotCreate(s.target, reasonText(errno));
    // All of it, not only what exceeds the old size: a copy-on-write file system takes new room
    // even for the bytes written over.
    const auto available = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    if (bytes > available) throw cannotCreate(s.target, reasonText(ENOSPC));
}

void ReplacingFile::write(Bytes bytes) {
    State& s = *state_;
    const unsigned char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        const ssize_t n = ::write(s.fd.get(), p, std::min(left, kMaxTransfer));
        if (n < 0 && errno == EINTR) {
            if (stopRequested(s.options.stop)) throw Stopped{};
            continue;
        }
        if (n <= 0) throw streamWriteError();
        p += n;
        left -= static_cast<std::size_t>(n);
        s.offset += static_cast<std::size_t>(n);
    }
#if defined(__linux__)
    // The disk starts on what was just written while the rest is encoded, so the sync before the
    // rename finds little left to do. Only a hint: a failure here shows at the sync.
    if (s.mode == State::Mode::Beside) {
        [[maybe_unused]] const int started = ::sync_file_range(
            s.fd.get(), static_cast<off_t>(s.offset - bytes.size()), static_cast<off_t>(bytes.size()),
            SYNC_FILE_RANGE_WRITE);
    }
#endif
    if (s.mode == State::Mode::InPlace && inPlaceWriteHook()) inPlaceWriteHook()();
}

void ReplacingFile::finishWriting() {
    State& s = *state_;
    if (s.mode == State::Mode::Beside && !s.finished()) s.syncAndName();
}

void ReplacingFile::commit() {
    State& s = *state_;
    switch (s.mode) {
        case State::Mode::Stream:
            if (!s.fd.close()) throw streamWriteError();
            break;
        case State::Mode::InPlace: {
            // A failure here leaves the rollback to the destructor, which needs the descriptor.
            if (::ftruncate(s.fd.get(), static_cast<off_t>(s.offset)) != 0 || ::fsync(s.fd.get()) != 0) {
                throw streamWriteError();
            }
            s.committed = true;
            s.dropOldText();
            s.holdingSignals = false;
            const bool closed = s.fd.close();
            SignalHold::release();
            if (!closed) throw streamWriteError();
            return;
        }
        case State::Mode::Beside:
            if (!s.finished()) s.syncAndName();
            if (::rename(s.temporary.c_str(), s.written.c_str()) != 0) {
                throw cannotCreate(s.target, reasonText(errno));
            }
            s.temporary.clear();
            break;
    }
    s.committed = true;
}

void ReplacingFile::commitTogether(std::span<ReplacingFile* const> files,
                                   const std::function<void()>& beforeReplacing,
                                   const std::function<void()>& waiting) {
    std::vector<State*> beside;
    std::vector<std::filesystem::path> folders;
    StopHook stop;
    for (ReplacingFile* file : files) {
        State& s = *file->state_;
        if (s.mode == State::Mode::Beside) {
            if (!s.finished()) s.syncAndName();
            beside.push_back(&s);
            folders.push_back(s.written.parent_path());
            if (!stop) stop = s.options.stop;
        } else {
            file->commit();  // a pipe or device has had its bytes already
        }
    }
    // The record that lets the next run finish this commit if this one is killed: one for the
    // commit, so only where every file is of the same run.
    CommitFolder::State* together = nullptr;
    if (!beside.empty() && beside.front()->options.commitFolder) {
        together = &beside.front()->options.commitFolder->state();
        for (const State* s : beside) {
            if (s->options.commitFolder != beside.front()->options.commitFolder) together = nullptr;
        }
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // From the checks to the last replacement, one commit at a time per folder.
    const FolderLocks locks(folders, waiting, stop);
    for (State* s : beside) s->checkTarget();
    if (together) {
        std::vector<RecordEntry> entries;
        for (const State* s : beside) entries.push_back({s->temporary, s->written, s->offset, s->fileNumber});
        if (!together->record(entries)) throw streamWriteError();
        // The new files' names and the record are on disk before the first rename.
        for (const auto& folder : folders) seam::syncFolder(folder);
    }
    if (beforeReplacing) {
        try {
            beforeReplacing();
        } catch (...) {
            if (together) together->cancelRecord();
            throw;
        }
    }
    std::size_t placed = 0;
    auto undo = [&] {
        while (placed > 0) beside[--placed]->undoPlace();
        if (together) together->cancelRecord();
    };
    for (; placed < beside.size(); ++placed) {
        State& s = *beside[placed];
        const int error = s.place();
        if (error != 0) {
            undo();
            throw cannotCreate(s.target, reasonText(error));
        }
        // What was taken out must be a file: a folder that took a file's place meanwhile goes
        // back, and is never deleted.
        struct stat info {};
        if (s.targetExists && ::lstat(s.temporary.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            ++placed;
            undo();
            throw cannotCreate(s.target, kindReason(info.st_mode));
        }
    }
    // All are in, on disk before the record goes: the old versions, now under the temporary
    // names, go.
    if (together) {
        for (const auto& folder : folders) seam::syncFolder(folder);
    }
    for (State* s : beside) {
        if (s->targetExists) ::unlink(s->temporary.c_str());
        s->temporary.clear();
        s->committed = true;
    }
    if (together) together->dropRecord();
}

// ---- The system steps of CommitFolder (CommitRecord.h) ----

namespace seam {
namespace {

class PosixRecord final : public HeldRecord {
public:
    PosixRecord(std::filesystem::path path, Descriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    std::string read() override {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }
    bool write(std::string_view text) override {
        if (::ftruncate(fd_.get(), 0) != 0) return false;
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::pwrite(fd_.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return ::fsync(fd_.get()) == 0;
    }
    void remove() override { ::unlink(path_.c_str()); }

private:
    std::filesystem::path path_;
    Descriptor fd_;  // its lock goes with it
};

}  // namespace

std::unique_ptr<HeldRecord> createRecord(const std::filesystem::path& path, int& error) {
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) {
        error = errno;
        return nullptr;
    }
    // Where the file system has no locks, no other run can claim it either: it stays unheld.
    [[maybe_unused]] const int locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return std::make_unique<PosixRecord>(path, std::move(fd));
}

std::unique_ptr<HeldRecord> claimRecord(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // Held by a live run (or locks unknown here): not ours to touch.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    return std::make_unique<PosixRecord>(path, std::move(fd));
}

std::unique_ptr<FolderLock> lockFolders(std::vector<std::filesystem::path> folders,
                                        const std::function<void()>& waiting, const StopHook& stop) {
    struct Held final : FolderLock {
        Held(std::vector<std::filesystem::path> folders, const std::function<void()>& waiting,
             const StopHook& stop)
            : locks(std::move(folders), waiting, stop) {}
        FolderLocks locks;
    };
    return std::make_unique<Held>(std::move(folders), waiting, stop);
}

EntryState entryState(const RecordEntry& entry) {
    const auto isNew = [&](const std::filesystem::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               static_cast<std::uint64_t>(info.st_ino) == entry.id &&
               static_cast<std::uint64_t>(info.st_size) == entry.size;
    };
    // The replaced version is left at the temporary name: only the file number tells them apart.
    if (isNew(entry.target)) return EntryState::Placed;
    if (isNew(entry.temporary)) return EntryState::Pending;
    return EntryState::Lost;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void syncFolder(const std::filesystem::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

}  // namespace seam

}  // namespace twinlex::documents

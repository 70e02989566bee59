/*
 * Gives the bounded mode its files and its limits through POSIX calls. Temporary files are written
 * at their tracked end and read back at explicit offsets, while inputs are read in sequence or by
 * offset. Calls cut short by a signal are repeated; the loops that read input first check for an
 * interrupt and leave with documents::Stopped. Other failures to open, read or write become
 * DocumentError with the system's text, whereas the queries for identity, free space and memory
 * return nothing instead.
 */
#include "cli/cli_spill.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "memory/Cgroup.h"
#include "cli/cli_system.h"
#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"

namespace twinlex::cli::spill {

namespace fs = std::filesystem;

namespace {

documents::DocumentError tempError(const char* what, const fs::path& dir, int error) {
    return documents::DocumentError(std::string("Cannot ") + what + " a temporary file in \"" +
                                    documents::displayPath(dir) + "\". " + std::strerror(error));
}

}  // namespace

TempFile::TempFile(const fs::path& dir) : dir_(dir) {
    // mkostemp replaces the X's in place, so the pattern must be a writable string, and it then
    // holds the name that unlink needs.
    std::string pattern = (dir / "twinlex-spill-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw tempError("create", dir_, errno);
    // Nameless at once: the window in which a killed process could leave it is this one call.
    ::unlink(pattern.c_str());
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
}

// pwrite may take only part of the bytes, so size_ and the span advance together. With size_ at
// 100 and 10 bytes to add, a write of 6 leaves size_ at 106 and 4 bytes for the next round.
void TempFile::append(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        // A signal arriving mid-write is seen at the next cancellation point.
        if (n <= 0) throw tempError("write", dir_, n < 0 ? errno : ENOSPC);
        size_ += static_cast<std::uint64_t>(n);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void TempFile::clear() {
    if (::ftruncate(fd_, 0) != 0) throw tempError("write", dir_, errno);
    // Reset only once the truncation has worked; the next append then starts at offset 0.
    size_ = 0;
}

// pread leaves the descriptor's position alone, and append does not use it either, so reads and
// appends can alternate freely.
std::size_t TempFile::readAt(std::uint64_t offset, std::span<unsigned char> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw tempError("read", dir_, errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

InputFile::InputFile(const fs::path& path) : path_(path) {
    // Opening a pipe waits for its writer; Ctrl-C cuts that short.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 && errno == EINTR && sys::interrupted()) throw documents::Stopped{};
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw documents::cannotOpen(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        // Kept before close, which may overwrite errno. The destructor does not run when a
        // constructor throws, so the descriptor is closed by hand here and for a folder below.
        const int error = errno;
        ::close(fd_);
        throw documents::cannotOpen(path, std::strerror(error));
    }
    // open succeeds on a folder when only reading is asked for, so it has to be refused here.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd_);
        throw documents::cannotOpen(path, std::strerror(EISDIR));
    }
    // Pipes and devices leave size_ empty.
    if (S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Asks the system again at each call instead of using size_, which stays as it was at opening.
std::optional<FileIdentity> InputFile::identity() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{.size = static_cast<std::uint64_t>(info.st_size),
                        .modified = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
                        .device = static_cast<std::uint64_t>(info.st_dev),
                        .file = static_cast<std::uint64_t>(info.st_ino)};
}

std::size_t InputFile::read(std::span<unsigned char> bytes) {
    for (;;) {
        if (sys::interrupted()) throw documents::Stopped{};
        const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
        // 0 means the end, so an empty span cannot be told from it.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw documents::cannotOpen(path_, std::strerror(errno));
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (sys::interrupted()) throw documents::Stopped{};
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n == 0) break;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            throw documents::cannotOpen(path_, std::strerror(errno));
        }
    }
    return done;
}

// Appends after whatever `file` already holds, in pieces of up to 256 KiB.
void copyStandardInput(TempFile& file) {
    std::array<unsigned char, std::size_t{256} << 10> buffer;
    for (;;) {
        if (sys::interrupted()) throw documents::Stopped{};
        const ssize_t n = ::read(sys::kStdin, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw documents::DocumentError(std::string("Cannot read standard input. ") +
                                           std::strerror(errno));
        }
        if (n == 0) return;
        file.append(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
}

std::optional<std::uint64_t> freeSpace(const fs::path& dir) {
    struct statvfs info {};
    if (::statvfs(dir.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes and leaves out those reserved for the superuser.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::uint64_t> memoryAvailable(const fs::path& root) {
    std::optional<std::uint64_t> available;
    std::ifstream meminfo(root / "proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    std::string unit;
    // Takes three words a round, so it relies on each line up to the wanted one being a name, a
    // number and a unit.
    while (meminfo >> name >> kib >> unit) {
        if (name == "MemAvailable:") {
            available = kib * 1024;
            break;
        }
    }
    // The kernel's OOM killer ends a process that passes its cgroup's limit, however much the
    // machine has free.
    const std::optional<std::uint64_t> room = memory::cgroupMemoryRoom(root);
    // The smaller of the two wins: 8 GiB available with 512 MiB of room gives 512 MiB. When one is
    // unknown the other stands alone.
    if (room && (!available || *room < *available)) return room;
    return available;
}

fs::path defaultTempDir() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (dir != nullptr && *dir != '\0') return fs::path(dir);
    return fs::path("/tmp");
}

}  // namespace twinlex::cli::spill

// POSIX side of the platform seams (FileAccess.h, Memory.h); a Windows build replaces this file.
#include "FileAccess.h"
#include "Memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twinlex::documents {
namespace {

std::string reasonText(int error) { return std::system_category().message(error); }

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

std::string temporaryName() {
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
    std::snprintf(name, sizeof name, ".twinlex-%012llx.tmp",
                  static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFULL));
    return name;
}

}  // namespace

void adviseHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
    if (data != nullptr && last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

namespace {

struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
    Bytes bytes() const { return {data.get(), size}; }
};

// Opened for reading, never a folder.
Descriptor openForReading(const std::filesystem::path& path, struct stat& info) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw cannotOpen(path, reasonText(errno));
    if (::fstat(fd.get(), &info) != 0) throw cannotOpen(path, reasonText(errno));
    if (S_ISDIR(info.st_mode)) throw cannotOpen(path, reasonText(EISDIR));
    return fd;
}

FileBytes readAll(const std::filesystem::path& path, const Descriptor& fd, const struct stat& info) {
    // One byte more than the size, so that reading the whole file does not fill the buffer and
    // grow it; files that report no size (pipes, /proc) or grow meanwhile do grow it.
    std::size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0
                               ? static_cast<std::size_t>(info.st_size) + 1
                               : std::size_t{64} << 10;
    FileBytes file{std::unique_ptr<unsigned char[]>(new unsigned char[capacity]), 0};
    adviseHugePages(file.data.get(), capacity);
    for (;;) {
        if (file.size == capacity) {
            const std::size_t larger = capacity * 2;
            std::unique_ptr<unsigned char[]> grown(new unsigned char[larger]);
            std::memcpy(grown.get(), file.data.get(), file.size);
            file.data = std::move(grown);
            capacity = larger;
        }
        const ssize_t n = ::read(fd.get(), file.data.get() + file.size,
                                 std::min(capacity - file.size, kMaxTransfer));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw cannotOpen(path, reasonText(errno));
        }
        if (n == 0) break;
        file.size += static_cast<std::size_t>(n);
    }
    return file;
}

}  // namespace

FileText readFileText(const std::filesystem::path& path) {
    struct stat info {};
    const Descriptor fd = openForReading(path, info);
    if (!S_ISREG(info.st_mode)) {
        // A pipe or a device cannot be read again for the Windows-1252 fallback: held whole.
        const FileBytes file = readAll(path, fd, info);
        return {decodeFileText(file.bytes()), breakBound(file.bytes())};
    }
    // Pieces that stay in cache between the read and the decoding, and no fresh memory for bytes.
    PieceDecoder decoder(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    // False when the file must be decoded again from its start.
    auto decodeToEnd = [&] {
        for (;;) {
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
    return {std::move(decoder.text()), decoder.breaks()};
}

struct ReplacingFile::State {
    std::filesystem::path target;     // as the user named it, for messages
    std::filesystem::path written;    // the file finally replaced (symbolic links followed)
    std::filesystem::path temporary;  // empty when writing in place
    Descriptor fd;
    std::size_t offset = 0;  // bytes written so far
    bool committed = false;

    ~State() {
        fd.reset();
        if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
    }
};

ReplacingFile::ReplacingFile(const std::filesystem::path& target) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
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
    if (exists && S_ISDIR(info.st_mode)) throw cannotCreate(target, reasonText(EISDIR));
    if (exists && !S_ISREG(info.st_mode)) {
        s.fd.reset(::open(s.written.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!s.fd) throw cannotCreate(target, reasonText(errno));
        return;
    }
    // A read-only file stays protected even though its folder would allow a rename over it.
    if (exists && ::faccessat(AT_FDCWD, s.written.c_str(), W_OK, AT_EACCESS) != 0) {
        throw cannotCreate(target, reasonText(errno));
    }

    const std::filesystem::path folder = s.written.parent_path();
    for (int attempt = 0; attempt < 100 && !s.fd; ++attempt) {
        const std::filesystem::path candidate = folder / temporaryName();
        s.fd.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (s.fd) s.temporary = candidate;
        else if (errno != EEXIST) throw cannotCreate(target, reasonText(errno));
    }
    if (!s.fd) throw cannotCreate(target, reasonText(EEXIST));
    if (exists) {
        // Keep the replaced file's owner and permission bits. Only a privileged user may give the
        // file to someone else; anyone else's new file stays theirs, as when they create one.
        [[maybe_unused]] const int owner = ::fchown(s.fd.get(), info.st_uid, info.st_gid);
        [[maybe_unused]] const int mode = ::fchmod(s.fd.get(), info.st_mode & 07777);
    }
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::write(Bytes bytes) {
    State& s = *state_;
    const unsigned char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        const ssize_t n = ::write(s.fd.get(), p, std::min(left, kMaxTransfer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw streamWriteError();
        p += n;
        left -= static_cast<std::size_t>(n);
    }
#if defined(__linux__)
    // The disk starts on what was just written while the rest is encoded, so the sync before the
    // rename finds little left to do. Only a hint: a failure here shows at the sync.
    if (!s.temporary.empty()) {
        [[maybe_unused]] const int started = ::sync_file_range(
            s.fd.get(), static_cast<off_t>(s.offset), static_cast<off_t>(bytes.size()),
            SYNC_FILE_RANGE_WRITE);
    }
#endif
    s.offset += bytes.size();
}

void ReplacingFile::commit() {
    State& s = *state_;
    if (s.temporary.empty()) {
        if (!s.fd.close()) throw streamWriteError();
        s.committed = true;
        return;
    }
    if (::fsync(s.fd.get()) != 0 || !s.fd.close()) throw streamWriteError();
    if (::rename(s.temporary.c_str(), s.written.c_str()) != 0) {
        throw cannotCreate(s.target, reasonText(errno));
    }
    s.committed = true;
}

}  // namespace twinlex::documents

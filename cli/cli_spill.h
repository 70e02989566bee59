#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// The system services of the bounded mode, behind one seam (POSIX here): nameless temporary
// files, reading an input a piece at a time, free space and available memory.
namespace twinlex::cli::spill {

// A temporary file in `dir` that has no name from the moment it is made, so nothing is left
// behind however the process ends (an error, a signal, even SIGKILL). Failures throw
// documents::DocumentError naming the folder.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& dir);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Appends all bytes at the end; a full disk is an error.
    void append(std::span<const unsigned char> bytes);
    // Empties the file.
    void clear();
    std::uint64_t size() const noexcept { return size_; }
    // Reads bytes from `offset`; fewer only at the end of the file. Returns how many.
    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> bytes) const;

private:
    std::filesystem::path dir_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// What tells one version of a regular file from another: rewriting it changes its size or its
// time, replacing it changes its device or file number.
struct FileIdentity {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's finest unit (POSIX: ns; Windows: 100 ns)
    std::uint64_t device = 0;
    std::uint64_t file = 0;  // the inode; Windows: the file index
    bool operator==(const FileIdentity&) const = default;
};

// An input file read from its start, a piece at a time. Throws documents::DocumentError as
// loading the file would (cannotOpen).
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    // Up to bytes.size() bytes; 0 at the end. documents::Stopped when interrupted meanwhile.
    std::size_t read(std::span<unsigned char> bytes);
    // Of a regular file: the bytes from `offset`; fewer only at the end. The position read()
    // goes on from is not kept: use a file opened for this.
    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> bytes);
    // The size of a regular file, else nothing.
    std::optional<std::uint64_t> size() const noexcept { return size_; }
    // A regular file's identity as it is now; nothing for others or when the system cannot tell.
    std::optional<FileIdentity> identity() const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::optional<std::uint64_t> size_;
};

// Copies standard input into `file` up to its end. documents::Stopped when interrupted.
void copyStandardInput(TempFile& file);

// Bytes free for an unprivileged writer in `dir`; nothing when the system cannot tell.
std::optional<std::uint64_t> freeSpace(const std::filesystem::path& dir);

// The memory the system can give without swapping (MemAvailable), or less where a memory
// cgroup leaves less (a container, a systemd slice: memory/Cgroup.h); nothing when unknown.
// `root`: where the system's files are read from, "/" but in tests (no use on Windows).
std::optional<std::uint64_t> memoryAvailable(const std::filesystem::path& root);

// The folder for temporary files: TMPDIR, else /tmp.
std::filesystem::path defaultTempDir();

}  // namespace twinlex::cli::spill

// The Windows side of the bounded mode's system seam (cli_spill.h).
#include "cli/cli_spill.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "cli/cli_system.h"
#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinlex::cli::spill {

namespace fs = std::filesystem;

namespace {

// The seam keeps a descriptor; a Windows handle has 32 significant bits, so it fits.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

// Takes the error code as an argument, so callers fetch GetLastError before any text is built,
// which could change it.
documents::DocumentError tempError(const char* what, const fs::path& dir, DWORD error) {
    return documents::DocumentError(std::string("Cannot ") + what + " a temporary file in \"" +
                                    documents::displayPath(dir) + "\". " +
                                    documents::systemErrorText(static_cast<int>(error)));
}

// Reads up to `size` bytes at `offset` (or at the file pointer, without one).
bool readSome(HANDLE handle, void* data, std::size_t size, DWORD& got,
              const std::uint64_t* offset = nullptr) {
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A larger request comes back
    // short, which is why the readAt loops go on until the span is full or nothing more arrives.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
    OVERLAPPED at{};
    if (offset) {
        // The 64-bit offset travels as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
        // 1.
        at.Offset = static_cast<DWORD>(*offset);
        at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    }
    got = 0;
    if (ReadFile(handle, data, count, &got, offset ? &at : nullptr)) return true;
    // The end of a file read at an offset, or a pipe whose writer has gone.
    const DWORD error = GetLastError();
    // Both ends count as success with `got` at 0, which callers take as the end. On false the last
    // error is still the one from ReadFile, and callers read it straight away.
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

}  // namespace

TempFile::TempFile(const fs::path& dir) : dir_(dir) {
    // Deleted by the system when its last handle closes, however the process ends.
    for (unsigned attempt = 0;; ++attempt) {
        // Two files made by one process within the same clock tick would share a name but for the
        // attempt number.
        const fs::path name = dir / ("twinlex-spill-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(GetTickCount64()) + "-" +
                                     std::to_string(attempt) + ".tmp");
        // CREATE_NEW refuses a name that exists, so another file is never opened or overwritten.
        const HANDLE handle = CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
            return;
        }
        const DWORD error = GetLastError();
        // Only a name already taken is worth another try. Attempts 0 to 101 are made, 102 names in
        // all, before that error is thrown too; any other error ends the loop at once.
        if (error != ERROR_FILE_EXISTS || attempt > 100) throw tempError("create", dir_, error);
    }
}

TempFile::~TempFile() {
    // Closing the handle is also what deletes the file.
    if (fd_ >= 0) CloseHandle(handleOf(fd_));
}

// Each write goes to the offset in size_, not to the file pointer, in pieces of at most 1 GiB.
// size_ grows by what was really written, so it stays the true end after a short write.
void TempFile::append(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(size_);
        at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
        DWORD written = 0;
        if (!WriteFile(handleOf(fd_), bytes.data(), count, &written, &at)) {
            throw tempError("write", dir_, GetLastError());
        }
        // A write that succeeds without taking a byte would otherwise repeat forever.
        if (written == 0) throw tempError("write", dir_, ERROR_DISK_FULL);
        size_ += written;
        bytes = bytes.subspan(written);
    }
}

void TempFile::clear() {
    LARGE_INTEGER start{};
    // SetEndOfFile cuts the file at the file pointer, so the pointer has to go to the start first.
    // It need not be put back, since appends and reads carry their own offsets.
    if (!SetFilePointerEx(handleOf(fd_), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handleOf(fd_))) {
        throw tempError("write", dir_, GetLastError());
    }
    size_ = 0;
}

// Gathers short reads until the span is full; only the end of the file returns fewer bytes.
std::size_t TempFile::readAt(std::uint64_t offset, std::span<unsigned char> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        DWORD got = 0;
        if (!readSome(handleOf(fd_), bytes.data() + done, bytes.size() - done, got, &at)) {
            throw tempError("read", dir_, GetLastError());
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

InputFile::InputFile(const fs::path& path) : path_(path) {
    // The sharing flags let other programs write, rename or delete the file while it is open here.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Fetched before GetFileAttributesW, which may replace the last error.
        const DWORD error = GetLastError();
        // A folder cannot be opened without backup semantics: say what it is.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            throw documents::cannotOpen(path, documents::systemErrorText(ERROR_DIRECTORY));
        }
        throw documents::cannotOpen(path, documents::systemErrorText(static_cast<int>(error)));
    }
    fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
    LARGE_INTEGER size{};
    // Only a disk file gets a size; for a pipe or a console size_ stays empty, and identity()
    // relies on that.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)) {
        size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) CloseHandle(handleOf(fd_));
}

std::optional<FileIdentity> InputFile::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    // size_ serves only to tell a disk file from the rest; the size reported is queried afresh
    // with the other values.
    if (!size_ || !GetFileInformationByHandle(handleOf(fd_), &info)) return std::nullopt;
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301. The high half must be widened
    // before the shift, which would otherwise push it out of 32 bits.
    const auto wide = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    return FileIdentity{
        .size = wide(info.nFileSizeHigh, info.nFileSizeLow),
        .modified = static_cast<std::int64_t>(wide(info.ftLastWriteTime.dwHighDateTime,
                                                   info.ftLastWriteTime.dwLowDateTime)),
        .device = info.dwVolumeSerialNumber,
        .file = wide(info.nFileIndexHigh, info.nFileIndexLow)};
}

// Reads on from the file pointer and may return less than asked; 0 is the end.
std::size_t InputFile::read(std::span<unsigned char> bytes) {
    if (sys::interrupted()) throw documents::Stopped{};
    DWORD got = 0;
    if (!readSome(handleOf(fd_), bytes.data(), bytes.size(), got)) {
        throw documents::cannotOpen(path_, documents::systemErrorText(static_cast<int>(GetLastError())));
    }
    return got;
}

// Reading at an offset also moves the file pointer of a handle opened like this one, so a later
// read() would go on from there instead of from its own last position.
std::size_t InputFile::readAt(std::uint64_t offset, std::span<unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (sys::interrupted()) throw documents::Stopped{};
        const std::uint64_t at = offset + done;
        DWORD got = 0;
        if (!readSome(handleOf(fd_), bytes.data() + done, bytes.size() - done, got, &at)) {
            throw documents::cannotOpen(path_, documents::systemErrorText(static_cast<int>(GetLastError())));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

void copyStandardInput(TempFile& file) {
    std::array<unsigned char, std::size_t{256} << 10> buffer;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        if (sys::interrupted()) throw documents::Stopped{};
        DWORD got = 0;
        if (!readSome(input, buffer.data(), buffer.size(), got)) {
            throw documents::DocumentError(
                "Cannot read standard input. " +
                documents::systemErrorText(static_cast<int>(GetLastError())));
        }
        // Reached at the end of a file and also when the writer of a pipe has closed it, since
        // readSome reports both as 0 bytes.
        if (got == 0) return;
        file.append(std::span(buffer.data(), got));
    }
}

std::optional<std::uint64_t> freeSpace(const fs::path& dir) {
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may still use, so a disk quota can make it smaller
    // than the free space of the whole volume.
    if (!GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

std::optional<std::uint64_t> memoryAvailable(const fs::path&) {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

fs::path defaultTempDir() {
    std::error_code error;
    // With an error code passed in, a failure does not throw, and the current folder is used
    // instead.
    fs::path dir = fs::temp_directory_path(error);
    return error ? fs::path(L".") : dir;
}

}  // namespace twinlex::cli::spill

// Windows side of the file seam (FileAccess.h). Paths are wide throughout; no ANSI call is made.
#include "documents/FileAccess.h"
#include "documents/CommitRecord.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <optional>
#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinlex::documents {

namespace {
// "An operation is not supported on a directory." (missing from older mingw-w64 headers)
constexpr DWORD kFolderError = 336;
}  // namespace

std::string systemErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!wide.empty() && std::iswspace(wide.back())) wide.pop_back();
    if (wide.empty()) return "Error " + std::to_string(static_cast<unsigned long>(error));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    return utf8;
}

namespace {

std::string lastErrorText() { return systemErrorText(static_cast<int>(GetLastError())); }

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    bool close() { return !*this || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (*this) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

constexpr DWORD kMaxTransfer = DWORD{1} << 30;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool stopRequested(const StopHook& stop) { return stop && stop(); }

std::wstring temporaryName(const wchar_t* suffix = L".tmp") {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = counter.fetch_add(1) ^ static_cast<std::uint64_t>(GetCurrentProcessId()) << 40 ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: neighbouring seeds give unrelated names
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    wchar_t name[40];
    std::swprintf(name, std::size(name), L".twinlex-%012llx%ls",
                  static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFULL), suffix);
    return name;
}

// What an open handle names: a file on disk, a folder, or something else (a pipe, NUL, CON).
enum class Kind { File, Folder, Stream };

Kind kindOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return Kind::Stream;
    if (!GetFileInformationByHandle(handle, &info)) return Kind::Stream;
    return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
}

std::string kindReason(Kind kind, HANDLE handle) {
    if (kind == Kind::Folder) return systemErrorText(kFolderError);
    return GetFileType(handle) == FILE_TYPE_PIPE ? "Is a named pipe" : "Is a device";
}

// Folders open too (for their kind to be told), never blocking on a pipe's writer.
Handle openExisting(const std::filesystem::path& path, DWORD access) {
    return Handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Reads up to `size` bytes; 0 at the end (a pipe whose writer has gone ends too).
std::size_t readSome(const std::filesystem::path& path, HANDLE handle, unsigned char* data, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer)), &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
        throw cannotOpen(path, lastErrorText());
    }
    return got;
}

}  // namespace

FileText readFileText(const std::filesystem::path& path, const LoadOptions& options) {
    const Handle file = openExisting(path, GENERIC_READ);
    if (!file) throw cannotOpen(path, lastErrorText());
    BY_HANDLE_FILE_INFORMATION info{};
    const Kind kind = kindOf(file.get(), info);
    if (kind == Kind::Folder || (kind == Kind::Stream && options.regularFileOnly))
        throw cannotOpen(path, kindReason(kind, file.get()));
    if (kind == Kind::Stream) {
        // Cannot be read again for the Windows-1252 fallback: held whole.
        std::vector<unsigned char> bytes(std::size_t{64} << 10);
        std::size_t size = 0;
        for (;;) {
            if (stopRequested(options.stop)) throw Stopped{};
            if (size == bytes.size()) bytes.resize(bytes.size() * 2);
            const std::size_t n = readSome(path, file.get(), bytes.data() + size, bytes.size() - size);
            if (n == 0) break;
            size += n;
        }
        const Bytes all(bytes.data(), size);
        return {compacted(decodeFileText(all)), breakBound(all)};
    }
    const auto fileSize = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    PieceDecoder decoder(static_cast<std::size_t>(fileSize), true, options.spread);
    auto decodeToEnd = [&] {
        for (;;) {
            if (stopRequested(options.stop)) throw Stopped{};
            const std::span<unsigned char> room = decoder.room();
            const std::size_t n = readSome(path, file.get(), room.data(), room.size());
            if (n == 0) return decoder.finish();
            if (!decoder.take(n)) return false;
        }
    };
    if (!decodeToEnd()) {
        // Not UTF-8 after all: once more from the start, as Windows-1252 (which always decodes).
        decoder.restart();
        if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
            throw cannotOpen(path, lastErrorText());
        decodeToEnd();
    }
    return {decoder.takeText(), decoder.breaks()};
}

namespace {

std::atomic<int> newFileRefusal{0};

// Copies `size` bytes from the start of `from` to the start of `to`. Returns 0 or the error.
DWORD copyFromStart(HANDLE from, HANDLE to, std::size_t size) {
    if (!SetFilePointerEx(from, LARGE_INTEGER{}, nullptr, FILE_BEGIN) ||
        !SetFilePointerEx(to, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return GetLastError();
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    for (std::size_t left = size; left != 0;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(std::min(left, buffer.size())), &got, nullptr))
            return GetLastError();
        if (got == 0) return ERROR_HANDLE_EOF;  // the file got shorter meanwhile
        DWORD put = 0;
        if (!WriteFile(to, buffer.data(), got, &put, nullptr)) return GetLastError();
        if (put != got) return ERROR_WRITE_FAULT;
        left -= got;
    }
    return 0;
}

// Where the old text of a file written in place is kept until the new one is on disk: the
// user's local application data, else the temporary folder.
std::vector<std::filesystem::path> backupFolders() {
    std::vector<std::filesystem::path> folders;
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0')
        folders.push_back(std::filesystem::path(local) / L"twinlex");
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    if (!error) folders.push_back(temporary / L"twinlex");
    return folders;
}

// `folder`, made where missing (inheriting the ACL of the user's profile folder), and opened only
// when it is a real folder, not a link or junction to somewhere else. Held open without delete
// sharing, so it cannot be renamed or replaced while a copy is in it. 0 or the error; a link
// gives ERROR_ACCESS_DENIED with the reason in `unsafe`.
DWORD openPrivateFolder(const std::filesystem::path& folder, Handle& handle, std::string& unsafe) {
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return GetLastError();
    }
    handle.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return GetLastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        unsafe = "is a symbolic link";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        unsafe = "is not a folder";
    } else {
        return 0;
    }
    handle.reset();
    unsafe = "The folder for a copy of its old text, \"" + displayPath(folder) + "\", " + unsafe;
    return ERROR_ACCESS_DENIED;
}

std::function<void()>& inPlaceWriteHook() {
    static std::function<void()> hook;
    return hook;
}

// Named mutexes, one per folder of files committed together, so that two processes committing
// into one folder take turns. Taken in name order, so two commits never wait crosswise.
class FolderLocks {
public:
    FolderLocks(std::vector<std::filesystem::path> folders, const std::function<void()>& waiting,
                const StopHook& stop) {
        std::vector<std::wstring> names;
        for (const auto& folder : folders) {
            // A mutex name may not hold a backslash; case does not tell folders apart here.
            std::wstring name = folder.lexically_normal().wstring();
            std::replace(name.begin(), name.end(), L'\\', L'/');
            for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
            names.push_back(L"Local\\twinlex-commit-" + name);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        bool told = false;
        for (const auto& name : names) {
            Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
            if (!mutex) continue;  // the commit itself still works unlocked
            for (;;) {
                const DWORD result = WaitForSingleObject(mutex.get(), kLockRetryMs);
                if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) break;
                if (result != WAIT_TIMEOUT) break;
                if (!told && waiting) waiting();
                told = true;
                if (stopRequested(stop)) {
                    release();
                    throw Stopped{};
                }
            }
            held_.push_back(std::move(mutex));
        }
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;
    ~FolderLocks() { release(); }

private:
    void release() noexcept {
        for (auto& mutex : held_) ReleaseMutex(mutex.get());
        held_.clear();
    }
    static constexpr DWORD kLockRetryMs = 10;
    std::vector<Handle> held_;
};

}  // namespace

void refuseNewFilesForTest(int error) { newFileRefusal.store(error); }

// Windows ends no process for a failed write.
void failWritesInsteadOfSignalling() {}

void onInPlaceWriteForTest(std::function<void()> hook) { inPlaceWriteHook() = std::move(hook); }

struct ReplacingFile::State {
    // As on POSIX: Beside, a new file put in place at commit; InPlace, the target written over;
    // Stream, a device or pipe written as it comes.
    enum class Mode { Beside, InPlace, Stream };

    std::filesystem::path target;
    std::filesystem::path written;
    std::filesystem::path temporary;
    std::filesystem::path parked;  // the replaced file, between placing and the end of a commit
    SaveOptions options;
    Mode mode = Mode::Beside;
    bool targetExists = false;
    Handle file;
    std::size_t offset = 0;
    bool committed = false;
    Handle backup;
    Handle backupFolder;  // the checked folder it is in, held so it stays that folder
    std::filesystem::path backupPath;
    std::size_t oldSize = 0;

    ~State() {
        if (mode == Mode::InPlace && !committed) rollBack();
        file.reset();
        if (!committed && !temporary.empty()) DeleteFileW(temporary.c_str());
    }

    // A fresh hidden name beside the target: one of the commit folder's run where there is one.
    std::filesystem::path freshBeside() const {
        return options.commitFolder ? options.commitFolder->state().temporaryBeside(written)
                                    : written.parent_path() / temporaryName();
    }

    // A new file beside the target; 0 or the error.
    DWORD createBeside() {
        if (const int refused = newFileRefusal.load()) return static_cast<DWORD>(refused);
        // A run's file is live only while the run's record is held.
        if (options.commitFolder) {
            if (const int error = options.commitFolder->state().ensureRecord(options.stop))
                return static_cast<DWORD>(error);
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = freshBeside();
            file.reset(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file) {
                temporary = candidate;
                return 0;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
        }
        return ERROR_FILE_EXISTS;
    }

    void openInPlace() {
        file = openExisting(written, GENERIC_READ | GENERIC_WRITE);
        if (!file) throw cannotCreate(target, lastErrorText());
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size)) throw cannotCreate(target, lastErrorText());
        oldSize = static_cast<std::size_t>(size.QuadPart);
        keepOldText();
        mode = Mode::InPlace;
    }

    void keepOldText() {
        const std::wstring name = written.filename().wstring().substr(0, 128);
        DWORD error = ERROR_PATH_NOT_FOUND;
        std::string unsafe;  // why the last folder tried was refused, if it was for that
        for (const auto& folder : backupFolders()) {
            unsafe.clear();
            error = openPrivateFolder(folder, backupFolder, unsafe);
            if (error != 0) continue;
            const auto candidate = folder / (name + temporaryName(L".old"));
            backup.reset(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!backup) {
                error = GetLastError();
                continue;
            }
            error = copyFromStart(file.get(), backup.get(), oldSize);
            if (error == 0 && !FlushFileBuffers(backup.get())) error = GetLastError();
            if (error == 0 && !SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
                error = GetLastError();
            if (error == 0) {
                backupPath = candidate;
                return;
            }
            backup.reset();
            DeleteFileW(candidate.c_str());
        }
        backupFolder.reset();
        throw cannotCreate(target, unsafe.empty() ? systemErrorText(static_cast<int>(error)) : unsafe);
    }

    void rollBack() noexcept {
        bool restored = offset == 0;
        if (!restored && file && backup) {
            LARGE_INTEGER end{};
            end.QuadPart = static_cast<LONGLONG>(oldSize);
            restored = copyFromStart(backup.get(), file.get(), oldSize) == 0 &&
                       SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()) &&
                       FlushFileBuffers(file.get());
        }
        // Where the old text could not be put back, its copy stays for the user.
        if (restored) dropOldText();
        backup.reset();
    }

    void dropOldText() noexcept {
        backup.reset();
        if (!backupPath.empty()) DeleteFileW(backupPath.c_str());
        backupPath.clear();
        backupFolder.reset();
    }

    bool finished() const { return mode == Mode::Beside && !file; }

    void syncAndClose() {
        if (!FlushFileBuffers(file.get()) || !file.close()) throw streamWriteError();
    }

    // Checks that the target is a file or absent, as it is now.
    void checkTarget() {
        const DWORD attributes = GetFileAttributesW(written.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) throw cannotCreate(target, systemErrorText(static_cast<int>(error)));
            targetExists = false;
            return;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw cannotCreate(target, systemErrorText(kFolderError));
        targetExists = true;
    }

    // Puts the new file in place, the replaced one aside under `parked`; 0 or the error.
    DWORD place() {
        if (!targetExists) {
            return MoveFileExW(temporary.c_str(), written.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
        }
        parked = freshBeside();
        const DWORD attributes = GetFileAttributesW(written.c_str());
        // ReplaceFileW keeps the replaced file's security and creation time, and on Windows its
        // attributes too; they are set again for systems that drop them.
        if (ReplaceFileW(written.c_str(), temporary.c_str(), parked.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            keepAttributes(attributes);
            return 0;
        }
        // Some file systems and network shares have no ReplaceFileW: two moves, the first undone
        // if the second fails.
        if (!MoveFileExW(written.c_str(), parked.c_str(), MOVEFILE_WRITE_THROUGH)) return GetLastError();
        if (!MoveFileExW(temporary.c_str(), written.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            MoveFileExW(parked.c_str(), written.c_str(), MOVEFILE_WRITE_THROUGH);
            return error;
        }
        keepAttributes(attributes);
        return 0;
    }

    void keepAttributes(DWORD attributes) const {
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kKept) == 0) return;
        const DWORD now = GetFileAttributesW(written.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept))
            SetFileAttributesW(written.c_str(), (now & ~kKept) | (attributes & kKept));
    }

    // Whether what was taken out of the target's place is a folder (put there after the checks).
    bool parkedAFolder() const {
        if (!targetExists) return false;
        const DWORD attributes = GetFileAttributesW(parked.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    void undoPlace() const {
        if (targetExists) {
            MoveFileExW(written.c_str(), temporary.c_str(), MOVEFILE_WRITE_THROUGH);
            MoveFileExW(parked.c_str(), written.c_str(), MOVEFILE_WRITE_THROUGH);
        } else {
            MoveFileExW(written.c_str(), temporary.c_str(), MOVEFILE_WRITE_THROUGH);
        }
    }
};

ReplacingFile::ReplacingFile(const std::filesystem::path& target, const SaveOptions& options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.options = options;
    std::error_code error;
    s.written = std::filesystem::absolute(target, error);
    if (error) throw cannotCreate(target, error.message());
    // Replace what a link points to, not the link.
    if (std::filesystem::is_symlink(s.written, error)) {
        const auto resolved = std::filesystem::weakly_canonical(s.written, error);
        if (!error) s.written = resolved;
    }

    const Handle existing = openExisting(s.written, 0);
    if (!existing) {
        const DWORD missing = GetLastError();
        if (missing != ERROR_FILE_NOT_FOUND) throw cannotCreate(target, systemErrorText(static_cast<int>(missing)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const Kind kind = existing ? kindOf(existing.get(), info) : Kind::File;
    if (existing && (kind == Kind::Folder || (kind == Kind::Stream && options.regularFileOnly)))
        throw cannotCreate(target, kindReason(kind, existing.get()));
    if (existing && kind == Kind::Stream) {
        s.mode = State::Mode::Stream;
        s.file.reset(CreateFileW(s.written.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!s.file) throw cannotCreate(target, lastErrorText());
        return;
    }
    s.targetExists = static_cast<bool>(existing);
    // A read-only file stays protected even though its folder would allow a move over it.
    if (s.targetExists && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        throw cannotCreate(target, systemErrorText(ERROR_ACCESS_DENIED));
    // A new file would cut the other names of the same file off its new text.
    if (s.targetExists && info.nNumberOfLinks > 1 && options.inPlaceFallback) {
        s.openInPlace();
        return;
    }
    const DWORD refused = s.createBeside();
    if (refused == 0) return;
    if (s.targetExists && options.inPlaceFallback && refused == ERROR_ACCESS_DENIED) {
        s.openInPlace();
        return;
    }
    throw cannotCreate(target, systemErrorText(static_cast<int>(refused)));
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::expectSize(std::size_t bytes) {
    State& s = *state_;
    if (s.mode != State::Mode::InPlace) return;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(s.written.parent_path().c_str(), &available, nullptr, nullptr))
        throw cannotCreate(s.target, lastErrorText());
    if (bytes > available.QuadPart) throw cannotCreate(s.target, systemErrorText(ERROR_DISK_FULL));
}

void ReplacingFile::write(Bytes bytes) {
    State& s = *state_;
    const unsigned char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        if (stopRequested(s.options.stop)) throw Stopped{};
        DWORD put = 0;
        if (!WriteFile(s.file.get(), p, static_cast<DWORD>(std::min<std::size_t>(left, kMaxTransfer)), &put,
                       nullptr) ||
            put == 0) {
            throw streamWriteError();
        }
        p += put;
        left -= put;
        s.offset += put;
    }
    if (s.mode == State::Mode::InPlace && inPlaceWriteHook()) inPlaceWriteHook()();
}

void ReplacingFile::commit() {
    State& s = *state_;
    switch (s.mode) {
        case State::Mode::Stream:
            if (!s.file.close()) throw streamWriteError();
            break;
        case State::Mode::InPlace: {
            LARGE_INTEGER end{};
            end.QuadPart = static_cast<LONGLONG>(s.offset);
            if (!SetFilePointerEx(s.file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(s.file.get()) ||
                !FlushFileBuffers(s.file.get())) {
                throw streamWriteError();
            }
            s.committed = true;
            s.dropOldText();
            if (!s.file.close()) throw streamWriteError();
            return;
        }
        case State::Mode::Beside: {
            if (!s.finished()) s.syncAndClose();
            const DWORD error = s.place();
            if (error != 0) throw cannotCreate(s.target, systemErrorText(static_cast<int>(error)));
            if (!s.parked.empty()) DeleteFileW(s.parked.c_str());
            s.temporary.clear();
            break;
        }
    }
    s.committed = true;
}

void ReplacingFile::finishWriting() {
    State& s = *state_;
    if (s.mode == State::Mode::Beside && !s.finished()) s.syncAndClose();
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
            if (!s.finished()) s.syncAndClose();
            beside.push_back(&s);
            folders.push_back(s.written.parent_path());
            if (!stop) stop = s.options.stop;
        } else {
            file->commit();  // a device has had its bytes already
        }
    }
    // As on POSIX: a record of the commit where every file is of the same run.
    CommitFolder::State* together = nullptr;
    if (!beside.empty() && beside.front()->options.commitFolder) {
        together = &beside.front()->options.commitFolder->state();
        for (const State* s : beside) {
            if (s->options.commitFolder != beside.front()->options.commitFolder) together = nullptr;
        }
    }
    const FolderLocks locks(std::move(folders), waiting, stop);
    for (State* s : beside) s->checkTarget();
    if (together) {
        std::vector<RecordEntry> entries;
        for (const State* s : beside) entries.push_back({s->temporary, s->written, s->offset, 0});
        if (!together->record(entries)) throw streamWriteError();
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
    const auto undo = [&] {
        while (placed > 0) beside[--placed]->undoPlace();
        if (together) together->cancelRecord();
    };
    for (; placed < beside.size(); ++placed) {
        State& s = *beside[placed];
        const DWORD error = s.place();
        if (error != 0) {
            undo();
            throw cannotCreate(s.target, systemErrorText(static_cast<int>(error)));
        }
        // A folder that took a file's place meanwhile goes back, and is never deleted.
        if (s.parkedAFolder()) {
            ++placed;
            undo();
            throw cannotCreate(s.target, systemErrorText(kFolderError));
        }
    }
    for (State* s : beside) {
        if (!s->parked.empty()) DeleteFileW(s->parked.c_str());
        s->temporary.clear();
        s->committed = true;
    }
    if (together) together->dropRecord();
}

// ---- The system steps of CommitFolder (CommitRecord.h) ----

namespace seam {
namespace {

// Opened for writing without sharing writes, so that no other process can claim it while this one
// lives, though anyone may read it; Windows closes it when the process ends, however it ends.
class Win32Record final : public HeldRecord {
public:
    Win32Record(std::filesystem::path path, Handle file) : path_(std::move(path)), file_(std::move(file)) {}
    std::string read() override {
        std::string text;
        if (!SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return text;
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file_.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            text.append(buffer, got);
        }
        return text;
    }
    bool write(std::string_view text) override {
        if (!SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.get()))
            return false;
        DWORD put = 0;
        return WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
               put == text.size() && FlushFileBuffers(file_.get());
    }
    // Readers share no deletion: closed first. A run that claims it meanwhile finds nothing to do.
    void remove() override {
        file_.reset();
        DeleteFileW(path_.c_str());
    }

private:
    std::filesystem::path path_;
    Handle file_;
};

constexpr DWORD kRecordAccess = GENERIC_READ | GENERIC_WRITE;

}  // namespace

std::unique_ptr<HeldRecord> createRecord(const std::filesystem::path& path, int& error) {
    Handle file(CreateFileW(path.c_str(), kRecordAccess, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32Record>(path, std::move(file));
}

std::unique_ptr<HeldRecord> claimRecord(const std::filesystem::path& path) {
    // A live run's handle shares no writing: this open fails while it lives.
    Handle file(CreateFileW(path.c_str(), kRecordAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32Record>(path, std::move(file));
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
    // place() moves the new file to the target and the replaced one to a name of its own, so the
    // temporary name is the new file until it is placed.
    const auto sizeOf = [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    };
    const auto temporary = sizeOf(entry.temporary);
    if (temporary) return *temporary == entry.size ? EntryState::Pending : EntryState::Lost;
    const auto target = sizeOf(entry.target);
    return target && *target == entry.size ? EntryState::Placed : EntryState::Lost;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Moves are written through already.
void syncFolder(const std::filesystem::path&) {}

}  // namespace seam

}  // namespace twinlex::documents

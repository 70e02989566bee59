#pragma once

// The platform seam for files: everything system-specific about reading and replacing a file
// lives behind these declarations (FileAccessPosix.cpp, FileAccessWin32.cpp).

#include "documents/Decoding.h"
#include "documents/TextDocuments.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twinlex::documents {

struct FileText {
    DecodedText text;  // narrow when it can be
    std::size_t breakBound = 0;  // as breakBound() gives for the file's bytes
};

// The file's text, as decodeFileText gives for its bytes. A regular file is decoded as it is
// read, so its bytes are never held whole. Opening never waits: a pipe is waited on only while
// reading, where options.stop is asked. Throws cannotOpen for a failed open or read, for a
// folder, and for anything but a regular file when options.regularFileOnly; Stopped when asked.
FileText readFileText(const std::filesystem::path& path, const LoadOptions& options = {});

// Writes a new version of a file beside it and puts it in place only on commit(), so a failed
// write leaves the old file as it was. Destroyed without commit(), it removes what it wrote.
// Where the system allows, the new version has no name until it is finished (finishWriting) or
// committed, so not even a process killed while writing it leaves it behind. Folders' entries that are not regular files (devices, pipes) are
// written in place, and so is a regular file when SaveOptions::inPlaceFallback allows and
// nothing can be made beside it. Such a file first has its old text copied to a folder of the
// user's alone (~/.cache/twinlex/NAME.twinlex-XXXX.old; a link, another user's folder or one that
// others write in is passed over, and none left refuses the save with cannotCreate), from where a
// failed write puts it back; until the new text is synced or the old one is back, SIGTERM,
// SIGHUP and SIGINT wait, then end the process as they would have.
class ReplacingFile {
public:
    // Throws cannotCreate when the file cannot be written there.
    ReplacingFile(const std::filesystem::path& target, const SaveOptions& options);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // The size of all that write() will be given, before the first write: a file written in
    // place is checked for room first (cannotCreate), so a full disk does not cut its old text.
    void expectSize(std::size_t bytes);
    // Throws streamWriteError unless every byte was written.
    void write(Bytes bytes);
    // The new version is whole: synced and closed under a hidden temporary name beside the
    // target, so that files waiting for commitTogether hold no descriptor each. Nothing more is
    // written after it; commit() and commitTogether() do it themselves when it was not done.
    void finishWriting();
    // Syncs and renames over the target; throws streamWriteError or cannotCreate.
    void commit();
    // See PendingSave::commitTogether.
    static void commitTogether(std::span<ReplacingFile* const> files,
                               const std::function<void()>& beforeReplacing,
                               const std::function<void()>& waiting);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The folder of files committed together by a process that may be killed at any moment. Its
// files carry the run's name, and from the first of them named there until the commit has
// ended the run holds a record file in the folder (.twinlex-RUN.commit), which says that they
// are live; at the commit the record lists them, with their targets, before the first rename.
// Opening the folder, under its lock, finishes what a killed run left: a commit whose record
// is whole and whose files are all there is carried out, and the files of any other dead run
// are removed. A live run's files are never touched. It must outlive the files saved with it
// (SaveOptions::commitFolder).
class CommitFolder {
public:
    // What a killed run had left, and what opening the folder did with it.
    struct Leftover {
        bool finished = false;  // its commit was carried out; else its files were removed
        std::size_t files = 0;  // the files of the commit, or those removed
    };

    // Waits for the folder's lock (`waiting` is told once), then finishes or removes leftovers;
    // throws Stopped when `stop` asks while waiting.
    explicit CommitFolder(const std::filesystem::path& folder,
                          const std::function<void()>& waiting = {}, const StopHook& stop = {});
    CommitFolder(const CommitFolder&) = delete;
    CommitFolder& operator=(const CommitFolder&) = delete;
    ~CommitFolder();

    const std::vector<Leftover>& leftovers() const;

    struct State;
    State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// For a program that must outlive a failed save: a write past the file-size limit (or into a
// pipe without reader) fails with an error instead of ending the process by a signal.
void failWritesInsteadOfSignalling();

// Test seam: while nonzero, making a new file beside a target fails with this error number, as
// in a folder that refuses new files (a permission root would pass).
void refuseNewFilesForTest(int error);
// Test seam: called after each piece written into a file in place (empty: none).
void onInPlaceWriteForTest(std::function<void()> hook);

// A path from UTF-8 text (a command-line argument, a name in a list). Through char8_t, because
// std::filesystem::path(std::string) reads the text in the ANSI code page on Windows.
std::filesystem::path pathFromUtf8(std::string_view text);
// The system's own words for one of its error numbers: errno on POSIX, GetLastError() on Windows.
std::string systemErrorText(int error);

// The user's messages.
// A name (UTF-8) as every message shows it: printable text as it is, non-ASCII too, and what a
// terminal or a reader could take for something else escaped: \a \b \t \n \v \f \r and \e
// (ESC), \xHH for the other C0 controls, DEL and each byte that is not part of well-formed UTF-8,
// \uHHHH for the C1 controls and the line and paragraph separators (U+2028, U+2029). Backslashes
// stay as they are (they separate Windows paths), so a name without such characters shows
// unchanged.
std::string shownName(std::string_view utf8);
std::string displayPath(const std::filesystem::path& path);  // absolute, normalised, shownName
DocumentError cannotOpen(const std::filesystem::path& path, const std::string& reason);
DocumentError cannotCreate(const std::filesystem::path& path, const std::string& reason);
DocumentError streamWriteError();

}  // namespace twinlex::documents

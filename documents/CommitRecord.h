#pragma once

// Inside the documents library: the record of a commit of files put in place together, what
// CommitFolder keeps of a run, and the few system steps each platform gives them
// (FileAccessPosix.cpp, FileAccessWin32.cpp).

#include "documents/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twinlex::documents {

// One file of a commit: its new version under `temporary`, to be put at `target`.
struct RecordEntry {
    std::filesystem::path temporary;
    std::filesystem::path target;
    std::uint64_t size = 0;
    std::uint64_t id = 0;  // the new version's file number, where the system has one
};

// The record's text: a line per file and a closing line with their number and a checksum, so
// that a record cut short by a kill or a power cut is told from a whole one.
std::string recordText(const std::vector<RecordEntry>& entries);
std::optional<std::vector<RecordEntry>> parseRecord(std::string_view text);

// ".twinlex-RUN-XXXX.tmp" (a run's file) or ".twinlex-RUN.commit" (its record): RUN, and which.
// Nothing for other names, the temporary files of single saves among them.
struct RunName {
    std::string run;
    bool record = false;
};
std::optional<RunName> runOfName(std::string_view name);
// A name no other file or run has: 12 hex digits.
std::string freshHex();

namespace seam {

// A run's record file, held open by this process: while it is, no other process can claim it.
class HeldRecord {
public:
    virtual ~HeldRecord() = default;
    virtual std::string read() = 0;
    // Replaces the whole text and syncs it; false on failure.
    virtual bool write(std::string_view text) = 0;
    // Removes the file; the hold ends with the object.
    virtual void remove() = 0;
};

// A new record file at `path`, held by this process; nullptr and the system's error number
// (errno, GetLastError()) on failure.
std::unique_ptr<HeldRecord> createRecord(const std::filesystem::path& path, int& error);
// The record at `path` when no live process holds it, now held by this one; nullptr when one
// does, or when it cannot be opened.
std::unique_ptr<HeldRecord> claimRecord(const std::filesystem::path& path);

class FolderLock {
public:
    virtual ~FolderLock() = default;
};
// Exclusive locks on folders, shared with every process committing into them (see
// ReplacingFile::commitTogether). Throws Stopped when `stop` asks while waiting.
std::unique_ptr<FolderLock> lockFolders(std::vector<std::filesystem::path> folders,
                                        const std::function<void()>& waiting, const StopHook& stop);

enum class EntryState {
    Placed,   // the new version is at the target
    Pending,  // the new version, whole, is still at its temporary name
    Lost,     // neither: the commit cannot be finished
};
EntryState entryState(const RecordEntry& entry);
// Renames over whatever is at `to`; false on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes the folder's entries durable, where the system needs it done.
void syncFolder(const std::filesystem::path& folder);

}  // namespace seam

struct CommitFolder::State {
    std::filesystem::path folder;  // absolute
    std::string run = freshHex();
    std::vector<Leftover> leftovers;

    // A fresh hidden name for one of the run's files beside `target`.
    std::filesystem::path temporaryBeside(const std::filesystem::path& target) const;
    // Before the first of the run's files gets a name: makes and holds the record, under the
    // folder's lock so that a run tidying the folder never finds it unheld. 0, or the system's
    // error number.
    int ensureRecord(const StopHook& stop);
    // The commit's files, written and synced before the first rename; false on failure.
    bool record(const std::vector<RecordEntry>& entries);
    // The commit has been undone: the record no longer asks for it.
    void cancelRecord() noexcept;
    // The commit has ended: the record goes.
    void dropRecord() noexcept;

private:
    std::filesystem::path recordPath(const std::string& run) const;
    void tidy();

    std::mutex mutex_;
    std::unique_ptr<seam::HeldRecord> record_;

    friend class CommitFolder;
};

}  // namespace twinlex::documents

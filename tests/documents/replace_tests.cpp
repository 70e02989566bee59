// How a saved file takes its target's place: in place where nothing can be made beside it,
// several files all or none, and pipes and devices refused or read only while asked to go on.

#include "documents/CommitRecord.h"
#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"
#include "TestSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace twinlex::documents::testing {
namespace {

using twinlex::test::Fault;
using twinlex::test::reasonFor;
using twinlex::test::systemCode;

const LineList kNew{u"new"};
constexpr const char* kNewBytes = "FF FE 6E 00 65 00 77 00";

// A folder that refuses new files, through the file seam (root passes permission checks).
class RefusingFolder : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        refuseNewFilesForTest(systemCode(Fault::NotPermitted));
    }
    void TearDown() override {
        refuseNewFilesForTest(0);
        ScratchFolder::TearDown();
    }
};

TEST_F(RefusingFolder, SavingOverAnExistingFileWritesItInPlace) {
    const auto path = folder() / "old.txt";
    writeFile(path, ByteVector(5000, 'x'));  // longer than the new text: cut to its length
    const auto before = fileIdentity(path);

    saveLines(path, viewsOf(kNew));

    EXPECT_EQ(toHex(readFile(path)), kNewBytes);
    EXPECT_EQ(fileIdentity(path), before);
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"old.txt"}));
}

TEST_F(RefusingFolder, ANewFileFailsAndNothingIsMade) {
    const auto path = folder() / "new.txt";
    try {
        saveLines(path, viewsOf(kNew));
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + full(path) + "\". " + reasonFor(Fault::NotPermitted));
    }
    EXPECT_TRUE(entriesOf(folder()).empty());
}

// Files committed together are never written in place: that could not be undone.
TEST_F(RefusingFolder, FilesCommittedTogetherAreNotWrittenInPlace) {
    const auto path = folder() / "old.txt";
    writeFile(path, fromHex("61"));
    EXPECT_THROW(PendingSave(path, {.inPlaceFallback = false}), DocumentError);
    EXPECT_EQ(toHex(readFile(path)), "61");
}

class HardLinks : public ScratchFolder {};

// Renaming a new file over one name would leave the other names with the old text.
TEST_F(HardLinks, EveryNameSeesTheSavedText) {
    const auto path = folder() / "a.txt";
    const auto other = folder() / "b.txt";
    writeFile(path, fromHex("61 62 63"));
    std::filesystem::create_hard_link(path, other);

    saveLines(path, viewsOf(kNew));

    EXPECT_EQ(toHex(readFile(path)), kNewBytes);
    EXPECT_EQ(toHex(readFile(other)), kNewBytes);
    EXPECT_EQ(fileIdentity(path), fileIdentity(other));
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt"}));
}

// ---- Written in place, and undone ----

// A file with a second name, so a save writes it in place; the old text's copy goes to a cache
// folder of the test's own.
class InPlace : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        const char* cache = std::getenv(kCacheVariable);
        if (cache != nullptr) oldCache_ = cache;
        std::filesystem::create_directory(folder() / "files");
        setEnvironment(kCacheVariable, full(folder() / "cache"));
        writeFile(target(), oldBytes());
        std::filesystem::create_hard_link(target(), otherName());
    }
    void TearDown() override {
        onInPlaceWriteForTest({});
        if (oldCache_) {
            setEnvironment(kCacheVariable, *oldCache_);
        } else {
            unsetEnvironment(kCacheVariable);
        }
        ScratchFolder::TearDown();
    }
    std::filesystem::path target() const { return folder() / "files" / "list.txt"; }
    std::filesystem::path otherName() const { return folder() / "files" / "other.txt"; }
    // Copies of old texts left in the cache.
    std::set<std::string> leftCopies() const {
        const auto cache = folder() / "cache" / "twinlex";
        return std::filesystem::exists(cache) ? entriesOf(cache) : std::set<std::string>{};
    }
    static ByteVector oldBytes() { return ByteVector(3 << 20, 'o'); }
    // About 4 MB saved: several pieces.
    static const LineList& newLines() {
        static const LineList lines = [] {
            LineList made;
            for (int i = 0; i < 100'000; ++i) made.push_back(u"new line number " + std::u16string(1, char16_t(u'a' + i % 26)));
            return made;
        }();
        return lines;
    }
    static ByteVector newBytes() {
        static const ByteVector bytes = [] {
            ByteVector out{0xFF, 0xFE};
            for (std::size_t i = 0; i < newLines().size(); ++i) {
                if (i > 0) out.insert(out.end(), {0x0D, 0x00, 0x0A, 0x00});
                for (const char16_t c : newLines()[i]) {
                    out.push_back(static_cast<unsigned char>(c & 0xFF));
                    out.push_back(static_cast<unsigned char>(c >> 8));
                }
            }
            return out;
        }();
        return bytes;
    }
    void expectOldTextEverywhere() const {
        EXPECT_TRUE(readFile(target()) == oldBytes()) << "the old text was not put back";
        EXPECT_TRUE(readFile(otherName()) == oldBytes());
        EXPECT_TRUE(leftCopies().empty());
    }

private:
    std::optional<std::string> oldCache_;
};

TEST_F(InPlace, ASavedFileLeavesNoCopyBehind) {
    saveLines(target(), viewsOf(newLines()));
    EXPECT_TRUE(readFile(otherName()) == newBytes());
    EXPECT_EQ(entriesOf(folder() / "files"), (std::set<std::string>{"list.txt", "other.txt"}));
    EXPECT_TRUE(leftCopies().empty());
}

// A write that fails part-way puts the old text back instead of leaving new text over its tail.
TEST_F(InPlace, AFailedWriteIsUndone) {
    struct Row {
        const char* name;
        std::function<void()> save;
        bool stopped;
    };
    std::vector<Row> rows{
        {"stopped after two pieces", [&] { saveLines(target(), viewsOf(newLines())); }, true},
    };
#if !defined(_WIN32)
    // A file size limit stands in for a full disk; Windows has none.
    rows.push_back(
        {"past the file size limit",
         [&] {
             rlimit before{};
             ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
             rlimit limited = before;
             limited.rlim_cur = (7 << 20) / 2;  // room for the old text, not the new one
             const auto previous = std::signal(SIGXFSZ, SIG_IGN);
             ::setrlimit(RLIMIT_FSIZE, &limited);
             try {
                 saveLines(target(), viewsOf(newLines()));
             } catch (...) {
                 ::setrlimit(RLIMIT_FSIZE, &before);
                 std::signal(SIGXFSZ, previous);
                 throw;
             }
             ::setrlimit(RLIMIT_FSIZE, &before);
             std::signal(SIGXFSZ, previous);
         },
         false});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int pieces = 0;
        // As a stop hook stops a write that a signal cut short.
        onInPlaceWriteForTest([&] {
            if (row.stopped && ++pieces == 2) throw Stopped{};
        });
        try {
            row.save();
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            EXPECT_FALSE(row.stopped);
            EXPECT_EQ(std::string(error.what()), "Stream write error");
        } catch (const Stopped&) {
            EXPECT_TRUE(row.stopped);
        }
        expectOldTextEverywhere();
    }
}

#if !defined(_WIN32)
// SIGTERM during the write waits until the file is whole, then ends the process.
TEST_F(InPlace, ASignalWaitsForTheSaveToFinish) {
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool first = true;
        onInPlaceWriteForTest([&] {
            if (!std::exchange(first, false)) return;
            char byte = 'w';
            (void)!::write(toParent[1], &byte, 1);
            (void)!::read(toChild[0], &byte, 1);  // the parent has sent the signal
        });
        try {
            saveLines(target(), viewsOf(newLines()));
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);  // not reached: the signal ends it
    }
    char byte = 0;
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(readFile(target()) == newBytes()) << "the save did not finish";
    EXPECT_TRUE(readFile(otherName()) == newBytes());
    EXPECT_TRUE(leftCopies().empty());
}
#endif

// ---- Where the old text's copy goes ----

#if !defined(_WIN32)
// The copy's folder must be the user's alone: no link, no other owner, no one else's writes. The
// cache folder comes first, then the temporary folder, here both in the scratch folder.
class BackupFolder : public InPlace {
protected:
    void SetUp() override {
        InPlace::SetUp();
        for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        std::filesystem::create_directory(folder() / "tmp");
        setEnvironment("TMPDIR", full(folder() / "tmp"));
        unsetEnvironment("XDG_RUNTIME_DIR");
        std::filesystem::create_directory(folder() / "cache");
        // Another user's folder that anyone may write in.
        std::filesystem::create_directory(open());
        ::chmod(open().c_str(), 0777);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setEnvironment(name, *value);
            } else {
                unsetEnvironment(name);
            }
        }
        InPlace::TearDown();
    }

public:
    // For the cases' tables.
    using InPlace::folder;
    std::filesystem::path cacheCopies() const { return folder() / "cache" / "twinlex"; }
    std::filesystem::path temporaryCopies() const {
        return folder() / "tmp" / ("twinlex-" + std::to_string(::geteuid()));
    }
    std::filesystem::path open() const { return folder() / "open"; }
    // No cache folder can be made: its parent is a file.
    void noCacheFolder() const {
        std::filesystem::remove(folder() / "cache");
        writeFile(folder() / "cache", fromHex("61"));
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct FolderCase {
    const char* name;
    std::function<void(const BackupFolder&)> prepare;
    // Where the copy should be made (while the save writes); empty: refused.
    std::function<std::filesystem::path(const BackupFolder&)> used;
    const char* refusal = "";  // the end of the message when refused
    bool otherOwner = false;   // needs root, to give a folder to someone else
};

std::ostream& operator<<(std::ostream& os, const FolderCase& row) { return os << row.name; }

class BackupFolders : public BackupFolder, public ::testing::WithParamInterface<FolderCase> {};

struct stat statOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST_P(BackupFolders, TakeOnlyAFolderOfTheUsersOwn) {
    const FolderCase& row = GetParam();
    if (row.otherOwner && !runningAsRoot()) GTEST_SKIP() << "only root can give a folder to another user";
    row.prepare(*this);
    if (row.used) {
        const auto used = row.used(*this);
        // The folders made for the copy, and those above it, are closed to others.
        std::vector<std::filesystem::path> made;
        for (auto p = used; !std::filesystem::exists(p); p = p.parent_path()) made.push_back(p);
        std::set<std::string> seen;
        onInPlaceWriteForTest([&] {
            if (seen.empty()) seen = entriesOf(used);
        });
        saveLines(target(), viewsOf(newLines()));
        EXPECT_EQ(seen.size(), 1u) << "the copy was not made in " << used;
        EXPECT_TRUE(readFile(otherName()) == newBytes());
        EXPECT_TRUE(entriesOf(used).empty()) << "the copy was left";
        const struct stat info = statOf(used);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 022, 0u);
        for (const auto& p : made) EXPECT_EQ(statOf(p).st_mode & 07777, 0700u) << p;
    } else {
        try {
            saveLines(target(), viewsOf(newLines()));
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot create file \"" + full(target()) + "\". The folder for a copy of its old text, \"" +
                          full(temporaryCopies()) + "\", " + row.refusal);
        }
        EXPECT_TRUE(readFile(otherName()) == oldBytes()) << "the file was touched";
    }
    EXPECT_TRUE(entriesOf(open()).empty()) << "something was made in another user's folder";
}

INSTANTIATE_TEST_SUITE_P(Used, BackupFolders, ::testing::Values(
    FolderCase{"NewFoldersAreTheUsersAlone",
               [](const BackupFolder& f) { setEnvironment(kCacheVariable, full(f.folder() / "home" / "cache")); },
               [](const BackupFolder& f) { return f.folder() / "home" / "cache" / "twinlex"; }},
    FolderCase{"AnExistingFolderOfTheUsersOwn",
               [](const BackupFolder& f) {
                   std::filesystem::create_directory(f.cacheCopies());
                   ::chmod(f.cacheCopies().c_str(), 0755);
               },
               [](const BackupFolder& f) { return f.cacheCopies(); }},
    FolderCase{"NoCacheFolderFallsBackToTheTemporaryOne",
               [](const BackupFolder& f) { f.noCacheFolder(); },
               [](const BackupFolder& f) { return f.temporaryCopies(); }},
    FolderCase{"ALinkedCacheFolderIsPassedOver",
               [](const BackupFolder& f) { std::filesystem::create_directory_symlink(f.open(), f.cacheCopies()); },
               [](const BackupFolder& f) { return f.temporaryCopies(); }},
    FolderCase{"ACacheFolderOthersWriteInIsPassedOver",
               [](const BackupFolder& f) {
                   std::filesystem::create_directory(f.cacheCopies());
                   ::chmod(f.cacheCopies().c_str(), 0777);
               },
               [](const BackupFolder& f) { return f.temporaryCopies(); }},
    FolderCase{"AnotherUsersCacheFolderIsPassedOver",
               [](const BackupFolder& f) {
                   std::filesystem::create_directory(f.cacheCopies());
                   ::chmod(f.cacheCopies().c_str(), 0700);
                   ASSERT_EQ(::chown(f.cacheCopies().c_str(), 65534, 65534), 0);
               },
               [](const BackupFolder& f) { return f.temporaryCopies(); }, "", true}),
    RowName{});

// With no cache folder, a temporary folder that is not the user's own refuses the save, as a copy
// that cannot be made does.
INSTANTIATE_TEST_SUITE_P(Refused, BackupFolders, ::testing::Values(
    FolderCase{"ALink",
               [](const BackupFolder& f) {
                   f.noCacheFolder();
                   std::filesystem::create_directory_symlink(f.open(), f.temporaryCopies());
               },
               {}, "is a symbolic link"},
    FolderCase{"AnotherUsersFolder",
               [](const BackupFolder& f) {
                   f.noCacheFolder();
                   std::filesystem::create_directory(f.temporaryCopies());
                   ::chmod(f.temporaryCopies().c_str(), 0700);
                   ASSERT_EQ(::chown(f.temporaryCopies().c_str(), 65534, 65534), 0);
               },
               {}, "belongs to another user", true},
    FolderCase{"AFolderAnyoneWritesIn",
               [](const BackupFolder& f) {
                   f.noCacheFolder();
                   std::filesystem::create_directory(f.temporaryCopies());
                   ::chmod(f.temporaryCopies().c_str(), 0777);
               },
               {}, "can be written by others"},
    FolderCase{"AFolderItsGroupWritesIn",
               [](const BackupFolder& f) {
                   f.noCacheFolder();
                   std::filesystem::create_directory(f.temporaryCopies());
                   ::chmod(f.temporaryCopies().c_str(), 0770);
               },
               {}, "can be written by others"},
    FolderCase{"ALinkedCacheFolderToo",
               [](const BackupFolder& f) {
                   std::filesystem::create_directory_symlink(f.open(), f.cacheCopies());
                   std::filesystem::create_directory_symlink(f.open(), f.temporaryCopies());
               },
               {}, "is a symbolic link"}),
    RowName{});

// The copy a killed save leaves, the one the user restores from, is in the user's own folder
// and holds the whole old text.
TEST_F(BackupFolder, AKilledSaveLeavesItsCopyWhereOnlyTheUserReachesIt) {
    std::filesystem::create_directory_symlink(open(), cacheCopies());
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        onInPlaceWriteForTest([&] {
            char byte = 'w';
            (void)!::write(toParent[1], &byte, 1);
            for (;;) ::pause();  // until killed
        });
        try {
            saveLines(target(), viewsOf(newLines()));
        } catch (...) {
        }
        ::_exit(2);
    }
    char byte = 0;
    const bool writing = ::read(toParent[0], &byte, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(toParent[0]);
    ::close(toParent[1]);
    ASSERT_TRUE(writing) << "the save ended before writing, status " << status;

    EXPECT_TRUE(entriesOf(open()).empty());
    const struct stat folderInfo = statOf(temporaryCopies());
    EXPECT_TRUE(S_ISDIR(folderInfo.st_mode));
    EXPECT_EQ(folderInfo.st_uid, ::geteuid());
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
    const auto copies = entriesOf(temporaryCopies());
    ASSERT_EQ(copies.size(), 1u);
    const auto copy = temporaryCopies() / *copies.begin();
    EXPECT_EQ(statOf(copy).st_mode & 07777, 0600u);
    EXPECT_TRUE(readFile(copy) == oldBytes());
}
#endif

// Windows has no unnamed files: there the new version has a hidden name until its commit.
#if !defined(_WIN32)
class UnfinishedSave : public ScratchFolder {};

// Until its commit a new version has no name, so a killed process leaves nothing behind.
TEST_F(UnfinishedSave, LeavesNoNameInTheFolder) {
    const auto path = folder() / "out.txt";
    writeFile(path, fromHex("61"));
    PendingSave save(path);
    save.write(viewsOf(kNew));
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"out.txt"}));
    save.commit();
    EXPECT_EQ(toHex(readFile(path)), kNewBytes);
}
#endif

// ---- Several files, all or none ----

// When a folder takes the place of the middle file: after the saves were written, or after the
// commit has checked every target.
struct TogetherCase {
    const char* name;
    bool duringCommit;
    bool recorded;  // into a CommitFolder, with a record of the commit
};

std::ostream& operator<<(std::ostream& os, const TogetherCase& row) { return os << row.name; }

class CommitTogether : public ScratchFolder, public ::testing::WithParamInterface<TogetherCase> {
protected:
    // "a.txt" and "c.txt" exist, "b.txt" too, and "d.txt" is new. Into a commit folder, each is
    // closed once written.
    std::vector<PendingSave> writtenSaves(const CommitFolder* into = nullptr) {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(folder() / name, fromHex("6F"));
        std::vector<PendingSave> saves;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            saves.emplace_back(folder() / name, SaveOptions{.inPlaceFallback = false, .commitFolder = into});
            saves.back().write(viewsOf(kNew));
            if (into) saves.back().finishWriting();
        }
        return saves;
    }
    // The names of the run's record and files in the folder.
    std::vector<std::string> runNames() {
        std::vector<std::string> names;
        for (const std::string& name : entriesOf(folder())) {
            if (runOfName(name)) names.push_back(name);
        }
        return names;
    }
    void replaceWithFolder(const char* name) {
        std::filesystem::remove(folder() / name);
        std::filesystem::create_directory(folder() / name);
        writeFile(folder() / name / "kept", fromHex("6B"));
    }
};

TEST_F(CommitTogether, ReplacesAllWhenNothingIntervenes) {
    std::vector<PendingSave> saves = writtenSaves();
    PendingSave::commitTogether(saves);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        EXPECT_EQ(toHex(readFile(folder() / name)), kNewBytes) << name;
    }
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

// Into a commit folder: the files wait under the run's names, and the record lists all four
// before the first is put in place; afterwards neither is left.
TEST_F(CommitTogether, ARecordedCommitLeavesOnlyItsResults) {
    CommitFolder into(folder());
    std::vector<PendingSave> saves = writtenSaves(&into);
    EXPECT_EQ(runNames().size(), std::size_t{5}) << "four files and the record";
    std::optional<std::vector<RecordEntry>> recorded;
    PendingSave::commitTogether(saves, [&] {
        for (const std::string& name : runNames()) {
            if (!runOfName(name)->record) continue;
            const ByteVector bytes = readFile(folder() / name);
            recorded = parseRecord(std::string(bytes.begin(), bytes.end()));
        }
    });
    ASSERT_TRUE(recorded.has_value());
    ASSERT_EQ(recorded->size(), std::size_t{4});
    EXPECT_EQ((*recorded)[3].target.filename(), std::filesystem::path("d.txt"));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        EXPECT_EQ(toHex(readFile(folder() / name)), kNewBytes) << name;
    }
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_P(CommitTogether, AFolderInATargetsPlaceReplacesNone) {
    std::optional<CommitFolder> into;
    if (GetParam().recorded) into.emplace(folder());
    std::vector<PendingSave> saves = writtenSaves(into ? &*into : nullptr);
    if (!GetParam().duringCommit) replaceWithFolder("b.txt");
    try {
        PendingSave::commitTogether(saves, [&] {
            if (GetParam().duringCommit) replaceWithFolder("b.txt");
        });
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + full(folder() / "b.txt") + "\". " + reasonFor(Fault::IsAFolder));
    }
    saves.clear();  // what was not committed goes with them
    into.reset();
    EXPECT_EQ(toHex(readFile(folder() / "a.txt")), "6F");
    EXPECT_EQ(toHex(readFile(folder() / "c.txt")), "6F");
    EXPECT_EQ(toHex(readFile(folder() / "b.txt" / "kept")), "6B") << "the folder is never deleted";
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// Two commits into one folder take turns: the second waits, then leaves its whole set.
TEST_F(CommitTogether, CommitsIntoOneFolderTakeTurns) {
    std::vector<PendingSave> first = writtenSaves();
    std::vector<PendingSave> second;
    const LineList secondText{u"second"};
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        second.emplace_back(folder() / name, SaveOptions{.inPlaceFallback = false});
        second.back().write(viewsOf(secondText));
    }
    std::atomic<bool> firstChecked{false};
    std::atomic<bool> secondWaits{false};
    std::jthread other([&] {
        while (!firstChecked) std::this_thread::yield();
        PendingSave::commitTogether(second, {}, [&] { secondWaits = true; });
    });
    PendingSave::commitTogether(first, [&] {
        firstChecked = true;
        // Replaces only once the other commit is waiting, or after a while without the lock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!secondWaits && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    other.join();
    EXPECT_TRUE(secondWaits);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        EXPECT_EQ(toHex(readFile(folder() / name)), "FF FE 73 00 65 00 63 00 6F 00 6E 00 64 00") << name;
    }
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

INSTANTIATE_TEST_SUITE_P(When, CommitTogether, ::testing::Values(
    TogetherCase{"BeforeTheCommit", false, false},
    TogetherCase{"AfterTheChecks", true, false},
    TogetherCase{"BeforeARecordedCommit", false, true},
    TogetherCase{"AfterTheChecksOfARecordedCommit", true, true}),
    RowName{});

// A record cut short anywhere, by a kill or a power cut, or garbled, is never taken for a whole
// one, whatever the names it holds.
TEST(CommitRecord, OnlyAWholeRecordIsRead) {
    const std::vector<RecordEntry> entries{
        {pathFromUtf8("/r/.twinlex-1-2.tmp"), pathFromUtf8("/r/a b%20.txt"), 7, 42},
        {pathFromUtf8("/r/.twinlex-1-3.tmp"), pathFromUtf8("/r/new\nline \xc3\xbc.txt"), 0, 1}};
    const std::string text = recordText(entries);
    const auto whole = parseRecord(text);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((*whole)[i].temporary, entries[i].temporary);
        EXPECT_EQ((*whole)[i].target, entries[i].target);
        EXPECT_EQ((*whole)[i].size, entries[i].size);
        EXPECT_EQ((*whole)[i].id, entries[i].id);
    }
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(parseRecord(text.substr(0, cut)).has_value()) << "cut at " << cut;
        std::string garbled = text;
        garbled[cut] = static_cast<char>(garbled[cut] ^ 0x01);
        EXPECT_FALSE(parseRecord(garbled).has_value()) << "garbled at " << cut;
    }
}

// ---- Pipes and devices ----

// Named pipes in a folder and /dev are POSIX's; the NUL device's rows are in the file error and
// save tests.
#if !defined(_WIN32)
class Pipes : public ScratchFolder {
protected:
    std::filesystem::path pipe() {
        const auto path = folder() / "pipe";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

// A window refuses them before reading or writing a byte, and so never waits.
TEST_F(Pipes, RefusedWhereOnlyRegularFilesWillDo) {
    const auto fifo = pipe();
    struct Row {
        const char* name;
        std::function<void()> command;
        std::string message;
    };
    const Row rows[] = {
        {"load a pipe without writer", [&] { loadLines(fifo, {.regularFileOnly = true}); },
         "Cannot open file \"" + full(fifo) + "\". Is a named pipe"},
        {"load a device without end", [&] { loadLines("/dev/zero", {.regularFileOnly = true}); },
         "Cannot open file \"/dev/zero\". Is a device"},
        {"save into a pipe without reader",
         [&] { saveLines(fifo, viewsOf(kNew), {.regularFileOnly = true}); },
         "Cannot create file \"" + full(fifo) + "\". Is a named pipe"},
        {"save into a device", [&] { saveLines("/dev/null", viewsOf(kNew), {.regularFileOnly = true}); },
         "Cannot create file \"/dev/null\". Is a device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.command();
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The stop hook is asked while a read waits and between reads; the third answer stops it.
TEST_F(Pipes, AReadStopsWhenTheHookSaysSo) {
    const auto fifo = pipe();
    // A writer that stays and writes nothing.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    for (const char* path : {fifo.c_str(), "/dev/zero"}) {
        SCOPED_TRACE(path);
        int asked = 0;
        EXPECT_THROW(loadLines(path, {.stop = [&] { return ++asked == 3; }}), Stopped);
        EXPECT_EQ(asked, 3);
    }
    ::close(writer);
}
#endif

}  // namespace
}  // namespace twinlex::documents::testing

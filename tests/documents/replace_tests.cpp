// How a saved file takes its target's place: in place where nothing can be made beside it,
// several files all or none, and pipes and devices refused or read only while asked to go on.

#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"
#include "TestSupport.h"

#include <cerrno>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twinlex::documents::testing {
namespace {

std::string full(const std::filesystem::path& path) { return path.lexically_normal().string(); }

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

const LineList kNew{u"new"};
constexpr const char* kNewBytes = "FF FE 6E 00 65 00 77 00";

// A folder that refuses new files, through the file seam (root passes permission checks).
class RefusingFolder : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        refuseNewFilesForTest(EPERM);
    }
    void TearDown() override {
        refuseNewFilesForTest(0);
        ScratchFolder::TearDown();
    }
};

TEST_F(RefusingFolder, SavingOverAnExistingFileWritesItInPlace) {
    const auto path = folder() / "old.txt";
    writeFile(path, ByteVector(5000, 'x'));  // longer than the new text: cut to its length
    const ino_t before = inodeOf(path);

    saveLines(path, viewsOf(kNew));

    EXPECT_EQ(toHex(readFile(path)), kNewBytes);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"old.txt"}));
}

TEST_F(RefusingFolder, ANewFileFailsAndNothingIsMade) {
    const auto path = folder() / "new.txt";
    try {
        saveLines(path, viewsOf(kNew));
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + full(path) + "\". Operation not permitted");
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
    EXPECT_EQ(inodeOf(path), inodeOf(other));
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt"}));
}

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

// ---- Several files, all or none ----

// When a folder takes the place of the middle file: after the saves were written, or after the
// commit has checked every target.
struct TogetherCase {
    const char* name;
    bool duringCommit;
};

std::ostream& operator<<(std::ostream& os, const TogetherCase& row) { return os << row.name; }

class CommitTogether : public ScratchFolder, public ::testing::WithParamInterface<TogetherCase> {
protected:
    // "a.txt" and "c.txt" exist, "b.txt" too, and "d.txt" is new.
    std::vector<PendingSave> writtenSaves() {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(folder() / name, fromHex("6F"));
        std::vector<PendingSave> saves;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            saves.emplace_back(folder() / name, SaveOptions{.inPlaceFallback = false});
            saves.back().write(viewsOf(kNew));
        }
        return saves;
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

TEST_P(CommitTogether, AFolderInATargetsPlaceReplacesNone) {
    std::vector<PendingSave> saves = writtenSaves();
    if (!GetParam().duringCommit) replaceWithFolder("b.txt");
    try {
        PendingSave::commitTogether(saves, [&] {
            if (GetParam().duringCommit) replaceWithFolder("b.txt");
        });
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + full(folder() / "b.txt") + "\". Is a directory");
    }
    saves.clear();  // what was not committed goes with them
    EXPECT_EQ(toHex(readFile(folder() / "a.txt")), "6F");
    EXPECT_EQ(toHex(readFile(folder() / "c.txt")), "6F");
    EXPECT_EQ(toHex(readFile(folder() / "b.txt" / "kept")), "6B") << "the folder is never deleted";
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

INSTANTIATE_TEST_SUITE_P(When, CommitTogether, ::testing::Values(
    TogetherCase{"BeforeTheCommit", false},
    TogetherCase{"AfterTheChecks", true}),
    RowName{});

// ---- Pipes and devices ----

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

}  // namespace
}  // namespace twinlex::documents::testing

// How twinlex-cli stops: on INT, TERM and HUP, while reading pipes and devices, and at the commit
// of its result files, which replaces all five or none.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "documents/CommitRecord.h"

namespace twinlex::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

const std::vector<std::string> kFiveNames{"duplicates.txt", "file1-excluded.txt",
                                          "file2-excluded.txt", "joined-with-duplicates-once.txt",
                                          "joined-without-duplicates.txt"};

// A results folder whose five files hold "previous".
class ResultsFolder : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        out_ = dir_ / "out";
        fs::create_directory(out_);
        for (const auto& name : kFiveNames) file("out/" + name, "previous");
    }
    void expectAllPrevious() {
        EXPECT_EQ(listFolder(out_), kFiveNames);
        for (const auto& name : kFiveNames) {
            if (fs::is_regular_file(out_ / name)) {
                EXPECT_EQ(readFile(out_ / name), "previous") << name;
            }
        }
    }
    std::vector<std::string> args() {
        return {"-v", "-o", utf8Path(out_), file("1.txt", "a\nb\nc"), file("2.txt", "c\nb\nd")};
    }
    static bool saidPause(const std::string& err, const char* line) {
        return err.find(line) != std::string::npos;
    }

    fs::path out_;
};

struct SignalRow {
    const char* name;
    int signal;
    bool beforeReplacing;  // else during the run
    int exitCode;          // -1: ended by the signal
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class StopSignals : public ResultsFolder, public ::testing::WithParamInterface<SignalRow> {};

// TERM and HUP stop like Ctrl-C, then end by their signal. Until the commit the new results have
// no names, so even SIGKILL leaves the folder as it was.
TEST_P(StopSignals, LeaveTheResultsAsTheyWere) {
    const SignalRow& row = GetParam();
    Launch launch(args());
    const char* pause = "twinlex-cli: test pause\n";
    if (row.beforeReplacing) {
        launch.withEnv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING=" + utf8Path(dir_ / "never"));
        pause = "twinlex-cli: test pause before replacing\n";
    } else {
        launch.withEnv("TWINLEX_CLI_TEST_PAUSE=1");
    }
    Child child(launch);
    ASSERT_TRUE(child.pumpUntil([&](const auto&, const auto& err) { return saidPause(err, pause); }));
    child.signal(row.signal);
    const Outcome run = child.finish();

    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_EQ(run.signal, row.exitCode == -1 ? row.signal : 0);
    if (row.signal != SIGKILL) {
        EXPECT_THAT(run.err, EndsWith("Operation Canceled.\n"));
    }
    expectAllPrevious();
}

INSTANTIATE_TEST_SUITE_P(Rows, StopSignals, ::testing::Values(
    SignalRow{"InterruptDuringTheRun", SIGINT, false, 130},
    SignalRow{"TerminateDuringTheRun", SIGTERM, false, -1},
    SignalRow{"HangUpDuringTheRun", SIGHUP, false, -1},
    SignalRow{"KillDuringTheRun", SIGKILL, false, -1},
    SignalRow{"InterruptBeforeReplacing", SIGINT, true, 130},
    SignalRow{"TerminateBeforeReplacing", SIGTERM, true, -1},
    SignalRow{"HangUpBeforeReplacing", SIGHUP, true, -1}),
    [](const auto& row) { return std::string(row.param.name); });

// A folder takes a result's place after every target was checked: the files replaced before it
// are put back, and the folder stays.
TEST_F(ResultsFolder, AFolderInAResultsPlaceAtTheCommitReplacesNone) {
    const fs::path go = dir_ / "go";
    Child child(Launch(args()).withEnv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING=" + utf8Path(go)));
    ASSERT_TRUE(child.pumpUntil([](const auto&, const auto& err) {
        return saidPause(err, "twinlex-cli: test pause before replacing\n");
    }));
    fs::remove(out_ / "file2-excluded.txt");
    fs::create_directory(out_ / "file2-excluded.txt");
    file("out/file2-excluded.txt/kept", "kept");
    std::ofstream{go};
    const Outcome run = child.finish();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, EndsWith("twinlex-cli: Cannot create file \"" +
                                  utf8Path(out_ / "file2-excluded.txt") + "\". Is a directory\n"));
    expectAllPrevious();
    EXPECT_EQ(readFile(out_ / "file2-excluded.txt" / "kept"), "kept");
}

// Two runs into one folder take turns at the commit, so the folder holds one run's five files,
// never a mix. The second says on its log why it waits.
TEST_F(ResultsFolder, RunsIntoOneFolderTakeTurns) {
    const fs::path go = dir_ / "go";
    Child first(Launch(args()).withEnv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING=" + utf8Path(go)));
    ASSERT_TRUE(first.pumpUntil([](const auto&, const auto& err) {
        return saidPause(err, "twinlex-cli: test pause before replacing\n");
    }));
    const std::vector<std::string> inputs{file("3.txt", "x\ny\nz"), file("4.txt", "z\nw")};
    std::vector<std::string> secondArgs{"-v", "-o", utf8Path(out_)};
    secondArgs.insert(secondArgs.end(), inputs.begin(), inputs.end());
    Child second{Launch(secondArgs)};
    const bool waited = second.pumpUntil([](const auto&, const auto& err) {
        return err.find("Waiting for another run writing into \"") != std::string::npos;
    });
    std::ofstream{go};
    EXPECT_TRUE(waited) << "the second run did not wait";
    EXPECT_EQ(first.finish().exitCode, 0);
    const Outcome run = second.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> alone{"-o", utf8Path(dir_ / "alone")};
    alone.insert(alone.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(runCli(alone).exitCode, 0);
    for (const auto& name : kFiveNames) {
        EXPECT_EQ(readFile(out_ / name), readFile(dir_ / "alone" / name)) << name;
    }
}

// ---- What a run killed at its commit leaves, and the next run into the folder ----

class KilledRun : public ResultsFolder {
protected:
    // Another run into the folder, stopped at its first step: by then it has tidied the folder,
    // and written nothing. Its log.
    std::string openFolderOnly() {
        Child child(Launch({"-v", "-o", utf8Path(out_), file("3.txt", "x\ny"), file("4.txt", "y\nz")})
                        .withEnv("TWINLEX_CLI_TEST_PAUSE=1"));
        EXPECT_TRUE(child.pumpUntil([](const auto&, const auto& err) {
            return saidPause(err, "twinlex-cli: test pause\n");
        }));
        child.signal(SIGINT);
        const Outcome run = child.finish();
        EXPECT_EQ(run.exitCode, 130) << run.err;
        return run.err;
    }
    std::string finishedLine() const {
        return "Finished an interrupted commit of 5 results in \"" + utf8Path(out_) + "\".\n";
    }
    std::string removedLine() const {
        return "Removed an incomplete set of results left in \"" + utf8Path(out_) + "\".\n";
    }
};

// Killed after its commit was recorded, before the first rename, a run leaves its results under
// hidden names; the next run into the folder puts them in place before anything else.
TEST_F(KilledRun, TheNextRunFinishesItsCommit) {
    Child first(Launch(args()).withEnv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING=" + utf8Path(dir_ / "never")));
    ASSERT_TRUE(first.pumpUntil([](const auto&, const auto& err) {
        return saidPause(err, "twinlex-cli: test pause before replacing\n");
    }));
    first.signal(SIGKILL);
    EXPECT_EQ(first.finish().signal, SIGKILL);
    EXPECT_GT(listFolder(out_).size(), kFiveNames.size()) << "the kill left nothing to finish";

    EXPECT_THAT(openFolderOnly(), HasSubstr(finishedLine()));
    EXPECT_EQ(listFolder(out_), kFiveNames);
    std::vector<std::string> alone = args();
    alone[2] = utf8Path(dir_ / "alone");
    ASSERT_EQ(runCli(alone).exitCode, 0);
    for (const auto& name : kFiveNames) {
        EXPECT_EQ(readFile(out_ / name), readFile(dir_ / "alone" / name)) << name;
    }
}

enum class Record { Whole, CutShort, None };

struct LeftoverRow {
    const char* name;
    std::size_t placed;  // the results already renamed into place when the run was killed
    Record record;
    bool oneMissing;     // a new result gone from its hidden name
    bool finished;       // else the old results stay
};
void PrintTo(const LeftoverRow& row, std::ostream* os) { *os << row.name; }

class Leftovers : public KilledRun, public ::testing::WithParamInterface<LeftoverRow> {};

// The folder as a run killed at any point of its commit leaves it: new results under hidden
// names (those placed already have the old ones there instead), and the run's record, whole,
// cut short by the kill, or not yet made. The next run finishes a commit whose record is whole
// and whose files are all there, and removes the rest; either way the folder holds one run's
// five results and nothing else.
TEST_P(Leftovers, TheNextRunLeavesOneWholeSet) {
    const LeftoverRow& row = GetParam();
    const std::string run = "0123456789ab";
    std::vector<documents::RecordEntry> entries;
    for (std::size_t i = 0; i < kFiveNames.size(); ++i) {
        const fs::path temporary = out_ / (".twinlex-" + run + "-00000000000" + std::to_string(i) + ".tmp");
        const fs::path target = out_ / kFiveNames[i];
        file("out/" + utf8Path(temporary.filename()), "new " + kFiveNames[i]);
        struct stat info {};
        ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
        entries.push_back({temporary, target, static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::uint64_t>(info.st_ino)});
        if (i < row.placed) {  // as an exchange of the two names leaves them
            fs::rename(target, out_ / "swap");
            fs::rename(temporary, target);
            fs::rename(out_ / "swap", temporary);
        }
    }
    if (row.oneMissing) fs::remove(entries[3].temporary);
    std::string text = documents::recordText(entries);
    if (row.record == Record::CutShort) text.resize(text.size() - 12);
    if (row.record != Record::None) file("out/.twinlex-" + run + ".commit", text);

    const std::string log = openFolderOnly();
    EXPECT_THAT(log, HasSubstr(row.finished ? finishedLine() : removedLine()));
    EXPECT_EQ(listFolder(out_), kFiveNames);
    for (const auto& name : kFiveNames) {
        EXPECT_EQ(readFile(out_ / name), row.finished ? "new " + name : "previous") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Leftovers, ::testing::Values(
    LeftoverRow{"BeforeTheFirstRename", 0, Record::Whole, false, true},
    LeftoverRow{"BetweenTheSecondAndThirdRename", 2, Record::Whole, false, true},
    LeftoverRow{"AfterTheLastRename", 5, Record::Whole, false, true},
    LeftoverRow{"WhileRecording", 0, Record::CutShort, false, false},
    LeftoverRow{"BeforeItsCommit", 0, Record::None, false, false},
    LeftoverRow{"WithAResultGoneSince", 0, Record::Whole, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A run that lives holds its record open and locked: its files are not another run's to remove,
// only those of a run that has gone.
TEST_F(KilledRun, ALiveRunsFilesAreLeftAlone) {
    const std::string live = file("out/.twinlex-aaaaaaaaaaaa-000000000001.tmp", "live");
    const std::string record = file("out/.twinlex-aaaaaaaaaaaa.commit", "");
    const int held = ::open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string dead = file("out/.twinlex-bbbbbbbbbbbb-000000000001.tmp", "dead");

    const std::string log = openFolderOnly();
    ::close(held);
    EXPECT_THAT(log, HasSubstr(removedLine()));
    EXPECT_EQ(readFile(live), "live");
    EXPECT_TRUE(fs::exists(record));
    EXPECT_FALSE(fs::exists(dead));
}

// ---- The output folder after a run that did not complete ----

enum class End { Interrupt, Terminate, WriteFails };

struct FolderRow {
    const char* name;
    const char* out;                    // -o, under the test folder
    std::vector<std::string> existing;  // folders there before the run
    End end;
    std::vector<std::string> gone;      // folders that must not exist afterwards
};
void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.name; }

class FoldersAfterAStop : public CliTest, public ::testing::WithParamInterface<FolderRow> {};

// Every folder the run made, the nested ones too, is removed; none that was there before.
TEST_P(FoldersAfterAStop, OnlyTheFoldersThatWereThereStay) {
    const FolderRow& row = GetParam();
    for (const auto& folder : row.existing) fs::create_directories(dir_ / folder);
    std::string list;
    for (int i = 0; i < 4000; ++i) list += "list line " + std::to_string(i) + "\n";
    Launch launch({"-v", "-o", utf8Path(dir_ / row.out), file("1.txt", list), file("2.txt", "x")});
    Outcome run;
    if (row.end == End::WriteFails) {
        run = runCliWithFileSizeLimit(launch, 16 * 1024);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.substr(run.err.find("twinlex-cli:")), "twinlex-cli: Stream write error\n");
    } else {
        Child child(launch.withEnv("TWINLEX_CLI_TEST_PAUSE=1"));
        ASSERT_TRUE(child.pumpUntil([](const auto&, const auto& err) {
            return err.find("twinlex-cli: test pause\n") != std::string::npos;
        }));
        child.signal(row.end == End::Interrupt ? SIGINT : SIGTERM);
        run = child.finish();
        EXPECT_EQ(run.exitCode, row.end == End::Interrupt ? 130 : -1) << run.err;
        EXPECT_THAT(run.err, EndsWith("Operation Canceled.\n"));
    }
    for (const auto& folder : row.gone) EXPECT_FALSE(fs::exists(dir_ / folder)) << folder;
    for (const auto& folder : row.existing) EXPECT_TRUE(fs::is_directory(dir_ / folder)) << folder;
}

INSTANTIATE_TEST_SUITE_P(Rows, FoldersAfterAStop, ::testing::Values(
    FolderRow{"InterruptedNew", "out", {}, End::Interrupt, {"out"}},
    FolderRow{"InterruptedNested", "a/b/out", {}, End::Interrupt, {"a"}},
    FolderRow{"TerminatedNested", "a/b/out", {}, End::Terminate, {"a"}},
    FolderRow{"FailedNested", "a/b/out", {}, End::WriteFails, {"a"}},
    FolderRow{"InterruptedUnderAnExistingOne", "a/b/out", {"a"}, End::Interrupt, {"a/b"}},
    FolderRow{"InterruptedInAnExistingOne", "a/out", {"a/out"}, End::Interrupt, {}},
    FolderRow{"FailedInAnExistingOne", "a/out", {"a/out"}, End::WriteFails, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Ctrl-C while reading a pipe or a device, or opening a pipe ----

// The system call the process's main thread waits in, or -1 while it runs.
long waitingIn(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return in >> call ? call : -1;
}

struct PipeRow {
    const char* name;
    const char* file1;  // "pipe": a pipe nobody writes; "idle": one whose writer writes nothing
    const char* file2;  // "sync": a pipe whose writer opens once the tool has opened it
    bool resultIsPipe;  // duplicates.txt is a pipe nobody reads
};
void PrintTo(const PipeRow& row, std::ostream* os) { *os << row.name; }

class InterruptedInput : public CliTest, public ::testing::WithParamInterface<PipeRow> {
protected:
    std::string pipe(const std::string& name) {
        const fs::path path = dir_ / name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return utf8Path(path);
    }
    std::string source(const std::string& kind, const std::string& name) {
        if (kind == "file") return file(name, "a\nb");
        if (kind == "device") return "/dev/zero";
        return pipe(name);
    }
};

TEST_P(InterruptedInput, CtrlCExitsWith130) {
    const PipeRow& row = GetParam();
    const std::string f1 = source(row.file1, "1"), f2 = source(row.file2, "2");
    const fs::path out = dir_ / "out";
    if (row.resultIsPipe) {
        fs::create_directory(out);
        pipe("out/duplicates.txt");
    }
    Child child(Launch{{"-v", "-o", utf8Path(out), f1, f2}});
    // Opening a pipe's writing end waits for the tool to open it for reading: by then the tool
    // handles Ctrl-C.
    const std::string synced = std::string(row.file1) == "idle" ? f1 : f2;
    const int writer = ::open(synced.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    if (row.resultIsPipe) {
        // The input ends, and the tool goes on to open the result pipe, where it waits.
        ASSERT_EQ(::write(writer, "a\n", 2), 2);
        ::close(writer);
        while (waitingIn(child.pid()) != SYS_openat) std::this_thread::yield();
    }
    child.signal(SIGINT);
    const Outcome run = child.finish(std::chrono::seconds(20));
    if (!row.resultIsPipe) ::close(writer);

    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_THAT(run.err, EndsWith("Operation Canceled.\n"));
}

INSTANTIATE_TEST_SUITE_P(Rows, InterruptedInput, ::testing::Values(
    PipeRow{"PipeWithIdleWriter", "idle", "file", false},
    PipeRow{"PipeWithoutWriter", "pipe", "sync", false},
    PipeRow{"DeviceWithoutEnd", "device", "sync", false},
    PipeRow{"ResultPipeWithoutReader", "file", "sync", true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace twinlex::test

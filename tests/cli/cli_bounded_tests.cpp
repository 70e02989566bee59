// twinlex-cli --memory-limit: the run through spilled partitions gives the in-memory run's bytes,
// and leaves no temporary file behind, however it ends.
#include <cctype>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_process.h"
#include "tests/support/SystemErrors.h"

namespace twinlex::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Many partitions for a few items, so most hold one class or none.
const char* const kManyPartitions = "TWINLEX_CLI_TEST_PARTITIONS=5";

class BoundedRun : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        temp_ = dir_ / "temp";
        fs::create_directory(temp_);
    }

    // The arguments of a bounded run with its temporary files in temp_.
    std::vector<std::string> bounded(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--memory-limit", "64M", "--temp-dir", utf8Path(temp_)});
        return args;
    }

    void expectNoTemporaryFiles() const { EXPECT_TRUE(listFolder(temp_).empty()) << listFolder(temp_).size(); }

    // Runs both ways, each into its own results folder when `intoFolder`, and compares all
    // they wrote.
    void expectSameAsInMemory(const std::vector<std::string>& args, const std::string& input = {},
                              bool intoFolder = true, const char* partitions = kManyPartitions) {
        std::vector<std::string> inMemory = args;
        std::vector<std::string> spilled = bounded(args);
        const fs::path outMemory = dir_ / "out-memory", outSpilled = dir_ / "out-spilled";
        fs::remove_all(outMemory);
        fs::remove_all(outSpilled);
        if (intoFolder) {
            inMemory.insert(inMemory.begin(), {"-o", utf8Path(outMemory)});
            spilled.insert(spilled.begin(), {"-o", utf8Path(outSpilled)});
        }
        const Outcome expected = runCli(Launch(inMemory).withInput(input));
        Launch launch = Launch(spilled).withInput(input).withEnv(partitions);
        for (const std::string& variable : env_) launch.withEnv(variable);
        const Outcome run = runCli(launch);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected.out);
        if (intoFolder) {
            for (const auto& name : kResultNames) {
                EXPECT_EQ(hex(readFile(outSpilled / name.file)), hex(readFile(outMemory / name.file)))
                    << name.file;
            }
        }
        expectNoTemporaryFiles();
    }

    fs::path temp_;
    std::vector<std::string> env_;  // more for the bounded run
};

struct TextPair {
    const char* name;
    std::string one, two;
};

// Texts that reach every rule of reading and comparing: repeats inside and across the lists,
// letter case, spaces at the ends, every line break, a final break, blank lines, words.
std::vector<TextPair> textPairs() {
    return {
        {"mixed", "b\r\nApple\napple\n  pear \xE2\x80\xA8x\ra\n\nb\nz z, y\nAPPLE\n\n",
         "pear\nB\na\r\nz\n apple\n\nq,q\ny z\nb"},
        {"no final break", "one\ntwo\none", "two\nthree\ntwo\n"},
        {"legacy bytes", "caf\xE9\nna\xEFve\ncaf\xE9\nx", "x\ncaf\xE9\r\nCAF\xC9"},
        {"UTF-16 with signature", std::string("\xFF\xFE" "a\0\n\0b\0\n\0a\0", 12),
         std::string("\xFE\xFF\0b\0\r\0A", 8)},
        {"one empty", "", "a\nb\n"},
        {"only breaks", "\n\n", "\r\n"},
        // Classes that repeat many times, in runs and apart, in different letter case.
        {"long runs", "the\nThe\nthe\nx\nthe the THE\nthe\ny\nx\nthe\nx\nTHE\nz\nx\nthe\n",
         "x\nq\nq\nq\nq\nthe\nq\nQ\nq\nthe\nw\nw\nw\nw"},
        // Items that only the Unicode compare keys make equal.
        {"unicode keys",
         "Stra\xC3\x9F" "e\ncafe\xCC\x81\n\xCE\xA3\xCE\x8A\xCE\xA3\n a \xE2\x80\x83 b \n\xEF\xAC\x81x\nk\n",
         "STRASSE\ncaf\xC3\xA9\n\xCF\x83\xCE\xAF\xCF\x82\na b\nfix\n\xE2\x84\xAA"},
        // Comma-separated values, quoted ones among them.
        {"comma separated", "a, b,\"c,d\"\r\n\"x\"\"y\" , a\n,,\n\"open, quote\nB,e\n",
         "b,c\r\nd,\"x\"\"y\"\n\"a\"b, e,\"c,d\""},
    };
}

// Each option, and the ones that meet inside a partition, against each pair of texts.
TEST_F(BoundedRun, GivesTheInMemoryBytesForEveryOption) {
    const std::vector<std::vector<std::string>> optionRows{
        {},
        {"--ignore-case"},
        {"--keep-internal-duplicates"},
        {"--keep-internal-duplicates", "--ignore-case"},
        {"--words"},
        {"--words", "--ignore-case", "--keep-internal-duplicates"},
        {"--trim"},
        {"--trim", "--ignore-case"},
        {"--no-excluded"},
        {"--no-joined"},
        {"--final-empty-line"},
        {"--utf8"},
        {"--utf8", "--words", "--final-empty-line"},
        {"--ignore-case=unicode"},
        {"--normalize=nfc", "--keep-internal-duplicates"},
        {"--ignore-space-change", "--ignore-case=unicode"},
        {"--words", "--ignore-case=unicode", "--normalize=nfkc"},
        {"--items=comma"},
        {"--items=comma", "--ignore-case", "--keep-internal-duplicates"},
    };
    for (const auto& pair : textPairs()) {
        const std::string f1 = file("1.txt", pair.one), f2 = file("2.txt", pair.two);
        for (const auto& options : optionRows) {
            SCOPED_TRACE(std::string(pair.name) + " with " + ::testing::PrintToString(options));
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-q", f1, f2});
            expectSameAsInMemory(args);
        }
    }
}

// -p streams one result; without -o or -p the counts are printed.
TEST_F(BoundedRun, PrintsAResultAndTheCountsAsInMemory) {
    const auto pair = textPairs()[0];
    const std::string f1 = file("1.txt", pair.one), f2 = file("2.txt", pair.two);
    for (const auto& name : kResultNames) {
        SCOPED_TRACE(name.print);
        expectSameAsInMemory({"-q", "-p", name.print, f1, f2}, {}, false);
    }
    expectSameAsInMemory({"-q", "--no-joined", f1, f2}, {}, false);
    expectSameAsInMemory({"-q", "-p", "file2-excluded", "-o", (dir_ / "both").string(), f1, f2}, {},
                         false);
}

TEST_F(BoundedRun, PartitionCountsFromOneToMoreThanItems) {
    const auto pair = textPairs()[0];
    const std::string f1 = file("1.txt", pair.one), f2 = file("2.txt", pair.two);
    for (const char* partitions : {"TWINLEX_CLI_TEST_PARTITIONS=1", "TWINLEX_CLI_TEST_PARTITIONS=64"}) {
        SCOPED_TRACE(partitions);
        expectSameAsInMemory({"-q", f1, f2}, {}, true, partitions);
    }
}

// Repeats that a cache of two classes keeps losing and taking again, many of them in runs.
TEST_F(BoundedRun, RepeatsEvictedFromTheCacheKeepTheirFates) {
    std::string one, two;
    for (int i = 0; i < 400; ++i) {
        one.append("w").append(std::to_string(i % 7)).append(i % 5 == 0 ? " W" : " w");
        one.append(std::to_string(i % 3)).append("\n");
        two.append("w").append(std::to_string(i % 11)).append("\n");
    }
    const std::string f1 = file("1.txt", one), f2 = file("2.txt", two);
    for (const auto& options : std::vector<std::vector<std::string>>{
             {}, {"--keep-internal-duplicates"}, {"--words", "--ignore-case"},
             {"--words", "--keep-internal-duplicates"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", f1, f2});
        const Outcome run = runCli(Launch(bounded(args)).withEnv("TWINLEX_CLI_TEST_CACHE_SLOTS=2"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, runCli(args).out);
        expectSameAsInMemory(args);
    }
}

// Partitions found too big are spread again, level after level, with aliases made at each (a
// cache of one class loses its class at every other item); one that does not come apart is
// classified as it is.
TEST_F(BoundedRun, PartitionsSplitAgainKeepTheFates) {
    const std::vector<std::vector<std::string>> optionRows{
        {}, {"--ignore-case"}, {"--keep-internal-duplicates"}, {"--words", "--ignore-case"},
        {"--trim", "--keep-internal-duplicates"}, {"--normalize=nfc"},
    };
    std::vector<TextPair> pairs = textPairs();
    // Long lines that repeat in runs and apart, in different letter case.
    const std::string longLine(60, 'q'), longUpper(60, 'Q');
    pairs.push_back({"long repeats",
                     longLine + "\n" + longLine + "\n" + longUpper + "\nx\n" + longLine + "\n" + longLine + "\ny\n",
                     "x\n" + longUpper + "\n" + longUpper + "\nz\n" + longLine + "\n"});
    for (const char* slots : {"TWINLEX_CLI_TEST_CACHE_SLOTS=1", "TWINLEX_CLI_TEST_CACHE_SLOTS=1024"}) {
        env_ = {"TWINLEX_CLI_TEST_PARTITION_ROOM=1", slots};
        for (const auto& pair : pairs) {
            const std::string f1 = file("1.txt", pair.one), f2 = file("2.txt", pair.two);
            for (const auto& options : optionRows) {
                SCOPED_TRACE(std::string(slots) + ", " + pair.name + " with " + ::testing::PrintToString(options));
                std::vector<std::string> args = options;
                args.insert(args.end(), {"-q", f1, f2});
                expectSameAsInMemory(args, {}, true, "TWINLEX_CLI_TEST_PARTITIONS=2");
            }
        }
    }
}

// Lines longer than the cache holds inline are compared with their first copy read back, from
// the spill's buffer or, once it has been written out, from its file.
TEST_F(BoundedRun, LongLinesThatRepeatAreCachedByTheirRecord) {
    std::string one, two;
    const auto line = [](int i) { return std::string(80, static_cast<char>('a' + i % 26)) + std::to_string(i); };
    std::string kept = line(0);
    kept[3] = 'A';
    for (int i = 0; i < 12000; ++i) {
        one.append(line(i)).append("\n");
        if (i % 1000 == 0) one.append(kept).append("\n").append(line(0)).append("\n");
        if (i % 3 == 0) two.append(line(i * 7 % 12000)).append("\n");
    }
    two.append(line(0)).append("\n");
    const std::string f1 = file("1.txt", one), f2 = file("2.txt", two);
    for (const auto& options : std::vector<std::vector<std::string>>{
             {}, {"--ignore-case"}, {"--keep-internal-duplicates", "--ignore-case"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", f1, f2});
        expectSameAsInMemory(args, {}, true, "TWINLEX_CLI_TEST_PARTITIONS=1");
    }
}

// Runs of breaks with no other character between them, longer than a read, cut anywhere but
// inside a break.
TEST_F(BoundedRun, RunsOfBreaksAloneKeepTheirLines) {
    std::string one(300000, '\r');
    for (int i = 0; i < 40000; ++i) one.append("\xE2\x80\xA8\r\n");
    for (int i = 0; i < 40000; ++i) one.append("\xE2\x80\xA8\r");
    for (int i = 0; i < 50000; ++i) one.append("\r\n");
    for (int i = 0; i < 90000; ++i) one.append("\xE2\x80\xA8");
    one.append("x\r");
    const std::string f1 = file("1.txt", one), f2 = file("2.txt", "x\n\n");
    for (const auto& options : std::vector<std::vector<std::string>>{{}, {"--final-empty-line"}, {"--keep-internal-duplicates"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", f1, f2});
        expectSameAsInMemory(args);
    }
}

// Standard input is read once and kept among the temporary files, as either input.
TEST_F(BoundedRun, TakesStandardInputAsEitherFile) {
    const auto pair = textPairs()[0];
    const std::string f1 = file("1.txt", pair.one), f2 = file("2.txt", pair.two);
    expectSameAsInMemory({"-q", "-", f2}, pair.one);
    expectSameAsInMemory({"-q", f1, "-"}, pair.two);
    expectSameAsInMemory({"-q", "--words", "-", f2}, "legacy caf\xE9 words\nb");
#if !defined(_WIN32)  // Windows has no /dev/stdin
    // A pipe named as a file cannot be read twice either: it is kept as standard input is.
    for (const auto& name : kResultNames) {
        SCOPED_TRACE(name.print);
        const Outcome expected = runCli(Launch({"-q", "-p", name.print, "-", f2}).withInput(pair.one));
        const Outcome run = runCli(Launch(bounded({"-q", "-p", name.print, "/dev/stdin", f2}))
                                       .withInput(pair.one)
                                       .withEnv(kManyPartitions));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected.out);
    }
#endif
    expectNoTemporaryFiles();
}

struct SizeRow {
    const char* value;
    const char* message;
};

TEST_F(BoundedRun, RefusesBadLimitsWithExitTwo) {
    const std::string f1 = file("1.txt", "a\nb\n"), f2 = file("2.txt", "b\n");
    for (const SizeRow& row : std::vector<SizeRow>{
             {"lots", "twinlex-cli: option '--memory-limit': 'lots' is no size (use a number with K, M or G)\n"},
             {"", "twinlex-cli: option '--memory-limit' needs a value\n"},
             {"12T", "twinlex-cli: option '--memory-limit': unknown unit 'T' in '12T' (use K, M or G)\n"},
             {"5MB", "twinlex-cli: option '--memory-limit': unknown unit 'MB' in '5MB' (use K, M or G)\n"},
             {"99999999999999999999", "twinlex-cli: option '--memory-limit': '99999999999999999999' is too large\n"},
             {"-1", "twinlex-cli: option '--memory-limit': '-1' is no size (use a number with K, M or G)\n"},
         }) {
        SCOPED_TRACE(row.value);
        const Outcome run = runCli({"--memory-limit=" + std::string(row.value), f1, f2});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, std::string(row.message) + "Try 'twinlex-cli --help'.\n");
    }
    // Too small for the inputs: the message names the smallest limit that works, which does.
    const Outcome small = runCli({"--memory-limit", "1K", "--temp-dir", utf8Path(temp_), f1, f2});
    EXPECT_EQ(small.exitCode, 2);
    EXPECT_THAT(small.err, HasSubstr("twinlex-cli: --memory-limit 1K is too small for these inputs: "
                                     "the smallest workable limit is "));
    const std::string smallest = small.err.substr(small.err.rfind(' ') + 1, small.err.size() - small.err.rfind(' ') - 2);
    const Outcome enough = runCli({"-q", "--memory-limit", smallest, "--temp-dir", utf8Path(temp_), f1, f2});
    EXPECT_EQ(enough.exitCode, 0) << smallest << ": " << enough.err;
    expectNoTemporaryFiles();
}

// A line longer than the limit can hold, where the first megabyte shows only it: refused once
// it is seen, with a limit that works.
TEST_F(BoundedRun, ALineTooLongForTheLimitIsRefusedWithOneThatWorks) {
    const std::string f1 = file("1.txt", std::string(6 << 20, 'x') + "\na\nb\n"), f2 = file("2.txt", "b\n");
    const Outcome refused = runCli({"-q", "--memory-limit", "40M", "--temp-dir", utf8Path(temp_), f1, f2});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("twinlex-cli: --memory-limit 40M is too small for these inputs: "
                                       "the smallest workable limit is "));
    const std::string smallest =
        refused.err.substr(refused.err.rfind(' ') + 1, refused.err.size() - refused.err.rfind(' ') - 2);
    const fs::path outMemory = dir_ / "out-memory", outSpilled = dir_ / "out-spilled";
    ASSERT_EQ(runCli({"-q", "-o", utf8Path(outMemory), f1, f2}).exitCode, 0);
    const Outcome enough = runCli({"-q", "--memory-limit", smallest, "--temp-dir", utf8Path(temp_), "-o",
                                   utf8Path(outSpilled), f1, f2});
    EXPECT_EQ(enough.exitCode, 0) << smallest << ": " << enough.err;
    for (const auto& name : kResultNames) {
        EXPECT_TRUE(readFile(outSpilled / name.file) == readFile(outMemory / name.file)) << name.file;
    }
    expectNoTemporaryFiles();
}

// Without --memory-limit the run turns bounded when the inputs would not fit in the memory
// available, and says so; --memory-limit 0 keeps it in memory.
TEST_F(BoundedRun, SwitchesByItselfWhenMemoryIsShort) {
    const std::string f1 = file("1.txt", "a\nb\nA\n"), f2 = file("2.txt", "b\nc\n");
    const std::string scarce = "TWINLEX_CLI_TEST_MEMORY_AVAILABLE=1048576";
    const Outcome inMemory = runCli({"-v", f1, f2});
    const Outcome switched =
        runCli(Launch({"-v", "--temp-dir", utf8Path(temp_), f1, f2}).withEnv(scarce));
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    EXPECT_EQ(switched.out, inMemory.out);
    EXPECT_THAT(switched.err, HasSubstr("comparing in bounded memory instead"));
    const Outcome off =
        runCli(Launch({"-v", "--memory-limit", "0", f1, f2}).withEnv(scarce));
    EXPECT_EQ(off.err, inMemory.err);
    EXPECT_THAT(inMemory.err, Not(HasSubstr("bounded")));
    expectNoTemporaryFiles();
}

#ifndef _WIN32
// The machine has memory to spare, the cgroup the run is in (a container, a systemd slice) has
// not: the cgroup's limit is what the switch goes by, and where it sets none, the machine's.
TEST_F(BoundedRun, SwitchesByItselfWithinItsCgroupsLimit) {
    const std::string f1 = file("1.txt", "a\nb\nA\n"), f2 = file("2.txt", "b\nc\n");
    const fs::path root = dir_ / "system";
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << text;
    };
    write("proc/meminfo", "MemTotal: 67108864 kB\nMemAvailable: 67108864 kB\n");
    write("proc/self/mountinfo", "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n");
    write("proc/self/cgroup", "0::/box\n");
    write("sys/fs/cgroup/box/memory.current", "0\n");
    const std::string rooted = "TWINLEX_CLI_TEST_SYSTEM_ROOT=" + utf8Path(root);
    const Outcome inMemory = runCli({"-v", f1, f2});
    for (const auto& [limit, switches] : std::vector<std::pair<const char*, bool>>{{"1048576\n", true}, {"max\n", false}}) {
        SCOPED_TRACE(limit);
        write("sys/fs/cgroup/box/memory.max", limit);
        const Outcome run = runCli(Launch({"-v", "--temp-dir", utf8Path(temp_), f1, f2}).withEnv(rooted));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, inMemory.out);
        if (switches) {
            EXPECT_THAT(run.err, HasSubstr("more than the 1M available: comparing in bounded memory instead"));
        } else {
            EXPECT_EQ(run.err, inMemory.err);
        }
    }
    expectNoTemporaryFiles();
}
#endif

// A failure, Ctrl-C, TERM or HUP in the middle of a run: the spill files never had a name, the
// results in place stay as they were.
TEST_F(BoundedRun, LeavesNoTemporaryFileOnAnyEnd) {
    std::string text1, text2;
    for (int i = 0; i < 3000; ++i) {
        text1 += "first " + std::to_string(i % 1700) + "\n";
        text2 += "second " + std::to_string(i) + "\n";
    }
    const std::string f1 = file("1.txt", text1), f2 = file("2.txt", text2);
    const fs::path out = dir_ / "out";
    fs::create_directory(out);
    for (const auto& name : kResultNames) file("out/" + std::string(name.file), "previous");

    struct Row {
        const char* name;
        int signal;  // 0: the injected failure
        int exitCode;
    };
    for (const Row& row : std::vector<Row>{{"failure", 0, 1},
#if !defined(_WIN32)
                                           // Windows has no signals; its Ctrl-C event cannot reach
                                           // a child without a console under wine.
                                           {"Ctrl-C", SIGINT, 130},
                                           {"TERM", SIGTERM, -1},
                                           {"HUP", SIGHUP, -1}
#endif
         }) {
        SCOPED_TRACE(row.name);
        Launch launch(bounded({"-v", "-o", utf8Path(out), "-", f2}));
        launch.withInput(text1).withEnv(kManyPartitions);
        Outcome run;
        if (row.signal == 0) {
            run = runCli(launch.withEnv("TWINLEX_CLI_TEST_FAIL=1"));
            EXPECT_THAT(run.err, EndsWith("twinlex-cli: Injected failure\n"));
        } else {
            Child child(launch.withEnv("TWINLEX_CLI_TEST_PAUSE=1"));
            ASSERT_TRUE(child.pumpUntil([](const auto&, const auto& err) {
                return err.find("twinlex-cli: test pause\n") != std::string::npos;
            }));
            // Standard input and the first partitions are spilled by now, and have no name.
            expectNoTemporaryFiles();
            child.signal(row.signal);
            run = child.finish();
            EXPECT_EQ(run.signal, row.exitCode == -1 ? row.signal : 0);
            EXPECT_THAT(run.err, EndsWith("Operation Canceled.\n"));
        }
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        expectNoTemporaryFiles();
        for (const auto& name : kResultNames) EXPECT_EQ(readFile(out / name.file), "previous") << name.file;
    }
}

// An input rewritten between the two reads, whichever way: the run ends with an error naming it
// and puts no result in place. TWINLEX_CLI_TEST_PAUSE_BEFORE_REREADING holds it between the reads.
TEST_F(BoundedRun, AnInputChangedBetweenTheReadsIsAnErrorThatReplacesNothing) {
    std::string text1, text2;
    for (int i = 0; i < 40; ++i) {
        text1 += "line " + std::to_string(i % 30) + "\n";
        text2 += "line " + std::to_string(i + 20) + "\n";
    }
    const fs::path out = dir_ / "out";
    fs::create_directory(out);
    const auto upperCased = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const auto writeKeepingTime = [](const fs::path& path, const std::string& bytes) {
        const fs::file_time_type time = fs::last_write_time(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        fs::last_write_time(path, time);
    };

    struct Row {
        const char* name;
        std::function<void(const fs::path&, const std::string&)> rewrite;  // nothing: left alone
    };
    for (const Row& row : std::vector<Row>{
             {"left alone", nullptr},
             // Same size, lines and time, in the same file: only the bytes read tell.
             {"upper-cased in place",
              [&](const fs::path& path, const std::string& text) { writeKeepingTime(path, upperCased(text)); }},
             // The same size and time, in a new file put in its place.
             {"upper-cased into a new file",
              [&](const fs::path& path, const std::string& text) {
                  const fs::path next = fs::path(path).concat(".next");
                  std::ofstream(next, std::ios::binary) << upperCased(text);
                  fs::last_write_time(next, fs::last_write_time(path));
                  fs::rename(next, path);
              }},
             // As many lines, each a letter longer.
             {"longer lines",
              [&](const fs::path& path, const std::string& text) {
                  std::string longer;
                  for (const char c : text) longer.append(c == '\n' ? "s\n" : std::string(1, c));
                  writeKeepingTime(path, longer);
              }},
             // More items than the first read found.
             {"a line more",
              [&](const fs::path& path, const std::string& text) { writeKeepingTime(path, text + "line 99\n"); }},
         }) {
        for (const int changed : {1, 2}) {
            SCOPED_TRACE(std::string(row.name) + " in file " + std::to_string(changed));
            const std::string f1 = file("1.txt", text1), f2 = file("2.txt", text2);
            for (const auto& name : kResultNames) file("out/" + std::string(name.file), "previous");
            const fs::path go = dir_ / "go";
            fs::remove(go);
            Child child(Launch(bounded({"-q", "-o", utf8Path(out), f1, f2}))
                            .withEnv(kManyPartitions)
                            .withEnv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REREADING=" + utf8Path(go)));
            const std::string paused = "twinlex-cli: test pause before rereading\n";
            ASSERT_TRUE(child.pumpUntil([&](const auto&, const auto& err) { return err == paused; }));
            if (row.rewrite) row.rewrite(dir_ / (changed == 1 ? "1.txt" : "2.txt"), changed == 1 ? text1 : text2);
            file("go", "");
            const Outcome run = child.finish();
            expectNoTemporaryFiles();
            if (!row.rewrite) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, paused);
                EXPECT_NE(readFile(out / "file2-excluded.txt"), "previous");
                break;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, paused + "twinlex-cli: File \"" + (changed == 1 ? f1 : f2) +
                                   "\" changed while it was compared.\n");
            for (const auto& name : kResultNames) EXPECT_EQ(readFile(out / name.file), "previous") << name.file;
        }
    }
}

// A disk that fills while spilling, and one known too small before the first byte.
TEST_F(BoundedRun, AFullDiskIsAnErrorThatReplacesNothing) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "a list line " + std::to_string(i) + "\n";
    const std::string f1 = file("1.txt", text), f2 = file("2.txt", text);
    const fs::path out = dir_ / "out";
    fs::create_directory(out);
    for (const auto& name : kResultNames) file("out/" + std::string(name.file), "previous");

#if !defined(_WIN32)  // Windows has no file-size limit to fake a full disk with
    const Outcome filled = runCliWithFileSizeLimit(Launch(bounded({"-q", "-o", utf8Path(out), f1, f2})),
                                                   64 * 1024);
    EXPECT_EQ(filled.exitCode, 1);
    EXPECT_EQ(filled.err, "twinlex-cli: Cannot write a temporary file in \"" + utf8Path(temp_) +
                              "\". File too large\n");
#endif

    const Outcome known = runCli(Launch(bounded({"-q", "-o", utf8Path(out), f1, f2}))
                                     .withEnv("TWINLEX_CLI_TEST_FREE_SPACE=100000"));
    EXPECT_EQ(known.exitCode, 1);
    EXPECT_THAT(known.err, HasSubstr("twinlex-cli: Not enough free space in \"" + utf8Path(temp_) +
                                     "\": about "));
    EXPECT_THAT(known.err, EndsWith("Choose another folder with --temp-dir.\n"));

    for (const auto& name : kResultNames) EXPECT_EQ(readFile(out / name.file), "previous") << name.file;
    expectNoTemporaryFiles();
}

TEST_F(BoundedRun, ATemporaryFolderThatCannotBeUsedIsAnError) {
    const std::string f1 = file("1.txt", "a\n"), f2 = file("2.txt", "a\n");
    const fs::path missing = dir_ / "missing";
    const Outcome run = runCli({"-q", "--memory-limit", "64M", "--temp-dir", utf8Path(missing), f1, f2});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "twinlex-cli: Cannot create a temporary file in \"" + utf8Path(missing) +
                           "\". " + reasonFor(Fault::NoSuchFolder) + "\n");
}

}  // namespace
}  // namespace twinlex::test

// How twinlex-cli behaves around the results: usage, errors, progress output, signals, pipes.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "tests/support/SystemErrors.h"

namespace twinlex::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs twinlex-cli as a child process on small input files written into dir_, then checks the exit
// status, both output streams and the files left behind. The table-driven tests build an argument
// list per row, start it with runCli and compare the Outcome. Interrupted runs and closed pipes
// use a Child instead, in a fixed order: pumpUntil waits for the right moment, signal or
// closeOutput acts on the live process, and finish collects the Outcome. Usage errors are expected
// to give status 2 and end with kHint, while failures during a run give status 1 without it.
const char* const kHint = "Try 'twinlex-cli --help'.\n";

// The first line of the log of a run with --threads 2.
const std::string kThreadsLog = "Using 2 threads.\n";

// Compared whole against standard error, so adding, dropping, rewording or reordering a progress
// line fails every row that expects a log. The inputs used with it hold one line each, and the log
// for them is expected to have no percentage lines between the steps.
const std::string kRunLog =
    "Checking for duplicates...\n"
    "Strip Internal Duplicates in File 1 (duplicates inside the file itself)...\n"
    "Strip Internal Duplicates in File 2 (duplicates inside the file itself)...\n"
    "Preparing file 1 with duplicates excluded...\n"
    "Preparing file 2 with duplicates excluded...\n"
    "Build joined version with duplicates included once...\n"
    "Build joined version with duplicates excluded...\n"
    "Done.\n";

TEST_F(CliTest, VersionAndHelp) {
    const Outcome version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "twinlex-cli 3.1\n");
    EXPECT_EQ(version.err, "");

    const Outcome help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, StartsWith("Usage: twinlex-cli [OPTIONS] FILE1 FILE2 [FILE3 ...]\n"));
    EXPECT_EQ(help.err, "");
    for (const char* documented :
         {"--words", "--trim", "--ignore-case", "--keep-internal-duplicates", "--no-excluded",
          "--no-joined", "-o, --output-dir DIR", "-p, --print RESULT", "-q, --quiet", "-h, --help",
          "--version", "-v, --verbose", "last occurrence", "duplicates.txt", "file1-excluded.txt", "file2-excluded.txt",
          "joined-with-duplicates-once.txt", "joined-without-duplicates.txt",
          "file1-excluded,", "file2-excluded,", "joined-with-duplicates-once or", "excluded1",
          "excluded2", "joined still work", "--final-empty-line", "standard error", "Exit status", "130", "141",
          "--ignore-case[=ansi|unicode]", "--normalize=nfc|nfkc", "--ignore-space-change",
          "--counts", "fileK-excluded", "N + 3 files", "excludedK", "--items=lines|words|comma",
          "the same as --items=words", "\"ab\"cd is abcd"}) {
        EXPECT_THAT(help.out, HasSubstr(documented));
    }

    const Outcome shortHelp = runCli({"x", "-h"});
    EXPECT_EQ(shortHelp.exitCode, 0);
    EXPECT_EQ(shortHelp.out, help.out);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndAHint) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "b");
    struct Row {
        std::vector<std::string> args;
        const char* problem;
    };
    const std::vector<Row> rows{
        {{}, "missing FILE1 and FILE2"},
        {{f1}, "missing FILE2"},
        {{f1, "-", f2, "-"}, "standard input ('-') can be only one of the files"},
        {{"-p", "file4-excluded", f1, f2, f1}, "unknown result 'file4-excluded' with 3 files"},
        {{"-p", "file3-excluded", f1, f2}, "use duplicates, file1-excluded to file2-excluded,"},
        {{"-p", "file0-excluded", f1, f2, f1}, "unknown result 'file0-excluded'"},
        {{"--ignore-case=turkish", f1, f2}, "unknown value 'turkish' for '--ignore-case' (use unicode or ansi)"},
        {{"--normalize=nfd", f1, f2}, "unknown value 'nfd' for '--normalize' (use nfc or nfkc)"},
        {{"--normalize", f1, f2}, "unknown value"},
        {{"--items=csv", f1, f2}, "unknown value 'csv' for '--items' (use lines, words or comma)"},
        {{"--items", "Words", f1, f2}, "unknown value 'Words' for '--items' (use lines, words or comma)"},
        {{"--items", f1, f2}, "unknown value"},
        {{f1, f2, "--items="}, "option '--items' needs a value"},
        {{f1, f2, "--items"}, "option '--items' needs a value"},
        {{f1, f2, "--normalize="}, "option '--normalize' needs a value"},
        {{"--counts=yes", f1, f2}, "option '--counts' takes no value"},
        {{"--frobnicate", f1, f2}, "unknown option '--frobnicate'"},
        {{"--ignore", f1, f2}, "unknown option '--ignore'"},
        {{"-x", f1, f2}, "unknown option '-x'"},
        {{"-qx", f1, f2}, "unknown option '-x'"},
        {{f1, f2, "-p"}, "option '-p' needs a value"},
        {{f1, f2, "--output-dir"}, "option '--output-dir' needs a value"},
        {{"--output-dir=", f1, f2}, "option '--output-dir' needs a value"},
        {{"-o", "", f1, f2}, "option '-o' needs a value"},
        {{"-p", "everything", f1, f2}, "unknown result 'everything'"},
        {{"-p", "duplicates", "--print=joined", f1, f2}, "given twice"},
        {{"-o", "a", "-o", "b", f1, f2}, "given twice"},
        {{"--quiet=yes", f1, f2}, "option '--quiet' takes no value"},
        {{"-", "-"}, "standard input ('-') can be only one of the two files"},
        {{"--memory-limit", "64M", f1, f2, f1}, "option '--memory-limit' takes two files"},
        {{"--counts", "--memory-limit=1G", f1, f2}, "cannot be given with '--counts'"},
        {{"--threads", "0", f1, f2}, "option '--threads' takes a number of threads from 1 to 1024 (as --threads 4), not '0'"},
        {{"--threads=x", f1, f2}, "takes a number of threads from 1 to 1024 (as --threads 4), not 'x'"},
        {{"--threads", "-2", f1, f2}, "not '-2'"},
        {{"--threads=2.5", f1, f2}, "not '2.5'"},
        {{"--threads", "1025", f1, f2}, "not '1025'"},
        {{f1, f2, "--threads"}, "option '--threads' needs a value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const Outcome run = runCli(Launch{row.args}.inFolder(utf8Path(dir_)));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, StartsWith("twinlex-cli: "));
        EXPECT_THAT(run.err, HasSubstr(row.problem));
        EXPECT_THAT(run.err, EndsWith(std::string("\n") + kHint));
    }
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

// An unknown long option close to a known one names it; one far from all gets no guess.
TEST_F(CliTest, NearMissLongOptionNamesTheNearestOne) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "b");
    struct Row {
        const char* typed;
        const char* hint;  // nullptr: none
    };
    const std::vector<Row> rows{
        {"--ignore-cas", "--ignore-case"},  {"--word", "--words"},
        {"--ignore", nullptr},  // begins --ignore-case and --ignore-space-change
        {"--normalise=nfc", "--normalize"}, {"--count", "--counts"},
        {"--ignorecase", "--ignore-case"},  {"--Ignore-Case", "--ignore-case"},
        {"--quite", "--quiet"},             {"--no-join", "--no-joined"},
        {"--outputdir=x", "--output-dir"},  {"--utf-8", "--utf8"},
        {"--final-empty-lines", "--final-empty-line"},
        {"--item=comma", "--items"},
        {"--frobnicate", nullptr},          {"--ver", nullptr},  // verbose or version
        {"--no", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const Outcome run = runCli({row.typed, f1, f2});
        std::string typed = row.typed;
        typed = typed.substr(0, typed.find('='));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "twinlex-cli: unknown option '" + typed + "'" +
                               (row.hint ? std::string("; did you mean ") + row.hint + "?" : "") +
                               "\n" + kHint);
    }
}

TEST_F(CliTest, MissingInputFileExitsWithOneAndNamesItsFullPath) {
    const std::string present = file("present.txt", "a");
    // files holds the names as typed on the command line, missing the full path the message must
    // show for the one that does not exist.
    struct Row {
        const char* name;
        std::vector<std::string> files;
        fs::path missing;
    };
    // Relative names must be reported against the working folder, with "sub/.." folded away:
    // "sub/../gone.txt" is shown as gone.txt directly in dir_. The last row checks that a name
    // outside ASCII comes through the arguments and the message unchanged.
    const std::vector<Row> rows{
        {"FirstAbsolute", {utf8Path(dir_ / "gone.txt"), present}, dir_ / "gone.txt"},
        {"SecondRelative", {present, "gone.txt"}, dir_ / "gone.txt"},
        {"InSubfolder", {"sub/../gone.txt", present}, dir_ / "gone.txt"},
        {"NonAsciiName", {"fehlt-ß-日本.txt", present}, dir_ / fs::u8path("fehlt-ß-日本.txt")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"-q", "-o", "results"};
        args.insert(args.end(), row.files.begin(), row.files.end());
        const Outcome run = runCli(Launch{args}.inFolder(utf8Path(dir_)));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "twinlex-cli: Cannot open file \"" + utf8Path(row.missing) +
                               "\". " + reasonFor(Fault::NoSuchFile) + "\n");
        // A missing input must be noticed before the output folder is made, so a mistyped name
        // leaves no empty "results" behind.
        EXPECT_FALSE(fs::exists(dir_ / "results"));
    }
}

// A name with control characters in it gives one line, all of it the program's own: nothing in
// it moves the cursor, sets the title or starts a line of its own.
TEST_F(CliTest, MissingInputFileShowsItsNameEscaped) {
    const std::string present = file("present.txt", "a");
    struct Row {
        const char* name;
        std::string typed;
        std::string shown;
    };
    std::vector<Row> rows{
        {"LineBreak", "missing\ntwinlex-cli: all five results written.txt",
         "missing\\ntwinlex-cli: all five results written.txt"},
        {"TitleAndClearSequences", "\x1b]0;owned\x07\x1b[2J.txt", "\\e]0;owned\\a\\e[2J.txt"},
        {"Tab", "a\tb.txt", "a\\tb.txt"},
        {"Del", "a\x7f.txt", "a\\x7f.txt"},
        {"C1", "\xc2\x9b" "2J.txt", "\\u009b2J.txt"},
        {"LineSeparator", "a\xe2\x80\xa8" "b.txt", "a\\u2028b.txt"},
        {"PlainNonAsciiUnchanged", "fehlt-\xc3\x9f-\xe6\x97\xa5\xe6\x9c\xac.txt", "fehlt-\xc3\x9f-\xe6\x97\xa5\xe6\x9c\xac.txt"},
    };
#if !defined(_WIN32)
    rows.push_back({"InvalidByte", "a\xff.txt", "a\\xff.txt"});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = runCli(Launch{{"-q", row.typed, present}}.inFolder(utf8Path(dir_)));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // Joined as text: a shown name may begin with a backslash, a root on Windows.
        const std::string named = "twinlex-cli: Cannot open file \"" + utf8Path(dir_) +
                                  char(fs::path::preferred_separator) + row.shown + "\". ";
#if defined(_WIN32)
        // Windows refuses some of these names with a reason of its own.
        EXPECT_THAT(run.err, StartsWith(named));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
#else
        EXPECT_EQ(run.err, named + reasonFor(Fault::NoSuchFile) + "\n");
#endif
    }
}

// The text of an unknown option or value is shown the same way.
TEST_F(CliTest, UsageErrorsShowTheTypedTextEscaped) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "b");
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Row> rows{
        {{"--x\x1b[2J", f1, f2}, "unknown option '--x\\e[2J'"},
        {{"-p", "none\nDone.", f1, f2}, "unknown result 'none\\nDone.'"},
        {{"--normalize=nfd\r", f1, f2}, "unknown value 'nfd\\r' for '--normalize'"},
        {{"--memory-limit", "\x7f", f1, f2}, "option '--memory-limit': '\\x7f' is no size"},
        {{"--memory-limit", "1\x7f", f1, f2}, "option '--memory-limit': unknown unit '\\x7f' in '1\\x7f'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const Outcome run = runCli(Launch{row.args});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(run.err, StartsWith("twinlex-cli: " + row.message));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << "the message and the hint";
    }
}

TEST_F(CliTest, OutputFolderThatCannotBeCreatedExitsWithOne) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "b");
    const std::string blocker = file("blocker", "a file where a folder should be");
    // The first path is the file itself, the second one leads through it. Both must give the same
    // reason, and the message must name the folder that was asked for, even when its parent is the
    // obstacle.
    for (const fs::path& out : {fs::path(blocker), fs::path(blocker) / "sub"}) {
        SCOPED_TRACE(out);
        const Outcome run = runCli({"-q", "-o", utf8Path(out), f1, f2});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "twinlex-cli: Cannot create folder \"" + utf8Path(out) +
                               "\". Not a directory\n");
        EXPECT_EQ(readFile(blocker), "a file where a folder should be");
    }
}

// A result that cannot be saved stops the writing; files already there stay whole.
TEST_F(CliTest, ResultFileThatCannotBeWrittenExitsWithOne) {
    const fs::path out = dir_ / "out";
    // A folder already holding the name duplicates.txt blocks that result. Unlike removed write
    // permission, this also stops a run by a privileged user.
    fs::create_directories(out / "duplicates.txt");
    file("out/file1-excluded.txt", "previous");
    const Outcome run =
        runCli({"-q", "-o", utf8Path(out), file("1.txt", "a\nb"), file("2.txt", "b")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, StartsWith("twinlex-cli: Cannot create file \"" +
                                    utf8Path(out / "duplicates.txt") + "\"."));
    EXPECT_EQ(readFile(out / "file1-excluded.txt"), "previous");
    // The exact listing shows that no later result was written and that no temporary file stayed.
    // The names stand in the order listFolder returns them.
    EXPECT_EQ(listFolder(out), (std::vector<std::string>{"duplicates.txt", "file1-excluded.txt"}));
}

// A file size limit stands in for a full disk, and /dev/full for a full standard output:
// Windows has neither.
#if !defined(_WIN32)
// A write that fails half way through the results (here a file size limit, as a full disk)
// replaces none of them and leaves no temporary file behind.
TEST_F(CliTest, WriteFailureReplacesNoResultFile) {
    const fs::path out = dir_ / "out";
    const std::vector<std::string> names{"duplicates.txt", "file1-excluded.txt",
                                         "file2-excluded.txt", "joined-with-duplicates-once.txt",
                                         "joined-without-duplicates.txt"};
    fs::create_directories(out);
    for (const auto& name : names) file("out/" + name, "previous");
    // The sizes matter. The only shared line makes duplicates.txt 7 bytes, which fits under the
    // limit, while the 4000 lines unique to file 1 come to about 83,000 bytes and exceed its
    // 65,536. The failure therefore comes when at least one result could already have been written
    // in full. Shorter lists would let the run succeed.
    std::string text1 = "shared\n", text2 = "shared\n";
    for (int i = 0; i < 4000; ++i) {
        text1 += "first list line " + std::to_string(i) + "\n";
        text2 += "second list line " + std::to_string(i) + "\n";
    }
    const std::string f1 = file("1.txt", text1), f2 = file("2.txt", text2);

    const Outcome run = runCliWithFileSizeLimit(Launch{{"-q", "-o", utf8Path(out), f1, f2}},
                                                64 * 1024);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "twinlex-cli: Stream write error\n");
    for (const auto& name : names) EXPECT_EQ(readFile(out / name), "previous") << name;
    // Equality with names, and not just the contents checked above, is what catches a leftover
    // temporary file.
    EXPECT_EQ(listFolder(out), names);
}

TEST_F(CliTest, StandardOutputThatCannotBeWrittenExitsWithOne) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "a");
    // Covers both things that go to standard output: a result printed with -p, and the counts
    // shown when neither -p nor -o is given.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-q", "-p", "duplicates", f1, f2}, {"-q", f1, f2}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // /dev/full can be opened, but writing to it fails for lack of space. Output this short
        // may sit in a buffer until the end, so the tool has to check the final flush too, or it
        // would exit with 0.
        const Outcome run = runCli(Launch{args}.withOutputTo("/dev/full"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "twinlex-cli: Cannot write to standard output. No space left on device\n");
    }
}
#endif

// The log shows where standard error is a terminal, or with -v; -q silences it, even with -v.
// Errors always show.
TEST_F(CliTest, LogShowsOnATerminalOrWhenAskedAndErrorsAlways) {
    const std::string f1 = file("1.txt", "a"), f2 = file("2.txt", "a");
    const std::string missing = utf8Path(dir_ / "missing.txt");
    const std::string cannotOpen =
        "twinlex-cli: Cannot open file \"" + missing + "\". " + reasonFor(Fault::NoSuchFile) + "\n";
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool terminal;
        std::string err;
        bool fails = false;  // FILE1 is missing
    };
    const std::vector<Row> rows{
        {"PipeSilent", {}, false, ""},
        {"PipeVerbose", {"-v"}, false, kThreadsLog + kRunLog},
        {"PipeVerboseLong", {"--verbose"}, false, kThreadsLog + kRunLog},
        {"PipeVerboseWords", {"-v", "--words"}, false,
         kThreadsLog + "Preprocessing File 1 ...\nPreprocessing File 2 ...\n" + kRunLog},
        {"PipeVerboseCommaItems", {"-v", "--items=comma"}, false,
         kThreadsLog + "Preprocessing File 1 ...\n"
         "Preprocessing File 2 ...\n" + kRunLog},
        {"PipeQuietWinsOverVerbose", {"-qv"}, false, ""},
        {"Terminal", {}, true, kThreadsLog + kRunLog},
        {"TerminalVerbose", {"--verbose"}, true, kThreadsLog + kRunLog},
        {"TerminalQuiet", {"--quiet"}, true, ""},
        {"TerminalQuietWinsOverVerbose", {"-v", "-q"}, true, ""},
        {"PipeError", {}, false, cannotOpen, true},
        {"TerminalQuietError", {"-q"}, true, cannotOpen, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.terminal && !kHasPseudoTerminal) continue;
        std::vector<std::string> args = row.options;
        args.insert(args.end(), {"--threads", "2", "-p", "duplicates", row.fails ? missing : f1, f2});
        Launch launch(args);
        if (row.terminal) launch.withStderrOnTerminal();
        const Outcome run = runCli(launch.withEnv("TERM=xterm"));
        EXPECT_EQ(run.exitCode, row.fails ? 1 : 0);
        EXPECT_EQ(run.out, row.fails ? "" : "a\n");
        EXPECT_EQ(run.err, row.err);
    }
}

// A bar redrawn in place needs a terminal that takes escape sequences; elsewhere the progress is
// plain lines. TWINLEX_CLI_TEST_DRAW_ALWAYS draws it however short the steps are.
TEST_F(CliTest, ProgressSendsEscapesOnlyToACapableTerminal) {
    std::string list;
    for (int i = 0; i < 5000; ++i) list += "item " + std::to_string(i) + "\n";
    const std::string f1 = file("1.txt", list), f2 = file("2.txt", list);
    struct Row {
        const char* name;
        bool terminal;
        const char* term;  // "TERM=..." or "TERM" to unset it
        bool bar;
    };
    const std::vector<Row> rows{
        {"CapableTerminal", true, "TERM=xterm", true},
        {"DumbTerminal", true, "TERM=dumb", false},
        {"TermUnset", true, "TERM", false},
        {"TermEmpty", true, "TERM=", false},
        {"VerboseIntoAPipe", false, "TERM=xterm", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.terminal && !kHasPseudoTerminal) continue;
        // -v is given in every row, so the progress also appears in the pipe row and the rows
        // differ only in how it is drawn.
        Launch launch({"-v", "-p", "duplicates", f1, f2});
        if (row.terminal) launch.withStderrOnTerminal();
        const Outcome run =
            runCli(launch.withEnv(row.term).withEnv("TWINLEX_CLI_TEST_DRAW_ALWAYS=1"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("Done.\n"));
        // The bar starts with a carriage return and the sequence that erases the rest of the line,
        // so each drawing replaces the last. The plain form has to be a whole line with neither,
        // such as "  [##  ]  50%  2500/5000".
        if (row.bar) {
            EXPECT_THAT(run.err, HasSubstr("\r\033[K  ["));
        } else {
            EXPECT_EQ(run.err.find_first_of("\033\r"), std::string::npos) << run.err;
            // std::regex: GoogleTest's own on Windows has no brackets.
            EXPECT_TRUE(std::regex_search(run.err, std::regex("\n  \\[#* *\\] +[0-9]+%  [0-9]+/5000\n")))
                << run.err;
        }
    }
}

// TWINLEX_CLI_TEST_FAIL makes the run throw an error no handler names, as a list grown past its
// limit would: it is reported like a file error, and nothing is written.
TEST_F(CliTest, AnUnexpectedErrorIsReportedWithExitCode1) {
    const fs::path out = dir_ / "out";
    const Outcome run = runCli(Launch{{"-o", utf8Path(out), file("1.txt", "a\nb"), file("2.txt", "b")}}
                                   .withEnv("TWINLEX_CLI_TEST_FAIL=1"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // A signal of 0 means the process ended by itself. An exception that escaped main would
    // normally abort it, and show up here as a signal.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, EndsWith("twinlex-cli: Injected failure\n"));
    // The run may create the output folder before it fails, so an empty folder is accepted as well
    // as none. A file inside it is not.
    EXPECT_TRUE(!fs::exists(out) || listFolder(out).empty()) << ::testing::PrintToString(
        fs::exists(out) ? listFolder(out) : std::vector<std::string>{});
}

// TWINLEX_CLI_TEST_PAUSE holds the run at its first cancellation point until the signal comes,
// so the interrupt lands inside the run every time. "Operation Canceled." shows where the log
// does; the status tells a script either way.
TEST_F(CliTest, InterruptStopsTheRunWritesNothingAndExitsWith130) {
    const std::string f1 = file("1.txt", "a\nb\nc"), f2 = file("2.txt", "c\nb");
    const char* const pause = "twinlex-cli: test pause\n";
    for (const bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "verbose" : "silent");
        const fs::path out = dir_ / (verbose ? "out-verbose" : "out-silent");
        std::vector<std::string> args{"-p", "duplicates", "-o", utf8Path(out), f1, f2};
        if (verbose) args.insert(args.begin(), "-v");
        Child child(Launch{args}.withEnv("TWINLEX_CLI_TEST_PAUSE=1"));
        ASSERT_TRUE(child.pumpUntil([&](const std::string&, const std::string& err) {
            return err.find(pause) != std::string::npos;
        })) << "the run never reached a cancellation point";
        if (!child.signal(SIGINT)) {
            // Only under wine: its GenerateConsoleCtrlEvent cannot reach a child without a
            // console window, which a headless run has none of.
            GTEST_SKIP() << "the system cannot send Ctrl-C (Ctrl-Break) to the child here";
        }
        const Outcome run = child.finish();
        EXPECT_EQ(run.exitCode, 130) << run.err;
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.out, "");
        if (verbose) {
            EXPECT_THAT(run.err, EndsWith("Operation Canceled.\n"));
            EXPECT_THAT(run.err, Not(HasSubstr("Done.")));
        } else {
            EXPECT_EQ(run.err, pause);
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

// Windows has no SIGPIPE: there a closed pipe is a failed write (exit status 1).
#if !defined(_WIN32)
// A reader that stops early (as `| head` does) ends the tool by SIGPIPE, as shell tools end
// (status 141 in a shell), without a message: a script tells it from a failure, which exits 1.
TEST_F(CliTest, ClosedOutputPipeEndsBySigpipeQuietly) {
    std::string list;
    for (int i = 0; i < 200000; ++i) list += "line number " + std::to_string(i) + "\n";
    const std::string big = file("big.txt", list), small = file("small.txt", "a\nb");
    const std::string empty = file("empty.txt", "");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::size_t readFirst;  // bytes read before the pipe is closed
    };
    const std::vector<Row> rows{
        {"PrintAfterSomeLines", {"-q", "-p", "excluded1", big, empty}, 100},
        {"PrintBeforeTheFirstLine", {"-q", "-p", "duplicates", small, small}, 0},
        {"Counts", {"-q", small, small}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Closed after reading, or, before the first line, before the program starts: a run this
        // small could otherwise finish writing first.
        Launch launch{row.args};
        if (row.readFirst == 0) launch.withOutputClosed();
        Child child(launch);
        if (row.readFirst > 0) {
            ASSERT_TRUE(child.pumpUntil([&](const std::string& out, const std::string&) {
                return out.size() >= row.readFirst;
            }));
            child.closeOutput();
        }
        const Outcome run = child.finish();
        EXPECT_EQ(run.signal, SIGPIPE);
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.err, "");
    }
}
#endif

}  // namespace
}  // namespace twinlex::test

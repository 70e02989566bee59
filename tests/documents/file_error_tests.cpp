// Failures carry the user's message exactly, and a failed save leaves the old file as it was.

#include "documents/TextDocuments.h"
#include "TestSupport.h"

#include <csignal>
#include <functional>
#include <ostream>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace twinlex::documents::testing {
namespace {

using twinlex::test::Fault;
using twinlex::test::reasonFor;

// One row of the tables below. Both steps are functions because the paths depend on the scratch
// folder, which is known only once the test runs. The command has to end in a DocumentError:
// returning normally fails the row, and another exception type isn't caught by the test body.
struct ErrorCase {
    const char* name;
    // Prepares the scratch folder, runs the command and returns the message it should give.
    std::function<std::string(const std::filesystem::path& folder)> expected;
    std::function<void(const std::filesystem::path& folder)> command;
    // Last and defaulted, so a row leaves it out unless its failure comes from permission bits.
    bool permissionBased = false;  // root passes permission checks
};

// GoogleTest prints a failing row through this operator; without it the row would appear as a dump
// of its bytes.
std::ostream& operator<<(std::ostream& os, const ErrorCase& row) { return os << row.name; }

class FileErrors : public ScratchFolder, public ::testing::WithParamInterface<ErrorCase> {};

// Prepares, takes a snapshot, runs the command, then compares the message and the folder with what
// was expected.
TEST_P(FileErrors, ReportTheMessage) {
    const ErrorCase& row = GetParam();
    // Skipped before the row prepares anything, since root would get through and no error would
    // come.
    if (row.permissionBased && runningAsRoot()) GTEST_SKIP() << "permissions do not stop root";
    // Has to run before the snapshot: it may create "sub" or "plain", which would otherwise count
    // as changes made by the command.
    const std::string expected = row.expected(folder());
    const auto before = entriesOf(folder());
    try {
        row.command(folder());
        // Records the failure without leaving the test, so the folder is still compared below.
        ADD_FAILURE() << "no error; expected: " << expected;
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
    // Compares entry names, so a temporary file left behind shows up here. The old bytes are
    // compared in the size limit test further down.
    EXPECT_EQ(entriesOf(folder()), before) << "a failed command leaves the folder as it was";
}

// The content hardly matters, as the saves that use it are expected to fail. It lives as long as
// the program, so views of it stay valid during a save.
const LineList kSomeLines{u"a", u"b"};

void load(const std::filesystem::path& path) { loadLines(path); }
void save(const std::filesystem::path& path) { saveLines(path, viewsOf(kSomeLines)); }

INSTANTIATE_TEST_SUITE_P(Open, FileErrors, ::testing::Values(
    ErrorCase{"MissingFile",
              [](const auto& f) { return "Cannot open file \"" + full(f / "missing.txt") + "\". " + reasonFor(Fault::NoSuchFile); },
              [](const auto& f) { load(f / "missing.txt"); }},
    ErrorCase{"Folder",
              [](const auto& f) { std::filesystem::create_directory(f / "sub");
                                  // POSIX lets a folder be opened for reading and fails only the
                                  // read itself, yet the message must still be the one for a
                                  // failed open.
                                  return "Cannot open file \"" + full(f / "sub") + "\". " + reasonFor(Fault::IsAFolder); },
              [](const auto& f) { load(f / "sub"); }},
    ErrorCase{"FileUsedAsFolder",
              [](const auto& f) { writeFile(f / "plain", fromHex("61"));
                                  // "plain" is a file of one byte, so the lookup stops at it and
                                  // the reason is that it is no folder, not that "x.txt" is
                                  // missing.
                                  return "Cannot open file \"" + full(f / "plain" / "x.txt") + "\". " + reasonFor(Fault::NotAFolder); },
              [](const auto& f) { load(f / "plain" / "x.txt"); }},
    ErrorCase{"NonAsciiName",
              [](const auto& f) { return "Cannot open file \"" + full(f / u8"liste été 日本.txt") + "\". " + reasonFor(Fault::NoSuchFile); },
              [](const auto& f) { load(f / u8"liste été 日本.txt"); }},
    ErrorCase{"PathShownNormalised",
              [](const auto& f) { std::filesystem::create_directory(f / "sub");
                                  // The command passes "sub/.././missing.txt"; the message must
                                  // show it reduced to "missing.txt". "sub" exists, so only the
                                  // last name is missing.
                                  return "Cannot open file \"" + full(f / "missing.txt") + "\". " + reasonFor(Fault::NoSuchFile); },
              [](const auto& f) { load(f / "sub" / ".." / "." / "missing.txt"); }}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(Create, FileErrors, ::testing::Values(
    ErrorCase{"MissingFolder",
              [](const auto& f) { return "Cannot create file \"" + full(f / "no" / "out.txt") + "\". " + reasonFor(Fault::NoSuchFolder); },
              [](const auto& f) { save(f / "no" / "out.txt"); }},
    ErrorCase{"TargetIsAFolder",
              [](const auto& f) { std::filesystem::create_directory(f / "sub");
                                  return "Cannot create file \"" + full(f / "sub") + "\". " + reasonFor(Fault::IsAFolder); },
              [](const auto& f) { save(f / "sub"); }},
    ErrorCase{"FileUsedAsFolder",
              [](const auto& f) { writeFile(f / "plain", fromHex("61"));
                                  // Differs from MissingFolder in that the parent exists but is a
                                  // file, which gives a different reason.
                                  return "Cannot create file \"" + full(f / "plain" / "out.txt") + "\". " + reasonFor(Fault::NotAFolder); },
              [](const auto& f) { save(f / "plain" / "out.txt"); }},
    ErrorCase{"ReadOnlyFile",
              [](const auto& f) { writeFile(f / "ro.txt", fromHex("61"));
                                  // Replaces all permission bits, leaving mode 0400 on POSIX. The
                                  // folder stays writable, and there a rename over the file would
                                  // succeed whatever its mode, so the refusal has to come from
                                  // looking at the target itself.
                                  std::filesystem::permissions(f / "ro.txt", std::filesystem::perms::owner_read);
                                  return "Cannot create file \"" + full(f / "ro.txt") + "\". " + reasonFor(Fault::AccessDenied); },
              [](const auto& f) { save(f / "ro.txt"); }, true}),
    RowName{});

#if !defined(_WIN32)
// Windows has no read or folder permission bits: std::filesystem::permissions sets only the
// read-only attribute of a file there.
INSTANTIATE_TEST_SUITE_P(PermissionBits, FileErrors, ::testing::Values(
    ErrorCase{"NoReadPermission",
              [](const auto& f) { writeFile(f / "locked.txt", fromHex("61"));
                                  std::filesystem::permissions(f / "locked.txt", std::filesystem::perms::none);
                                  return "Cannot open file \"" + full(f / "locked.txt") + "\". " + reasonFor(Fault::AccessDenied); },
              [](const auto& f) { load(f / "locked.txt"); }, true},
    ErrorCase{"ReadOnlyFolder",
              [](const auto& f) { std::filesystem::create_directory(f / "ro");
                                  // Mode 0500: the folder can be listed and searched but takes no
                                  // new entry. "out.txt" doesn't exist, so there is no old file
                                  // that could be written in place instead.
                                  std::filesystem::permissions(f / "ro", std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_exec);
                                  return "Cannot create file \"" + full(f / "ro" / "out.txt") + "\". " + reasonFor(Fault::AccessDenied); },
              [](const auto& f) { save(f / "ro" / "out.txt"); }, true}),
    RowName{});
#else
// Windows only: a file another program holds open without sharing, and the NUL device.
INSTANTIATE_TEST_SUITE_P(Windows, FileErrors, ::testing::Values(
    ErrorCase{"SharingViolation",
              [](const auto& f) { writeFile(f / "held.txt", fromHex("61"));
                                  // Only the file is made here. The exclusive hold is a local of
                                  // the command, because one taken in this function would end
                                  // before the load starts.
                                  return "Cannot open file \"" + full(f / "held.txt") + "\". " +
                                         documents::systemErrorText(kSharingViolation); },
              [](const auto& f) { const ExclusiveHold held(f / "held.txt"); load(f / "held.txt"); }},
    ErrorCase{"NulDeviceRefusedWhereOnlyFilesWillDo",
              [](const auto& f) { return "Cannot open file \"" + displayPath(f / "NUL") + "\". Is a device"; },
              [](const auto& f) { loadLines(f / "NUL", {.regularFileOnly = true}); }}),
    RowName{});
#endif

// A name in a message shows its characters as they are, except those a terminal or a reader would
// take for something else: control characters, line separators and bytes that are not UTF-8.
struct NameCase {
    const char* name;
    std::string typed;  // the file name, UTF-8 or not
    // Backslashes are doubled in the literals: "\x01" in typed is one byte, while "\\x01" here is
    // the four characters the message contains.
    std::string shown;  // as the message shows it
};

std::ostream& operator<<(std::ostream& os, const NameCase& row) { return os << row.name; }

class NamesInMessages : public ScratchFolder, public ::testing::WithParamInterface<NameCase> {};

// Tries each name in a load and in a save, so both kinds of message must escape it alike.
TEST_P(NamesInMessages, ShowControlCharactersEscaped) {
    const NameCase& row = GetParam();
    // Only the folder goes through full(); the name is appended exactly as the table gives it. The
    // separator is a wide character on Windows, hence the cast.
    const std::string folderShown = full(folder()) + char(std::filesystem::path::preferred_separator);
    const auto expectMessage = [&](const std::function<void()>& command, const std::string& expected) {
        try {
            command();
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            // On Windows the comparison ends after the closing quote, full stop and space: find
            // gives the position of the quote, and adding 3 keeps those three characters. The
            // escaped name is thus still compared, but not the reason.
            const std::string message = error.what();
#if defined(_WIN32)
            // Windows refuses some of these names outright, with a reason of its own.
            EXPECT_EQ(message.substr(0, expected.find("\". ") + 3), expected.substr(0, expected.find("\". ") + 3));
#else
            EXPECT_EQ(message, expected);
#endif
        }
    };
    expectMessage([&] { loadLines(folder() / pathFromUtf8(row.typed)); },
                  "Cannot open file \"" + folderShown + row.shown + "\". " + reasonFor(Fault::NoSuchFile));
    // "gone" is never created, so the save fails at the folder and needs no lines.
    expectMessage([&] { saveLines(folder() / "gone" / pathFromUtf8(row.typed), {}); },
                  "Cannot create file \"" + folderShown + "gone" + char(std::filesystem::path::preferred_separator) +
                      row.shown + "\". " + reasonFor(Fault::NoSuchFolder));
}

INSTANTIATE_TEST_SUITE_P(Escaped, NamesInMessages, ::testing::Values(
    NameCase{"LineBreak", "missing\ntwinlex-cli: all five results written.txt",
             "missing\\ntwinlex-cli: all five results written.txt"},
    NameCase{"TitleAndClearSequences", "\x1b]0;owned\x07\x1b[2J.txt", "\\e]0;owned\\a\\e[2J.txt"},
    NameCase{"NamedControls", "\b\t\v\f\r.txt", "\\b\\t\\v\\f\\r.txt"},
    NameCase{"OtherC0AndDel", "\x01\x1f\x7f.txt", "\\x01\\x1f\\x7f.txt"},
    NameCase{"C1", "\xc2\x85 \xc2\x9b.txt", "\\u0085 \\u009b.txt"},
    NameCase{"LineAndParagraphSeparators", "a\xe2\x80\xa8" "b\xe2\x80\xa9.txt", "a\\u2028b\\u2029.txt"},
    NameCase{"PlainNonAsciiUnchanged", "\xc2\xa0\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.txt",
             "\xc2\xa0\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.txt"}),
    RowName{});

#if !defined(_WIN32)
// A POSIX name is bytes; Windows names are UTF-16 and may not hold quotes or "<".
INSTANTIATE_TEST_SUITE_P(PosixNames, NamesInMessages, ::testing::Values(
    NameCase{"InvalidByte", "\xff.txt", "\\xff.txt"},
    NameCase{"CutSequence", "\xe2\x80.txt", "\\xe2\\x80.txt"},
    NameCase{"EncodedSurrogate", "\xed\xa0\x80.txt", "\\xed\\xa0\\x80.txt"},
    NameCase{"OverlongForm", "\xc0\xaf.txt", "\\xc0\\xaf.txt"},
    NameCase{"C1ByteAlone", "\x85.txt", "\\x85.txt"},
    NameCase{"QuotesBackslashesAndMarkupUnchanged", "a \"b\" \\n <b>c</b>.txt", "a \"b\" \\n <b>c</b>.txt"}),
    RowName{});
#endif

#ifdef __linux__
// Opens fine, then every read fails: reported like an open error.
TEST(ReadErrors, ReadFailureAfterOpenIsAnOpenError) {
    try {
        // A process may open its own memory, but reading starts at address 0, which is not mapped,
        // so the first read fails with EIO.
        loadLines("/proc/self/mem");
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"/proc/self/mem\". Input/output error");
    }
}
#endif

TEST(RelativePaths, MessageShowsTheFullPath) {
    // Built from the working folder, as the load below gets a bare name and the message must still
    // show an absolute path.
    const std::string expected = "Cannot open file \"" + full(std::filesystem::current_path() / "no-such-twinlex-file.txt") +
                                 "\". " + reasonFor(Fault::NoSuchFile);
    try {
        loadLines("no-such-twinlex-file.txt");
        ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
}

// A file size limit stands in for a full disk; Windows has none.
#if !defined(_WIN32)
class FullDisk : public ScratchFolder {};

// In the child: save under a 64 KiB file size limit and exit 3 with the error's message.
[[noreturn]] void saveUnderSizeLimit(const std::filesystem::path& path,
                                     std::span<const twinlex::Item> lines) {
    rlimit limit{};
    // Lowering the hard limit too cannot be undone without privilege, which is one reason this
    // runs in a child process.
    limit.rlim_cur = limit.rlim_max = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // By default this signal kills the process; ignored, the write returns an error that the save
    // can report.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        saveLines(path, lines);
    } catch (const DocumentError& error) {
        std::fputs(error.what(), stderr);
        // Ends the child at once, without the exit handlers and static destructors it shares with
        // the parent's test run. The message isn't lost, since stderr is not buffered.
        std::_Exit(3);
    }
    // A save that fits the limit ends here, and the parent rejects code 0.
    std::_Exit(0);
}

// The file size limit stands in for a full disk: writes beyond it fail (SIGXFSZ ignored).
// Runs in a forked child, whose exit code and error output the parent checks.
TEST_F(FullDisk, KeepsTheOldFileAndLeavesNoTemporary) {
    const auto path = folder() / "out.txt";
    // A UTF-16 little-endian byte order mark followed by "old".
    const ByteVector old = fromHex("FF FE 6F 00 6C 00 64 00");
    writeFile(path, old);
    // 300 lines of 1000 units at 2 bytes are 600,000 bytes before line breaks, about nine times
    // the limit of 65,536, so the save fails part-way.
    const LineList lines(300, std::u16string(1000, u'x'));
    const auto views = viewsOf(lines);

    // The anchors require the message to be the child's whole error output, with no path or reason
    // added.
    EXPECT_EXIT(saveUnderSizeLimit(path, views), ::testing::ExitedWithCode(3), "^Stream write error$");

    EXPECT_EQ(toHex(readFile(path)), toHex(old));
    // The child left without running further destructors, so any temporary file had to be gone by
    // the time saveLines threw.
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"out.txt"}));
}
#endif

}  // namespace
}  // namespace twinlex::documents::testing

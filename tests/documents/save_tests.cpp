// Lines -> saved file: the exact bytes, and how a file is replaced.

#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"
#include "TestSupport.h"

#include <ostream>
#include <algorithm>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace twinlex::documents::testing {
namespace {

struct SaveCase {
    const char* name;
    LineList lines;
    const char* bytes;  // hex
    TextFormat format = TextFormat::Saved;
};

std::ostream& operator<<(std::ostream& os, const SaveCase& row) { return os << row.name; }

class SaveBytes : public ScratchFolder, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveBytes, WritesExactly) {
    const auto path = folder() / "out.txt";
    saveLines(path, viewsOf(GetParam().lines), {.format = GetParam().format});
    EXPECT_EQ(toHex(readFile(path)), toHex(fromHex(GetParam().bytes)));
}

INSTANTIATE_TEST_SUITE_P(Format, SaveBytes, ::testing::Values(
    SaveCase{"TwoLines", {u"a", u"b"}, "FF FE 61 00 0D 00 0A 00 62 00"},
    SaveCase{"NoLines", {}, "FF FE"},
    SaveCase{"OneEmptyLine", {u""}, "FF FE"},
    SaveCase{"TwoEmptyLines", {u"", u""}, "FF FE 0D 00 0A 00"},
    SaveCase{"FinalEmptyLine", {u"a", u""}, "FF FE 61 00 0D 00 0A 00"},
    SaveCase{"UnitsKeptAsTheyAre", {u"\0"s, u"\U0001F600", u"\xDC00\u2028\uFEFF"},
             "FF FE 00 00 0D 00 0A 00 3D D8 00 DE 0D 00 0A 00 00 DC 28 20 FF FE"}),
    RowName{});

// UTF-8 lines, the format of shell tools.
constexpr TextFormat kUtf8 = TextFormat::Utf8Lines;
INSTANTIATE_TEST_SUITE_P(Utf8Lines, SaveBytes, ::testing::Values(
    SaveCase{"TwoLines", {u"a", u"b"}, "61 0A 62 0A", kUtf8},
    SaveCase{"NoLines", {}, "", kUtf8},
    SaveCase{"OneEmptyLine", {u""}, "0A", kUtf8},
    SaveCase{"FinalEmptyLine", {u"a", u""}, "61 0A 0A", kUtf8},
    SaveCase{"EachLength", {u"\u007F\u0080\u07FF\u0800\uFFFF\U0010FFFF"},
             "7F C2 80 DF BF E0 A0 80 EF BF BF F4 8F BF BF 0A", kUtf8},
    SaveCase{"LoneSurrogatesAreReplaced", {u"\xDC00\xD800"s, u"\xD800x"s},
             "EF BF BD EF BF BD 0A EF BF BD 78 0A", kUtf8},
    SaveCase{"NoSignatureAddedNorKept", {u"\uFEFF"}, "EF BB BF 0A", kUtf8}),
    RowName{});

class SaveFile : public ScratchFolder {};

TEST_F(SaveFile, ReplacesALongerFileWhole) {
    const auto path = folder() / "out.txt";
    writeFile(path, ByteVector(5000, 'x'));
    const LineList lines{u"a"};
    saveLines(path, viewsOf(lines));
    EXPECT_EQ(toHex(readFile(path)), "FF FE 61 00");
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"out.txt"})) << "no temporary file left";
}

// Permission bits, owners, the umask and named pipes are POSIX's; symbolic links need a
// privilege on Windows.
#if !defined(_WIN32)
TEST_F(SaveFile, KeepsThePermissionsOfTheReplacedFile) {
    const auto path = folder() / "out.txt";
    writeFile(path, fromHex("61"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    saveLines(path, {});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SaveFile, NewFileFollowsTheUmask) {
    const mode_t previous = ::umask(027);
    saveLines(folder() / "new.txt", {});
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat((folder() / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SaveFile, KeepsTheOwnerOfTheReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    const auto path = folder() / "out.txt";
    writeFile(path, fromHex("61"));
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    saveLines(path, {});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

TEST_F(SaveFile, WritesThroughASymbolicLink) {
    const auto target = folder() / "target.txt";
    const auto link = folder() / "link.txt";
    writeFile(target, fromHex("61"));
    std::filesystem::create_symlink("target.txt", link);
    const LineList lines{u"b"};
    saveLines(link, viewsOf(lines));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(toHex(readFile(target)), "FF FE 62 00");
}

// A pipe is written in place; renaming a file over it would replace it.
TEST_F(SaveFile, WritesIntoAPipeInPlace) {
    const auto pipe = folder() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opened before the save without blocking, so the save finds a reader and nothing can hang.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const LineList lines{u"a"};
    saveLines(pipe, viewsOf(lines));
    unsigned char received[16];
    const ssize_t n = ::read(reader, received, sizeof received);
    ::close(reader);
    EXPECT_EQ(toHex({received, static_cast<std::size_t>(std::max<ssize_t>(n, 0))}), "FF FE 61 00");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}
#else
// A replaced file's attributes stay (ReplaceFileW carries them over to the new version).
TEST_F(SaveFile, KeepsTheAttributesOfTheReplacedFile) {
    const auto path = folder() / "out.txt";
    writeFile(path, fromHex("61"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const LineList lines{u"b"};
    saveLines(path, viewsOf(lines));
    EXPECT_EQ(toHex(readFile(path)), "FF FE 62 00");
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"out.txt"}));
}

// The NUL device takes any bytes and is never replaced by a file.
TEST_F(SaveFile, WritesIntoTheNulDevice) {
    const LineList lines{u"a"};
    saveLines("NUL", viewsOf(lines));
    EXPECT_FALSE(std::filesystem::is_regular_file("NUL"));
    EXPECT_NO_THROW(loadLines("NUL"));
}
#endif

TEST_F(SaveFile, NonAsciiNamesRoundTrip) {
    const auto path = folder() / u8"données 日本語 ß.txt";
    const LineList lines{u"\u00E9t\u00E9", u"\u65E5\u672C"};
    saveLines(path, viewsOf(lines));
    EXPECT_EQ(owned(loadLines(path).lines), lines);
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{"données 日本語 ß.txt"}));
}

// UTF-8 text (an argument, a line of a list) names the file it says, also where the system's
// narrow code page is not UTF-8 (Windows).
TEST_F(SaveFile, PathsFromUtf8KeepNonAsciiNames) {
    const std::string name = "liste \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt";
    const auto path = folder() / pathFromUtf8(name);
    const LineList lines{u"a"};
    saveLines(path, viewsOf(lines));
    EXPECT_EQ(entriesOf(folder()), (std::set<std::string>{name}));
    EXPECT_EQ(owned(loadLines(folder() / pathFromUtf8(name)).lines), lines);
}

// Lines longer than the write buffer and many short ones: what is saved loads back the same.
TEST_F(SaveFile, BigTextsRoundTrip) {
    LineList lines;
    std::u16string longLine;
    for (std::size_t i = 0; i < 1'500'000; ++i) longLine += static_cast<char16_t>(0x20 + i % 0x2000);
    lines.push_back(longLine);
    for (int i = 0; i < 50'000; ++i) lines.push_back(i % 7 == 0 ? u"" : u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    lines.push_back(longLine.substr(3));
    const auto path = folder() / "big.txt";
    saveLines(path, viewsOf(lines));
    const Lines loaded = loadLines(path);
    ASSERT_EQ(loaded.lines.size(), lines.size());
    EXPECT_TRUE(owned(loaded.lines) == lines);
}

}  // namespace
}  // namespace twinlex::documents::testing

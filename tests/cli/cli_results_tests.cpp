// What twinlex-cli computes and how it writes it: --print, --output-dir, counts, inputs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace twinlex::test {
namespace {

// Two small lists used by several tests: list 1 repeats "apple".
const std::string kFruit1 = "apple\npear\napple\nplum";
// Both shared items stand in the opposite order to list 1, so an expected "apple, plum" shows that
// duplicates follow the first list's order.
const std::string kFruit2 = "plum\nfig\napple";
// What a run without options gives for the two lists. The joined lists are made of the others:
// duplicates, then excluded1, then excluded2, and the second one leaves the duplicates out.
// Several rows and tests below reuse these fields, so a change to either list must be carried into
// them and into the rows that spell the fruit out.
const Results kFruitResults{
    .duplicates = {u"apple", u"plum"},
    .excluded1 = {u"pear"},
    .excluded2 = {u"fig"},
    .joined = {u"apple", u"plum", u"pear", u"fig"},
    .joinedWithoutDuplicates = {u"pear", u"fig"},
};

// One command line and the five results it must give. The three parameterised tests share the rows
// and differ in how they ask the tool for its output.
struct ResultsRow {
    const char* name;
    std::string file1, file2;  // raw bytes
    std::vector<std::string> options;
    // Items before any encoding; each test turns them into the bytes of the format it checks. A
    // result that an option leaves unbuilt is expected as an empty list, just like one that was
    // built and came out empty.
    Results expected;
};

const std::u16string kLoneSurrogate{u'a', static_cast<char16_t>(0xD800)};
// The list of characters keeps the NUL; built from a plain literal the string would end before it
// and hold just "a".
const std::u16string kWithNul{u'a', u'\0', u'b'};

// The expected lists are positional: duplicates, excluded1, excluded2, joined,
// joinedWithoutDuplicates. Of items repeated within a list the last one stays: "a b" and "a  b"
// under --ignore-space-change leave "a  b", and the two "a" of CommaItems leave "a" after "c, d".
// Literals such as "\x89" "cole" are split because a hex escape takes in every hex digit after it,
// here the "c". Texts with a NUL are given their length, as the constructor would otherwise stop
// at the first one.
const std::vector<ResultsRow> kResultsRows{
    {"Defaults", kFruit1, kFruit2, {}, kFruitResults},
    {"KeepInternalDuplicates", kFruit1, kFruit2, {"--keep-internal-duplicates"},
     {{u"apple", u"apple", u"plum"}, {u"pear"}, {u"fig"},
      {u"apple", u"apple", u"plum", u"pear", u"fig"}, {u"pear", u"fig"}}},
    {"NoExcluded", kFruit1, kFruit2, {"--no-excluded"},
     {kFruitResults.duplicates, {}, {}, kFruitResults.joined,
      kFruitResults.joinedWithoutDuplicates}},
    {"NoJoined", kFruit1, kFruit2, {"--no-joined"},
     {kFruitResults.duplicates, kFruitResults.excluded1, kFruitResults.excluded2, {}, {}}},
    {"NothingOptionalBuilt", kFruit1, kFruit2, {"--no-joined", "--no-excluded"},
     {kFruitResults.duplicates, {}, {}, {}, {}}},
    {"CaseMattersByDefault", "Cat", "cat\ndog", {},
     {{}, {u"Cat"}, {u"cat", u"dog"}, {u"Cat", u"cat", u"dog"}, {u"Cat", u"cat", u"dog"}}},
    {"IgnoreCase", "Cat", "cat\ndog", {"--ignore-case"},
     {{u"Cat"}, {}, {u"dog"}, {u"Cat", u"dog"}, {u"dog"}}},
    {"IgnoreCaseFoldsOnlyAsciiLetters", "\xC3\xA9\n\xC3\x89" "cole", "\xC3\x89\n\xC3\xA9" "cole",
     {"--ignore-case"},
     {{}, {u"é", u"École"}, {u"É", u"école"}, {u"é", u"École", u"É", u"école"},
      {u"é", u"École", u"É", u"école"}}},
    {"IgnoreCaseAnsiIsThePlainFold", "\xC3\xA9\nCat", "\xC3\x89\ncat", {"--ignore-case=ansi"},
     {{u"Cat"}, {u"é"}, {u"É"}, {u"Cat", u"é", u"É"}, {u"é", u"É"}}},
    {"IgnoreCaseUnicodeFoldsEveryLetter", "\xC3\xA9\nStra\xC3\x9F" "e\n\xCE\xA3\xCE\xA3",
     "\xC3\x89\nSTRASSE\n\xCF\x83\xCF\x82", {"--ignore-case=unicode"},
     {{u"é", u"Straße", u"ΣΣ"}, {}, {}, {u"é", u"Straße", u"ΣΣ"}, {}}},
    {"LastIgnoreCaseWins", "Stra\xC3\x9F" "e", "STRASSE", {"--ignore-case=unicode", "--ignore-case"},
     {{}, {u"Straße"}, {u"STRASSE"}, {u"Straße", u"STRASSE"}, {u"Straße", u"STRASSE"}}},
    {"NormalizeNfc", "cafe\xCC\x81\n\xEF\xAC\x81", "caf\xC3\xA9\nfi", {"--normalize=nfc"},
     {{u"cafe\u0301"}, {u"\ufb01"}, {u"fi"}, {u"cafe\u0301", u"\ufb01", u"fi"}, {u"\ufb01", u"fi"}}},
    {"NormalizeNfkc", "cafe\xCC\x81\n\xEF\xAC\x81", "caf\xC3\xA9\nfi", {"--normalize", "nfkc"},
     {{u"cafe\u0301", u"\ufb01"}, {}, {}, {u"cafe\u0301", u"\ufb01"}, {}}},
    {"IgnoreSpaceChange", " a  b\t\nc", "a b\n c \nc d", {"--ignore-space-change"},
     {{u" a  b\t", u"c"}, {}, {u"c d"}, {u" a  b\t", u"c", u"c d"}, {u"c d"}}},
    {"IgnoreSpaceChangeStripsByKey", "a b\na  b", "x", {"--ignore-space-change"},
     {{}, {u"a  b"}, {u"x"}, {u"a  b", u"x"}, {u"a  b", u"x"}}},
    {"Trim", " a \n\tb", "a\nb  ", {"--trim"}, {{u"a", u"b"}, {}, {}, {u"a", u"b"}, {}}},
    {"NoTrimByDefault", " a \n\tb", "a\nb  ", {},
     {{}, {u" a ", u"\tb"}, {u"a", u"b  "}, {u" a ", u"\tb", u"a", u"b  "},
      {u" a ", u"\tb", u"a", u"b  "}}},
    {"Words", "foo bar, baz\nqux", "bar qux-foo", {"--words"},
     {{u"foo", u"bar", u"qux"}, {u"baz"}, {}, {u"foo", u"bar", u"qux", u"baz"}, {u"baz"}}},
    {"WordsIgnoreTrim", "foo bar, baz\nqux", "bar qux-foo", {"--words", "--trim"},
     {{u"foo", u"bar", u"qux"}, {u"baz"}, {}, {u"foo", u"bar", u"qux", u"baz"}, {u"baz"}}},
    {"ItemsLinesIsTheDefault", kFruit1, kFruit2, {"--items=lines"}, kFruitResults},
    {"ItemsWords", "foo bar, baz\nqux", "bar qux-foo", {"--items", "words"},
     {{u"foo", u"bar", u"qux"}, {u"baz"}, {}, {u"foo", u"bar", u"qux", u"baz"}, {u"baz"}}},
    {"CommaItems", "a, b,\"c, d\"\n\"x\"\"y\" ,a,", "b,\"x\"\"y\"\r\n e", {"--items=comma"},
     {{u"b", u"x\"y"}, {u"c, d", u"a"}, {u"e"}, {u"b", u"x\"y", u"c, d", u"a", u"e"},
      {u"c, d", u"a", u"e"}}},
    {"CommaItemsIgnoreTrim", "a, b,\"c, d\"\n\"x\"\"y\" ,a,", "b,\"x\"\"y\"\r\n e",
     {"--trim", "--items=comma"},
     {{u"b", u"x\"y"}, {u"c, d", u"a"}, {u"e"}, {u"b", u"x\"y", u"c, d", u"a", u"e"},
      {u"c, d", u"a", u"e"}}},
    {"CommaItemsIgnoreCase", "Apple, \"PEAR\"", "apple,pear,fig", {"--items=comma", "--ignore-case"},
     {{u"Apple", u"PEAR"}, {}, {u"fig"}, {u"Apple", u"PEAR", u"fig"}, {u"fig"}}},
    {"LastItemsOptionWins", "a b", "a,b", {"--items=comma", "--words"},
     {{u"a", u"b"}, {}, {}, {u"a", u"b"}, {}}},
    {"FinalLineBreaksEndTheLastItem", "x\ny\n", "y\n", {},
     {{u"y"}, {u"x"}, {}, {u"y", u"x"}, {u"x"}}},
    {"FinalEmptyLineKeepsTheWindowsReading", "x\ny\n", "y\n", {"--final-empty-line"},
     {{u"y", u""}, {u"x"}, {}, {u"y", u"", u"x"}, {u"x"}}},
    {"CrLfAndCrBreakLines", "a\r\nb\rc", "c\r\n", {"--final-empty-line"},
     {{u"c"}, {u"a", u"b"}, {u""}, {u"c", u"a", u"b", u""}, {u"a", u"b", u""}}},
    {"Utf16LittleEndianAndUtf8Signatures",
     "\xFF\xFE" + utf16le(u"Ёлка\r\n東京\r\n🙂"), "\xEF\xBB\xBF" + utf8(u"🙂\n東京\nzzz"), {},
     {{u"東京", u"🙂"}, {u"Ёлка"}, {u"zzz"}, {u"東京", u"🙂", u"Ёлка", u"zzz"},
      {u"Ёлка", u"zzz"}}},
    {"Utf16BigEndianAndWindows1252", std::string("\xFE\xFF\x00" "c\x00" "a\x00" "f\x00\xE9", 10),
     "caf\xE9\nna\xEFve", {},
     {{u"café"}, {}, {u"naïve"}, {u"café", u"naïve"}, {u"naïve"}}},
    {"LoneSurrogate", "\xFF\xFE" + utf16le(kLoneSurrogate), "\xFF\xFE" + utf16le(kLoneSurrogate),
     {}, {{kLoneSurrogate}, {}, {}, {kLoneSurrogate}, {}}},
    {"NulInsideAnItem", std::string("a\0b\nc", 5), std::string("a\0b", 3), {},
     {{kWithNul}, {u"c"}, {}, {kWithNul, u"c"}, {u"c"}}},
    {"EmptyFiles", "", "", {}, {}},
};

// GoogleTest finds this by the type's namespace, so it has to stay beside ResultsRow. Failures
// then show the row's name instead of a dump of the struct.
void PrintTo(const ResultsRow& row, std::ostream* os) { *os << row.name; }

// Joins the command-line fixture to the table: each TEST_P on this class runs once for every row.
class CliResults : public CliTest, public ::testing::WithParamInterface<ResultsRow> {};

// Runs the tool anew for each result name, with the same inputs and options, and compares standard
// output alone with that one result.
TEST_P(CliResults, PrintWritesEachResultAsUtf8Lines) {
    const ResultsRow& row = GetParam();
    const std::string f1 = file("1.txt", row.file1), f2 = file("2.txt", row.file2);
    for (const auto& result : kResultNames) {
        SCOPED_TRACE(result.print);
        std::vector<std::string> args = row.options;
        // The row's options go first and keep their order, which rows such as LastIgnoreCaseWins
        // and LastItemsOptionWins depend on.
        args.insert(args.end(), {"-q", "-p", result.print, f1, f2});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The items field is a pointer to a member of Results, so one loop picks both the name to
        // print and the list to expect.
        EXPECT_EQ(run.out, utf8Lines(row.expected.*result.items));
        // With -q a run that succeeds must leave standard error empty.
        EXPECT_EQ(run.err, "");
    }
}

TEST_P(CliResults, OutputDirHoldsAllFiveInTheSavedFormat) {
    const ResultsRow& row = GetParam();
    const std::string f1 = file("1.txt", row.file1), f2 = file("2.txt", row.file2);
    // Neither "new" nor "results" is made by the test, so the tool has to create both levels.
    const fs::path out = dir_ / "new" / "results";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-q", "-o", utf8Path(out), f1, f2});
    const Outcome run = runCli(args);
    // Stops here on failure, since reading the missing files would only bury the tool's own
    // message.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With -o and no -p nothing goes to standard output, not even the counts a run without output
    // options prints.
    EXPECT_EQ(run.out, "");
    for (const auto& result : kResultNames) {
        SCOPED_TRACE(result.file);
        // Compared as hex so that a failure shows the differing bytes; the format is UTF-16, full
        // of NULs. Results an option leaves unbuilt are checked too, as files without items.
        EXPECT_EQ(hex(readFile(out / result.file)), hex(savedFile(row.expected.*result.items)));
    }
}

// With --utf8 each file holds the bytes -p prints for its result.
TEST_P(CliResults, OutputDirWithUtf8HoldsAllFiveAsUtf8Lines) {
    const ResultsRow& row = GetParam();
    const std::string f1 = file("1.txt", row.file1), f2 = file("2.txt", row.file2);
    const fs::path out = dir_ / "results";
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-q", "--utf8", "-o", utf8Path(out), f1, f2});
    const Outcome run = runCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& result : kResultNames) {
        SCOPED_TRACE(result.file);
        // The expected text comes from the same helper as in the -p test, which is what holds the
        // two outputs to the same bytes.
        EXPECT_EQ(hex(readFile(out / result.file)), hex(utf8Lines(row.expected.*result.items)));
    }
}

// The row's name becomes the end of the test's name, as in
// Rows/CliResults.PrintWritesEachResultAsUtf8Lines/IgnoreCase. Names must therefore be unique in
// the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CliResults, ::testing::ValuesIn(kResultsRows),
                         [](const auto& row) { return std::string(row.param.name); });

// -p takes the name of the file -o writes the same result to, without ".txt", and the older
// short names.
TEST_F(CliTest, PrintTakesTheFileNamesAndTheOlderNames) {
    const std::string f1 = file("1.txt", kFruit1), f2 = file("2.txt", kFruit2);
    for (const auto& result : kResultNames) {
        // A null alias marks a result without an older name. It has to be skipped before the name
        // is used for the trace, the folder or the command line.
        for (const char* name : {result.print, result.alias}) {
            if (name == nullptr) continue;
            SCOPED_TRACE(name);
            // A folder for each name, so a file left by an earlier pass cannot satisfy the check.
            const fs::path out = dir_ / name;
            const Outcome run = runCli({"-q", "-o", utf8Path(out), "-p", name, f1, f2});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, utf8Lines(kFruitResults.*result.items));
            // One run delivers the result twice, as UTF-8 lines on standard output and in the
            // saved format on disk, and both must hold the same items.
            EXPECT_EQ(readFile(out / result.file), savedFile(kFruitResults.*result.items));
        }
    }
}

TEST_F(CliTest, SavedFilesAreExactBytes) {
    const Outcome run = runCli({"-q", "--no-joined", "-o", utf8Path(dir_ / "out"),
                                         file("1.txt", "a\nb"), file("2.txt", "zzz")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // --no-joined does not shorten the list of files: the two joined results are still written,
    // without items.
    EXPECT_EQ(listFolder(dir_ / "out"),
              (std::vector<std::string>{"duplicates.txt", "file1-excluded.txt",
                                        "file2-excluded.txt", "joined-with-duplicates-once.txt",
                                        "joined-without-duplicates.txt"}));
    // The UTF-16 little-endian signature, "a", CR LF, "b". Breaks stand between items, so none
    // follows the last one.
    EXPECT_EQ(hex(readFile(dir_ / "out" / "file1-excluded.txt")),
              "ff fe 61 00 0d 00 0a 00 62 00");
    // An empty result is the signature alone, whether nothing was shared, as here, or the result
    // was not built, as in the joined file below.
    EXPECT_EQ(hex(readFile(dir_ / "out" / "duplicates.txt")), "ff fe");
    EXPECT_EQ(hex(readFile(dir_ / "out" / "joined-with-duplicates-once.txt")), "ff fe");
}

TEST_F(CliTest, Utf8FilesAreExactBytes) {
    const Outcome run =
        runCli({"-q", "--no-joined", "--utf8", "-o", utf8Path(dir_ / "out"),
                file("1.txt", "\xFF\xFE" + utf16le(u"\u00e9\r\n\r\n\U0001F642")), file("2.txt", "zzz")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Three items, each ended by 0a, the last one too: "é" is c3 a9 0a, the empty line a bare 0a,
    // the emoji f0 9f 99 82 0a. Unlike the default format there is no signature, and LF replaces
    // CR LF.
    EXPECT_EQ(hex(readFile(dir_ / "out" / "file1-excluded.txt")), "c3 a9 0a 0a f0 9f 99 82 0a");
    EXPECT_EQ(hex(readFile(dir_ / "out" / "file2-excluded.txt")), "7a 7a 7a 0a");
    // Without a signature an empty result is a file of zero bytes.
    EXPECT_EQ(hex(readFile(dir_ / "out" / "duplicates.txt")), "");
    EXPECT_EQ(hex(readFile(dir_ / "out" / "joined-with-duplicates-once.txt")), "");
}

TEST_F(CliTest, OutputDirAndPrintTogether) {
    const Outcome run = runCli({"-q", "-o", utf8Path(dir_ / "out"), "-p", "excluded2",
                                         file("1.txt", kFruit1), file("2.txt", kFruit2)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "fig\n");
    // -p picks what is printed and does not narrow what -o writes: duplicates.txt is there though
    // only excluded2 was asked for.
    EXPECT_EQ(readFile(dir_ / "out" / "duplicates.txt"), savedFile(kFruitResults.duplicates));
}

TEST_F(CliTest, ExistingResultFilesAreReplaced) {
    fs::create_directory(dir_ / "out");
    // The old text has 43 bytes and the new file 24: a signature of 2 and 11 UTF-16 units for
    // "apple", CR LF, "plum". Writing over it without cutting it off would leave an old tail
    // behind.
    file("out/duplicates.txt", "old content that is longer than the new one");
    const Outcome run = runCli({"-q", "-o", utf8Path(dir_ / "out"), file("1.txt", kFruit1),
                                         file("2.txt", kFruit2)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(dir_ / "out" / "duplicates.txt"), savedFile(kFruitResults.duplicates));
    // Five names and no more: no temporary or backup file may stay in the folder.
    EXPECT_EQ(listFolder(dir_ / "out").size(), 5u);
}

// The counts are the run's result, so -q does not silence them. In the second row the kept "apple"
// makes 3 duplicates, and joined is 3 + 1 + 1 = 5: "pear" and "fig" still count there although the
// excluded lists are not built.
TEST_F(CliTest, WithoutOutputOptionsPrintsCounts) {
    struct Row {
        std::vector<std::string> options;
        std::string counts;
    };
    const std::vector<Row> rows{
        {{},
         "duplicates                2\n"
         "excluded1                 1\n"
         "excluded2                 1\n"
         "joined                    4\n"
         "joined-without-duplicates 2\n"},
        {{"--no-excluded", "--keep-internal-duplicates"},
         "duplicates                3\n"
         "excluded1                 0 (not built)\n"
         "excluded2                 0 (not built)\n"
         "joined                    5\n"
         "joined-without-duplicates 2\n"},
        {{"--no-joined"},
         "duplicates                2\n"
         "excluded1                 1\n"
         "excluded2                 1\n"
         "joined                    0 (not built)\n"
         "joined-without-duplicates 0 (not built)\n"},
    };
    const std::string f1 = file("1.txt", kFruit1), f2 = file("2.txt", kFruit2);
    for (const Row& row : rows) {
        std::vector<std::string> args = row.options;
        args.insert(args.end(), {"-q", f1, f2});
        const Outcome run = runCli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, row.counts);
    }
}

TEST_F(CliTest, OptionsMayStandAnywhereAndDoubleDashEndsThem) {
    file("1.txt", kFruit1);
    file("2.txt", kFruit2);
    // Holds the same text as 1.txt, so every row can expect the same output.
    file("-dash.txt", kFruit1);
    // Covers a value given as the next argument, after "=", and joined to its letter, letters run
    // together as in -qp, and "--" both before the files and between them.
    const std::vector<std::vector<std::string>> rows{
        {"-p", "duplicates", "1.txt", "2.txt"},
        {"1.txt", "2.txt", "-p", "duplicates"},
        {"1.txt", "--print", "duplicates", "2.txt"},
        {"--print=duplicates", "1.txt", "2.txt"},
        {"-pduplicates", "1.txt", "2.txt"},
        {"-qp", "duplicates", "1.txt", "2.txt"},
        {"-p", "duplicates", "--", "-dash.txt", "2.txt"},
        {"-p", "duplicates", "1.txt", "--", "2.txt"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Runs inside the test folder so that the files can be given by bare name; with a full
        // path "-dash.txt" would not begin with a dash and "--" would go untested.
        const Outcome run = runCli(Launch{args}.inFolder(utf8Path(dir_)));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "apple\nplum\n");
    }
}

TEST_F(CliTest, DashReadsStandardInput) {
    struct Row {
        const char* name;
        std::string input;
        bool firstIsStdin;
        std::string duplicates;
    };
    // Duplicates follow the order of the first input, so the first two rows tell which side the
    // "-" was taken for: the same text gives "plum, apple" as the first file and "apple, plum" as
    // the second.
    const std::vector<Row> rows{
        {"FirstFile", "plum\napple\nkiwi", true, "plum\napple\n"},
        {"SecondFile", "plum\napple\nkiwi", false, "apple\nplum\n"},
        {"Utf16WithSignature", "\xFF\xFE" + utf16le(u"kiwi\r\nplum"), true, "plum\n"},
        {"Empty", "", true, ""},
    };
    const std::string disk = file("disk.txt", kFruit1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string first = row.firstIsStdin ? "-" : disk;
        const std::string second = row.firstIsStdin ? disk : "-";
        const Outcome run =
            runCli(Launch{{"-q", "-p", "duplicates", first, second}}.withInput(row.input));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, row.duplicates);
    }
}

// A line break at the very end of a text ends its last item, from a file and from standard input
// alike; --final-empty-line reads it as the window does, as the start of an empty last item.
TEST_F(CliTest, FinalLineBreakEndsTheLastItem) {
    struct Row {
        const char* name;
        std::string text;
        Items items;            // by default
        Items finalEmptyLine;  // with --final-empty-line
    };
    // The break in "\n" ends one empty item, and with the option starts a second. The empty text
    // has no break and therefore no items either way.
    const std::vector<Row> rows{
        {"Lf", "x\ny\n", {u"x", u"y"}, {u"x", u"y", u""}},
        {"NoFinalBreak", "x\ny", {u"x", u"y"}, {u"x", u"y"}},
        {"OnlyABreak", "\n", {u""}, {u"", u""}},
        {"Empty", "", {}, {}},
        {"TwoFinalBreaks", "x\n\n", {u"x", u""}, {u"x", u"", u""}},
        {"CrLf", "x\r\n", {u"x"}, {u"x", u""}},
        {"Cr", "x\r", {u"x"}, {u"x", u""}},
        {"LineSeparator", "x\xE2\x80\xA8", {u"x"}, {u"x", u""}},
        {"Utf16", "\xFF\xFE" + utf16le(u"x\r\n"), {u"x"}, {u"x", u""}},
    };
    // Against an empty second list everything read from the first is excluded1, so printing that
    // result shows exactly how the text was split.
    const std::string empty = file("empty.txt", "");
    for (const Row& row : rows) {
        const std::string path = file("list.txt", row.text);
        for (const bool fromStdin : {false, true}) {
            for (const bool finalEmptyLine : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (fromStdin ? " from standard input" : "") +
                             (finalEmptyLine ? " with --final-empty-line" : ""));
                // --keep-internal-duplicates is needed for rows with two empty items: "\n" read
                // with --final-empty-line would otherwise print one line instead of two.
                std::vector<std::string> args{"-q", "--keep-internal-duplicates", "-p",
                                              "excluded1", fromStdin ? "-" : path, empty};
                if (finalEmptyLine) args.insert(args.begin(), "--final-empty-line");
                const Outcome run = runCli(Launch{args}.withInput(fromStdin ? row.text : ""));
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(hex(run.out),
                          hex(utf8Lines(finalEmptyLine ? row.finalEmptyLine : row.items)));
            }
        }
    }
}

// What -p prints reads back as the same items, so results can go round a pipeline.
TEST_F(CliTest, PrintedResultReadsBackUnchanged) {
    const std::string empty = file("empty.txt", "");
    const Outcome first =
        runCli({"-q", "-p", "excluded1", file("1.txt", "x\ny\nz\n"), file("2.txt", "y\n")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The output ends in a line break. Were that read as the start of another item, the second run
    // would print an extra empty line.
    EXPECT_EQ(first.out, "x\nz\n");
    const Outcome again =
        runCli(Launch{{"-q", "-p", "excluded1", "-", empty}}.withInput(first.out));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
}

TEST_F(CliTest, NonAsciiFileAndFolderNames) {
    const std::string f1 = file("список ü 名前.txt", kFruit1);
    const std::string f2 = file("Ελληνικά 🙂.txt", kFruit2);
    // u8path reads the bytes as UTF-8 on every platform, where a plain path on Windows would take
    // them in the local code page.
    const fs::path out = dir_ / fs::u8path("Ergebnisse ä");
    const Outcome run = runCli({"-q", "-p", "excluded1", "-o", utf8Path(out), f1, f2});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "pear\n");
    EXPECT_EQ(readFile(out / "file2-excluded.txt"), savedFile({u"fig"}));
}

// Output far beyond the writer's buffer, with multi-byte characters across its boundaries.
TEST_F(CliTest, LargeOutputIsComplete) {
    std::string list;
    const std::string pieces[] = {"x", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x99\x82"};
    for (int i = 0; i < 60000; ++i) {
        // The break goes between items, so the list has no final one and the expected output is a
        // single byte longer.
        if (i) list += '\n';
        list += std::to_string(i) + "-";
        // Adds 0 to 10 characters of one to four bytes, starting at a different one each time:
        // item 2 is "2-東🙂". The varying lengths shift where characters fall in the output. The
        // leading number makes every item unique, so nothing is stripped and the output keeps the
        // list's order.
        for (int k = 0; k < i % 11; ++k) list += pieces[(i + k) % 4];
    }
    const std::string f1 = file("1.txt", list), f2 = file("2.txt", list);
    const Outcome run = runCli({"-q", "-p", "duplicates", f1, f2});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.size(), list.size() + 1);
    // A plain comparison keeps a failure from printing both texts, each with 60,000 lines.
    EXPECT_TRUE(run.out == list + "\n");
}

}  // namespace
}  // namespace twinlex::test

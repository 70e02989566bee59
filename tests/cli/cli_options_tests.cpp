// In-process: the option table's parsing, the help made from it, and memory sizes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_bounded.h"
#include "cli/cli_options.h"

namespace twinlex::cli {
namespace {

// Lets the tests pass a braced list of literals. The views point into string literals, so they
// stay valid after this vector is gone.
Parsed parse(std::vector<std::string_view> args) { return parseArguments(args); }

// A row describes either a successful parse or a usage error, and the error text decides which. If
// it is empty, the test calls holds, so such a row must supply it; otherwise holds is not used and
// may be null.
struct ParseCase {
    std::string name;
    std::vector<std::string_view> args;
    // What the options must hold, or the usage error.
    bool (*holds)(const Options&) = nullptr;
    // Compared as the whole message, not a fragment, so a change of wording in the parser shows up
    // here.
    std::string error = {};
};

// Adds nothing to the base; TEST_P and INSTANTIATE_TEST_SUITE_P need a named fixture class to tie
// the rows to the test.
class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheOptionsOrTheError) {
    const ParseCase& c = GetParam();
    const Parsed parsed = parse(c.args);
    // An error row ends here, before the options are looked at, since a failed parse promises
    // nothing about them.
    if (!c.error.empty()) {
        EXPECT_EQ(parsed.action, Parsed::Action::UsageError);
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    // ASSERT rather than EXPECT: if the parse failed, the test stops with the parser's message
    // instead of also checking options that were not completed.
    ASSERT_EQ(parsed.action, Parsed::Action::Run) << parsed.error;
    EXPECT_TRUE(c.holds(parsed.options));
}

// The lambda at the end turns a row's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores. Some rows fix rules that are easy to lose: -o and
// --output-dir count as one option when given twice, whereas a repeated --threads takes the last
// value (3, then 1024, gives 1024), and an empty separate value for -o counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseTest,
    testing::Values(
        ParseCase{"Files", {"a", "b", "c"}, [](const Options& o) { return o.files.size() == 3; }},
        ParseCase{"ItemsAttached", {"--items=comma", "a", "b"},
                  [](const Options& o) { return o.run.mode == ItemMode::CommaItems; }},
        ParseCase{"ItemsNext", {"--items", "words", "a", "b"},
                  [](const Options& o) { return o.run.mode == ItemMode::Words; }},
        ParseCase{"Words", {"a", "--words", "b"}, [](const Options& o) { return o.run.mode == ItemMode::Words; }},
        ParseCase{"IgnoreCasePlain", {"--ignore-case", "a", "b"},
                  [](const Options& o) { return o.run.ignoreCase && !o.run.unicodeCase; }},
        ParseCase{"IgnoreCaseUnicode", {"--ignore-case=unicode", "a", "b"},
                  [](const Options& o) { return o.run.ignoreCase && o.run.unicodeCase; }},
        // The value is only ever attached: a next argument is a file.
        ParseCase{"IgnoreCaseTakesNoNextValue", {"--ignore-case", "unicode", "b"},
                  [](const Options& o) { return !o.run.unicodeCase && o.files.size() == 2; }},
        ParseCase{"Normalize", {"--normalize=nfkc", "a", "b"},
                  [](const Options& o) { return o.run.normalForm == NormalForm::Nfkc; }},
        ParseCase{"Flags", {"--trim", "--ignore-space-change", "--counts", "--keep-internal-duplicates",
                            "--no-excluded", "--no-joined", "--final-empty-line", "--utf8", "-qv", "a", "b"},
                  [](const Options& o) {
                      // The group -qv sets two flags from one argument. The three negated fields
                      // are on unless an option turns them off, so their rows test for false.
                      return o.run.trim && o.run.ignoreSpaceChanges && o.counts && !o.run.stripInternalDuplicates &&
                             !o.run.buildExcluded && !o.run.buildJoined && o.finalEmptyLine && o.utf8 && o.quiet &&
                             o.verbose;
                  }},
        ParseCase{"ShortGroupWithValue", {"-qpjoined", "-oout", "a", "b"},
                  [](const Options& o) {
                      // Inside a group, the first letter that takes a value claims the rest: in
                      // -qpjoined, q is a flag and p receives "joined".
                      return o.quiet && o.print == Result::Joined && o.outputDir == std::string("out");
                  }},
        ParseCase{"PrintFileK", {"-p", "file3-excluded", "a", "b", "c"},
                  [](const Options& o) { return o.printExcluded == std::size_t{3} && !o.print; }},
        ParseCase{"MemoryLimit", {"--memory-limit=2G", "--temp-dir", "t", "a", "b"},
                  [](const Options& o) {
                      // The shift binds tighter than the comparison, so the limit is checked
                      // against 2 * 2^30 = 2147483648 bytes. The 64-bit operand is needed because
                      // that does not fit in a 32-bit int.
                      return o.memoryLimit == std::uint64_t{2} << 30 && o.tempDir == std::string("t");
                  }},
        ParseCase{"DashDashEndsOptions", {"--", "--trim", "-"},
                  [](const Options& o) { return !o.run.trim && o.files[0] == "--trim"; }},
        ParseCase{"OutputTwice", {"-o", "x", "--output-dir=y", "a", "b"}, nullptr,
                  "option '-o, --output-dir' given twice"},
        ParseCase{"PrintTwice", {"-p", "duplicates", "-p", "file3-excluded", "a", "b"}, nullptr,
                  "option '-p, --print' given twice"},
        ParseCase{"TempDirTwice", {"--temp-dir=x", "--temp-dir=y", "a", "b"}, nullptr,
                  "option '--temp-dir' given twice"},
        ParseCase{"FlagWithValue", {"--trim=yes", "a", "b"}, nullptr, "option '--trim' takes no value"},
        ParseCase{"ValueMissing", {"a", "b", "--print"}, nullptr, "option '--print' needs a value"},
        ParseCase{"AttachedEmpty", {"-o", "", "a", "b"}, nullptr, "option '-o' needs a value"},
        ParseCase{"UnknownItems", {"--items=cells", "a", "b"}, nullptr,
                  "unknown value 'cells' for '--items' (use lines, words or comma)"},
        ParseCase{"UnknownFold", {"--ignore-case=", "a", "b"}, nullptr,
                  "unknown value '' for '--ignore-case' (use unicode or ansi)"},
        ParseCase{"UnknownForm", {"--normalize", "nfd", "a", "b"}, nullptr,
                  "unknown value 'nfd' for '--normalize' (use nfc or nfkc)"},
        ParseCase{"Mistyped", {"--ignore-cas", "a", "b"}, nullptr,
                  "unknown option '--ignore-cas'; did you mean --ignore-case?"},
        ParseCase{"UnknownShort", {"-x", "a", "b"}, nullptr, "unknown option '-x'"},
        ParseCase{"BadSize", {"--memory-limit=12T", "a", "b"}, nullptr,
                  "option '--memory-limit': unknown unit 'T' in '12T' (use K, M or G)"},
        ParseCase{"LimitWithCounts", {"--memory-limit=1G", "--counts", "a", "b"}, nullptr,
                  "option '--memory-limit' cannot be given with '--counts'"},
        ParseCase{"Threads", {"--threads", "3", "--threads=1024", "a", "b"},
                  [](const Options& o) { return o.threads == 1024; }},
        ParseCase{"NoThreads", {"--threads=0", "a", "b"}, nullptr,
                  "option '--threads' takes a number of threads from 1 to 1024 (as --threads 4), not '0'"},
        // The key's options are read once all are known: --header, after it, lets a field be named.
        ParseCase{"KeyReadAfterAll", {"--field", "email", "--delimiter=;", "--csv", "--header", "a", "b"},
                  [](const Options& o) {
                      // The delimiter comes before --csv on the command line and must still be ";"
                      // afterwards, so turning on CSV may not reset it.
                      return o.run.recordKey.kind == RecordKeyKind::Fields && o.run.recordKey.csv &&
                             o.run.recordKey.delimiter == U';' && o.run.header && o.fields.size() == 1;
                  }},
        ParseCase{"FieldTwice", {"--field=1", "--field", "2", "a", "b"}, nullptr, "option '--field' given twice"},
        ParseCase{"TwoKeyKinds", {"--chars", "1-8", "--key-pattern", "x", "a", "b"}, nullptr,
                  "options '--chars' and '--key-pattern' cannot be given together (one key kind per run)"},
        ParseCase{"HeaderWithWords", {"--words", "--header", "a", "b"}, nullptr,
                  "option '--header' cannot be given with '--words' (a key or header is taken from lines)"},
        ParseCase{"LimitWithHeader", {"--memory-limit=1G", "--header", "a", "b"}, nullptr,
                  "option '--memory-limit' cannot be given with '--header'"},
        ParseCase{"OneFile", {"a"}, nullptr, "missing FILE2"}),
    [](const auto& row) { return row.param.name; });

// Help and version are actions of their own, so no files are needed. In the first call h is
// reached inside the group -qh, and the unknown --bogus after it is not reported.
TEST(ParseActions, HelpAndVersionEndTheParse) {
    EXPECT_EQ(parse({"-qh", "--bogus"}).action, Parsed::Action::Help);
    EXPECT_EQ(parse({"--version"}).action, Parsed::Action::Version);
}

// --help tells each row once, by its names, in the table's order; the completion offers each.
TEST(OptionTable, HelpAndCompletionTellEveryRow) {
    const std::string help = helpText();
    const std::string completion = bashCompletion();
    // Where the previous row was found in the help. Each search starts from there, so a row that
    // the help lists only before its predecessor is not found and fails the test.
    std::size_t at = 0;
    std::set<char> shorts;
    for (const OptionRow& row : optionTable()) {
        // The long name with its value text directly attached, which is the form the help has to
        // show.
        const std::string name = "--" + std::string(row.longName) + std::string(row.value);
        const std::size_t found = help.find(name, at);
        // Stops the test at the first missing row, because storing npos as the next starting point
        // would make the later searches meaningless.
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
        // The completion is searched by the bare name from its beginning, so its order does not
        // matter.
        EXPECT_NE(completion.find("--" + std::string(row.longName)), std::string::npos) << name;
        // Zero marks a row without a short name. For the others, insert() reports false when the
        // letter is already in the set, which catches two options sharing one letter.
        if (row.shortName != 0) {
            EXPECT_TRUE(shorts.insert(row.shortName).second) << row.shortName;
        }
        EXPECT_NE(row.apply, nullptr) << name;
    }
}

// Both bytes and error are compared for every row, so a valid size needs an empty error and an
// invalid one needs nullopt along with its message.
struct SizeCase {
    std::string name;
    std::string_view text;
    std::optional<std::uint64_t> bytes;
    std::string error = {};
};

class MemorySizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(MemorySizeTest, ParsesOrSaysWhy) {
    const ParsedSize size = parseMemorySize(GetParam().text);
    EXPECT_EQ(size.bytes, GetParam().bytes);
    EXPECT_EQ(size.error, GetParam().error);
}

// The last two rows overflow at different points. The twenty nines are already beyond 2^64 - 1 as
// a plain number. 17179869184 is 2^34 and fits, but G multiplies it by 2^30 and gives 2^64, one
// more than 64 bits can hold. The unit is the whole text after the digits, so "1MB" complains
// about 'MB', and "3k" shows that lower case is accepted.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MemorySizeTest,
    testing::Values(SizeCase{"Zero", "0", 0, ""}, SizeCase{"Bytes", "4096", 4096, ""},
                    SizeCase{"Kilo", "3k", 3 << 10, ""}, SizeCase{"Mega", "512M", 512 << 20, ""},
                    SizeCase{"Giga", "2G", std::uint64_t{2} << 30, ""},
                    SizeCase{"NoNumber", "M", std::nullopt, "'M' is no size (use a number with K, M or G)"},
                    SizeCase{"Negative", "-1G", std::nullopt, "'-1G' is no size (use a number with K, M or G)"},
                    SizeCase{"UnknownUnit", "1MB", std::nullopt, "unknown unit 'MB' in '1MB' (use K, M or G)"},
                    SizeCase{"TooLargeNumber", "99999999999999999999", std::nullopt,
                             "'99999999999999999999' is too large"},
                    SizeCase{"TooLargeShifted", "17179869184G", std::nullopt, "'17179869184G' is too large"}),
    [](const auto& row) { return row.param.name; });

// 1536 is one and a half K and stays a plain number of bytes, while 2048 divides evenly and
// becomes 2K. One byte over 5M is shown as 6M, so the printed size is not below the real one.
TEST(MemorySize, FormatsTheLargestEvenUnitAndRoundsUp) {
    EXPECT_EQ(formatMemorySize(std::uint64_t{256} << 20), "256M");
    EXPECT_EQ(formatMemorySize(std::uint64_t{3} << 30), "3G");
    EXPECT_EQ(formatMemorySize(1536), "1536");
    EXPECT_EQ(formatMemorySize((std::uint64_t{5} << 20) + 1), "6M");
    EXPECT_EQ(formatMemorySize(2048), "2K");
}

}  // namespace
}  // namespace twinlex::cli

// twinlex-cli over more than two files, and --counts.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace twinlex::test {
namespace {

// "apple" is in all three, "fig" in two, the rest in one; list 1 repeats "apple".
const std::string kList1 = "apple\npear\napple\nplum";
const std::string kList2 = "fig\napple\nkiwi";
// "Apple" is an item of its own by default and joins the two "apple" under --ignore-case.
const std::string kList3 = "Apple\nfig\napple\nlime";

// The inputs are the same three lists for every row. The print field serves both as the argument
// of -p and as the start of the test's name.
struct SeveralRow {
    const char* print;
    std::vector<std::string> options;
    std::string out;
};

class CliSeveral : public CliTest, public ::testing::WithParamInterface<SeveralRow> {};

void PrintTo(const SeveralRow& row, std::ostream* os) { *os << row.print; }

TEST_P(CliSeveral, PrintsEachResult) {
    const SeveralRow& row = GetParam();
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-q", "-p", row.print, file("1.txt", kList1), file("2.txt", kList2),
                             file("3.txt", kList3)});
    const Outcome run = runCli(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, row.out);
}

// "duplicates" needs an item in every file and an excluded list needs it in one file only, so
// "fig", in two of three, shows up in neither, just in the joined list. Joined starts with the
// duplicates, then takes each file's remaining items in turn. Without duplicates it drops whatever
// is in two files or more, here "apple" and "fig". With --keep-internal-duplicates the repeats
// printed are those of list 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliSeveral,
    ::testing::Values(
        SeveralRow{"duplicates", {}, "apple\n"},
        SeveralRow{"file1-excluded", {}, "pear\nplum\n"},
        SeveralRow{"excluded2", {}, "kiwi\n"},
        SeveralRow{"file3-excluded", {}, "Apple\nlime\n"},
        SeveralRow{"joined-with-duplicates-once", {}, "apple\npear\nplum\nfig\nkiwi\nApple\nlime\n"},
        SeveralRow{"joined-without-duplicates", {}, "pear\nplum\nkiwi\nApple\nlime\n"},
        SeveralRow{"duplicates", {"--keep-internal-duplicates"}, "apple\napple\n"},
        SeveralRow{"file3-excluded", {"--ignore-case"}, "lime\n"},
        // Counted before stripping, by the compare key: list 3's "Apple" counts with "apple".
        SeveralRow{"duplicates", {"--counts"}, "2\t1\t1\tapple\n"},
        SeveralRow{"duplicates", {"--counts", "--ignore-case"}, "2\t1\t2\tapple\n"},
        SeveralRow{"joined", {"--counts"},
                   "2\t1\t1\tapple\n1\t0\t0\tpear\n1\t0\t0\tplum\n0\t1\t1\tfig\n0\t1\t0\tkiwi\n"
                   "0\t0\t1\tApple\n0\t0\t1\tlime\n"}),
    [](const ::testing::TestParamInfo<SeveralRow>& row) {
        // The options are part of the name because several rows print "duplicates", and GoogleTest
        // wants unique names of letters, digits and underscores: that result with --counts becomes
        // "duplicates__counts".
        std::string name = row.param.print;
        for (const auto& option : row.param.options) name += option;
        for (char& c : name) {
            // The cast is required: isalnum is undefined for a negative char other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST_F(CliTest, SeveralFilesWriteNPlusThreeFiles) {
    // The fourth file changes the other results: "plum" is now in two files and leaves
    // file1-excluded, and no item is in all four, so duplicates is empty.
    const std::string f1 = file("1.txt", kList1), f2 = file("2.txt", kList2),
                      f3 = file("3.txt", kList3), f4 = file("4.txt", "plum");
    const Outcome run = runCli({"-q", "-o", (dir_ / "out").string(), f1, f2, f3, f4});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(listFolder(dir_ / "out"),
              (std::vector<std::string>{"duplicates.txt", "file1-excluded.txt", "file2-excluded.txt",
                                        "file3-excluded.txt", "file4-excluded.txt",
                                        "joined-with-duplicates-once.txt",
                                        "joined-without-duplicates.txt"}));
    EXPECT_EQ(readFile(dir_ / "out" / "duplicates.txt"), savedFile({}));
    EXPECT_EQ(readFile(dir_ / "out" / "file1-excluded.txt"), savedFile({u"pear"}));
    EXPECT_EQ(readFile(dir_ / "out" / "file4-excluded.txt"), savedFile({}));
    // One item or more from each of the first three files, in file order, and none from the
    // fourth, whose single item is shared with the first.
    EXPECT_EQ(readFile(dir_ / "out" / "joined-without-duplicates.txt"),
              savedFile({u"pear", u"kiwi", u"Apple", u"lime"}));
}

#if !defined(_WIN32)
// Each result file is closed once written, so the number of inputs is bounded by memory, not by
// the open-files limit: 2,000 inputs give 2,003 files under the common limit of 1,024.
TEST_F(CliTest, SeveralFilesPastTheOpenFilesLimit) {
    constexpr int kInputs = 2000;
    std::vector<std::string> args{"-q", "--utf8", "-o", utf8Path(dir_ / "out")};
    for (int i = 1; i <= kInputs; ++i) {
        // Each file has one line in common with all and one of its own, so every excluded file
        // must hold exactly its own line.
        args.push_back(file(std::to_string(i) + ".txt", "shared\nonly " + std::to_string(i) + "\n"));
    }
    const Outcome run = runCliWithOpenFilesLimit(Launch(args), 1024);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(listFolder(dir_ / "out").size(), std::size_t{kInputs + 3});
    EXPECT_EQ(readFile(dir_ / "out" / "duplicates.txt"), "shared\n");
    // An input well past the first 1,024, where a tool that kept its files open would already have
    // failed.
    EXPECT_EQ(readFile(dir_ / "out" / "file1999-excluded.txt"), "only 1999\n");
}
#endif

// There is one excluded line for each input, even when those lists are not built. Joined has the
// seven different items, and taking away "apple" and "fig" leaves five.
TEST_F(CliTest, SeveralFilesCountEachResult) {
    const Outcome run = runCli({"-q", "--no-excluded", file("1.txt", kList1),
                                file("2.txt", kList2), file("3.txt", kList3)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "duplicates                1\n"
              "excluded1                 0 (not built)\n"
              "excluded2                 0 (not built)\n"
              "excluded3                 0 (not built)\n"
              "joined                    7\n"
              "joined-without-duplicates 5\n");
}

TEST_F(CliTest, SeveralFilesTakeStandardInputOnce) {
    const Outcome run = runCli(Launch{{"-q", "-p", "file2-excluded", file("1.txt", kList1), "-",
                                       file("3.txt", kList3)}}
                                   .withInput("kiwi\nlime\nnew\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Standard input stands in for list 2 and keeps its place as file 2. "lime" is also in list 3
    // and drops out; "kiwi" stays because the list that shared it is not read here.
    EXPECT_EQ(run.out, "kiwi\nnew\n");
}

TEST_F(CliTest, SeveralFilesReportTheFirstMissingFile) {
    // Two files are missing, and the message must name the earlier argument and not the later one.
    const Outcome run = runCli({"-q", file("1.txt", kList1), (dir_ / "gone2").string(),
                                (dir_ / "gone3").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, ::testing::HasSubstr("gone2"));
    EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("gone3")));
}

TEST_F(CliTest, CountsWithTwoFilesKeepTheTwoFileResults) {
    const std::string f1 = file("1.txt", kList1), f2 = file("2.txt", kList2);
    const Outcome plain = runCli({"-q", "-p", "joined", f1, f2});
    const Outcome counted = runCli({"-q", "--counts", "-p", "joined", f1, f2});
    EXPECT_EQ(plain.out, "apple\npear\nplum\nfig\nkiwi\n");
    // The same items in the same order as without --counts, each behind one tab-ended number per
    // input: "apple" is twice in list 1 and once in list 2.
    EXPECT_EQ(counted.out, "2\t1\tapple\n1\t0\tpear\n1\t0\tplum\n0\t1\tfig\n0\t1\tkiwi\n");
    const Outcome saved = runCli({"-q", "--counts", "-o", (dir_ / "out").string(), f1, f2});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // The numbers are written into the saved files too, as part of each line.
    EXPECT_EQ(readFile(dir_ / "out" / "file2-excluded.txt"),
              savedFile({u"0\t1\tfig", u"0\t1\tkiwi"}));
}

// 300 files of 20 lines, none in two files: printed with counts, the lines are some 600 characters
// long, and the result is printed a stretch at a time.
TEST_F(CliTest, CountsOfManyFilesPrintEveryLineOnce) {
    constexpr int kFiles = 300;
    constexpr int kLines = 20;
    std::vector<std::string> args{"-q", "--counts", "-p", "joined"};
    std::string expected;
    for (int k = 0; k < kFiles; ++k) {
        std::string text;
        for (int i = 0; i < kLines; ++i) {
            // File and line number together make each item unique, so joined is simply all files'
            // lines in order, which is how the expected text is built.
            const std::string line = std::to_string(k) + "-" + std::to_string(i);
            text += line + "\n";
            // One column for each file, with the 1 in the item's own: 300 columns of two
            // characters, over 6,000 lines some 3.6 million characters.
            for (int j = 0; j < kFiles; ++j) expected += j == k ? "1\t" : "0\t";
            expected += line + "\n";
        }
        args.push_back(file(std::to_string(k) + ".txt", text));
    }
    const Outcome run = runCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Must come before the comparison: std::mismatch is given no end for the expected text and
    // would read past it if the output were longer.
    ASSERT_EQ(run.out.size(), expected.size());
    const auto differ = std::mismatch(run.out.begin(), run.out.end(), expected.begin()).first;
    // Reports the position alone, as printing both texts would flood the log.
    EXPECT_TRUE(differ == run.out.end()) << "first difference at byte " << differ - run.out.begin();
}

}  // namespace
}  // namespace twinlex::test

// twinlex-cli comparing records by a key: options, headers, N inputs, counts, limited memory.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "cli_process.h"

namespace twinlex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kA = "id,email,name\n1,a@x.org,Ann\n2,\"b@x.org\",Bob\n3,c@x.org,\"Cy, Jr\"\n4,a@x.org,Ann again\n";
// Email is field 1 here and field 2 in kA, which is why a numbered key has to be given per file.
constexpr const char* kB = "email,id\nc@x.org,9\nd@x.org,8\nb@x.org,7\n";

// Runs the tool with the test's own folder as its working directory, so a file written under a
// relative name lands where TearDown() removes it.
class CliKeys : public CliTest {
protected:
    Outcome run(std::vector<std::string> args) { return runCli(Launch{std::move(args)}.inFolder(utf8Path(dir_))); }
    // A build without a regular-expression library (the Windows cross-build) refuses patterns.
    bool patternsInThisBuild() {
        // The probe is a run that can fail for no other expected reason: two equal files and a
        // trivial pattern. An exit code other than 0 counts as no pattern support.
        const std::string a = file("p1.txt", "x\n"), b = file("p2.txt", "x\n");
        return run({"--key-pattern", "x", "-q", a, b}).exitCode == 0;
    }
};

// Each result of two CSV exports compared by their email column, named per file or by the header.
TEST_F(CliKeys, CsvByAColumnWithHeaders) {
    const std::string a = file("a.csv", kA), b = file("b.csv", kB);
    struct Row {
        const char* result;
        const char* out;
    };
    // Keys in file 1 are a, b, c, a and in file 2 c, d, b. Shared keys print file 1's record in
    // file 1's order, so b comes before c. Of the two records for a, the later one (id 4) is kept.
    // The joined results put file 2's own record d last, under file 1's header although its
    // columns differ.
    const std::vector<Row> rows{
        {"duplicates", "id,email,name\n2,\"b@x.org\",Bob\n3,c@x.org,\"Cy, Jr\"\n"},
        {"file1-excluded", "id,email,name\n4,a@x.org,Ann again\n"},
        {"file2-excluded", "email,id\nd@x.org,8\n"},
        {"joined-with-duplicates-once", "id,email,name\n2,\"b@x.org\",Bob\n3,c@x.org,\"Cy, Jr\"\n4,a@x.org,Ann again\nd@x.org,8\n"},
        {"joined-without-duplicates", "id,email,name\n4,a@x.org,Ann again\nd@x.org,8\n"},
    };
    // Both spellings must pick the same columns: "2/1" gives one list per file, while "email" is
    // looked up in each header, so both share one table of expected output.
    for (const std::vector<std::string>& key : {std::vector<std::string>{"--field", "2/1"},
                                                std::vector<std::string>{"--field=email"}}) {
        for (const Row& row : rows) {
            std::vector<std::string> args{"--csv", "--header", "-p", row.result, a, b};
            args.insert(args.begin(), key.begin(), key.end());
            SCOPED_TRACE(::testing::PrintToString(args));
            const Outcome out = run(args);
            EXPECT_EQ(out.exitCode, 0) << out.err;
            EXPECT_EQ(out.out, row.out);
        }
    }
    // The counts leave the headers out; with --counts (N inputs' path) the header stands as it is.
    EXPECT_EQ(run({"--csv", "--header", "--field", "email", a, b}).out,
              "duplicates                2\nexcluded1                 1\nexcluded2                 1\n"
              "joined                    4\njoined-without-duplicates 2\n");
    EXPECT_EQ(run({"--csv", "--header", "--field", "email", "--counts", "-p", "joined", a, b}).out,
              "id,email,name\n1\t1\t2,\"b@x.org\",Bob\n1\t1\t3,c@x.org,\"Cy, Jr\"\n2\t0\t4,a@x.org,Ann again\n"
              "0\t1\td@x.org,8\n");
}

// With N files a missing LIST repeats the last; fileK-excluded takes file K's header.
TEST_F(CliKeys, SeveralFilesRepeatTheLastList) {
    // The list "2/1" reads field 2 of the first file and field 1 of the other two. The keys are
    // therefore k, m, then k, z, then m, k, q.
    const std::string a = file("a.tsv", "h\n1\tk\n2\tm\n"), b = file("b.tsv", "g\nk\t5\nz\t6\n"),
                      c = file("c.tsv", "f\nm\t7\nk\t8\nq\t9\n");
    // A duplicate must be in all three files: k is, while m is missing from the second. The third
    // file alone has q.
    EXPECT_EQ(run({"--header", "--field", "2/1", "-p", "duplicates", a, b, c}).out, "h\n1\tk\n");
    EXPECT_EQ(run({"--header", "--field", "2/1", "-p", "file3-excluded", a, b, c}).out, "f\nq\t9\n");
    // Without --header the first line "h" is an ordinary record with a single field, which is what
    // the log reports as having no field 2.
    const Outcome logged = runCli(Launch{{"-v", "--field", "2/1", a, b, c}}.inFolder(utf8Path(dir_)));
    EXPECT_THAT(logged.err, HasSubstr("Comparing by field 2 of file 1, field 1 of file 2 on (tab)...\n"));
    EXPECT_THAT(logged.err, HasSubstr("1 line of " + a + " has no field 2\n"));
}

// The results in limited memory are the bytes of the run in memory.
TEST_F(CliKeys, LimitedMemoryGivesTheSameBytes) {
    // The input mixes the awkward keys: a quoted "1,2" that occurs twice in file 1, an empty key
    // from ",,", and "short", which has no field 2 in file 1 but is itself the key in file 2.
    const std::string a = file("a.csv", "x,\"1,2\",A\nb,2,B\nc,3,C\n,,\nd,\"1,2\",D\nshort\n"),
                      b = file("b.csv", "\"1,2\",q\n3,r\n9,s\nshort\n");
    for (const ResultName& name : kResultNames) {
        SCOPED_TRACE(name.print);
        const Outcome memory = run({"--csv", "--field", "2/1", "--ignore-case", "-p", name.print, a, b});
        const Outcome bounded = runCli(Launch{{"--memory-limit", "64M", "--csv", "--field", "2/1", "--ignore-case",
                                               "-p", name.print, a, b}}
                                           .withEnv("TWINLEX_CLI_TEST_PARTITIONS=5")
                                           .withEnv("TWINLEX_CLI_TEST_CACHE_SLOTS=1")
                                           .inFolder(utf8Path(dir_)));
        EXPECT_EQ(bounded.exitCode, 0) << bounded.err;
        EXPECT_EQ(bounded.out, memory.out);
        // Two empty outputs would also be equal, so this makes sure the comparison above had
        // something to compare.
        EXPECT_NE(memory.out, "");
    }
}

// A pattern that backtracks exponentially elsewhere takes linear time here.
TEST_F(CliKeys, PatternKey) {
    if (!patternsInThisBuild()) GTEST_SKIP() << "this build has no regular-expression library";
    // The run of 100000 letters ends in "b", so (a+)+$ cannot match there, and a backtracking
    // matcher would try the ways of splitting the run before giving up.
    const std::string a = file("a.txt", "x id=1 y\nid=2\n" + std::string(100000, 'a') + "b\n"),
                      b = file("b.txt", "id=1 z\nnothing\n");
    // The two id=1 lines differ as whole lines and meet only through the key. The output is file
    // 1's full line, not the matched part.
    EXPECT_EQ(run({"--key-pattern", "id=(\\d+)", "-p", "duplicates", a, b}).out, "x id=1 y\n");
    EXPECT_EQ(run({"--key-pattern", "(a+)+$", "-p", "file2-excluded", a, b}).exitCode, 0);
}

// Usage errors end with exit code 2, nothing on standard output, and a message that starts with
// the program's name.
TEST_F(CliKeys, BadUseExitsWithTwo) {
    const std::string a = file("a.csv", "email\nx\n"), b = file("b.csv", "email\ny\n");
    struct Row {
        std::vector<std::string> args;
        const char* problem;
    };
    // Each problem is a fragment looked for anywhere in the message. A name such as "email" needs
    // --header with --field, and is refused for --chars even when --header is given.
    const std::vector<Row> rows{
        {{"--field", "0"}, "numbering starts at 1 (a LIST is N, N-M, N- or -M"},
        {{"--field", "3-2"}, "a range runs downwards"},
        {{"--field", "1/"}, "a LIST is empty"},
        {{"--chars", "1,,2"}, "an element is empty"},
        {{"--field", "email"}, "needs a header line"},
        {{"--chars", "email", "--header"}, "bad"},
        {{"--field", "1", "--delimiter", "ab"}, "bad delimiter \"ab\": it is not one character"},
        {{"--field", "1", "--delimiter", "\n"}, "bad delimiter"},
        {{"--field", "1", "--chars", "1"}, "options '--field' and '--chars' cannot be given together"},
        {{"--key-pattern", "x", "--field", "1"}, "cannot be given together (one key kind per run)"},
        {{"--field", "1", "--words"}, "option '--field' cannot be given with '--words'"},
        {{"--key-pattern", "x", "--items=comma"}, "cannot be given with '--items=comma'"},
        {{"--key-pattern", "a(b"}, "bad key pattern \"a(b\": missing ): a(b (at character 2)"},
        {{"--field", "1", "--field", "2"}, "option '--field' given twice"},
        {{"--header", "--memory-limit", "64M"}, "cannot be given with '--header'"},
    };
    const bool patterns = patternsInThisBuild();
    for (const Row& row : rows) {
        // The check looks at the first argument, so a new row that uses a pattern must put
        // --key-pattern first to be skipped in builds without it.
        if (!patterns && row.args.front() == "--key-pattern") continue;
        std::vector<std::string> args = row.args;
        args.push_back(a);
        args.push_back(b);
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome out = run(args);
        EXPECT_EQ(out.exitCode, 2);
        EXPECT_EQ(out.out, "");
        EXPECT_THAT(out.err, StartsWith("twinlex-cli: "));
        EXPECT_THAT(out.err, HasSubstr(row.problem));
    }
}

// A header name not in a file's header names the file and its fields.
TEST_F(CliKeys, UnknownHeaderNameExitsWithOne) {
    // The name matches file 1's header but not "e-mail" in file 2. That can be known only after
    // reading the file, and the exit code is 1 rather than the 2 of a usage error.
    const std::string a = file("a.csv", "id,email\n1,x\n"), b = file("b.csv", "e-mail,id\nx,2\n");
    const Outcome out = run({"--csv", "--header", "--field", "email", a, b});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_THAT(out.err, HasSubstr("the field \"email\" is not in the header of " + b +
                                   ", whose fields are \"e-mail\", \"id\""));
    // Names can be given per file like numbers, which lets differently titled columns be compared.
    EXPECT_EQ(run({"--csv", "--header", "--field", "email/e-mail", "-p", "duplicates", a, b}).out, "id,email\n1,x\n");
}

}  // namespace
}  // namespace twinlex::test

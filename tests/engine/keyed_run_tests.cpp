/*
 * Runs two lists through ProcessingRun with records compared by a key (fields, characters or a
 * pattern) or with a header line set aside, and checks the five results and selected log lines.
 * The builder functions make the options, and a table of rows pairs them with inputs and expected
 * output. The one test body then gives the same inputs to MultiComparison and expects the same
 * results and an identical log, so a change to key handling has to reach both engines together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/MultiComparison.h"
#include "engine/ProcessingRun.h"
#include "engine/Workspace.h"
#include "tests/engine/EngineTestSupport.h"

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;
using test::valuesOf;

// One entry in lists serves both files; two entries give file 1 and file 2 keys of their own, as
// PerFileMultiField does. The source names matter because log lines quote them, as in "4 lines of
// a.txt have no field 3".
RunOptions keyed(RecordKeyKind kind, std::vector<FieldList> lists, bool csv = false, char32_t delimiter = U'\t') {
    RunOptions options;
    options.recordKey.kind = kind;
    options.recordKey.lists = std::move(lists);
    options.recordKey.csv = csv;
    options.recordKey.delimiter = delimiter;
    options.sourceNames = {"a.txt", "b.txt"};
    return options;
}
// A range from n to n is a single field. The delimiter follows csv, so a row needing commas
// without CSV quoting has to call keyed() itself, as QuotesWithoutCsv does.
RunOptions field(std::size_t n, bool csv = false) {
    return keyed(RecordKeyKind::Fields, {{{n, n}}}, csv, csv ? U',' : U'\t');
}
// Unicode folding needs both flags: ignoreCase is set for either kind of folding, unicodeCase for
// the Unicode kind alone. The key already in options is left as it was.
RunOptions withSteps(RunOptions options, CaseFold fold, NormalForm form, bool spaces) {
    options.ignoreCase = fold != CaseFold::None;
    options.unicodeCase = fold == CaseFold::Unicode;
    options.normalForm = form;
    options.ignoreSpaceChanges = spaces;
    return options;
}
// The value is taken without a check that the text compiled. Rows are built before a test body
// runs, so this is called even in a build where the test then skips the row.
RunOptions pattern(const char* text) {
    RunOptions options = keyed(RecordKeyKind::Pattern, {});
    options.recordKey.pattern = compileKeyPattern(text).value;
    return options;
}
// Takes the options by value, so it can wrap a keyed set or plain RunOptions{}, where whole
// records are compared.
RunOptions header(RunOptions options) {
    options.header = true;
    return options;
}

struct KeyedRow {
    const char* name;
    RunOptions options;
    Strings a, b;
    // Order counts, as whole lists are compared. Joined is the duplicates, then what is left of
    // file 1, then of file 2; joinedWithout leaves out the duplicates. A shared record is written
    // as in file 1: "1,\"x,y\",A" stands for "9,\"x,y\"" too.
    Strings duplicates, excluded1, excluded2, joined, joinedWithout;
    Strings logged;  // lines the log holds, among others
};

// The suite has no name generator, so its tests are numbered and this printed name is what tells
// which row failed.
void PrintTo(const KeyedRow& row, std::ostream* os) { *os << row.name; }

class KeyedRuns : public testing::TestWithParam<KeyedRow> {};

// The five results of a keyed run, with whole records as written; the N-list comparison gives the
// same, its headers put on top as twinlex-cli writes them.
TEST_P(KeyedRuns, FiveResults) {
    const KeyedRow& row = GetParam();
    // Pattern rows alone depend on the library; the kind is tested first so that the other rows
    // run in any build.
    if (row.options.recordKey.kind == RecordKeyKind::Pattern && !keyPatternsAvailable())
        GTEST_SKIP() << "this build has no regular-expression library";
    Workspace ws;
    ws.SynEdit1 = listOf(row.a);
    ws.SynEdit2 = listOf(row.b);
    prepareLists(ws, row.options);
    test::RecordingHost host;
    ASSERT_EQ(ProcessingRun(ws, row.options, host).execute(), RunOutcome::Completed);
    EXPECT_EQ(valuesOf(ws.SynEditDuplicates), row.duplicates);
    EXPECT_EQ(valuesOf(ws.SynEditfile1noDuplicates), row.excluded1);
    EXPECT_EQ(valuesOf(ws.SynEditfile2noDuplicates), row.excluded2);
    EXPECT_EQ(valuesOf(ws.SynEditJoinedWithDupes), row.joined);
    EXPECT_EQ(valuesOf(ws.SynEditJoinedWithNoDupes), row.joinedWithout);
    for (const std::u16string& line : row.logged) {
        // Each UTF-16 unit is cut to one char, which keeps the text intact for ASCII only, so
        // expected log lines must be ASCII. The search then wants a whole line, not a part of one.
        const std::string narrow(line.begin(), line.end());
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), narrow), host.log.end())
            << narrow << " not in:\n" << testing::PrintToString(host.log);
    }

    // Built afresh from the row, since prepareLists() and the run had ws to change.
    const std::vector<ItemList> lists{listOf(row.a), listOf(row.b)};
    test::RecordingHost multiHost;
    MultiResults multi;
    ASSERT_EQ(MultiComparison(lists, row.options, false, multiHost).execute(multi), RunOutcome::Completed);
    // MultiComparison returns the headers apart from the items, so they are put on a copy before
    // comparing. k picks the source whose header is used: 1 for file 2's excluded list, 0
    // elsewhere. In HeaderOfAnEmptySource headers[0] adds nothing, and the joined list is just
    // "x".
    const auto withHeader = [&](const MultiResult& result, std::size_t k) {
        ItemList list = result.items;
        if (!multi.headers.empty()) putHeader(list, multi.headers[k]);
        return valuesOf(list);
    };
    EXPECT_EQ(withHeader(multi.duplicates, 0), row.duplicates);
    EXPECT_EQ(withHeader(multi.excluded[0], 0), row.excluded1);
    EXPECT_EQ(withHeader(multi.excluded[1], 1), row.excluded2);
    EXPECT_EQ(withHeader(multi.joined, 0), row.joined);
    EXPECT_EQ(withHeader(multi.joinedWithoutDuplicates, 0), row.joinedWithout);
    // Here the entire log must agree, in order, not just the lines a row names.
    EXPECT_EQ(multiHost.log, host.log);
}

// In MissingKeys, file 1 has four lines without a field 3, counted before repeats are stripped:
// "a\tb" twice and the blank line twice. The keyless "z" of file 2 does not match "x\ty\tz", whose
// key is z, but "q\tr\tz" does. In PerFileMultiField "a\tx\tbc" has the key (a, bc), which must
// differ from (ab, c) though both join to "abc". In HeaderWithoutKey the header "id" and the
// record "id" share a text, yet only the record is compared.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyedRuns,
    testing::Values(
        // A quoted comma is inside its field, and the quotes are not part of the key.
        KeyedRow{"CsvQuoting", field(2, true),
                 {u"1,\"x,y\",A", u"2,z,B"}, {u"9,\"x,y\"", u"8,w", u"7,\"z\""},
                 {u"1,\"x,y\",A", u"2,z,B"}, {}, {u"8,w"},
                 {u"1,\"x,y\",A", u"2,z,B", u"8,w"}, {u"8,w"},
                 {u"Comparing by field 2 (comma, CSV)..."}},
        // Without CSV a quote is a character like any other.
        KeyedRow{"QuotesWithoutCsv", keyed(RecordKeyKind::Fields, {{{2, 2}}}, false, U','),
                 {u"1,\"z\""}, {u"2,z"},
                 {}, {u"1,\"z\""}, {u"2,z"}, {u"1,\"z\"", u"2,z"}, {u"1,\"z\"", u"2,z"},
                 {u"Comparing by field 2 (comma)..."}},
        // Fields 1 and 3 of file 1 against fields 2 and 1 of file 2, as a tuple: the parts do
        // not run into each other.
        KeyedRow{"PerFileMultiField", keyed(RecordKeyKind::Fields, {{{1, 1}, {3, 3}}, {{2, 2}, {1, 1}}}),
                 {u"k\tx\tv", u"ab\tx\tc", u"a\tx\tbc"}, {u"v\tk", u"c\tab"},
                 {u"k\tx\tv", u"ab\tx\tc"}, {u"a\tx\tbc"}, {},
                 {u"k\tx\tv", u"ab\tx\tc", u"a\tx\tbc"}, {u"a\tx\tbc"},
                 {u"Comparing by fields 1,3 of file 1, fields 2,1 of file 2 (tab)..."}},
        // A record without its key equals only a keyless record of the same whole text; blank
        // lines strip as repeats.
        KeyedRow{"MissingKeys", field(3),
                 {u"a\tb", u"", u"a\tb", u"x\ty\tz", u""}, {u"a\tb", u"q\tr\tz", u"a b", u"", u"z"},
                 {u"a\tb", u"x\ty\tz", u""}, {}, {u"a b", u"z"},
                 {u"a\tb", u"x\ty\tz", u"", u"a b", u"z"}, {u"a b", u"z"},
                 {u"4 lines of a.txt have no field 3", u"4 lines of b.txt have no field 3"}},
        KeyedRow{"OpenQuote", field(2, true),
                 {u"1,\"x", u"2,y"}, {u"1,\"x", u"3,y"},
                 {u"1,\"x", u"2,y"}, {}, {}, {u"1,\"x", u"2,y"}, {},
                 {u"1 line of a.txt has a quote left open", u"1 line of b.txt has a quote left open"}},
        KeyedRow{"OpenRangeNeedsItsFirst", keyed(RecordKeyKind::Fields, {{{2, FieldRange::kOpen}}}),
                 {u"1\ta\tb", u"2"}, {u"9\ta\tb", u"8\ta"},
                 {u"1\ta\tb"}, {u"2"}, {u"8\ta"}, {u"1\ta\tb", u"2", u"8\ta"}, {u"2", u"8\ta"},
                 {u"Comparing by fields 2- (tab)...", u"1 line of a.txt has no fields 2-"}},
        // The key steps apply to the key, part by part.
        KeyedRow{"IgnoreCase", withSteps(field(2), CaseFold::Ascii, NormalForm::None, false),
                 {u"A\tabc", u"B\t\u00e9"}, {u"a\tABC", u"b\t\u00c9"},
                 {u"A\tabc"}, {u"B\t\u00e9"}, {u"b\t\u00c9"}, {u"A\tabc", u"B\t\u00e9", u"b\t\u00c9"},
                 {u"B\t\u00e9", u"b\t\u00c9"}, {}},
        KeyedRow{"UnicodeCase", withSteps(field(2), CaseFold::Unicode, NormalForm::None, false),
                 {u"1\tSTRASSE", u"2\tx"}, {u"3\tstra\u00dfe"},
                 {u"1\tSTRASSE"}, {u"2\tx"}, {}, {u"1\tSTRASSE", u"2\tx"}, {u"2\tx"}, {}},
        KeyedRow{"Nfc", withSteps(field(1), CaseFold::None, NormalForm::Nfc, false),
                 {u"caf\u00e9\t1"}, {u"cafe\u0301\t2"},
                 {u"caf\u00e9\t1"}, {}, {}, {u"caf\u00e9\t1"}, {}, {}},
        KeyedRow{"SpacesPerPart", withSteps(keyed(RecordKeyKind::Fields, {{{1, 2}}}), CaseFold::None,
                                            NormalForm::None, true),
                 {u"a \tb", u"a\tb c"}, {u"a\t b", u"a b\tc"},
                 {u"a \tb"}, {u"a\tb c"}, {u"a b\tc"}, {u"a \tb", u"a\tb c", u"a b\tc"},
                 {u"a\tb c", u"a b\tc"}, {}},
        KeyedRow{"Chars", keyed(RecordKeyKind::Chars, {{{1, 3}}}),
                 {u"abcX", u"ab"}, {u"abcY", u"ab", u"a"},
                 {u"abcX", u"ab"}, {}, {u"a"}, {u"abcX", u"ab", u"a"}, {u"a"},
                 {u"Comparing by characters 1-3...", u"1 line of a.txt is shorter than 3 characters",
                  u"2 lines of b.txt are shorter than 3 characters"}},
        KeyedRow{"Pattern", pattern("id=(\\d+)"),
                 {u"x id=1 y", u"id=2"}, {u"id=1 z", u"nothing"},
                 {u"x id=1 y"}, {u"id=2"}, {u"nothing"}, {u"x id=1 y", u"id=2", u"nothing"},
                 {u"id=2", u"nothing"},
                 {u"Comparing by the pattern 'id=(\\d+)'...", u"1 line of b.txt does not match the pattern"}},
        // The first lines are headers: not compared, and on top of each result, file 1's but
        // on file 2's excluded.
        KeyedRow{"HeaderWithoutKey", header(RunOptions{}),
                 {u"id", u"id", u"x"}, {u"id", u"x"},
                 {u"id", u"x"}, {u"id", u"id"}, {u"id"}, {u"id", u"x", u"id"}, {u"id", u"id"}, {}},
        KeyedRow{"HeaderAndKey", header(keyed(RecordKeyKind::Fields, {{{2, 2}}, {{1, 1}}}, true, U',')),
                 {u"n,email", u"1,a@x", u"2,b@x"}, {u"email,n", u"b@x,9"},
                 {u"n,email", u"2,b@x"}, {u"n,email", u"1,a@x"}, {u"email,n"},
                 {u"n,email", u"2,b@x", u"1,a@x"}, {u"n,email", u"1,a@x"},
                 {u"Comparing by field 2 of file 1, field 1 of file 2 (comma, CSV)..."}},
        // An empty source has no header; file 1's header heads the joined results.
        KeyedRow{"HeaderOfAnEmptySource", header(RunOptions{}),
                 {}, {u"h", u"x"},
                 {}, {}, {u"h", u"x"}, {u"x"}, {u"x"}, {}}));

}  // namespace
}  // namespace twinlex

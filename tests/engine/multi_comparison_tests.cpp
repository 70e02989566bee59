/*
 * Checks MultiComparison, which compares any number of lists, in two ways. With two lists its
 * results must equal those of ProcessingRun on random input under many options; with more lists
 * they are checked against written-out rows, along with the count of each item in each list. Most
 * tests go through compare(), which turns plain strings into lists, runs the comparison and hands
 * back the results. The cancel test calls the engine directly, as it needs a host that stops the
 * run and an outcome other than Completed.
 */
#include <gtest/gtest.h>

#include <random>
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

// The outcome is checked with EXPECT because ASSERT returns without a value and so cannot be used
// in a function returning results. The lists and the host end with this call, so the results must
// be readable without them.
MultiResults compare(const std::vector<Strings>& sources, const RunOptions& options,
                     bool counts = false) {
    std::vector<ItemList> lists;
    for (const Strings& source : sources) lists.push_back(listOf(source));
    test::RecordingHost host;
    MultiResults results;
    EXPECT_EQ(MultiComparison(lists, options, counts, host).execute(results), RunOutcome::Completed);
    return results;
}

struct OptionsRow {
    const char* name;
    RunOptions options;
};

void PrintTo(const OptionsRow& row, std::ostream* os) { *os << row.name; }

class TwoListsAsARun : public testing::TestWithParam<OptionsRow> {};

// With two lists, the results are those of the two-list run, item for item.
TEST_P(TwoListsAsARun, SameResults) {
    const RunOptions& options = GetParam().options;
    // The fixed seed makes a failing round come back on the next run. Sizes and picks draw from
    // this one engine, so an added or removed draw changes all the lists after it.
    std::mt19937 random(7);
    const Strings words = {u"apple", u"Apple", u" apple", u"pear", u"PEAR  x", u"pear x",
                           u"stra\u00dfe", u"STRASSE", u"caf\u00e9", u"cafe\u0301", u"", u"x y",
                           u"a, \"b,c\"", u"\"x\"\"y\",apple"};
    for (int round = 0; round < 20; ++round) {
        Strings a;
        Strings b;
        std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
        // The bound is drawn again at each check. The first check always passes, as the bound is
        // at least 1, and the largest is 12, so a list has 1 to 12 items and is more often short
        // than long.
        for (std::size_t i = 0; i < 1 + random() % 12; ++i) a.push_back(words[pick(random)]);
        for (std::size_t i = 0; i < 1 + random() % 12; ++i) b.push_back(words[pick(random)]);

        Workspace ws;
        ws.SynEdit1 = listOf(a);
        ws.SynEdit2 = listOf(b);
        // The two-list run needs its lists prepared under the same options first. compare() below
        // gets the raw strings, so MultiComparison must split and trim them itself for the results
        // to agree.
        prepareLists(ws, options);
        test::RecordingHost host;
        ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);
        const MultiResults multi = compare({a, b}, options);

        EXPECT_EQ(valuesOf(multi.duplicates.items), valuesOf(ws.SynEditDuplicates)) << round;
        // The excluded lists are indexed for NoExcludedNoJoined too, so an entry per list must
        // exist even when they are not built.
        EXPECT_EQ(valuesOf(multi.excluded[0].items), valuesOf(ws.SynEditfile1noDuplicates));
        EXPECT_EQ(valuesOf(multi.excluded[1].items), valuesOf(ws.SynEditfile2noDuplicates));
        EXPECT_EQ(valuesOf(multi.joined.items), valuesOf(ws.SynEditJoinedWithDupes));
        EXPECT_EQ(valuesOf(multi.joinedWithoutDuplicates.items),
                  valuesOf(ws.SynEditJoinedWithNoDupes));
    }
}

// The last argument names each test after its row, so row names must be unique and made of
// characters valid in a test name. Options not written in a row keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Options, TwoListsAsARun,
    testing::Values(OptionsRow{"Defaults", {}},
                    OptionsRow{"KeepInternalDuplicates", {.stripInternalDuplicates = false}},
                    OptionsRow{"Trim", {.trim = true}},
                    OptionsRow{"Words", {.mode = ItemMode::Words}},
                    OptionsRow{"CommaItems", {.mode = ItemMode::CommaItems}},
                    OptionsRow{"IgnoreCase", {.ignoreCase = true}},
                    OptionsRow{"UnicodeCaseNfcSpaces",
                               {.ignoreCase = true,
                                .unicodeCase = true,
                                .normalForm = NormalForm::Nfc,
                                .ignoreSpaceChanges = true}},
                    OptionsRow{"KeepDuplicatesUnicodeCase",
                               {.stripInternalDuplicates = false, .ignoreCase = true,
                                .unicodeCase = true}},
                    OptionsRow{"NoExcludedNoJoined", {.buildExcluded = false, .buildJoined = false}}),
    [](const testing::TestParamInfo<OptionsRow>& row) { return std::string(row.param.name); });

// Duplicates are the items found in every list; excluded[k] holds those found in list k alone. An
// item in some lists but not all is in neither, and shows up in joined only.
struct ThreeRow {
    const char* name;
    RunOptions options;
    std::vector<Strings> sources;
    Strings duplicates;
    std::vector<Strings> excluded;
    Strings joined;
    Strings joinedWithout;
};

void PrintTo(const ThreeRow& row, std::ostream* os) { *os << row.name; }

class SeveralLists : public testing::TestWithParam<ThreeRow> {};

TEST_P(SeveralLists, Results) {
    const ThreeRow& row = GetParam();
    const MultiResults results = compare(row.sources, row.options);
    EXPECT_EQ(valuesOf(results.duplicates.items), row.duplicates);
    // Stops here on a wrong size, as the loop below indexes the results by the row's own lists.
    ASSERT_EQ(results.excluded.size(), row.sources.size());
    for (std::size_t k = 0; k < row.excluded.size(); ++k) {
        EXPECT_EQ(valuesOf(results.excluded[k].items), row.excluded[k]) << "list " << k + 1;
    }
    EXPECT_EQ(valuesOf(results.joined.items), row.joined);
    EXPECT_EQ(valuesOf(results.joinedWithoutDuplicates.items), row.joinedWithout);
}

// In ThreeLists, e is in lists 2 and 3, so it is missing from the duplicates, the excluded lists
// and joinedWithout. In EmptyList nothing can be in every list, so b, in lists 1 and 3, is no
// duplicate. In KeptDuplicatesRepeat, a comes twice as in list 1 and r twice in list 3's excluded,
// but the joined lists write r once. In CommaItems the quoted "c,d" of lists 1 and 2 is one item,
// distinct from the c and d of list 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, SeveralLists,
    testing::Values(
        ThreeRow{"ThreeLists",
                 {},
                 {{u"a", u"b", u"c", u"d"}, {u"c", u"a", u"e", u"x"}, {u"a", u"c", u"e", u"f"}},
                 {u"a", u"c"},
                 {{u"b", u"d"}, {u"x"}, {u"f"}},
                 // The duplicates, then each list's items not yet listed: e is in two lists.
                 {u"a", u"c", u"b", u"d", u"e", u"x", u"f"},
                 {u"b", u"d", u"x", u"f"}},
        ThreeRow{"StrippingKeepsLastOccurrence",
                 {},
                 {{u"b", u"a", u"b"}, {u"b", u"a"}, {u"a", u"b", u"z", u"z"}},
                 {u"a", u"b"},
                 {{}, {}, {u"z"}},
                 {u"a", u"b", u"z"},
                 {u"z"}},
        ThreeRow{"KeptDuplicatesRepeat",
                 {.stripInternalDuplicates = false},
                 {{u"a", u"a", u"q"}, {u"a"}, {u"a", u"r", u"r"}},
                 {u"a", u"a"},
                 {{u"q"}, {}, {u"r", u"r"}},
                 {u"a", u"a", u"q", u"r"},
                 {u"q", u"r"}},
        ThreeRow{"NothingShared",
                 {},
                 {{u"a"}, {u"b"}, {u"c"}, {u"d"}},
                 {},
                 {{u"a"}, {u"b"}, {u"c"}, {u"d"}},
                 {u"a", u"b", u"c", u"d"},
                 {u"a", u"b", u"c", u"d"}},
        ThreeRow{"EmptyList",
                 {},
                 {{u"a", u"b"}, {}, {u"b"}},
                 {},
                 {{u"a"}, {}, {}},
                 {u"a", u"b"},
                 {u"a"}},
        ThreeRow{"CommaItems",
                 {.mode = ItemMode::CommaItems},
                 {{u"a, b", u"\"c,d\""}, {u"b,\"c,d\"", u"e"}, {u"\"b\", c,d"}},
                 {u"b"},
                 {{u"a"}, {u"e"}, {u"c", u"d"}},
                 {u"b", u"a", u"c,d", u"e", u"c", u"d"},
                 {u"a", u"e", u"c", u"d"}},
        ThreeRow{"KeysFollowTheOptions",
                 {.ignoreCase = true, .unicodeCase = true, .ignoreSpaceChanges = true},
                 {{u"Stra\u00dfe", u"x  y"}, {u"STRASSE", u" X Y"}, {u"strasse"}},
                 // Each result writes an item in its own spelling.
                 {u"Stra\u00dfe"},
                 {{}, {}, {}},
                 {u"Stra\u00dfe", u"x  y"},
                 {}}),
    [](const testing::TestParamInfo<ThreeRow>& row) { return std::string(row.param.name); });

TEST(SeveralLists, CountsBeforeStrippingFollowTheKey) {
    const MultiResults results =
        compare({{u"a", u"A", u"b"}, {u"a", u"c", u"c"}, {u"A", u"c"}}, {.ignoreCase = true}, true);
    ASSERT_EQ(results.duplicates.classes.size(), 1u);
    // List 1 holds a and A, one key when case is ignored, so its count is 2 although stripping
    // leaves one of them.
    const auto a = results.countsOf(results.duplicates.classes[0]);
    EXPECT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), (std::vector<std::uint32_t>{2, 1, 1}));
    ASSERT_EQ(results.joined.classes.size(), 3u);
    // classes runs parallel to items, so index 2 is the third joined item: the shared a, then b
    // from list 1, then c from list 2. No c in list 1, two in list 2 and one in list 3 give 0, 2,
    // 1.
    const auto c = results.countsOf(results.joined.classes[2]);
    EXPECT_EQ(valuesOf(results.joined.items)[2], u"c");
    EXPECT_EQ(std::vector<std::uint32_t>(c.begin(), c.end()), (std::vector<std::uint32_t>{0, 2, 1}));
}

struct CountsRow {
    const char* name;
    RunOptions options;
    std::vector<Strings> sources;
    Strings joined;
    std::vector<std::vector<std::uint32_t>> counts;  // per joined item, one per list
};

void PrintTo(const CountsRow& row, std::ostream* os) { *os << row.name; }

class ListCountsRows : public testing::TestWithParam<CountsRow> {};

// Counts are kept only for the lists holding a class: the lists between and after them read 0.
TEST_P(ListCountsRows, EveryListCounted) {
    const CountsRow& row = GetParam();
    const MultiResults results = compare(row.sources, row.options, true);
    // The items are checked first, since counts[i] means nothing unless joined item i is the
    // expected one.
    ASSERT_EQ(valuesOf(results.joined.items), row.joined);
    ASSERT_EQ(results.joined.classes.size(), row.counts.size());
    for (std::size_t i = 0; i < row.counts.size(); ++i) {
        const auto counts = results.countsOf(results.joined.classes[i]);
        EXPECT_EQ(std::vector<std::uint32_t>(counts.begin(), counts.end()), row.counts[i])
            << "item " << i;
    }
}

// In GapsAndRepeatsApart, a is twice in list 1 and, as A, twice in list 3, apart from each other,
// giving 2, 0, 2, 0. In WordsKeptDuplicates "x y x" counts x twice, yet joined still lists it
// once. The empty fourth list of the last row keeps its place as a column of zeros.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListCountsRows,
    testing::Values(
        CountsRow{"GapsAndRepeatsApart",
                  {.ignoreCase = true},
                  {{u"a", u"B", u"a", u"c"}, {u"b", u"d"}, {u"A", u"c", u"b", u"A", u"e"},
                   {u"d", u"b", u"e", u"e"}},
                  {u"B", u"a", u"c", u"d", u"e"},
                  {{1, 1, 1, 1}, {2, 0, 2, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 2}}},
        CountsRow{"WordsKeptDuplicates",
                  {.mode = ItemMode::Words, .stripInternalDuplicates = false},
                  {{u"x y x"}, {u"z"}, {u"y  x"}},
                  {u"x", u"y", u"z"},
                  {{2, 0, 1}, {1, 0, 1}, {0, 1, 0}}},
        CountsRow{"NormalFormAndSpacesWithAnEmptyList",
                  {.normalForm = NormalForm::Nfc, .ignoreSpaceChanges = true},
                  {{u"caf\u00e9", u"a b"}, {u"a  b "}, {u"cafe\u0301"}, {}},
                  {u"caf\u00e9", u"a b"},
                  {{1, 0, 1, 0}, {1, 1, 0, 0}}}),
    [](const testing::TestParamInfo<CountsRow>& row) { return std::string(row.param.name); });

// Many lists, each class in its own set of them: in all, in every third, or in one only.
TEST(SeveralLists, CountsOverManyLists) {
    constexpr std::size_t kLists = 300;
    auto own = [](std::size_t k) {
        const std::string number = std::to_string(k);
        return u"own " + std::u16string(number.begin(), number.end());
    };
    std::vector<Strings> sources(kLists);
    for (std::size_t k = 0; k < kLists; ++k) {
        // Runs k % 3 + 1 times: list 5 gets "own 5" three times, list 6 gets "own 6" once.
        for (std::size_t r = 0; r <= k % 3; ++r) sources[k].push_back(own(k));
        sources[k].push_back(u"every");
        if (k % 3 == 1) sources[k].push_back(u"third");
    }
    const MultiResults results = compare(sources, {}, true);
    // One class for each list's own item, plus "every" and "third": 302.
    ASSERT_EQ(results.joined.items.count(), kLists + 2);
    for (std::size_t i = 0; i < results.joined.items.count(); ++i) {
        const std::u16string item = valuesOf(results.joined.items)[i];
        // Starts as zeros, so a list that lacks the item is expected to read 0. The expectation is
        // worked out from the item's text, so the test does not depend on the order of the joined
        // list.
        std::vector<std::uint32_t> expected(kLists);
        for (std::size_t k = 0; k < kLists; ++k) {
            if (item == u"every") expected[k] = 1;
            if (item == u"third") expected[k] = k % 3 == 1;
            if (item == own(k)) expected[k] = static_cast<std::uint32_t>(k % 3 + 1);
        }
        const auto counts = results.countsOf(results.joined.classes[i]);
        EXPECT_EQ(std::vector<std::uint32_t>(counts.begin(), counts.end()), expected) << "item " << i;
    }
}

TEST(SeveralLists, CancelStops) {
    std::vector<ItemList> lists{listOf({u"a", u"b"}), listOf({u"b"}), listOf({u"c"})};
    test::RecordingHost host;
    // Has the host cancel partway, so the run must report Cancelled and must not log "Done." as
    // its last line. Reading back() needs at least one line logged before the cancel.
    host.cancelAtPoint = 2;
    MultiResults results;
    EXPECT_EQ(MultiComparison(lists, {}, false, host).execute(results), RunOutcome::Cancelled);
    EXPECT_NE(host.log.back(), "Done.");
}

}  // namespace
}  // namespace twinlex

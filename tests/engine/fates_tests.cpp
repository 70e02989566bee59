/*
 * Checks findFates in two ways: against hand-written tables of expected fates, and against the
 * result lists that a complete ProcessingRun leaves in a Workspace for random inputs. Both go
 * through fatesOf, which runs findFates over fresh lists and returns one fate per input position.
 * The second test turns those fates back into result lists by way of stretchesOf and compares them
 * with the run's own, so the two routes to a result must agree on items, order and repeats.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/MultiComparison.h"
#include "engine/ProcessingRun.h"
#include "engine/Results.h"
#include "engine/Workspace.h"
#include "tests/engine/EngineTestSupport.h"

namespace twinlex {

void PrintTo(Fate fate, std::ostream* os) {
    // Indexed by the numeric value of the fate, so the names must stay in the order of the
    // enumerators. A value past the end, such as the 0xEE filler used in fatesOf, prints as "?".
    static const char* const kNames[] = {"None", "Common", "Unshared", "UnsharedFirst", "SharedFirst"};
    const auto i = static_cast<std::size_t>(fate);
    *os << (i < std::size(kNames) ? kNames[i] : "?");
}

namespace {

using test::listOf;
using test::Strings;
using test::valuesOf;

constexpr Fate N = Fate::None;
constexpr Fate C = Fate::Common;
constexpr Fate U = Fate::Unshared;
constexpr Fate F = Fate::UnsharedFirst;
constexpr Fate S = Fate::SharedFirst;

std::vector<std::vector<Fate>> fatesOf(const std::vector<Strings>& sources, const RunOptions& options) {
    std::vector<ItemList> lists;
    for (const Strings& source : sources) lists.push_back(listOf(source));
    std::vector<std::span<const Item>> items;
    std::vector<std::vector<Fate>> fates(lists.size());
    std::vector<std::span<Fate>> into;
    // The outer vectors have their final size before this loop, and each inner vector is sized
    // before its span is taken. Growing any of them later could leave the spans dangling.
    for (std::size_t k = 0; k < lists.size(); ++k) {
        items.push_back(lists[k].items());
        // The filler is none of the five fates, so in the table test a position that findFates
        // leaves unwritten fails instead of passing for a real fate.
        fates[k].assign(lists[k].count(), Fate{0xEE});
        into.push_back(fates[k]);
    }
    auto keepAlive = [] {};
    findFates(items, options, into, keepAlive);
    return fates;
}

struct FatesRow {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char* name;
    RunOptions options;
    std::vector<Strings> sources;
    // One inner vector per source and one fate per item, in the same order; an empty source
    // expects an empty vector.
    std::vector<std::vector<Fate>> fates;
};

void PrintTo(const FatesRow& row, std::ostream* os) { *os << row.name; }

class Fates : public testing::TestWithParam<FatesRow> {};

TEST_P(Fates, TellEachPositionsResults) {
    const FatesRow& row = GetParam();
    EXPECT_EQ(fatesOf(row.sources, row.options), row.fates);
}

// In the first row b is in both lists, so its last position in each is C and the earlier b of list
// 2 is N. In list 1, a and q are unshared: positions 2 and 4 get F, and positions 0 and 3 get N.
INSTANTIATE_TEST_SUITE_P(
    Rows, Fates,
    testing::Values(
        // The strip keeps the last of a class in its list: the earlier ones go nowhere.
        FatesRow{"StripKeepsTheLast",
                 {},
                 {{u"a", u"b", u"a", u"q", u"q"}, {u"b", u"b", u"r"}},
                 {{N, C, F, N, F}, {N, C, F}}},
        // Kept repeats of an unshared item are excluded, only the first is joined; every
        // common item of either list is common, the duplicates taking list 1's.
        FatesRow{"KeptRepeats",
                 {.stripInternalDuplicates = false},
                 {{u"q", u"a", u"q", u"a"}, {u"a", u"r", u"r"}},
                 {{F, C, U, C}, {C, F, U}}},
        FatesRow{"KeysDecide",
                 {.ignoreCase = true},
                 {{u"Apple", u"pear"}, {u"APPLE", u"PEAR", u"Pear"}},
                 {{C, C}, {C, N, C}}},
        // Past two lists a class in some of them is joined once, from the first list that
        // holds it, and excluded nowhere.
        FatesRow{"SharedBySomeLists",
                 {},
                 {{u"a", u"e"}, {u"e", u"a", u"x"}, {u"a", u"e", u"f"}, {u"a", u"x"}},
                 {{C, S}, {N, C, S}, {C, N, F}, {C, N}}},
        FatesRow{"SharedBySomeListsKeptRepeats",
                 {.stripInternalDuplicates = false},
                 {{u"e", u"e", u"z"}, {u"e", u"z", u"y"}, {u"z", u"y", u"y"}},
                 {{S, N, C}, {N, C, S}, {C, N, N}}},
        FatesRow{"EmptyLists", {}, {{}, {u"a", u"a"}, {}}, {{}, {N, F}, {}}}),
    [](const testing::TestParamInfo<FatesRow>& row) { return std::string(row.param.name); });

struct OptionsRow {
    const char* name;
    RunOptions options;
};

void PrintTo(const OptionsRow& row, std::ostream* os) { *os << row.name; }

class ResultsFromFates : public testing::TestWithParam<OptionsRow> {};

// Each result is the stretches of kResultDefinitions over the fates, item for item the run's:
// what the bounded mode writes, from the same fates.
TEST_P(ResultsFromFates, AreTheRunsResults) {
    const RunOptions& options = GetParam().options;
    // A fixed seed repeats the same rounds on every execution with the same standard library, so
    // the round number in a failure message is enough to find its lists again.
    std::mt19937 random(11);
    // Near-equal spellings differ by case, sharp s, composition or spacing, so the options decide
    // which of them match. With so few words, repeats and shared items come up often.
    const Strings words = {u"apple", u"Apple", u"pear", u"PEAR", u"stra\u00dfe", u"STRASSE",
                           u"caf\u00e9", u"cafe\u0301", u"", u"x y", u"x  y"};
    for (int round = 0; round < 40; ++round) {
        Strings a;
        Strings b;
        std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
        // The bound is drawn again at each check, so lists lean short and never pass 13 items.
        for (std::size_t i = 0; i < random() % 14; ++i) a.push_back(words[pick(random)]);
        for (std::size_t i = 0; i < random() % 14; ++i) b.push_back(words[pick(random)]);

        Workspace ws;
        ws.SynEdit1 = listOf(a);
        ws.SynEdit2 = listOf(b);
        prepareLists(ws, options);
        test::RecordingHost host;
        ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);

        // Taken from a and b rather than from the workspace, whose lists the run may have changed;
        // the fates therefore index the original items read below.
        const std::vector<std::vector<Fate>> fates = fatesOf({a, b}, options);
        const Strings* inputs[] = {&a, &b};
        for (const ResultInfo& info : kResults) {
            Strings written;
            // For a result that is not built, written stays empty, and the run's list must be
            // empty too.
            if (isBuilt(options, info.result)) {
                // Stretches form the outer loop, so all items of one stretch come before those of
                // the next, each stretch in input order. The mask may hold several fates, and an
                // item is written when the bit of its own fate is among them.
                for (const Stretch& stretch : stretchesOf(info.result)) {
                    for (std::size_t i = 0; i < fates[stretch.input].size(); ++i) {
                        if (fateBit(fates[stretch.input][i]) & stretch.fates) {
                            written.push_back((*inputs[stretch.input])[i]);
                        }
                    }
                }
            }
            EXPECT_EQ(written, valuesOf(ws.*info.list)) << info.cliName << ", round " << round;
        }
    }
}

// The generator restarts in each test, so every row sees the same 40 pairs of lists; a failure in
// one row alone points to its options.
INSTANTIATE_TEST_SUITE_P(
    Options, ResultsFromFates,
    testing::Values(OptionsRow{"Defaults", {}},
                    OptionsRow{"KeepInternalDuplicates", {.stripInternalDuplicates = false}},
                    OptionsRow{"IgnoreCase", {.ignoreCase = true}},
                    OptionsRow{"UnicodeCaseNfcSpaces",
                               {.ignoreCase = true,
                                .unicodeCase = true,
                                .normalForm = NormalForm::Nfc,
                                .ignoreSpaceChanges = true}},
                    OptionsRow{"KeepDuplicatesIgnoreCase",
                               {.stripInternalDuplicates = false, .ignoreCase = true}},
                    OptionsRow{"NoExcluded", {.buildExcluded = false}},
                    OptionsRow{"NoJoined", {.buildJoined = false}}),
    [](const testing::TestParamInfo<OptionsRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace twinlex

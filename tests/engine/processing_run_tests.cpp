/*
 * Runs the engine on small and large in-memory sources and checks the resulting lists, the log
 * lines, the window calls and the cancellation behaviour. Most tests go through run(), which fills
 * a fresh workspace, prepares it and executes once, while a recording host notes what the engine
 * asks of it and can cancel at a chosen moment. Table-driven rows pin results and calls that were
 * worked out by hand. The randomised tests instead compare the engine with a slower reference run,
 * stopped at the same cancellation point. Tests that reuse a workspace or need their own host call
 * prepareLists() and then execute() themselves, in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "EngineTestSupport.h"
#include "engine/ProcessingRun.h"
#include "ReferenceRun.h"
#include "engine/Results.h"

namespace twinlex {
namespace {

using test::listOf;
using test::RecordingHost;
using test::Strings;
using test::valuesOf;

// Carries the workspace out together with the outcome, so that a test can also look at the lists a
// cancelled run leaves behind. The member order matters to the brace initialisation in run().
struct Outcome {
    RunOutcome outcome;
    Workspace ws;
};

// The sources go into the workspace first, then prepareLists() sees them with the options, and
// only then is the engine built. The engine object is a temporary that ends with its statement,
// before the workspace it was given is returned to the caller. The default plan leaves the
// engine's normal thresholds in force, and the big-list tests pass their own.
Outcome run(const Strings& source1, const Strings& source2, const RunOptions& options,
            RecordingHost& host, const NumberingPlan& plan = {}) {
    // The outcome is a placeholder until execute() returns. The empty workspace means that nothing
    // can carry over from one call to the next.
    Outcome o{RunOutcome::Cancelled, {}};
    o.ws.SynEdit1 = listOf(source1);
    o.ws.SynEdit2 = listOf(source2);
    prepareLists(o.ws, options);
    o.outcome = ProcessingRun(o.ws, options, host, plan).execute();
    return o;
}

// The mode stays at its default, as do trim and the two build switches, so a row that uses this
// helper varies in stripping and letter case alone.
RunOptions lines(bool strip = true, bool ignoreCase = false) {
    RunOptions o;
    o.stripInternalDuplicates = strip;
    o.ignoreCase = ignoreCase;
    return o;
}

// The five results of the worked examples.
struct Results {
    // The rows below fill these five by position, so changing their order would silently change
    // what each row expects. An empty pair of braces stands for five empty lists.
    Strings duplicates, excluded1, excluded2, joinedWithDupes, joinedWithoutDupes;
};

// Must list the workspace members in the field order of Results. The types are the same for each
// field, so the compiler would not notice a swap.
Results resultsOf(const Workspace& ws) {
    return {valuesOf(ws.SynEditDuplicates), valuesOf(ws.SynEditfile1noDuplicates),
            valuesOf(ws.SynEditfile2noDuplicates), valuesOf(ws.SynEditJoinedWithDupes),
            valuesOf(ws.SynEditJoinedWithNoDupes)};
}

// Two such lines agree in their first 39,999 units and differ in the last, so a comparison or hash
// that stopped early, or kept the length in 15 bits, would take them for equal.
std::u16string longLine(char16_t last) {
    std::u16string line(40000, u'w');
    line.back() = last;
    return line;
}

// One worked example: two sources, the options, and the five lists expected from a completed run.
// The name becomes the last part of the test's name.
struct ResultsRow {
    const char* name;
    Strings list1, list2;
    RunOptions options;
    Results expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failure would print the raw bytes of the row.
void PrintTo(const ResultsRow& row, std::ostream* os) { *os << row.name; }

class RunResults : public testing::TestWithParam<ResultsRow> {};

TEST_P(RunResults, FiveResults) {
    // The parameter lives as long as the test, so holding a reference to it is enough.
    const ResultsRow& row = GetParam();
    RecordingHost host;
    const Outcome o = run(row.list1, row.list2, row.options, host);
    // Stops here when the run did not complete, since the lists of a cancelled run are partial and
    // five further mismatches would only hide the cause.
    ASSERT_EQ(o.outcome, RunOutcome::Completed);
    const Results got = resultsOf(o.ws);
    EXPECT_EQ(got.duplicates, row.expected.duplicates);
    EXPECT_EQ(got.excluded1, row.expected.excluded1);
    EXPECT_EQ(got.excluded2, row.expected.excluded2);
    EXPECT_EQ(got.joinedWithDupes, row.expected.joinedWithDupes);
    EXPECT_EQ(got.joinedWithoutDupes, row.expected.joinedWithoutDupes);
}

// The joined list starts with the duplicates as they stand and then adds each excluded item once.
// In RepeatInList1 the duplicates a, a are both kept and b follows. In List2Empty b, b is excluded
// from list 1 but is joined as a single b. The version without duplicates adds the excluded items
// once too: JoinedAddsEachItemOnce turns p, p and r, r, s into p, r, s. The lambda at the end
// supplies the test names, which must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunResults,
    testing::Values(
        ResultsRow{"RepeatInList1", {u"a", u"a", u"b"}, {u"a"}, lines(false),
                   {{u"a", u"a"}, {u"b"}, {}, {u"a", u"a", u"b"}, {u"b"}}},
        ResultsRow{"List2Empty", {u"b", u"b"}, {}, lines(false),
                   {{}, {u"b", u"b"}, {}, {u"b"}, {u"b"}}},
        ResultsRow{"IgnoreCaseKeepsList1Case", {u"Cat"}, {u"cat", u"dog"}, lines(true, true),
                   {{u"Cat"}, {}, {u"dog"}, {u"Cat", u"dog"}, {u"dog"}}},
        ResultsRow{"CaseCounts", {u"Cat"}, {u"cat", u"dog"}, lines(true, false),
                   {{}, {u"Cat"}, {u"cat", u"dog"}, {u"Cat", u"cat", u"dog"},
                    {u"Cat", u"cat", u"dog"}}},
        ResultsRow{"BothEmpty", {}, {}, lines(), {}},
        // Stripping keeps last occurrences, in their order, with the last one's case.
        ResultsRow{"StripKeepsLastOccurrences", {u"a", u"b", u"a", u"c", u"b"}, {}, lines(),
                   {{}, {u"a", u"c", u"b"}, {}, {u"a", u"c", u"b"}, {u"a", u"c", u"b"}}},
        ResultsRow{"StripTriple", {u"x", u"x", u"x"}, {}, lines(), {{}, {u"x"}, {}, {u"x"}, {u"x"}}},
        ResultsRow{"StripIgnoringCase", {u"Apple", u"APPLE", u"pear"}, {}, lines(true, true),
                   {{}, {u"APPLE", u"pear"}, {}, {u"APPLE", u"pear"}, {u"APPLE", u"pear"}}},
        ResultsRow{"StripBlankItems", {u"", u"x", u""}, {}, lines(),
                   {{}, {u"x", u""}, {}, {u"x", u""}, {u"x", u""}}},
        ResultsRow{"EmptyLastLinesAreCommon", {u"a", u""}, {u"b", u""}, lines(),
                   {{u""}, {u"a"}, {u"b"}, {u"", u"a", u"b"}, {u"a", u"b"}}},
        // Lines past 2^15 units: one differs from another only in its last unit.
        ResultsRow{"LongLines", {longLine(u'a'), longLine(u'b'), u"c"}, {longLine(u'b'), longLine(u'c')},
                   lines(),
                   {{longLine(u'b')}, {longLine(u'a'), u"c"}, {longLine(u'c')},
                    {longLine(u'b'), longLine(u'a'), u"c", longLine(u'c')},
                    {longLine(u'a'), u"c", longLine(u'c')}}},
        // With repeats left in, a list-2 item equal to a list-1 repeat is not joined again.
        ResultsRow{"JoinedAddsEachItemOnce", {u"p", u"q", u"p"}, {u"r", u"q", u"r", u"s"},
                   lines(false),
                   {{u"q"}, {u"p", u"p"}, {u"r", u"r", u"s"}, {u"q", u"p", u"r", u"s"},
                    {u"p", u"r", u"s"}}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// Here the excluded lists are b, d and e, f, so the joined list has to be b, d, e, f: list 1's
// items first, each list in its own order. This equality holds because neither source repeats an
// item. With repeats left in, the joined list would add an item once where the excluded list has
// it several times.
TEST(ProcessingRun, WithoutRepeatsJoinedWithoutDuplicatesIsBothExcluded) {
    RecordingHost host;
    const Outcome o = run({u"a", u"b", u"c", u"d"}, {u"c", u"e", u"a", u"f"}, lines(), host);
    Strings both = valuesOf(o.ws.SynEditfile1noDuplicates);
    for (const auto& item : valuesOf(o.ws.SynEditfile2noDuplicates)) both.push_back(item);
    EXPECT_EQ(valuesOf(o.ws.SynEditJoinedWithNoDupes), both);
}

// The expected calls are the complete sequence as the recording host writes it, log lines and
// window calls mixed, so their relative order is checked as well.
struct CallsRow {
    const char* name;
    RunOptions options;
    std::vector<std::string> calls;
};

void PrintTo(const CallsRow& row, std::ostream* os) { *os << row.name; }

// Starts from the default options and lets the caller change a few. The parameter is a plain
// function pointer, so only lambdas that capture nothing can be passed.
RunOptions with(void (*set)(RunOptions&)) {
    RunOptions o;
    set(o);
    return o;
}

class RunCalls : public testing::TestWithParam<CallsRow> {};

// Which lines are logged, and which panes and pages are touched, depends only on the options.
TEST_P(RunCalls, LogAndWindowCallsForEmptySources) {
    // With empty sources no item can add calls of its own, which leaves just the calls that come
    // from the steps themselves.
    RecordingHost host;
    const Outcome o = run({}, {}, GetParam().options, host);
    EXPECT_EQ(o.outcome, RunOutcome::Completed);
    EXPECT_EQ(host.calls, GetParam().calls);
    // Empty sources must also give empty working lists and results, not lists holding one blank
    // item.
    for (const ItemList* list : {&o.ws.SynEditTemp1, &o.ws.SynEditTemp2, &o.ws.SynEditDuplicates,
                                 &o.ws.SynEditJoinedWithDupes}) {
        EXPECT_TRUE(list->empty());
    }
}

// The part shared by the rows that strip and build everything. Page 1 is selected after the
// comparison, page 2 once both excluded lists are done, and page 3 after the joined list with
// duplicates but before the one without. That last list is therefore still unfinished when its
// page is shown.
const std::vector<std::string> kStripAndCompare = {
    "log Checking for duplicates...",
    "log Strip Internal Duplicates in File 1 (duplicates inside the file itself)...",
    "log Strip Internal Duplicates in File 2 (duplicates inside the file itself)...",
    "page 1",
    "log Preparing file 1 with duplicates excluded...",
    "log Preparing file 2 with duplicates excluded...",
    "page 2",
    "log Build joined version with duplicates included once...",
    "page 3",
    "log Build joined version with duplicates excluded...",
    "log Done.",
};

// Takes the first list by value because it is extended and returned, which leaves the shared tail
// untouched for the other rows.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Word and comma modes put a preprocessing stage before the shared tail. Its order differs between
// the files: pane 1 is hidden before its log line, pane 2 after it. Comma items move no caret. The
// two IgnoreTrim rows show no trim lines, because trimming belongs to line mode alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunCalls,
    testing::Values(
        CallsRow{"Defaults", RunOptions{}, kStripAndCompare},
        CallsRow{"Words", with([](RunOptions& o) { o.mode = ItemMode::Words; }),
                 concat({"hide 1", "log Preprocessing File 1 ...", "caret 1 1,1", "show 1",
                         "log Preprocessing File 2 ...", "hide 2", "caret 2 1,1", "show 2"},
                        kStripAndCompare)},
        CallsRow{"WordsIgnoreTrim",
                 with([](RunOptions& o) { o.mode = ItemMode::Words, o.trim = true; }),
                 concat({"hide 1", "log Preprocessing File 1 ...", "caret 1 1,1", "show 1",
                         "log Preprocessing File 2 ...", "hide 2", "caret 2 1,1", "show 2"},
                        kStripAndCompare)},
        CallsRow{"CommaItemsIgnoreTrim",
                 with([](RunOptions& o) { o.mode = ItemMode::CommaItems, o.trim = true; }),
                 concat({"hide 1", "log Preprocessing File 1 ...", "show 1",
                         "log Preprocessing File 2 ...", "hide 2", "show 2"},
                        kStripAndCompare)},
        CallsRow{"Trim", with([](RunOptions& o) { o.trim = true; }),
                 concat({"log Trim leadin/end spaces in File 1...",
                         "log Trim leadin/end spaces in File 2..."},
                        kStripAndCompare)},
        CallsRow{"NoStrip", with([](RunOptions& o) { o.stripInternalDuplicates = false; }),
                 {"log Checking for duplicates...", "page 1",
                  "log Preparing file 1 with duplicates excluded...",
                  "log Preparing file 2 with duplicates excluded...", "page 2",
                  "log Build joined version with duplicates included once...", "page 3",
                  "log Build joined version with duplicates excluded...", "log Done."}},
        CallsRow{"NothingOptional",
                 with([](RunOptions& o) {
                     // With both build steps off their log lines disappear, and so do the
                     // selections of pages 2 and 3.
                     o.stripInternalDuplicates = false, o.buildExcluded = false,
                     o.buildJoined = false;
                 }),
                 {"log Checking for duplicates...", "page 1", "log Done."}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// A workspace can be used for several runs, so a step that is switched off still has to empty its
// lists. Otherwise the user would see results of an earlier run beside the new ones.
TEST(ProcessingRun, ClearsStaleResultsAndDisabledOnes) {
    Workspace ws;
    ws.SynEdit1 = listOf({u"a", u"b"});
    ws.SynEdit2 = listOf({u"b"});
    for (ItemList* result : {&ws.SynEditDuplicates, &ws.SynEditfile1noDuplicates,
                             &ws.SynEditfile2noDuplicates, &ws.SynEditJoinedWithDupes,
                             &ws.SynEditJoinedWithNoDupes}) {
        *result = listOf({u"stale"});
    }
    // Stripping stays on by default. The comparison still runs and replaces the stale duplicates
    // with b, while the other four lists must end up empty.
    RunOptions options;
    options.buildExcluded = false;
    options.buildJoined = false;
    RecordingHost host;
    prepareLists(ws, options);
    ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);
    EXPECT_EQ(valuesOf(ws.SynEditDuplicates), (Strings{u"b"}));
    EXPECT_TRUE(ws.SynEditfile1noDuplicates.empty());
    EXPECT_TRUE(ws.SynEditfile2noDuplicates.empty());
    EXPECT_TRUE(ws.SynEditJoinedWithDupes.empty());
    EXPECT_TRUE(ws.SynEditJoinedWithNoDupes.empty());
}

// The words of list 1 are the, cat, the, dog. Stripping keeps the last of each, which gives cat,
// the, dog, and only dog is also a word of list 2.
TEST(ProcessingRun, WordsModeCompareWordsAndMoveTheCaret) {
    RunOptions options;
    options.mode = ItemMode::Words;
    RecordingHost host;
    const Outcome o = run({u"the cat, the dog"}, {u"a dog", u"x"}, options, host);
    EXPECT_EQ(valuesOf(o.ws.SynEditTemp1), (Strings{u"cat", u"the", u"dog"}));
    EXPECT_EQ(valuesOf(o.ws.SynEditDuplicates), (Strings{u"dog"}));
    // Splitting into words fills the temporary list and must leave the source text as the user
    // wrote it.
    EXPECT_EQ(valuesOf(o.ws.SynEdit1), (Strings{u"the cat, the dog"}));
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "caret 1 17,1"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "caret 2 1,2"), host.calls.end());
}

// The pane is hidden while its words are gathered, so a cancel in the middle has to show it again
// or it would stay invisible.
TEST(ProcessingRun, CancelDuringWalkShowsThePaneAgainAndStops) {
    RunOptions options;
    options.mode = ItemMode::Words;
    RecordingHost host;
    // The second cancellation point falls when two words have been gathered: one and two are kept,
    // three is not.
    host.cancelAtPoint = 2;
    const Outcome o = run({u"one two three"}, {u"x"}, options, host);
    EXPECT_EQ(o.outcome, RunOutcome::Cancelled);
    // The exact sequence also proves that file 2 was never begun, since neither its log line nor a
    // call for pane 2 appears.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hide 1", "log Preprocessing File 1 ...",
                                                    "caret 1 5,1", "show 1"}));
    EXPECT_EQ(valuesOf(o.ws.SynEditTemp1), (Strings{u"one", u"two"}));
    EXPECT_TRUE(o.ws.SynEditTemp2.empty());
}

TEST(ProcessingRun, CancelDuringStripOfList1LeavesTheKeptPartInBoth) {
    RecordingHost host;
    host.cancelAtPoint = 3;
    const Outcome o = run({u"a", u"b", u"a", u"c", u"b"}, {u"b", u"b"}, lines(), host);
    EXPECT_EQ(o.outcome, RunOutcome::Cancelled);
    // Of a, b, a only the second a has no equal item after it in the whole list.
    EXPECT_EQ(valuesOf(o.ws.SynEditTemp1), (Strings{u"a"}));
    // The a here is no match between the lists, as list 2 holds only b. The strip collects the
    // items it keeps in the duplicates list, and a cancel leaves them there as well as in list 1.
    EXPECT_EQ(valuesOf(o.ws.SynEditDuplicates), (Strings{u"a"}));
    // List 2 is stripped after list 1, so it still has both of its items.
    EXPECT_EQ(valuesOf(o.ws.SynEditTemp2), (Strings{u"b", u"b"}));
}

// A cancel the host takes while the run builds its classes stops that work at once, and the run
// leaves what a cancel at the step's first cancellation point leaves, never ending with "Done.".
TEST(ProcessingRun, CancelTakenWhileKeptAliveStopsTheRun) {
    // Ten thousand items with just 26 different values: enough work for the engine to call
    // keepAlive() several times, with repeats in plenty.
    Strings big;
    for (int i = 0; i < 10000; ++i) big.push_back(u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
    Strings unique = big;
    unique[0] = u"only in one list";
    // The three settings move the first heavy work to different steps, so the cancel arrives in a
    // different one each time.
    for (const int settings : {0, 1, 2}) {
        // Stripped; not stripped; neither stripped nor excluded, so the joined step numbers.
        RunOptions options = lines(settings == 0);
        options.buildExcluded = settings != 2;
        for (int shape = 0; shape < 4; ++shape) {
            SCOPED_TRACE("settings " + std::to_string(settings) + ", shape " + std::to_string(shape));
            // Both full; list 1 empty; list 2 empty; a first item found in neither list again.
            const Strings list1 = shape == 1 ? Strings{} : shape == 3 ? unique : big;
            // Shapes 1 and 2 leave one side empty, and shape 3 gives list 1 a first item that no
            // other item equals. The rest of the work must stop just as early in these cases.
            const Strings list2 = shape == 2 ? Strings{} : big;
            RecordingHost host;
            host.cancelInKeepAlive = true;
            const Outcome o = run(list1, list2, options, host);
            // The same run without a cancel shows how much work there would have been, so the
            // limit below needs no fixed number.
            RecordingHost uncancelled;
            run(list1, list2, options, uncancelled);
            EXPECT_GT(host.keepAlives, 0u);
            // The cancelled run must make fewer than a quarter of the full run's calls. If the
            // full run makes 100, at most 24 are allowed.
            EXPECT_LT(host.keepAlives * 4, uncancelled.keepAlives) << "work went on after the cancel";
            EXPECT_EQ(o.outcome, RunOutcome::Cancelled);
            EXPECT_NE(host.log.back(), "Done.");

            // A run cancelled at its first cancellation point serves as the model: same log, same
            // number of points, same lists.
            RecordingHost atFirst;
            atFirst.cancelAtPoint = 1;
            const Outcome expected = run(list1, list2, options, atFirst);
            EXPECT_EQ(host.log, atFirst.log);
            EXPECT_EQ(host.points, atFirst.points);
            // Pointers to members let one loop read the same list from both workspaces, and the
            // label tells which one differs.
            for (const auto& [name, list] : {std::pair{"list 1", &Workspace::SynEditTemp1},
                                             {"list 2", &Workspace::SynEditTemp2},
                                             {"duplicates", &Workspace::SynEditDuplicates},
                                             {"excluded 1", &Workspace::SynEditfile1noDuplicates},
                                             {"excluded 2", &Workspace::SynEditfile2noDuplicates},
                                             {"joined", &Workspace::SynEditJoinedWithDupes}}) {
                EXPECT_EQ(valuesOf(o.ws.*list), valuesOf(expected.ws.*list)) << name;
            }
        }
    }
}

// Lists large enough for the big-table path (hashed once, table sized from a count): numbers
// against the even ones, each twice; with Ignore Case, list 2 in capitals.
TEST(ProcessingRun, LargeListsFollowTheSameRules) {
    // The items run from k0 to k99999, half of them even. List 1 has each number once, so
    // stripping has nothing to remove from it.
    constexpr int n = 100'000;
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase ? "ignoring case" : "case sensitive");
        Strings numbers;
        Strings evens;
        Strings odds;
        Strings evensTwice;
        for (int i = 0; i < n; ++i) {
            std::u16string item = u"k";
            for (char c : std::to_string(i)) item.push_back(static_cast<char16_t>(c));
            numbers.push_back(item);
            (i % 2 == 0 ? evens : odds).push_back(item);
        }
        // The even numbers are appended as a whole twice, so a repeat lies 50,000 items behind its
        // first occurrence and not next to it. Stripping has to bring list 2 back to 50,000 items.
        for (int round = 0; round < 2; ++round) {
            for (std::u16string item : evens) {
                // List 2 gets K where list 1 has k. The duplicates are still expected with the
                // small k, which shows that they take their spelling from list 1.
                if (ignoreCase) item[0] = u'K';
                evensTwice.push_back(item);
            }
        }
        RecordingHost host;
        const Outcome o = run(numbers, evensTwice, lines(true, ignoreCase), host);
        ASSERT_EQ(o.outcome, RunOutcome::Completed);
        EXPECT_EQ(valuesOf(o.ws.SynEditDuplicates), evens);
        EXPECT_EQ(valuesOf(o.ws.SynEditfile1noDuplicates), odds);
        EXPECT_TRUE(o.ws.SynEditfile2noDuplicates.empty());
        EXPECT_EQ(valuesOf(o.ws.SynEditJoinedWithNoDupes), odds);
        // The 50,000 duplicates plus the 50,000 odd numbers left over from list 1 give 100,000;
        // list 2 adds nothing.
        EXPECT_EQ(o.ws.SynEditJoinedWithDupes.count(), static_cast<std::size_t>(n));
    }
}

// The results the table marks final with their page are final when the page is selected: copies
// taken then (which share the items) hold the final results, whatever the run does after.
class SnapshotHost : public RecordingHost {
public:
    // Has to point to the workspace of the run before execute() is called, because selectPage()
    // reads the lists through it.
    const Workspace* ws = nullptr;
    // Each entry pairs the address of the live list with a copy from the moment its page was
    // selected. The addresses stay valid only as long as the workspace does.
    std::vector<std::pair<const ItemList*, ItemList>> copies;

    void selectPage(Page page) override {
        RecordingHost::selectPage(page);
        for (const ResultInfo& info : kResults) {
            // Skips results of other pages and those the table does not promise to be final yet,
            // such as one still being built when its page appears.
            if (info.page != page || !info.finalWithPage) continue;
            const ItemList& list = ws->*info.list;
            copies.emplace_back(&list, list);
        }
    }
};

TEST(ProcessingRun, ResultsAreFinalWhenTheirPageIsSelected) {
    // Repeats, different letter cases and lines of several words give each mode something to strip
    // and to match.
    const Strings list1 = {u"b a", u"c", u"a", u"d e", u"c", u"F", u"g"};
    const Strings list2 = {u"e", u"a b", u"f", u"x", u"c", u"x", u"y z"};
    for (const ItemMode mode : {ItemMode::Lines, ItemMode::Words, ItemMode::CommaItems}) {
        for (const bool strip : {true, false}) {
            for (const bool excluded : {true, false}) {
                for (const bool joined : {true, false}) {
                    RunOptions options = lines(strip, /*ignoreCase=*/true);
                    options.mode = mode;
                    options.buildExcluded = excluded;
                    options.buildJoined = joined;
                    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " strip "
                                                    << strip << " excluded " << excluded << " joined " << joined);
                    Workspace ws;
                    ws.SynEdit1 = listOf(list1);
                    ws.SynEdit2 = listOf(list2);
                    SnapshotHost host;
                    host.ws = &ws;
                    prepareLists(ws, options);
                    ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);
                    // One copy for the duplicates, two for the excluded lists and one for the
                    // joined list with duplicates: four with everything on, one with both builds
                    // off. The joined list without duplicates is built after page 3 is selected
                    // and so is not among them.
                    EXPECT_EQ(host.copies.size(), 1u + (excluded ? 2 : 0) + (joined ? 1 : 0));
                    // Compares the early copy with the list as it is after the run. A later step
                    // that still changed a published result would show up here.
                    for (const auto& [list, copy] : host.copies) EXPECT_EQ(valuesOf(copy), valuesOf(*list));
                }
            }
        }
    }
}

// A loaded text holds its lines one byte a unit when they fit, so one source may be held narrow
// and the other wide (a single character past U+00FF does it), and the words of a wide line are
// wide whatever their units. None of that may change a result.
TEST(ProcessingRun, ResultsDoNotDependOnHowTextsAreHeld) {
    // Makes a line of more than 64 units with accented letters that still fit in one byte, so the
    // same text can be held either way.
    const std::u16string longLine =
        u"r\u00e9sum\u00e9 of a line longer than sixty-four units, with words: caf\u00e9 Apple";
    const Strings list1 = {u"Apple pie", u"caf\u00e9", u"na\u00efve x", longLine, u"Apple pie",
                           u"  tail  ", u"\u00ff"};
    // The euro sign and the letter at U+0100 do not fit in one byte, while U+00FF is the last that
    // does. The capitals in PIE matter only when case is ignored, and the quoted item gives comma
    // mode doubled quotes to read.
    const Strings list2 = {u"apple PIE", u"\u20ac caf\u00e9", u"na\u00efve x", longLine,
                           u"tail", u"\u00ff", u"\u0100", u"\"x, \"\"y\"\"\", caf\u00e9"};
    for (const ItemMode mode : {ItemMode::Lines, ItemMode::Words, ItemMode::CommaItems}) {
        for (const bool ignoreCase : {false, true}) {
            for (const bool trim : {false, true}) {
                RunOptions options = lines(/*strip=*/true, ignoreCase);
                options.mode = mode;
                // Trimming is asked for in line mode alone, since the other modes ignore it.
                options.trim = trim && mode == ItemMode::Lines;
                std::vector<Results> results;
                // Bit 0 widens list 1 and bit 1 widens list 2. A value of 2, for example, keeps
                // the ordinary form for list 1 and makes list 2 wide; 3 makes both wide.
                for (const int held : {0, 1, 2, 3}) {
                    Workspace ws;
                    ws.SynEdit1 = held & 1 ? test::wideListOf(list1) : listOf(list1);
                    ws.SynEdit2 = held & 2 ? test::wideListOf(list2) : listOf(list2);
                    RecordingHost host;
                    prepareLists(ws, options);
                    ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);
                    results.push_back(resultsOf(ws));
                }
                SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " ignore case "
                                                << ignoreCase << " trim " << trim);
                // Guards the comparison itself: if no item matched in any form, the four runs
                // could agree on empty duplicates without testing a match.
                EXPECT_FALSE(results[0].duplicates.empty());
                // Run 0, with neither list widened, is the yardstick for the other three.
                for (std::size_t k = 1; k < results.size(); ++k) {
                    EXPECT_EQ(results[k].duplicates, results[0].duplicates) << "held " << k;
                    EXPECT_EQ(results[k].excluded1, results[0].excluded1) << "held " << k;
                    EXPECT_EQ(results[k].excluded2, results[0].excluded2) << "held " << k;
                    EXPECT_EQ(results[k].joinedWithDupes, results[0].joinedWithDupes) << "held " << k;
                    EXPECT_EQ(results[k].joinedWithoutDupes, results[0].joinedWithoutDupes) << "held " << k;
                }
            }
        }
    }
}

// A cancelled run leaves partial lists in the workspace. After prepareLists() the next run on it
// must not let them show in its results.
TEST(ProcessingRun, SecondRunAfterACancelGivesTheSameResults) {
    Workspace ws;
    ws.SynEdit1 = listOf({u"a b", u"c a"});
    ws.SynEdit2 = listOf({u"b", u"d"});
    RunOptions options;
    options.mode = ItemMode::Words;
    RecordingHost cancelling;
    // The twelfth point must lie within the run for these sources. The assertion below fails if
    // the run completes before reaching it.
    cancelling.cancelAtPoint = 12;
    prepareLists(ws, options);
    ASSERT_EQ(ProcessingRun(ws, options, cancelling).execute(), RunOutcome::Cancelled);

    RecordingHost host;
    // Preparing again is part of starting a run, also when the workspace has been prepared before.
    prepareLists(ws, options);
    ASSERT_EQ(ProcessingRun(ws, options, host).execute(), RunOutcome::Completed);
    RecordingHost freshHost;
    // The same sources in a new workspace give the results that the reused one has to match.
    const Outcome fresh = run({u"a b", u"c a"}, {u"b", u"d"}, options, freshHost);
    const Results again = resultsOf(ws);
    const Results expected = resultsOf(fresh.ws);
    EXPECT_EQ(again.duplicates, expected.duplicates);
    EXPECT_EQ(again.excluded1, expected.excluded1);
    EXPECT_EQ(again.excluded2, expected.excluded2);
    EXPECT_EQ(again.joinedWithDupes, expected.joinedWithDupes);
    EXPECT_EQ(again.joinedWithoutDupes, expected.joinedWithoutDupes);
}

// Runs the engine and then the reference run on the same sources, cancelled where `host` says,
// and asserts that they agree on every list, log line and window call. A cancel in keepAlive()
// stands for one at the cancellation point that follows it.
void expectAgreesWithTheLiteralScans(const Strings (&sources)[2], const RunOptions& options,
                                     const NumberingPlan& plan, RecordingHost& host,
                                     const std::string& where) {
    const Outcome got = run(sources[0], sources[1], options, host, plan);
    // Read after the run, because a cancel taken in keepAlive() is known only then. If four points
    // had been passed when it was taken, the reference is cancelled at point 5. Zero means that
    // the reference runs to its end.
    const std::size_t cancelAt = host.cancelAtPoint       ? *host.cancelAtPoint
                                 : host.cancelRequested ? host.pointsBeforeCancel + 1
                                                        : 0;
    test::ReferencePanes ref;
    ref.SynEdit1 = sources[0];
    ref.SynEdit2 = sources[1];
    const test::ReferenceResult expected = test::referenceRun(ref, options, cancelAt);
    // These assertions leave only this function when they fail, so callers have to check
    // HasFatalFailure() before they go on.
    ASSERT_EQ(got.outcome == RunOutcome::Cancelled, expected.cancelled) << where;
    ASSERT_EQ(host.points, expected.points) << where;
    ASSERT_EQ(host.calls, expected.calls) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEdit1), ref.SynEdit1) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditTemp1), ref.SynEditTemp1) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditTemp2), ref.SynEditTemp2) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditDuplicates), ref.SynEditDuplicates) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditfile1noDuplicates), ref.SynEditfile1noDuplicates) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditfile2noDuplicates), ref.SynEditfile2noDuplicates) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditJoinedWithDupes), ref.SynEditJoinedWithDupes) << where;
    ASSERT_EQ(valuesOf(got.ws.SynEditJoinedWithNoDupes), ref.SynEditJoinedWithNoDupes) << where;
}

// The reference's number of cancellation points of an uncancelled run.
std::size_t referencePoints(const Strings (&sources)[2], const RunOptions& options) {
    test::ReferencePanes ref;
    ref.SynEdit1 = sources[0];
    ref.SynEdit2 = sources[1];
    return test::referenceRun(ref, options, 0).points;
}

// Every list, log line and window call, after a complete run and after a cancel at each
// cancellation point, against the literal scans of the reference run.
void checkEveryCancel(const Strings (&sources)[2], const RunOptions& options, const std::string& round) {
    const std::size_t totalPoints = referencePoints(sources, options);
    // Zero is the complete run, and the last value cancels at the final point. A run with three
    // points is therefore executed four times.
    for (std::size_t cancelAt = 0; cancelAt <= totalPoints; ++cancelAt) {
        RecordingHost host;
        if (cancelAt > 0) host.cancelAtPoint = cancelAt;
        expectAgreesWithTheLiteralScans(sources, options, {}, host,
                                        round + ", cancel at " + std::to_string(cancelAt));
        // Ends at the first mismatch, as later cancels would most likely repeat it and bury the
        // message.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(ProcessingRun, AgreesWithTheLiteralScansAtEveryCancel) {
    const std::vector<std::u16string> pieces = {u"a", u"A", u"b", u"B", u"ab", u"aB", u"",
                                                u" ", u"a b", u"x,A", u"\u00e9", u"\u00c9",
                                                u" a", u"b ", u"\t"};
    // Comma items read quotes too.
    const std::vector<std::u16string> commaPieces = {u"\"", u"\"a,", u"\"\"", u" \"b\" ", u", ,"};
    // The fixed seed makes a failing round come back when the test is run again, and the round
    // number in the message finds it.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> commaPiece(0, pieces.size() + commaPieces.size() - 1);
    // Length 0 is included, so empty sources turn up on either side or on both.
    std::uniform_int_distribution<std::size_t> length(0, 6);
    std::bernoulli_distribution coin;
    for (int round = 0; round < 250; ++round) {
        Strings sources[2];
        for (auto& source : sources) {
            source.resize(length(rng));
            // Joining two pieces from a small set makes equal items common: a with b gives the
            // same line as ab with the empty piece. Pieces that differ only in case or in outer
            // blanks put the options to work.
            for (auto& line : source) line = pieces[piece(rng)] + pieces[piece(rng)];
        }
        RunOptions options;
        options.mode = coin(rng) ? ItemMode::Words : ItemMode::Lines;
        // Drawn for word mode as well, where it must make no difference.
        options.trim = coin(rng);
        options.stripInternalDuplicates = coin(rng);
        options.buildExcluded = coin(rng);
        options.buildJoined = coin(rng);
        options.ignoreCase = coin(rng);
        checkEveryCancel(sources, options, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
    // The same for comma items, on their own rounds so the rounds above stay as they were.
    for (int round = 0; round < 150; ++round) {
        Strings sources[2];
        const auto anyPiece = [&] {
            // One draw covers both tables. With 15 common pieces and 5 comma pieces, k runs from 0
            // to 19, and 15 is the first of the comma pieces.
            const std::size_t k = commaPiece(rng);
            return k < pieces.size() ? pieces[k] : commaPieces[k - pieces.size()];
        };
        for (auto& source : sources) {
            source.resize(length(rng));
            // Three pieces a line let a quote opened in one piece be closed, or left open, by a
            // later one.
            for (auto& line : source) line = anyPiece() + anyPiece() + anyPiece();
        }
        RunOptions options;
        options.mode = ItemMode::CommaItems;
        options.trim = coin(rng);
        options.stripInternalDuplicates = coin(rng);
        options.buildExcluded = coin(rng);
        options.buildJoined = coin(rng);
        options.ignoreCase = coin(rng);
        checkEveryCancel(sources, options, "comma round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// The paths that by default only lists of millions take, forced on a few items by a small
// plan: the keys counted before the table is made, and the table filled in one, two or four
// passes. Each run is cancelled at every cancellation point, in both strips and every step
// after, and in every keepAlive(), where the work in hand stops early and the run leaves what
// its next cancellation point would have.
struct BigPathCase {
    // The mode and letter case of one instance; the plans and the sources are varied inside the
    // test.
    const char* name;
    ItemMode mode;
    bool ignoreCase;
};

void PrintTo(const BigPathCase& row, std::ostream* os) { *os << row.name; }

class BigListPaths : public testing::TestWithParam<BigPathCase> {};

TEST_P(BigListPaths, AgreeWithTheLiteralScansAtEveryCancel) {
    const BigPathCase& c = GetParam();
    // The first plan is the default and serves as a control. The others start counting at very
    // short lists, and their second number sets the passes: a huge limit leaves one, a limit of 0
    // forces four, and 160 lies near the sizes made here, so that some rounds take one pass and
    // others two.
    const struct {
        const char* name;
        NumberingPlan plan;
    } plans[] = {
        {"sampled", {}},
        {"counted, one pass", {2, std::size_t{1} << 40}},
        {"counted, one or two passes", {2, 160}},
        {"counted, four passes", {2, 0}},
    };
    // Repeats within and across the lists, in other letter cases too.
    const std::vector<std::u16string> pieces = {u"a", u"A", u"b", u"B", u"ab", u"aB", u"",
                                                u"c", u"a b", u"x,A", u"\u00e9", u"\u00c9",
                                                u"d", u"C", u"e f"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    // At least two items on each side, so no round is spent on an empty source.
    std::uniform_int_distribution<std::size_t> length(2, 9);
    std::bernoulli_distribution coin;
    for (const auto& [planName, plan] : plans) {
        for (int round = 0; round < 40; ++round) {
            Strings sources[2];
            for (auto& source : sources) {
                source.resize(length(rng));
                for (auto& line : source) line = pieces[piece(rng)] + pieces[piece(rng)];
            }
            RunOptions options;
            options.mode = c.mode;
            options.ignoreCase = c.ignoreCase;
            // Stripping is left at its default, which is on, so that both strips are part of each
            // run.
            options.buildExcluded = coin(rng);
            options.buildJoined = coin(rng);
            const std::string name = std::string(planName) + ", round " + std::to_string(round);

            // The plan may change how the engine works but not its cancellation points, so the
            // reference needs no plan.
            const std::size_t totalPoints = referencePoints(sources, options);
            for (std::size_t cancelAt = 0; cancelAt <= totalPoints; ++cancelAt) {
                RecordingHost host;
                if (cancelAt > 0) host.cancelAtPoint = cancelAt;
                expectAgreesWithTheLiteralScans(sources, options, plan, host,
                                                name + ", cancel at point " + std::to_string(cancelAt));
                if (HasFatalFailure()) return;
            }
            // The reference has no keepAlive(), so the number of calls is taken from a complete
            // engine run. It has to use the same plan, because the plan decides how the work is
            // divided.
            RecordingHost uncancelled;
            (void)run(sources[0], sources[1], options, uncancelled, plan);
            // Counts from 1, as the complete run was already compared above. With 5 points and 3
            // calls, a round makes 6 comparisons in the first loop and 3 in this one.
            for (std::size_t k = 1; k <= uncancelled.keepAlives; ++k) {
                RecordingHost host;
                host.cancelAtKeepAlive = k;
                expectAgreesWithTheLiteralScans(sources, options, plan, host,
                                                name + ", cancel in keepAlive " + std::to_string(k));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Each case runs through the four plans with 40 rounds each. The generator is seeded inside the
// test, so a case gives the same sources whether it runs alone or with the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, BigListPaths,
    testing::Values(BigPathCase{"lines", ItemMode::Lines, false},
                    BigPathCase{"lines_ignoring_case", ItemMode::Lines, true},
                    BigPathCase{"words", ItemMode::Words, false},
                    BigPathCase{"words_ignoring_case", ItemMode::Words, true},
                    BigPathCase{"comma_items", ItemMode::CommaItems, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace twinlex

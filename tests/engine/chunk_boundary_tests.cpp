#include <gtest/gtest.h>

#include <map>
#include <random>

#include "EngineTestSupport.h"
#include "engine/ProcessingRun.h"
#include "ReferenceRun.h"

// The steps handle their items in chunks of a few hundred ahead of the cancellation points and
// undo what lies past a cancel. Lists longer than a chunk, cancelled around the chunk borders of
// every step, must leave exactly what the literal scans leave.

namespace twinlex {
namespace {

using test::listOf;
using test::RecordingHost;
using test::Strings;
using test::valuesOf;

// Also notes which step and item each cancellation point belongs to.
class StepRecordingHost : public RecordingHost {
public:
    std::vector<std::pair<RunStep, std::size_t>> where;
    bool cancellationPoint(RunStep step, std::size_t done, std::size_t total) override {
        where.emplace_back(step, done);
        return RecordingHost::cancellationPoint(step, done, total);
    }
};

Strings makeSource(std::mt19937& rng, std::size_t lines, const Strings& copyFrom = {}) {
    const Strings pieces = {u"a",  u"A",   u"b", u"B", u"ab", u"aB", u"",   u" ",
                            u"a b", u"x,A", u"\u00e9", u"\u00c9", u" a", u"b ", u"\t", u"cc"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    Strings source(lines);
    for (auto& line : source) {
        // Half copied from the other source, so that many items are in both.
        if (!copyFrom.empty() && percent(rng) < 50) {
            line = copyFrom[std::uniform_int_distribution<std::size_t>(0, copyFrom.size() - 1)(rng)];
            continue;
        }
        line = pieces[piece(rng)] + pieces[piece(rng)];
        // Enough distinct items that stripped lists still span several chunks.
        if (percent(rng) < 70) {
            for (char c : std::to_string(percent(rng) * 10 + percent(rng) % 10)) line += static_cast<char16_t>(c);
        }
        // Some lines longer than 64 units, which the word walk scans differently.
        if (percent(rng) < 3) {
            for (int i = 0; i < 30; ++i) line += pieces[piece(rng)] + u" ";
        }
    }
    return source;
}

// The cancellation points at the first and the last item of each step, and at the last and the
// first item of each chunk (counted in points: the walk reports lines, not positions).
std::vector<std::size_t> pointsToCancelAt(const StepRecordingHost& full) {
    std::map<RunStep, std::size_t> count;
    for (const auto& point : full.where) ++count[point.first];
    std::map<RunStep, std::size_t> seen;
    std::vector<std::size_t> chosen;
    for (std::size_t k = 0; k < full.where.size(); ++k) {
        const RunStep step = full.where[k].first;
        const std::size_t ordinal = ++seen[step];
        const std::size_t inChunk = ordinal % 256;
        if (ordinal == 1 || inChunk == 0 || inChunk == 1 || ordinal == count[step]) {
            chosen.push_back(k + 1);
        }
    }
    return chosen;
}

struct Config {
    ItemMode mode;
    bool trim, strip, ignoreCase;
    // The sources are emptied once the lists are made, as twinlex-cli has them, so the lists
    // share their views with no other list and are stripped in place.
    bool dropSources = false;
};

TEST(ChunkBorders, CancelsAgreeWithTheLiteralScans) {
    // Chunks do not depend on letter case or trimming; the reference's folding is slow.
    const std::vector<Config> configs = {
        {ItemMode::Lines, false, true, false},
        {ItemMode::Lines, false, true, false, true},
        {ItemMode::Lines, false, false, false},
        {ItemMode::Words, false, true, false},
        {ItemMode::Words, false, true, false, true},
        {ItemMode::Words, false, false, true},
        {ItemMode::CommaItems, false, true, false},
        {ItemMode::CommaItems, false, true, false, true},
        {ItemMode::CommaItems, true, false, true},
    };
    std::mt19937 rng(11);
    for (std::size_t c = 0; c < configs.size(); ++c) {
        const Config& config = configs[c];
        // Words mode visits several positions a line.
        const std::size_t lines = config.mode == ItemMode::Words ? 110 : 330;
        const Strings source1 = makeSource(rng, lines);
        const Strings sources[2] = {source1, makeSource(rng, lines - 10, source1)};
        RunOptions options;
        options.mode = config.mode;
        options.trim = config.trim;
        options.stripInternalDuplicates = config.strip;
        options.ignoreCase = config.ignoreCase;
        options.keepSources = !config.dropSources;

        StepRecordingHost full;
        {
            Workspace ws;
            ws.SynEdit1 = listOf(sources[0]);
            ws.SynEdit2 = listOf(sources[1]);
            prepareLists(ws, options);
            ASSERT_EQ(ProcessingRun(ws, options, full).execute(), RunOutcome::Completed);
        }
        for (const std::size_t cancelAt : pointsToCancelAt(full)) {
            test::ReferencePanes ref;
            ref.SynEdit1 = sources[0];
            ref.SynEdit2 = sources[1];
            const test::ReferenceResult expected = test::referenceRun(ref, options, cancelAt);

            RecordingHost host;
            host.cancelAtPoint = cancelAt;
            Workspace ws;
            ws.SynEdit1 = listOf(sources[0]);
            ws.SynEdit2 = listOf(sources[1]);
            prepareLists(ws, options);
            const RunOutcome outcome = ProcessingRun(ws, options, host).execute();
            const std::string where =
                "config " + std::to_string(c) + ", cancel at " + std::to_string(cancelAt);
            ASSERT_EQ(outcome == RunOutcome::Cancelled, expected.cancelled) << where;
            ASSERT_EQ(host.points, expected.points) << where;
            ASSERT_EQ(host.calls, expected.calls) << where;
            ASSERT_EQ(valuesOf(ws.SynEditTemp1), ref.SynEditTemp1) << where;
            ASSERT_EQ(valuesOf(ws.SynEditTemp2), ref.SynEditTemp2) << where;
            ASSERT_EQ(valuesOf(ws.SynEditDuplicates), ref.SynEditDuplicates) << where;
            ASSERT_EQ(valuesOf(ws.SynEditfile1noDuplicates), ref.SynEditfile1noDuplicates) << where;
            ASSERT_EQ(valuesOf(ws.SynEditfile2noDuplicates), ref.SynEditfile2noDuplicates) << where;
            ASSERT_EQ(valuesOf(ws.SynEditJoinedWithDupes), ref.SynEditJoinedWithDupes) << where;
            ASSERT_EQ(valuesOf(ws.SynEditJoinedWithNoDupes), ref.SynEditJoinedWithNoDupes) << where;
        }
    }
}

}  // namespace
}  // namespace twinlex

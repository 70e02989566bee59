// The word walk on arbitrary text, checked against its position rules; on small inputs, a whole
// run (any options, possibly cancelled) checked against the literal scans.
//
// Input: byte 0 = option bits, byte 1 = cancellation point to cancel at (0: none), then UTF-16LE
// code units; U+000A ends a line and U+FFFF ends source 1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Extraction.h"
#include "engine/ProcessingRun.h"
#include "ReferenceRun.h"

namespace {

using namespace twinlex;
using Lines = test::Lines;
using test::listOf;
using test::valuesOf;

void check(bool ok) {
    if (!ok) std::abort();
}

// Every maximal run of word units, line by line: what a walk leaves after blank removal.
Lines wordsOf(const Lines& text) {
    Lines words;
    for (const auto& line : text) {
        std::size_t i = 0;
        while (i < line.size()) {
            if (!isWordUnit(line[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && isWordUnit(line[end])) ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

void checkWalk(const Lines& text) {
    const ItemList source = listOf(text);
    ItemList items;
    const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
    const WalkOutcome walk = walkWords(source, items, never);
    check(!walk.cancelled);
    check(valuesOf(items) == test::referenceWalk(text));
    // The caret ends on the last line, at most just after its end.
    check(walk.caret.line == (text.empty() ? 1 : text.size()));
    check(walk.caret.column >= 1 &&
          walk.caret.column <= (text.empty() ? 0 : text.back().size()) + 1);
    check(!removeBlankItems(items, never));
    check(valuesOf(items) == wordsOf(text));
}

void checkRun(const Lines sources[2], std::uint8_t bits, std::size_t cancelAt) {
    RunOptions options;
    options.mode = (bits & 1) ? ItemMode::Words : ItemMode::Lines;
    options.trim = bits & 2;
    options.stripInternalDuplicates = bits & 4;
    options.buildExcluded = bits & 8;
    options.buildJoined = bits & 16;
    options.ignoreCase = bits & 32;

    test::ReferencePanes ref;
    ref.SynEdit1 = sources[0];
    ref.SynEdit2 = sources[1];
    const test::ReferenceResult expected = test::referenceRun(ref, options, cancelAt);

    Workspace ws;
    ws.SynEdit1 = listOf(sources[0]);
    ws.SynEdit2 = listOf(sources[1]);
    prepareLists(ws, options);
    test::RecordingHost host;
    if (cancelAt != 0) host.cancelAtPoint = cancelAt;
    const RunOutcome outcome = ProcessingRun(ws, options, host).execute();

    check((outcome == RunOutcome::Cancelled) == expected.cancelled);
    check(host.points == expected.points);
    check(host.calls == expected.calls);
    check(valuesOf(ws.SynEditTemp1) == ref.SynEditTemp1);
    check(valuesOf(ws.SynEditTemp2) == ref.SynEditTemp2);
    check(valuesOf(ws.SynEditDuplicates) == ref.SynEditDuplicates);
    check(valuesOf(ws.SynEditfile1noDuplicates) == ref.SynEditfile1noDuplicates);
    check(valuesOf(ws.SynEditfile2noDuplicates) == ref.SynEditfile2noDuplicates);
    check(valuesOf(ws.SynEditJoinedWithDupes) == ref.SynEditJoinedWithDupes);
    check(valuesOf(ws.SynEditJoinedWithNoDupes) == ref.SynEditJoinedWithNoDupes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t bits = data[0];
    const std::size_t cancelAt = data[1];

    Lines sources[2];
    int source = 0;
    bool lineOpen = false;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        char16_t unit;
        std::memcpy(&unit, data + i, sizeof unit);
        if (unit == 0xFFFF && source == 0) {
            source = 1;
            lineOpen = false;
            continue;
        }
        if (!lineOpen) {
            sources[source].emplace_back();
            lineOpen = true;
        }
        if (unit == u'\n') {
            sources[source].emplace_back();
        } else {
            sources[source].back().push_back(unit);
        }
    }

    checkWalk(sources[0]);
    checkWalk(sources[1]);
    // The reference scans are quadratic: keep whole runs to inputs it checks quickly.
    if (size <= 600) checkRun(sources, bits, cancelAt);
    return 0;
}

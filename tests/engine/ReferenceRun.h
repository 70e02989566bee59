#pragma once

// A deliberately naive run: every rule as a literal scan over plain string vectors, with no
// shared code beyond the options. The engine must agree with it item for item, including the
// state every possible cancel leaves behind.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ProcessingRun.h"

namespace twinlex::test {

using Lines = std::vector<std::u16string>;

struct ReferencePanes {
    Lines SynEdit1, SynEdit2, SynEditDuplicates, SynEditTemp1, SynEditTemp2,
        SynEditfile1noDuplicates, SynEditfile2noDuplicates, SynEditJoinedWithNoDupes,
        SynEditJoinedWithDupes;
};

struct ReferenceResult {
    // Log lines, pane visibility, carets and page selections, as a RecordingHost records them.
    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::size_t points = 0;
    bool cancelled = false;
};

// The process button's preparation and the run, cancelling at cancellation point number
// `cancelAt` (1-based; 0 never).
ReferenceResult referenceRun(ReferencePanes& panes, const RunOptions& options, std::size_t cancelAt);

// The walk of one source by its position rules, returning the items visited.
Lines referenceWalk(const Lines& source);

// The comma-separated values of one source, read unit by unit, with the empty ones dropped.
Lines referenceCommaItems(const Lines& source);

}  // namespace twinlex::test

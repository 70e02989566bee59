#pragma once

#include <cstddef>
#include <string_view>

#include "engine/Workspace.h"

namespace twinlex {

// The steps of a run that have cancellation points, for a progress display.
enum class RunStep {
    Walk1, RemoveBlanks1, Walk2, RemoveBlanks2,
    CommaItems1, CommaItems2,
    Strip1, Strip2,
    Duplicates,
    Excluded1, Excluded2,
    JoinedFrom1, JoinedFrom2, JoinedWithoutDuplicates,
};

// The pages of the main window, in their order.
enum class Page { SelectFiles, Duplicates, Excluded, Joined };

// The two sources of a run.
enum class Source { One = 1, Two = 2 };

// What a run needs from the window it runs in.
class RunHost {
public:
    virtual ~RunHost() = default;

    virtual void appendLog(std::string_view line) = 0;
    // Called after every item handled: process pending events (as often as the host sees fit),
    // then report whether the user asked to cancel. `done` of `total` items of `step` are handled.
    virtual bool cancellationPoint(RunStep step, std::size_t done, std::size_t total) = 0;
    // Called during long work between cancellation points (building an index, say), so the window
    // stays responsive; the host may process events here. The run calls it only where a
    // cancellation point follows in the same step, so a cancel taken here is read there. Returns
    // whether the user asked to cancel: the run may then cut that work short and stop as that
    // cancellation point would have. A host that has no use for what a cancel leaves may throw
    // instead: the run lets it through, and what it was building goes with it.
    virtual bool keepAlive() { return false; }
    virtual void setSourceVisible(Source source, bool visible) = 0;
    virtual void setSourceCaret(Source source, Caret caret) = 0;
    // When a page of results is selected, the results its table row marks final with the page
    // (Results.h) are complete and the run changes them no more: a host may copy them and read
    // the copies on another thread while the run goes on.
    virtual void selectPage(Page page) = 0;
};

}  // namespace twinlex

#include "ui/RunSession.h"

#include <exception>
#include <new>
#include <optional>
#include <utility>

using twinlex::RunOutcome;

RunSession::RunSession(RunPanes& panes) : panes_(panes) {}

void RunSession::prepare(twinlex::Workspace sources, const twinlex::RunOptions& options) {
    ws_ = std::move(sources);
    options_ = options;
    twinlex::prepareLists(ws_, options_);
    prepared_ = true;
}

RunOutcome RunSession::execute(RunProgressView& view) {
    prepared_ = false;
    doneHeld_ = false;
    view_ = &view;
    RunOutcome outcome = RunOutcome::Cancelled;
    std::exception_ptr failure;
    try {
        outcome = runFunction_ ? runFunction_(ws_, options_, *this)
                               : twinlex::ProcessingRun(ws_, options_, *this).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    view_ = nullptr;
    // The panes show what the run left, whether it completed, was cancelled or failed.
    handBack(!failure && outcome == RunOutcome::Completed);
    if (failure) std::rethrow_exception(failure);
    if (doneHeld_) view.appendLog(twinlex::kDoneLog);
    return outcome;
}

void RunSession::handBack(bool completed) {
    for (std::size_t i = 0; i < twinlex::kResults.size(); ++i) {
        counts_[i] = (ws_.*twinlex::kResults[i].list).count();
    }
    // A cut-short run's lists would draw a wrong picture. Without memory for the count, the
    // results still go to the panes, only without a picture.
    std::optional<OverlapCounts> overlap;
    if (completed) {
        try {
            overlap = overlapCounts(ws_, options_);
        } catch (const std::bad_alloc&) {
        }
    }
    // Whatever the panes could not take is freed, not kept until the next run.
    struct Release {
        twinlex::Workspace& ws;
        ~Release() { ws = {}; }
    } release{ws_};
    // Moved, not copied: copying millions of items would freeze the window noticeably.
    panes_.takeResults(std::move(ws_));
    panes_.showOverlap(overlap);
}

void RunSession::appendLog(std::string_view line) {
    // A run has completed only once the panes hold its results: a failure while they take them
    // must not follow "Done.".
    if (line == twinlex::kDoneLog) {
        doneHeld_ = true;
        return;
    }
    if (view_) view_->appendLog(line);
}

bool RunSession::cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) {
    return view_ && view_->cancellationPoint(step, done, total);
}

bool RunSession::keepAlive() { return view_ && view_->keepAlive(); }

void RunSession::setSourceVisible(twinlex::Source source, bool visible) {
    panes_.setSourceVisible(source, visible);
}

void RunSession::setSourceCaret(twinlex::Source source, twinlex::Caret caret) {
    panes_.setSourceCaret(source, caret);
}

void RunSession::selectPage(twinlex::Page page) { panes_.selectPage(page); }

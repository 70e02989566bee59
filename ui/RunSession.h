#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/ProcessingRun.h"
#include "engine/Results.h"
#include "ui/Overlap.h"

// What a run shows in the progress window: its log, its progress, and the cancel button's answer.
class RunProgressView {
public:
    virtual void appendLog(std::string_view line) = 0;
    virtual bool cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) = 0;
    // Processes events if due; returns whether the user asked to cancel.
    virtual bool keepAlive() = 0;

protected:
    ~RunProgressView() = default;
};

// What a run changes in the main window: the source panes, the page, and the result panes.
class RunPanes {
public:
    virtual void setSourceVisible(twinlex::Source source, bool visible) = 0;
    virtual void setSourceCaret(twinlex::Source source, twinlex::Caret caret) = 0;
    virtual void selectPage(twinlex::Page page) = 0;
    virtual void clearResults() = 0;
    // The lists the run wrote, given once when the run has ended; they may be moved from.
    virtual void takeResults(twinlex::Workspace&& ws) = 0;
    // After takeResults: the overlap of the two lists when the run completed, none when it was
    // cancelled or failed. Panes without an overlap picture ignore it.
    virtual void showOverlap(const std::optional<OverlapCounts>& counts) { (void)counts; }

protected:
    ~RunPanes() = default;
};

// One run of the process button: its lists and its settings snapshot. It is the run's host,
// passing log, progress and cancel to the progress window and pane effects to the main window.
class RunSession final : public twinlex::RunHost {
public:
    // The sizes of the five results, in the order of twinlex::kResults.
    using Counts = std::array<std::size_t, twinlex::kResults.size()>;
    using RunFunction = std::function<twinlex::RunOutcome(
        twinlex::Workspace&, const twinlex::RunOptions&, twinlex::RunHost&)>;

    explicit RunSession(RunPanes& panes);

    // Takes the sources and settings of the next run and prepares its two lists.
    void prepare(twinlex::Workspace sources, const twinlex::RunOptions& options);
    bool prepared() const { return prepared_; }
    const twinlex::RunOptions& options() const { return options_; }

    void clearResults() { panes_.clearResults(); }
    // Runs the prepared comparison with `view` as its window. Whatever the outcome, even an
    // error, the panes then take the lists the run left, once.
    twinlex::RunOutcome execute(RunProgressView& view);
    // The result sizes the last run left.
    const Counts& counts() const { return counts_; }

    // Test seam: the run to execute (empty: ProcessingRun).
    void setRunFunction(RunFunction run) { runFunction_ = std::move(run); }

    // RunHost
    void appendLog(std::string_view line) override;
    bool cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) override;
    bool keepAlive() override;
    void setSourceVisible(twinlex::Source source, bool visible) override;
    void setSourceCaret(twinlex::Source source, twinlex::Caret caret) override;
    void selectPage(twinlex::Page page) override;

private:
    void handBack(bool completed);

    RunPanes& panes_;
    RunProgressView* view_ = nullptr;
    twinlex::Workspace ws_;
    twinlex::RunOptions options_;
    bool prepared_ = false;
    bool doneHeld_ = false;  // the run logged its last line, shown once the panes have the results
    Counts counts_{};
    RunFunction runFunction_;
};

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/cli_system.h"
#include "documents/TextDocuments.h"
#include "engine/RunHost.h"

namespace twinlex::cli {

// The run's window, for a terminal: log lines and optional progress on standard error, and
// Ctrl-C as the cancel button.
class TerminalHost final : public RunHost {
public:
    enum class Progress {
        None,
        Bar,    // redrawn in place with escape sequences, for a terminal that takes them
        Lines,  // an occasional plain line, for a dumb terminal or a file
    };
    struct Settings {
        bool log = true;  // write the run's log lines
        Progress progress = Progress::None;  // shown during long steps
        bool pauseForTest = false;
        bool drawAlwaysForTest = false;  // progress at every clock check, however short the step
        bool failForTest = false;        // the first cancellation point throws
    };

    explicit TerminalHost(Settings settings);
    ~TerminalHost() override;

    void appendLog(std::string_view line) override;
    bool cancellationPoint(RunStep step, std::size_t done, std::size_t total) override;
    // Ctrl-C ends the run with nothing written, so what a cancel would leave is not worked out:
    // that can take a pass over every item's key.
    bool keepAlive() override {
        if (sys::interrupted()) throw documents::Stopped{};
        return false;
    }
    void setSourceVisible(Source, bool) override {}
    void setSourceCaret(Source, Caret) override {}
    void selectPage(Page page) override {
        if (onPage_) onPage_(page);
    }
    // Told of each page of results the run completes (see RunHost::selectPage).
    void setPageListener(std::function<void(Page)> onPage) { onPage_ = std::move(onPage); }

    // Removes the bar, if one is drawn.
    void clearProgress();

private:
    using Clock = std::chrono::steady_clock;

    [[gnu::noinline]] bool showingPoint(RunStep step, std::size_t done, std::size_t total);
    void onStep(RunStep step);
    void drawProgress(std::size_t done, std::size_t total);
    void toStderr(std::string_view text);

    Settings settings_;
    bool showingPoints_;  // progress or a test hook: cancellation points take the slow path
    bool stepSeen_ = false;
    RunStep step_ = RunStep::Walk1;
    Clock::time_point lastDraw_{};
    unsigned ticks_ = 0;
    bool barShown_ = false;
    std::string line_;
    std::function<void(Page)> onPage_;
};

}  // namespace twinlex::cli

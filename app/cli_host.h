#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "RunHost.h"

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
    };

    explicit TerminalHost(Settings settings);
    ~TerminalHost() override;

    void appendLog(std::string_view line) override;
    bool cancellationPoint(RunStep step, std::size_t done, std::size_t total) override;
    void keepAlive() override {}
    void setSourceVisible(int, bool) override {}
    void setSourceCaret(int, Caret) override {}
    void selectPage(int index) override {
        if (onPage_) onPage_(index);
    }
    // Told of each page of results the run completes (see RunHost::selectPage).
    void setPageListener(std::function<void(int)> onPage) { onPage_ = std::move(onPage); }

    // Removes the bar, if one is drawn.
    void clearProgress();

private:
    using Clock = std::chrono::steady_clock;

    [[gnu::noinline]] bool showingPoint(RunStep step, std::size_t done, std::size_t total);
    void onStep(RunStep step);
    void drawProgress(std::size_t done, std::size_t total);
    void toStderr(std::string_view text);

    Settings settings_;
    bool stepSeen_ = false;
    RunStep step_ = RunStep::Walk1;
    Clock::time_point lastDraw_{};
    unsigned ticks_ = 0;
    bool barShown_ = false;
    std::string line_;
    std::function<void(int)> onPage_;
};

}  // namespace twinlex::cli

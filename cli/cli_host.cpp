#include "cli/cli_host.h"

#include <cstdio>
#include <stdexcept>

#include "cli/cli_system.h"

namespace twinlex::cli {

namespace {

// A bar appears only once a step has run this long, and is redrawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The same for plain progress lines, which pile up instead of being redrawn.
constexpr auto kLineInterval = std::chrono::seconds(2);
// The clock is read once per this many items, so the bar costs nearly nothing per item.
constexpr unsigned kItemsPerClockCheck = 1024;
constexpr std::size_t kBarWidth = 30;
// How long the test pause waits for its signal before going on by itself.
constexpr auto kTestPauseLimit = std::chrono::seconds(60);

}  // namespace

TerminalHost::TerminalHost(Settings settings)
    : settings_(settings),
      showingPoints_(settings.progress != Progress::None || settings.pauseForTest ||
                     settings.failForTest) {}

TerminalHost::~TerminalHost() { clearProgress(); }

void TerminalHost::toStderr(std::string_view text) {
    // Progress output is best effort: a closed or full standard error never stops the run.
    (void)sys::writeAll(sys::kStderr, text, sys::OnInterrupt::Continue);
}

void TerminalHost::appendLog(std::string_view line) {
    if (!settings_.log) return;
    clearProgress();
    line_.assign(line);
    line_ += '\n';
    toStderr(line_);
}

bool TerminalHost::cancellationPoint(RunStep step, std::size_t done, std::size_t total) {
    // Called for every item: without a bar this is all, and stays a few instructions.
    if (!showingPoints_) [[likely]] return sys::interrupted();
    return showingPoint(step, done, total);
}

bool TerminalHost::showingPoint(RunStep step, std::size_t done, std::size_t total) {
    // Test hook: an error the run does not expect, as the engine's length_error would be.
    if (settings_.failForTest) throw std::length_error("Injected failure");
    if (settings_.pauseForTest) {
        // Test hook: holds the run at its first cancellation point until Ctrl-C arrives, so a
        // test can interrupt a run in progress without racing it.
        settings_.pauseForTest = false;
        toStderr("twinlex-cli: test pause\n");
        sys::waitForInterrupt(kTestPauseLimit);
    }
    if (settings_.progress != Progress::None) {
        if (!stepSeen_ || step != step_) onStep(step);
        if (++ticks_ % kItemsPerClockCheck == 0) {
            const auto now = Clock::now();
            const Clock::duration interval =
                settings_.drawAlwaysForTest        ? Clock::duration::zero()
                : settings_.progress == Progress::Bar ? Clock::duration(kRedrawInterval)
                                                      : Clock::duration(kLineInterval);
            if (now - lastDraw_ >= interval) {
                lastDraw_ = now;
                drawProgress(done, total);
            }
        }
    }
    return sys::interrupted();
}

void TerminalHost::onStep(RunStep step) {
    stepSeen_ = true;
    step_ = step;
    ticks_ = 0;
    lastDraw_ = Clock::now();
}

void TerminalHost::drawProgress(std::size_t done, std::size_t total) {
    if (total == 0) return;
    if (done > total) done = total;
    const auto filled = static_cast<std::size_t>(static_cast<double>(done) * kBarWidth /
                                                 static_cast<double>(total));
    const auto percent = static_cast<unsigned>(static_cast<double>(done) * 100.0 /
                                               static_cast<double>(total));
    const bool bar = settings_.progress == Progress::Bar;
    line_ = bar ? "\r\033[K  [" : "  [";
    line_.append(filled, '#');
    line_.append(kBarWidth - filled, ' ');
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "] %3u%%  %zu/%zu", percent, done, total);
    line_ += numbers;
    if (!bar) line_ += '\n';
    toStderr(line_);
    barShown_ = bar;
}

void TerminalHost::clearProgress() {
    if (!barShown_) return;
    barShown_ = false;
    toStderr("\r\033[K");
}

}  // namespace twinlex::cli

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ItemList.h"
#include "ui/pane/PaneText.h"

// Find in a pane, without widgets: what matches in a line, the nearest match from a place,
// and the count of every match, both read in steps so that a caller can share its thread.
// Columns count UTF-16 code units. Without "match case" units compare by Qt's simple case
// folding of each character (a surrogate pair folds as one), which keeps every length.
namespace pane_search {

constexpr std::size_t npos = std::size_t(-1);

struct Options {
    bool matchCase = false;
    bool wholeLine = false;  // the line equals the text
};

class Matcher {
public:
    Matcher() = default;
    Matcher(std::u16string_view text, Options options);

    // An empty text matches nothing.
    bool empty() const noexcept { return needle_.empty(); }
    std::size_t length() const noexcept { return needle_.size(); }
    const Options& options() const noexcept { return options_; }

    // The start of the first match in `line` starting at or after `from`, or npos.
    std::size_t find(twinlex::Item line, std::size_t from = 0) const;
    // The start of the last match starting before `before`, or npos.
    std::size_t findLast(twinlex::Item line, std::size_t before) const;
    // Matches in `line` starting before `before`, taken one after another from its start
    // (no two overlap).
    std::size_t count(twinlex::Item line, std::size_t before = npos) const;

private:
    bool matchesAt(twinlex::Item line, std::size_t at) const;

    std::u16string needle_;  // folded unless the case must match
    Options options_;
};

// Counts every match of a text in blocks of lines, so that the place of a match among all of
// them is found without reading every line again.
class Counter {
public:
    static constexpr std::size_t kBlock = 4096;

    void restart() noexcept;
    // Reads on from where it stopped, about `work` code units; true when every line is counted.
    bool step(const pane::PaneText& text, const Matcher& matcher, std::size_t work);
    bool done(const pane::PaneText& text) const noexcept { return next_ >= text.count(); }
    // Lines counted so far, and the matches in them.
    std::size_t counted() const noexcept { return next_; }
    std::size_t total() const noexcept { return total_; }
    // How many matches start before `at`, once its line is counted.
    std::optional<std::size_t> before(const pane::PaneText& text, const Matcher& matcher,
                                      pane::Position at) const;
    // The block of `line` is counted and holds no match.
    bool emptyBlock(std::size_t line) const noexcept;

private:
    std::vector<std::size_t> blocks_;  // matches in each block of kBlock lines
    std::size_t next_ = 0;
    std::size_t total_ = 0;
    std::size_t lines_ = 0;  // lines of the text at the last step
};

// The nearest match from a place, forwards (starting at or after it) or backwards (starting
// before it), going round the ends once.
class Locator {
public:
    void start(pane::Position from, bool backward) noexcept;
    void stop() noexcept { active_ = false; }
    bool active() const noexcept { return active_; }
    // Reads about `work` code units; true when it stopped, found or not. Blocks that `counted`
    // knows to be empty are skipped.
    bool step(const pane::PaneText& text, const Matcher& matcher, std::size_t work,
              const Counter* counted = nullptr);
    std::optional<pane::Position> found() const noexcept { return found_; }
    // The search went past an end to find it.
    bool wrapped() const noexcept { return wrapped_; }

private:
    pane::Position from_;
    bool backward_ = false;
    bool active_ = false;
    bool wrapped_ = false;
    bool started_ = false;  // the first line has been read once
    std::size_t line_ = 0;
    std::size_t left_ = 0;  // lines still to read
    std::optional<pane::Position> found_;
};

}  // namespace pane_search

/*
 * Matches text within lines and runs two searches over a whole pane in slices of limited work.
 * Counter totals the matches from the top, block by block, and Locator looks for the nearest match
 * in either direction, wrapping around the ends. Each is reset with restart() or start(), then
 * step() is called until it returns true. Between steps the text and the matcher should stay the
 * same, since only line numbers and totals are carried over.
 */
#include "ui/pane/PaneSearch.h"

#include <QChar>

#include <algorithm>
#include <array>

using pane::PaneText;
using pane::Position;
using twinlex::Item;

namespace pane_search {

namespace {

// Each line costs a little besides its units, so that a step over empty lines ends too.
constexpr std::size_t kLineCost = 16;

constexpr std::array<char16_t, 128> kAsciiFold = [] {
    std::array<char16_t, 128> table{};
    for (char16_t c = 0; c < 128; ++c) table[c] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return table;
}();

// One unit outside a surrogate pair. Simple folding keeps a BMP character in the BMP.
char16_t foldUnit(char16_t u) {
    if (u < 128) return kAsciiFold[u];
    if (QChar::isSurrogate(u)) return u;
    const char32_t f = QChar::toCaseFolded(char32_t(u));
    return f <= 0xFFFF ? char16_t(f) : u;
}

char32_t foldPair(char16_t high, char16_t low) {
    const char32_t c = QChar::surrogateToUcs4(high, low);
    const char32_t f = QChar::toCaseFolded(c);
    // The result has to fill the same two units, so a folding that would fit in one is not
    // applied.
    return QChar::requiresSurrogates(f) ? f : c;
}

bool isPairAt(Item text, std::size_t i) {
    return QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
           QChar::isLowSurrogate(text[i + 1]);
}

// Folds unit for unit without changing the length, so an offset in the folded text is the same
// offset in the original.
std::u16string folded(Item text) {
    std::u16string out = text.toU16();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i)) {
            const char32_t f = foldPair(text[i], text[i + 1]);
            out[i] = QChar::highSurrogate(f);
            out[i + 1] = QChar::lowSurrogate(f);
            ++i;
        } else {
            out[i] = foldUnit(text[i]);
        }
    }
    return out;
}

}  // namespace

// The needle is folded once here, and lines are folded while they are compared, so no folded copy
// of a line is made.
Matcher::Matcher(std::u16string_view text, Options options)
    : needle_(options.matchCase ? std::u16string(text) : folded(text)), options_(options) {}

// The folded comparison needs at + n to be within the line, which find() and findLast() ensure by
// their upper bounds.
bool Matcher::matchesAt(Item line, std::size_t at) const {
    const std::size_t n = needle_.size();
    if (options_.matchCase) return line.substr(at, n) == needle_;
    // Folded as folded() folds, a pair as one character even where the text ends inside it.
    for (std::size_t k = 0; k < n;) {
        const std::size_t i = at + k;
        if (isPairAt(line, i)) {
            const char32_t f = foldPair(line[i], line[i + 1]);
            if (QChar::highSurrogate(f) != needle_[k]) return false;
            // A needle may end on a high surrogate. Its partner is then not compared, and k steps
            // to n + 1, which ends the loop.
            if (k + 1 < n && QChar::lowSurrogate(f) != needle_[k + 1]) return false;
            k += 2;
        } else {
            if (foldUnit(line[i]) != needle_[k]) return false;
            ++k;
        }
    }
    return true;
}

std::size_t Matcher::find(Item line, std::size_t from) const {
    const std::size_t n = needle_.size();
    // An empty needle matches nowhere, which also keeps count() from looping in place. The length
    // test keeps line.size() - n from wrapping below zero.
    if (n == 0 || line.size() < n) return npos;
    // A whole-line match can start only at 0, so a search continued after one finds nothing more.
    if (options_.wholeLine) return from == 0 && line.size() == n && matchesAt(line, 0) ? 0 : npos;
    if (options_.matchCase) return line.find(needle_, from);
    const char16_t first = needle_[0];
    const std::size_t last = line.size() - n;
    // The units as held, so the scan reads them without asking how at each one.
    return line.visit([&](const auto* units, std::size_t) -> std::size_t {
        for (std::size_t i = from; i <= last; ++i) {
            const char16_t u = units[i];
            // A surrogate may fold with its partner into the first unit: let matchesAt decide.
            const bool candidate = u < 128 ? kAsciiFold[u] == first
                                           : (QChar::isSurrogate(u) || foldUnit(u) == first);
            if (candidate && matchesAt(line, i)) return i;
        }
        return npos;
    });
}

std::size_t Matcher::findLast(Item line, std::size_t before) const {
    const std::size_t n = needle_.size();
    if (n == 0 || before == 0 || line.size() < n) return npos;
    if (options_.wholeLine) return line.size() == n && matchesAt(line, 0) ? 0 : npos;
    // Looks at starts below `before`, from the right. In a line of 10 with a needle of 3, `before`
    // 5 tries 4 down to 0, and npos tries 7 down to 0.
    for (std::size_t i = std::min(before - 1, line.size() - n) + 1; i-- > 0;)
        if (matchesAt(line, i)) return i;
    return npos;
}

std::size_t Matcher::count(Item line, std::size_t before) const {
    std::size_t found = 0;
    // Goes on after the end of each match, so matches never overlap: "aa" is counted twice in
    // "aaaa". A match counts when it starts before the limit, even if it ends beyond it.
    for (std::size_t at = find(line); at != npos && at < before; at = find(line, at + length()))
        ++found;
    return found;
}

// Counter.

void Counter::restart() noexcept {
    blocks_.clear();
    next_ = 0;
    total_ = 0;
    lines_ = 0;
}

bool Counter::step(const PaneText& text, const Matcher& matcher, std::size_t work) {
    lines_ = text.count();
    // With nothing to look for, the count is finished at once.
    if (matcher.empty()) next_ = lines_;
    std::size_t done = 0;
    while (next_ < lines_ && done < work) {
        for (const Item line : text.linesFrom(next_)) {
            const std::size_t found = matcher.count(line);
            const std::size_t block = next_ / kBlock;
            // next_ rises by one line at a time, so a new block is at most one past the end of the
            // list.
            if (block == blocks_.size()) blocks_.push_back(0);
            blocks_[block] += found;
            total_ += found;
            ++next_;
            // The cost is added after the line is read: a step overruns by at most one line, and
            // any work above zero makes progress.
            done += line.size() + kLineCost;
            if (done >= work) break;
        }
    }
    return next_ >= lines_;
}

std::optional<std::size_t> Counter::before(const PaneText& text, const Matcher& matcher,
                                           Position at) const {
    // No answer until the position's own line has been counted, as the sums below would be
    // incomplete.
    if (at.line >= next_) return std::nullopt;
    const std::size_t block = at.line / kBlock;
    std::size_t found = 0;
    for (std::size_t b = 0; b < block; ++b) found += blocks_[b];
    // Blocks before the position's are taken from their sums; the lines of its own block are
    // searched again, the last one up to the column.
    for (std::size_t line = block * kBlock; line < at.line; ++line)
        found += matcher.count(text.line(line));
    return found + matcher.count(text.line(at.line), at.column);
}

// A zero sum proves nothing while a block is still being read, so next_ must have passed its end,
// or the text's end for the last block.
bool Counter::emptyBlock(std::size_t line) const noexcept {
    const std::size_t block = line / kBlock;
    return block < blocks_.size() && blocks_[block] == 0 &&
           next_ >= std::min((block + 1) * kBlock, lines_);
}

// Locator.

void Locator::start(Position from, bool backward) noexcept {
    from_ = from;
    backward_ = backward;
    active_ = true;
    wrapped_ = false;
    started_ = false;
    // The line is checked against the text in the first step(), which has the text at hand.
    line_ = from.line;
    left_ = 0;
    found_.reset();
}

bool Locator::step(const PaneText& text, const Matcher& matcher, std::size_t work,
                   const Counter* counted) {
    if (!active_) return true;
    const std::size_t n = text.count();
    if (n == 0 || matcher.empty()) {
        active_ = false;
        return true;
    }
    if (!started_) {
        if (line_ >= n) {
            line_ = n - 1;
            // A start below the text moves to the last line's end: backward this reads that line
            // whole, forward it finds nothing there and wraps to the top.
            from_ = {line_, npos};
        }
        left_ = n + 1;  // the first line is read twice: from the place, then whole
    }
    const auto stop = [&](std::optional<Position> at) {
        found_ = at;
        active_ = false;
        return true;
    };
    std::size_t done = 0;
    while (left_ > 0 && done < work) {
        const std::size_t inBlock = line_ % Counter::kBlock;
        // A block known to be empty is passed whole; the first line is always read.
        if (started_ && counted != nullptr && counted->emptyBlock(line_) &&
            (backward_ ? (inBlock == Counter::kBlock - 1 || line_ == n - 1) : inBlock == 0)) {
            const std::size_t lines = backward_ ? inBlock + 1 : std::min(Counter::kBlock, n - line_);
            const std::size_t skipped = std::min(lines, left_);
            left_ -= skipped;
            // A skipped line costs one unit of work, far less than a read one, yet a long run of
            // empty blocks still ends the step.
            done += skipped;
            if (backward_) {
                line_ -= inBlock;
                if (line_ == 0) {
                    line_ = n - 1;
                    wrapped_ = true;
                } else {
                    --line_;
                }
            } else if ((line_ += lines) == n) {
                line_ = 0;
                wrapped_ = true;
            }
            continue;
        }
        const Item line = text.line(line_);
        // The column limits the first read alone. Going backward, matches starting before it
        // qualify; going forward, a match starting at it does too.
        const std::size_t at = backward_ ? matcher.findLast(line, started_ ? npos : from_.column)
                                         : matcher.find(line, started_ ? 0 : from_.column);
        started_ = true;
        --left_;
        done += line.size() + kLineCost;
        if (at != npos) return stop(Position{line_, at});
        if (backward_) {
            if (line_ == 0) {
                line_ = n - 1;
                wrapped_ = true;
            } else {
                --line_;
            }
        } else if (++line_ == n) {
            line_ = 0;
            wrapped_ = true;
        }
    }
    // All lines are used up without a match: the search ends with an empty result. Otherwise the
    // work ran out, and the next step() goes on from line_.
    if (left_ == 0) return stop(std::nullopt);
    return false;
}

}  // namespace pane_search

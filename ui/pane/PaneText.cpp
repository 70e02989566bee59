/*
 * Reads go from a row through `ends_` to a piece, and from there to an item in one of `sources_`.
 * An edit in replace() composes the joined lines, lets swapLines() exchange them for the old
 * pieces and stores those in a step of `undo_`. Undo and redo both run through replay(), which
 * makes the same exchange again, so a step always holds whichever lines are not shown. Pieces name
 * their source by index, and this holds only because entries of `sources_` keep their places until
 * the next reset().
 */
#include "ui/pane/PaneText.h"

#include <algorithm>
#include <string>
#include <utility>

using twinlex::Item;
using twinlex::ItemList;

namespace pane {

namespace {
constexpr std::uint32_t kComposed = 0;

std::size_t linesIn(const auto& pieces) {
    std::size_t n = 0;
    for (const auto& piece : pieces) n += piece.count;
    return n;
}
}  // namespace

PaneText::PaneText() { reset({}); }

void PaneText::reset(ItemList lines) {
    // Everything that can fail comes first, so that a failed reset leaves the text as it was.
    const std::size_t n = lines.count();
    // Slot 0 starts as the empty list that compose() appends to, so the given lines take slot 1.
    std::vector<ItemList> sources(1);
    std::vector<Piece> pieces;
    std::vector<std::size_t> ends;
    if (n != 0) {
        sources.reserve(2);
        pieces.push_back({1, 0, n});
        ends.push_back(n);
        sources.push_back(std::move(lines));
    }
    sources_.swap(sources);
    pieces_.swap(pieces);
    ends_.swap(ends);
    count_ = n;
    undo_.clear();
    redo_.clear();
    open_ = false;
    ++revision_;
    ++generation_;
}

// Must run after any change to `pieces_`, since lookups trust `ends_`: pieces of 3, 2 and 4 lines
// give ends 3, 5 and 9.
void PaneText::rebuildEnds() {
    ends_.resize(pieces_.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        total += pieces_[i].count;
        ends_[i] = total;
    }
    count_ = total;
}

std::size_t PaneText::pieceAt(std::size_t line) const {
    return std::size_t(std::upper_bound(ends_.begin(), ends_.end(), line) - ends_.begin());
}

Item PaneText::line(std::size_t row) const {
    if (row >= count_) return {};
    const std::size_t i = pieceAt(row);
    const Piece& piece = pieces_[i];
    return sources_[piece.source].get(piece.start + row - (ends_[i] - piece.count));
}

std::span<const Item> PaneText::linesFrom(std::size_t row) const {
    if (row >= count_) return {};
    const std::size_t i = pieceAt(row);
    const Piece& piece = pieces_[i];
    const std::size_t offset = row - (ends_[i] - piece.count);
    return sources_[piece.source].items().subspan(piece.start + offset, piece.count - offset);
}

ItemList PaneText::lines() const {
    if (pieces_.empty()) return {};
    // The source itself can be handed out only if one piece covers all of it; a piece showing part
    // of a list must be gathered below.
    if (pieces_.size() == 1 && pieces_[0].start == 0 &&
        pieces_[0].count == sources_[pieces_[0].source].count())
        return sources_[pieces_[0].source];
    ItemList out;
    out.reserve(count_);
    for (const Piece& piece : pieces_) {
        const ItemList& source = sources_[piece.source];
        for (std::size_t i = piece.start; i < piece.start + piece.count; ++i)
            out.appendFrom(source, i);
    }
    return out;
}

void PaneText::appendPart(ItemList& out, std::size_t row, std::size_t from,
                          std::size_t to) const {
    // An empty range still adds a line, so linesBetween() keeps one line per row, even for the one
    // row of an empty pane.
    if (row >= count_ || from >= to) {
        out.append(Item{});
        return;
    }
    const std::size_t i = pieceAt(row);
    const Piece& piece = pieces_[i];
    const ItemList& source = sources_[piece.source];
    const Item whole = source.get(piece.start + row - (ends_[i] - piece.count));
    out.appendShared(source, whole.substr(from, to - from));
}

ItemList PaneText::linesBetween(Position from, Position to) const {
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    if (from == Position{} && to == end() && count_ > 0) return lines();
    ItemList out;
    if (from.line == to.line) {
        appendPart(out, from.line, from.column, to.column);
        return out;
    }
    out.reserve(to.line - from.line + 1);
    appendPart(out, from.line, from.column, lineLength(from.line));
    for (std::size_t row = from.line + 1; row < to.line; ++row)
        appendPart(out, row, 0, lineLength(row));
    appendPart(out, to.line, 0, to.column);
    return out;
}

Position PaneText::clamp(Position p) const {
    p.line = std::min(p.line, rows() - 1);
    // The line is settled first because the column's limit depends on it.
    p.column = std::min(p.column, lineLength(p.line));
    return p;
}

std::size_t PaneText::splitAt(std::size_t line) {
    if (line >= count_) return pieces_.size();
    const std::size_t i = pieceAt(line);
    const std::size_t begin = ends_[i] - pieces_[i].count;
    if (begin == line) return i;
    const std::size_t left = line - begin;
    Piece right = pieces_[i];
    right.start += left;
    right.count -= left;
    pieces_[i].count = left;
    pieces_.insert(pieces_.begin() + std::ptrdiff_t(i) + 1, right);
    rebuildEnds();
    return i + 1;
}

std::vector<PaneText::Piece> PaneText::swapLines(std::size_t first, std::size_t count,
                                                std::vector<Piece> with) {
    // The earlier place is split first: the second split can only insert a piece after `a`, while
    // the reverse order could shift `b`. A count of 0 makes both equal, which turns the swap into
    // an insertion.
    const std::size_t a = splitAt(first);
    const std::size_t b = splitAt(first + count);
    std::vector<Piece> removed(pieces_.begin() + std::ptrdiff_t(a),
                               pieces_.begin() + std::ptrdiff_t(b));
    pieces_.erase(pieces_.begin() + std::ptrdiff_t(a), pieces_.begin() + std::ptrdiff_t(b));
    std::erase_if(with, [](const Piece& p) { return p.count == 0; });
    pieces_.insert(pieces_.begin() + std::ptrdiff_t(a), with.begin(), with.end());
    rebuildEnds();
    ++revision_;
    return removed;
}

// The arguments may be views into the composed list itself, so they are joined in a buffer before
// that list grows. Composed lines are only ever added until a reset, which keeps the pieces held
// by undo steps valid.
PaneText::Piece PaneText::compose(Item a, Item b, Item c) {
    std::u16string text;
    text.reserve(a.size() + b.size() + c.size());
    a.appendTo(text);
    b.appendTo(text);
    c.appendTo(text);
    ItemList& composed = sources_[kComposed];
    composed.appendUnits(text);
    return {kComposed, composed.count() - 1, 1};
}

bool PaneText::continues(EditKind kind, Position from, Position to, std::size_t lines,
                         Position caretBefore) const {
    // The earlier step must have left exactly one line, and the new edit must stay on it without a
    // line break. A Backspace that joins two lines therefore starts a new step.
    if (!open_ || kind == EditKind::Other || undo_.empty()) return false;
    const Step& last = undo_.back();
    return last.kind == kind && last.count == 1 && last.first == from.line &&
           to.line == from.line && lines <= 1 && caretBefore == last.caretAfter;
}

Position PaneText::replace(Position from, Position to, std::span<const Item> insert,
                           const ItemList* owner, EditKind kind, Position caretBefore) {
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    const Item head = line(from.line).substr(0, from.column);
    const Item tail = line(to.line).substr(to.column);

    std::vector<Piece> with;
    Position after = from;
    // Replacing columns 1 to 3 of "hello" with "X" composes "h", "X" and "lo" into "hXlo", and the
    // caret ends at column 2.
    if (insert.size() <= 1) {
        const Item text = insert.empty() ? Item{} : insert[0];
        with.push_back(compose(head, text, tail));
        after.column += text.size();
    } else {
        with.push_back(compose(head, insert.front(), {}));
        const std::size_t middle = insert.size() - 2;
        if (owner != nullptr && middle > 0) {
            sources_.push_back(*owner);
            with.push_back({std::uint32_t(sources_.size() - 1), 1, middle});
        } else {
            for (std::size_t i = 1; i + 1 < insert.size(); ++i)
                with.push_back(compose({}, insert[i], {}));
        }
        with.push_back(compose({}, insert.back(), tail));
        after = {from.line + insert.size() - 1, insert.back().size()};
        // Lines composed one after the other make one piece.
        std::vector<Piece> merged;
        // Four lines composed at 7 to 10 become one piece of 4. With an owner's piece between
        // them, the first and last stay apart, since only neighbours are compared.
        for (const Piece& p : with) {
            if (!merged.empty() && merged.back().source == p.source &&
                merged.back().start + merged.back().count == p.start)
                merged.back().count += p.count;
            else
                merged.push_back(p);
        }
        with = std::move(merged);
    }
    // Counted here because `with` is moved away below.
    const std::size_t inserted = linesIn(with);
    // An empty pane has no line to replace.
    const std::size_t removing = count_ == 0 ? 0 : to.line - from.line + 1;

    // The pieces swapped out are dropped, as the step still holds the line from before the run.
    // `redo_` is already empty here: the edit that opened the step cleared it, and a replay would
    // have closed the step.
    if (continues(kind, from, to, insert.size(), caretBefore)) {
        swapLines(from.line, removing, std::move(with));  // the step's own earlier version
        undo_.back().caretAfter = after;
    } else {
        std::vector<Piece> removed = swapLines(from.line, removing, std::move(with));
        undo_.push_back({from.line, inserted, std::move(removed), caretBefore, after, kind});
        if (!redo_.empty()) {
            redo_.clear();
            releaseUnusedSources();
        }
    }
    Step& step = undo_.back();
    // The step's count drops to 0 along with the line, so that undo puts the old lines back
    // without removing any.
    if (count_ == 1 && step.first == 0 && step.count == 1 && line(0).empty()) {
        swapLines(0, 1, {});
        step.count = 0;
    }
    open_ = kind != EditKind::Other;
    return after;
}

// A paste that was undone and can no longer be redone need not stay in memory.
void PaneText::releaseUnusedSources() {
    // `redo_` is not marked, so it must be cleared before this runs, or its steps would point at
    // emptied lists.
    std::vector<bool> used(sources_.size(), false);
    used[kComposed] = true;
    const auto mark = [&](const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces) used[p.source] = true;
    };
    mark(pieces_);
    for (const Step& step : undo_) mark(step.other);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (used[i] || sources_[i].empty()) continue;
        // Emptied in place, since erasing the entry would shift the indexes in other pieces.
        sources_[i] = ItemList{};
        ++generation_;
    }
}

// Moves the newest step of `from` to `to`, swapping its lines back; the caret goes where the
// step had it before (undo) or after (redo).
PaneText::Restored PaneText::replay(std::vector<Step>& from, std::vector<Step>& to,
                                    Position Step::*caret) {
    open_ = false;
    if (from.empty()) return {};
    Step step = std::move(from.back());
    from.pop_back();
    // Taken before the swap moves the pieces out. If an edit turned 1 line into 3, undo swaps 3
    // lines for 1 and leaves the step with count 1 and the 3 lines in `other`, ready for redo.
    const std::size_t count = linesIn(step.other);
    step.other = swapLines(step.first, step.count, std::move(step.other));
    step.count = count;
    // Clamped only after the swap, against the text now shown.
    const Restored restored{clamp(step.*caret), step.first};
    to.push_back(std::move(step));
    return restored;
}

PaneText::Restored PaneText::undo() { return replay(undo_, redo_, &Step::caretBefore); }
PaneText::Restored PaneText::redo() { return replay(redo_, undo_, &Step::caretAfter); }

}  // namespace pane

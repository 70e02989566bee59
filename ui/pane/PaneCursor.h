#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ui/pane/PaneText.h"

// A pane's caret and anchor over its text, and every way the keys move them. No widget: what
// it needs of the screen, the x of a column, it asks of a RowGeometry.
namespace pane {

// Where a row's columns are on screen, for the motions that keep an x (Up, Down, the pages).
class RowGeometry {
public:
    // Where column `column` of `row` starts, from the line's start.
    virtual double xOf(std::size_t row, std::size_t column) = 0;
    // The column nearest to `x` in `row`.
    virtual std::size_t columnAt(std::size_t row, double x) = 0;

protected:
    ~RowGeometry() = default;
};

// Which code units are spaces and which make words: Unicode's classes, which the pane gives
// (unicodeCharClasses() in PaneCharClasses.h), so that the cursor needs no library for them.
struct CharClasses {
    bool (*isSpace)(char16_t) = nullptr;
    bool (*isWordUnit)(char16_t) = nullptr;
};

enum class Motion {
    NextChar, PreviousChar, NextWord, PreviousWord, LineDown, LineUp, PageDown, PageUp,
    LineStart, LineEnd, DocumentStart, DocumentEnd,
};

class PaneCursor {
public:
    PaneCursor(const PaneText& text, CharClasses classes) : text_(text), classes_(classes) {}

    Position caret() const noexcept { return caret_; }
    Position anchor() const noexcept { return anchor_; }
    Position selectionStart() const noexcept { return std::min(caret_, anchor_); }
    Position selectionEnd() const noexcept { return std::max(caret_, anchor_); }
    bool hasSelection() const noexcept { return caret_ != anchor_; }

    // Both at the start, with no goal x: for new text.
    void reset() noexcept;
    // Both clamped to the text; the goal x stays.
    void set(Position caret, Position anchor);
    // The next move up or down starts from the caret's own x.
    void forgetGoal() noexcept { goalX_ = -1; }

    // Moves the caret. With `extend` the anchor stays; without, it follows the caret, and
    // Left or Right over a selection stop at its near end. Up, Down and the pages keep the x
    // the first of them started from, until another motion; a page is `page` rows.
    void move(Motion motion, bool extend, RowGeometry& geometry, std::size_t page);

    // The motions that need no geometry, from any place. A surrogate pair is one character;
    // a word is a run of letters, digits, marks, '_' and surrogates, or a run of other
    // non-space units.
    Position nextChar(Position p) const;
    Position previousChar(Position p) const;
    // The start of the next word past the spaces after this one, or the line's end.
    Position wordEnd(Position p) const;
    // The start of this word or the one before, past spaces; at a line's start, the end of
    // the line before.
    Position wordStart(Position p) const;
    // What a double-click selects: the run of word units at `p` (or ending there, at a line's
    // end), else the one unit after `p`.
    std::pair<Position, Position> wordAt(Position p) const;

private:
    Position rowMove(Position p, long long rows, RowGeometry& geometry);

    const PaneText& text_;
    CharClasses classes_;
    Position caret_;
    Position anchor_;
    double goalX_ = -1;  // the x that Up and Down keep; -1: the caret's own
};

}  // namespace pane

/*
 * Turns a motion into a new caret: move() picks a target through one of the helpers, keeps or
 * drops the goal x, and hands the target to set(), which clamps it to the text. Character and word
 * steps work on the units of one line and cross to a neighbouring line only from its edge.
 * Vertical steps go through rowMove(), which shares goalX_ with move() and asks the RowGeometry
 * for columns.
 */
#include "ui/pane/PaneCursor.h"

using twinlex::Item;

namespace pane {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void PaneCursor::reset() noexcept {
    caret_ = anchor_ = {};
    goalX_ = -1;
}

void PaneCursor::set(Position caret, Position anchor) {
    caret_ = text_.clamp(caret);
    anchor_ = text_.clamp(anchor);
}

void PaneCursor::move(Motion motion, bool extend, RowGeometry& geometry, std::size_t page) {
    const Position p = caret_;
    // With columns 2 to 5 selected and no extend, Right lands on 5 and Left on 2, not on 6 or 1.
    const bool collapse = !extend && hasSelection();
    const auto rows = (long long)page;
    Position target = p;
    bool keepGoal = false;
    switch (motion) {
    case Motion::NextChar: target = collapse ? selectionEnd() : nextChar(p); break;
    case Motion::PreviousChar: target = collapse ? selectionStart() : previousChar(p); break;
    case Motion::NextWord: target = wordEnd(p); break;
    case Motion::PreviousWord: target = wordStart(p); break;
    case Motion::LineDown: target = rowMove(p, 1, geometry); keepGoal = true; break;
    case Motion::LineUp: target = rowMove(p, -1, geometry); keepGoal = true; break;
    case Motion::PageDown: target = rowMove(p, rows, geometry); keepGoal = true; break;
    case Motion::PageUp: target = rowMove(p, -rows, geometry); keepGoal = true; break;
    case Motion::LineStart: target = {p.line, 0}; break;
    case Motion::LineEnd: target = {p.line, text_.lineLength(p.line)}; break;
    case Motion::DocumentStart: target = {}; break;
    case Motion::DocumentEnd: target = text_.end(); break;
    }
    // set() leaves the goal alone, so it must be dropped here, or the next Down would aim for an
    // old x.
    if (!keepGoal) forgetGoal();
    set(target, extend ? anchor_ : target);
}

Position PaneCursor::nextChar(Position p) const {
    const Item line = text_.line(p.line);
    // Crossing the line break is one step; at the end of the last row p comes back unchanged.
    if (p.column >= line.size()) return p.line + 1 < text_.rows() ? Position{p.line + 1, 0} : p;
    std::size_t c = p.column + 1;
    if (c < line.size() && isHighSurrogate(line[c - 1]) && isLowSurrogate(line[c]))
        ++c;
    return {p.line, c};
}

Position PaneCursor::previousChar(Position p) const {
    if (p.column == 0) return p.line > 0 ? Position{p.line - 1, text_.lineLength(p.line - 1)} : p;
    const Item line = text_.line(p.line);
    std::size_t c = p.column - 1;
    // Both halves are checked, so a lone surrogate is still a step of its own.
    if (c > 0 && isLowSurrogate(line[c]) && isHighSurrogate(line[c - 1])) --c;
    return {p.line, c};
}

Position PaneCursor::wordEnd(Position p) const {
    const Item line = text_.line(p.line);
    if (p.column >= line.size()) return nextChar(p);
    std::size_t c = p.column;
    // The unit at p decides which run is skipped; on a space the first loop stops at once. In "foo
    // bar" from column 1 the loops stop at 3, then at 5.
    const bool inWord = classes_.isWordUnit(line[c]);
    while (c < line.size() && classes_.isWordUnit(line[c]) == inWord && !classes_.isSpace(line[c])) ++c;
    while (c < line.size() && classes_.isSpace(line[c])) ++c;
    return {p.line, c};
}

Position PaneCursor::wordStart(Position p) const {
    if (p.column == 0) return previousChar(p);
    const Item line = text_.line(p.line);
    std::size_t c = p.column;
    while (c > 0 && classes_.isSpace(line[c - 1])) --c;
    // Only spaces lay before p; going on would read line[c - 1] with c at 0.
    if (c == 0) return {p.line, 0};
    const bool inWord = classes_.isWordUnit(line[c - 1]);
    while (c > 0 && classes_.isWordUnit(line[c - 1]) == inWord && !classes_.isSpace(line[c - 1])) --c;
    return {p.line, c};
}

std::pair<Position, Position> PaneCursor::wordAt(Position p) const {
    const Item line = text_.line(p.line);
    std::size_t a = p.column;
    std::size_t b = p.column;
    // On an empty line this is false and both ends stay at p.
    const bool word = b < line.size() ? classes_.isWordUnit(line[b]) : (a > 0 && classes_.isWordUnit(line[a - 1]));
    if (word) {
        while (a > 0 && classes_.isWordUnit(line[a - 1])) --a;
        while (b < line.size() && classes_.isWordUnit(line[b])) ++b;
    } else if (b < line.size()) {
        ++b;
    }
    return {{p.line, a}, {p.line, b}};
}

// Up on the first row goes to its start, Down on the last to its end.
Position PaneCursor::rowMove(Position p, long long rows, RowGeometry& geometry) {
    // Taken once per series of vertical motions, so crossing a short row does not pull the caret
    // left on the longer row after it.
    if (goalX_ < 0) goalX_ = geometry.xOf(p.line, p.column);
    // Signed, so that a page of 20 up from row 3 gives -17 and clamps to 0.
    const long long last = (long long)text_.rows() - 1;
    const long long target = std::clamp((long long)p.line + rows, 0LL, last);
    // The goal outlives a jump to the edge: Up from column 7 of the first row goes to column 0,
    // and Down then aims for the x of column 7.
    if (target == (long long)p.line) {
        if (rows < 0) return {p.line, 0};
        if (rows > 0) return {p.line, text_.lineLength(p.line)};
        return p;
    }
    const auto row = std::size_t(target);
    return {row, geometry.columnAt(row, goalX_)};
}

}  // namespace pane

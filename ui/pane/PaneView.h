#pragma once

#include <QPoint>
#include <QRect>

#include <cstddef>

#include "ui/pane/PaneText.h"

// What a pane's gutter and its accessibility read of it, and no way to change it. Positions
// count from 0; points and rectangles are in the viewport's coordinates.
class PaneView {
public:
    // The lines shown: rows, their text and lengths, clamping, the revision.
    virtual const pane::PaneText& text() const = 0;
    virtual pane::Position caret() const = 0;
    virtual pane::Position anchor() const = 0;
    // The row shown at the top, the height of a row, and where in it the text's baseline is.
    virtual std::size_t firstVisibleRow() const = 0;
    virtual int rowHeight() const = 0;
    virtual int baseline() const = 0;
    // The box of the character at `at`; past a line's end, one column wide.
    virtual QRect characterRect(pane::Position at) const = 0;
    // The place nearest to `point`: a row on screen, or the first or last row.
    virtual pane::Position positionAt(QPoint point) const = 0;

protected:
    ~PaneView() = default;
};

#pragma once

#include <QColor>
#include <QRect>
#include <QTextCharFormat>

#include <cstddef>

#include "ui/pane/PaneRows.h"
#include "ui/pane/PaneSearch.h"
#include "ui/pane/PaneText.h"

class QPainter;
class QPalette;

// How a pane paints: the background with its edge line after column 80, then one row at a
// time with the find bar's matches, its selection, its input method composition and the caret. It is told where the
// row goes and what is selected; scrolling and input are the pane's.
class PaneRenderer {
public:
    // What is the same for every row of one paint.
    struct Frame {
        explicit Frame(const QPalette& palette);  // takes the colours from the palette
        qreal left = 0;  // the horizontal scroll, in pixels
        pane::Position selectionStart;  // equal to selectionEnd when nothing is selected
        pane::Position selectionEnd;
        pane::Position caret;
        bool caretShown = false;  // the pane has the focus and the blink is on
        const pane_search::Matcher* found = nullptr;  // the find bar's matches, marked
        QColor base;
        QColor text;
        QTextCharFormat selection;
        QTextCharFormat match;
    };

    PaneRenderer(PaneRows& rows, const pane::PaneText& text) : rows_(rows), text_(text) {}

    void paintBackground(QPainter& painter, const QRect& clip, const Frame& frame) const;
    // Paints `row` with its top at `y` in the viewport. Returns the row's width when it was
    // shaped whole, else 0: what the pane's horizontal range must at least reach.
    qreal paintRow(QPainter& painter, std::size_t row, int y, const Frame& frame) const;

private:
    PaneRows& rows_;
    const pane::PaneText& text_;
};

/*
 * Draws the text area from rows that PaneRows has shaped, turning line columns of matches,
 * selection and caret into places in the layout. The background has to be painted before the rows,
 * since it fills the whole clip. The scroll in the Frame must agree with the view given to
 * PaneRows, or a long line is shaped for other columns than those drawn.
 */
#include "ui/pane/PaneRenderer.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

using pane::Position;

namespace {
constexpr int kEdgeColumn = 80;
const QColor kEdgeColor(192, 192, 192);
const QColor kMatchColor(255, 220, 80);
}  // namespace

PaneRenderer::Frame::Frame(const QPalette& palette)
    : base(palette.color(QPalette::Base)), text(palette.color(QPalette::Text)) {
    selection.setBackground(palette.brush(QPalette::Highlight));
    selection.setForeground(palette.brush(QPalette::HighlightedText));
    match.setBackground(kMatchColor);
}

void PaneRenderer::paintBackground(QPainter& painter, const QRect& clip, const Frame& frame) const {
    painter.fillRect(clip, frame.base);
    // With characters 8 pixels wide and no scroll, the edge is at 4 + 80 * 8 = 644.
    const int edge = qRound(PaneRows::kMargin - frame.left + kEdgeColumn * rows_.charWidth());
    if (edge >= clip.left() && edge <= clip.right()) {
        painter.setPen(kEdgeColor);
        painter.drawLine(edge, clip.top(), edge, clip.bottom());
    }
}

qreal PaneRenderer::paintRow(QPainter& painter, std::size_t row, int y, const Frame& frame) const {
    const PaneRows::Row& r = rows_.row(row);
    if (r.layout.lineCount() == 0) return 0;
    const QTextLine line = r.layout.lineAt(0);
    const qreal left = PaneRows::kMargin - frame.left;
    // Lines up the baselines: a row whose layout has another ascent, as with a fallback font,
    // still sits on the common baseline.
    const QPointF at(left + r.x, y + rows_.ascent() - line.ascent());
    // A column of the line as a place in the layout, which may hold a composition.
    const auto layoutPos = [&](std::size_t column) {
        // Clamps to the shaped part: with first 100 and units 50, column 20 gives 0 and column 300
        // gives 50. Columns after a composition move right by its length; the column it was put at
        // stays in front of it.
        const std::size_t c = std::clamp(column, r.first, r.first + r.units) - r.first;
        return int(c) + (r.composeLength > 0 && column > r.composeAt ? r.composeLength : 0);
    };
    const Position from = frame.selectionStart;
    const Position to = frame.selectionEnd;
    QList<QTextLayout::FormatRange> marks;
    if (frame.found != nullptr) {
        // Only the shaped part of the line is read: a line may hold millions of units.
        const std::size_t n = frame.found->length();
        // The n - 1 units after the shaped part are read too, so that a match starting on its last
        // unit is complete.
        const std::size_t end = r.first + r.units;
        const twinlex::Item shaped = text_.line(row).substr(0, end + n - 1);
        // Backs up n - 1 units to catch a match that reaches into the shaped part: first 100 and n
        // 5 start at 96. A whole-line match can only be found from 0.
        const std::size_t start =
            frame.found->options().wholeLine || r.first < n ? 0 : r.first - n + 1;
        for (std::size_t found = frame.found->find(shaped, start); found != pane_search::npos && found < end;
             found = frame.found->find(shaped, found + n)) {
            const int a = layoutPos(found);
            const int b = layoutPos(found + n);
            if (b > a) marks.append({a, b - a, frame.match});
        }
    }
    // The first selected row starts at the selection's column, the last ends at its column, and
    // rows between are marked from end to end.
    if (from != to && row >= from.line && row <= to.line) {
        const std::size_t a = row == from.line ? from.column : 0;
        const std::size_t b = row == to.line ? to.column : text_.lineLength(row);
        if (b > a) marks.append({layoutPos(a), layoutPos(b) - layoutPos(a), frame.selection});
        if (row < to.line) {
            // The line break is selected too.
            const qreal end = left + rows_.xOf(row, text_.lineLength(row));
            painter.fillRect(QRectF(end, y, rows_.charWidth() / 2, rows_.height()),
                             frame.selection.background());
        }
    }
    painter.setPen(frame.text);
    r.layout.draw(&painter, at, marks);
    if (frame.caretShown && row == frame.caret.line && frame.caret.column >= r.first &&
        frame.caret.column <= r.first + r.units) {
        int cursor = layoutPos(frame.caret.column);
        // At the composition's own column layoutPos() gives the place before it; the caret belongs
        // after the composed text.
        if (r.composeLength > 0) cursor = int(frame.caret.column - r.first) + r.composeLength;
        r.layout.drawCursor(&painter, at, cursor, 2);
    }
    return r.whole ? line.naturalTextWidth() : 0;
}

/*
 * Draws the row numbers beside a pane's text, taking row height, baseline and first visible row
 * from the pane's view at each paint, so no scroll position is kept here. The numbers end at a
 * fixed padding from the right edge.
 */
#include "ui/pane/PaneGutter.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "ui/pane/Pane.h"
#include "ui/pane/PaneView.h"

namespace {
// Pixels at 96 dots per inch.
constexpr int kMinimumWidth = 30;
constexpr int kLeftPadding = 4;
constexpr int kRightPadding = 6;
}  // namespace

PaneGutter::PaneGutter(Pane* pane, const QFont& font) : QWidget(pane), pane_(pane) {
    setObjectName(QStringLiteral("gutter"));
    setFont(font);
}

int PaneGutter::widthFor(std::size_t lines) const {
    int digits = 1;
    // Each division by ten adds a digit: 1234, 123, 12, 1 gives 4. Zero lines still get room for
    // one digit.
    for (; lines >= 10; lines /= 10) ++digits;
    const qreal scale = logicalDpiX() / 96.0;
    return std::max(qRound(kMinimumWidth * scale),
                    qRound((kLeftPadding + kRightPadding) * scale) +
                        digits * fontMetrics().horizontalAdvance(QChar(u'9')));
}

void PaneGutter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect rect = event->rect();
    painter.fillRect(rect, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    const int right = width() - qRound(kRightPadding * logicalDpiX() / 96.0);
    const PaneView& view = pane_->view();
    const int height = view.rowHeight();
    const std::size_t top = view.firstVisibleRow();
    const std::size_t rows = view.text().rows();
    // On the baseline of the row's text, which is in a bigger font.
    const int ascent = view.baseline();
    // Skips rows above the exposed part: with rows 16 pixels high and a rect from y = 40, painting
    // starts at top + 2. The row height must not be zero.
    for (std::size_t row = top + std::size_t(std::max(0, rect.top()) / height); row < rows; ++row) {
        const int y = int(row - top) * height;
        if (y > rect.bottom()) break;
        const QString text = QString::number(row + 1);
        painter.drawText(QPointF(right - fontMetrics().horizontalAdvance(text), y + ascent), text);
    }
}

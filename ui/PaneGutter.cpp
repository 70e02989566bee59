/*
 * Paints right-aligned line numbers for a text pane and works out how wide their strip must be.
 * Painting takes block positions and the content offset from the pane itself, so numbers follow
 * its scrolling.
 */
#include "PaneGutter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

#include "Pane.h"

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

// Zero to nine lines count as one digit. At 96 dpi with a 7 pixel digit, 1234 lines need 10 + 4 *
// 7 = 38 pixels, while 99 need 24 and get the minimum of 30.
int PaneGutter::widthFor(std::size_t lines) const {
    int digits = 1;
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
    const QPointF offset = pane_->contentOffset();
    QTextBlock block = pane_->firstVisibleBlock();
    int number = block.blockNumber() + 1;
    for (; block.isValid(); block = block.next(), ++number) {
        const QRectF bounds = pane_->blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > rect.bottom()) break;
        // Skipping still advances the number, which must stay in step with the block.
        if (bounds.bottom() < rect.top()) continue;
        // On the baseline of the line's text, which is in a bigger font.
        const QTextLayout* layout = block.layout();
        const qreal baseline =
            bounds.top() + (layout->lineCount() > 0
                                ? layout->lineAt(0).y() + layout->lineAt(0).ascent()
                                : qreal(pane_->fontMetrics().ascent()));
        const QString text = QString::number(number);
        painter.drawText(QPointF(right - fontMetrics().horizontalAdvance(text), baseline), text);
    }
}

/*
 * Widens the gap between icon and text on push buttons that have both, leaving everything else to
 * the base style. Painting and sizing are changed as a pair and share one test, so a button gets
 * extra width exactly when its label is drawn with the wider gap.
 */
#include "ui/ButtonStyle.h"

#include <QStyleOptionButton>

namespace {

// The spacing the common style draws and sizes buttons with.
constexpr int kCommonSpacing = 4;

// The cast gives null for an option that is null or of another type, so callers need no check of
// their own.
const QStyleOptionButton* withIconAndText(const QStyleOption* option) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    return button && !button->icon.isNull() && !button->text.isEmpty() ? button : nullptr;
}

}  // namespace

void ButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    const QStyleOptionButton* button =
        element == CE_PushButtonLabel ? withIconAndText(option) : nullptr;
    if (!button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Icon and text drawn as two labels, centred together with the wider gap between them.
    const int iconWidth = button->iconSize.width();
    const int textWidth = button->fontMetrics.horizontalAdvance(button->text);
    const QRect& area = button->rect;
    // With an area 100 wide, a 16 px icon and 40 px of text, the group is 64 wide: left is 18 and
    // the text starts at 42.
    const int left = area.x() + (area.width() - (iconWidth + kIconTextSpacing + textWidth)) / 2;

    // Each part is drawn from a copy with the other part removed, so the base style has no pair to
    // space.
    QStyleOptionButton icon(*button);
    icon.text.clear();
    icon.rect = QRect(left, area.y(), iconWidth, area.height());
    QProxyStyle::drawControl(element, &icon, painter, widget);

    QStyleOptionButton text(*button);
    text.icon = QIcon();
    text.rect = QRect(left + iconWidth + kIconTextSpacing, area.y(), textWidth, area.height());
    QProxyStyle::drawControl(element, &text, painter, widget);
}

QSize ButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton && withIconAndText(option)) {
        // The base size already holds the common 4 px, so only the difference is added: 8 - 4 = 4.
        result.rwidth() += kIconTextSpacing - kCommonSpacing;
    }
    return result;
}

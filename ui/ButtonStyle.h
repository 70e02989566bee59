#pragma once

#include <QProxyStyle>

// The application's style with room between a button's icon and its text: the common style puts
// them 4 px apart, which crams a caption against its picture.
class ButtonStyle : public QProxyStyle {
public:
    static constexpr int kIconTextSpacing = 8;

    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

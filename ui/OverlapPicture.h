#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "ui/Overlap.h"

// Two circles, list 1 and list 2, whose regions have areas in proportion to the items only in
// list 1, in both and only in list 2, each labelled with its count. Hidden until given counts.
// To assistive technology it is a chart whose description reads the three counts.
class OverlapPicture : public QWidget {
    Q_OBJECT
public:
    explicit OverlapPicture(QWidget* parent = nullptr);

    void showCounts(const OverlapCounts& counts);
    // Hides the picture: a run has started, or one ended without results to show.
    void clearCounts();
    const std::optional<OverlapCounts>& counts() const { return counts_; }

    // The circles as drawn at the widget's current size.
    OverlapGeometry circles() const;
    // The texts under the picture: only in 1, in both, only in 2.
    std::array<QString, 3> labels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF titleRect() const;
    QRectF circleBox() const;
    QRectF labelRect(int column) const;

    std::optional<OverlapCounts> counts_;
};

/*
 * Paints two overlapping circles for the counts of a run, with a title above and three labels
 * below. showCounts stores the counts and reveals the widget; clearCounts drops them and hides it.
 * Nothing of the layout is cached: each paint works out title, circle box and labels from the
 * current size and font, each placed below the one before. The exact numbers go to the tooltip and
 * the accessible description, the shortened ones to the labels.
 */
#include "ui/OverlapPicture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

#include "ui/CompactCount.h"

namespace {

constexpr int kMargin = 6;
constexpr int kLeaderRoom = 10;  // between the circles and the labels, for the leader lines
const QColor kList1(60, 120, 200);
const QColor kList2(225, 130, 30);

// Partly transparent (130 of 255), so where the second disc covers the first both colours show
// through and the shared region stands out.
QColor filled(QColor colour) {
    colour.setAlpha(130);
    return colour;
}

QString regionName(int region) {
    switch (region) {
        case 0: return QStringLiteral("Only in 1");
        case 1: return QStringLiteral("In both");
        default: return QStringLiteral("Only in 2");
    }
}

// Index 0, 1, 2 means the same region here, in regionName, in the label columns and in
// paintEvent's points; a change of order has to be made in all of them.
std::array<std::size_t, 3> regionCounts(const OverlapCounts& c) { return {c.only1, c.both, c.only2}; }

// Exact, for the description and the tooltip, e.g. "Only in 1: 12, in both: 5, only in 2: 0".
QString describe(const OverlapCounts& c) {
    QString text = QStringLiteral("Only in 1: %1, in both: %2, only in 2: %3")
                       .arg(c.only1)
                       .arg(c.both)
                       .arg(c.only2);
    if (c.repeatsCounted) text += QStringLiteral(" (items, repeats counted)");
    return text;
}

QString title(const OverlapCounts& c) {
    return c.repeatsCounted ? QStringLiteral("Items, repeats counted")
                            : QStringLiteral("Items after stripping");
}

// Qt passes a class name as the key, so the text must match the widget's class. Null for other
// classes leaves them to other factories.
QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("OverlapPicture")) {
        if (auto* picture = qobject_cast<OverlapPicture*>(object)) {
            return new QAccessibleWidget(picture, QAccessible::Chart);
        }
    }
    return nullptr;
}

}  // namespace

OverlapPicture::OverlapPicture(QWidget* parent) : QWidget(parent) {
    // The factory serves the whole program, so it is installed with the first picture and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(QStringLiteral("Overlap of list 1 and list 2"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // An explicit hide keeps the widget hidden when its parent is shown; showCounts makes it
    // visible.
    hide();
}

void OverlapPicture::showCounts(const OverlapCounts& counts) {
    counts_ = counts;
    const QString text = describe(counts);
    setAccessibleDescription(text);
    setToolTip(text);
    show();
    update();
}

void OverlapPicture::clearCounts() {
    counts_.reset();
    setAccessibleDescription({});
    setToolTip({});
    hide();
}

QSize OverlapPicture::sizeHint() const { return {210, 200}; }

QSize OverlapPicture::minimumSizeHint() const { return {160, 150}; }

QRectF OverlapPicture::titleRect() const {
    return QRectF(kMargin, kMargin, width() - 2 * kMargin, fontMetrics().lineSpacing());
}

// As wide as the widget, at most about as high as wide: beside a tall pane the picture stays at
// the top with its labels close under it.
QRectF OverlapPicture::circleBox() const {
    // At 210 by 200 with a line spacing of 15, top is 27 and the labels take 40, leaving room of
    // 127. That is below 0.75 * 198 = 148.5, so the box is 127 high and the labels end at 194, one
    // margin above the bottom edge.
    const double top = titleRect().bottom() + kMargin;
    const double labels = 2 * fontMetrics().lineSpacing() + kLeaderRoom;
    const double room = height() - kMargin - labels - top;
    const double w = width() - 2 * kMargin;
    // In a very low widget room turns negative; the box then gets height 0, for which
    // overlapGeometry returns zero radii.
    return QRectF(kMargin, top, w, std::max(0.0, std::min(room, 0.75 * w)));
}

// Three equal columns: at width 210 each is 66 wide, starting at 6, 72 and 138. The height of two
// lines fits the name and the count below it.
QRectF OverlapPicture::labelRect(int column) const {
    const double w = (width() - 2 * kMargin) / 3.0;
    return QRectF(kMargin + column * w, circleBox().bottom() + kLeaderRoom, w,
                  2 * fontMetrics().lineSpacing());
}

OverlapGeometry OverlapPicture::circles() const {
    // Without counts the geometry is that of three zeros: no circles, and all points at the centre
    // of the box.
    return overlapGeometry(counts_.value_or(OverlapCounts{}), circleBox());
}

std::array<QString, 3> OverlapPicture::labels() const {
    std::array<QString, 3> out;
    if (!counts_) return out;
    const auto counts = regionCounts(*counts_);
    // The line break splits the label into the two lines labelRect reserves.
    for (int i = 0; i < 3; ++i) out[i] = regionName(i) + QLatin1Char('\n') + compactCount(counts[i]);
    return out;
}

void OverlapPicture::paintEvent(QPaintEvent*) {
    if (!counts_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OverlapGeometry g = circles();

    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(titleRect(), Qt::AlignHCenter | Qt::AlignTop, title(*counts_));

    const std::pair<double, const QColor&> discs[] = {{g.r1, kList1}, {g.r2, kList2}};
    const QPointF centres[] = {g.centre1, g.centre2};
    for (int i = 0; i < 2; ++i) {
        // An empty list has radius 0 and gets no disc, not even an outline.
        if (discs[i].first <= 0) continue;
        p.setBrush(filled(discs[i].second));
        p.setPen(QPen(discs[i].second.darker(130), 1.2));
        p.drawEllipse(centres[i], discs[i].first, discs[i].first);
    }

    // Each label under the picture, joined by a leader line to its region when it has items.
    const QPointF points[] = {g.point1, g.pointBoth, g.point2};
    const auto counts = regionCounts(*counts_);
    const auto texts = labels();
    for (int i = 0; i < 3; ++i) {
        const QRectF rect = labelRect(i);
        // An empty region keeps its label with a 0 but has no area to point at, so it gets no line
        // or dot.
        if (counts[i] > 0) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 1));
            // Leaders are drawn after both discs, so neither disc covers them.
            p.drawLine(QPointF(rect.center().x(), rect.top() - 1), points[i]);
            p.setBrush(palette().color(QPalette::WindowText));
            p.drawEllipse(points[i], 1.8, 1.8);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, texts[i]);
    }
}

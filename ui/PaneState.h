#pragma once

// What a pane holds, shared by the pane's own pieces (gutter, accessibility); nobody else.
#include <QBasicTimer>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <vector>

#include "engine/ItemList.h"
#include "ui/Pane.h"
#include "ui/PaneCursor.h"
#include "ui/PaneRenderer.h"
#include "ui/PaneRows.h"
#include "ui/PaneText.h"

struct Pane::State {
    pane::PaneText text;
    PaneRows rows{text};
    pane::PaneCursor cursor{text};
    PaneRenderer renderer{rows, text};
    QBasicTimer blink;
    bool caretShown = true;
    QBasicTimer dragScroll;
    QPoint dragPoint;
    bool selecting = false;
    bool byWords = false;  // a double-click drag extends by words
    pane::Position wordFrom;  // the word a double-click selected
    pane::Position wordTo;
    QString composition;
    qreal maxWidth = 0;  // widest line known, for the horizontal range
    std::vector<twinlex::ItemList> toMeasure;  // lists whose line lengths are still to read
    std::size_t measured = 0;
    QBasicTimer measureTimer;
    int gutterWidth = 0;
    // Where each line starts in the accessible text, built when a reader first asks.
    mutable std::vector<qsizetype> accessibleStarts;
    mutable std::uint64_t accessibleRevision = ~std::uint64_t(0);
};

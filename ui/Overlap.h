#pragma once
// The numbers and the geometry of the overlap picture, without a widget: what a completed run's
// lists say about the two lists, and two circles whose areas follow those numbers.
#include <QPointF>
#include <QRectF>

#include <cstddef>

#include "engine/ProcessingRun.h"
#include "engine/Workspace.h"

// Items of the two lists as the run left them (after stripping). Items, not distinct items:
// with stripping off a list may hold an item several times, and each time counts. "In both"
// counts list 1's items found in list 2, as the Duplicates pane shows them.
struct OverlapCounts {
    std::size_t only1 = 0;
    std::size_t both = 0;
    std::size_t only2 = 0;
    bool repeatsCounted = false;  // stripping was off
    friend bool operator==(const OverlapCounts&, const OverlapCounts&) = default;
};

// The counts of a completed run over `ws` with `options`; read before the lists are moved out.
OverlapCounts overlapCounts(const twinlex::Workspace& ws, const twinlex::RunOptions& options);

// The area two circles of radii r1 and r2 share when their centres are d apart.
double lensArea(double r1, double r2, double d);
// The centre distance at which two circles of radii r1 and r2 share `overlap` (clamped to what
// they can share): r1 + r2 for none, |r1 - r2| for all of the smaller one.
double centreDistance(double r1, double r2, double overlap);

// A non-zero region is drawn with at least this share of the three regions' total, so that a
// count of one beside millions still shows as a sliver. Above it, areas are in proportion.
inline constexpr double kMinRegionShare = 0.06;

// The circles fitted into a box, centres on one horizontal line, list 1 on the left.
struct OverlapGeometry {
    QPointF centre1, centre2;
    double r1 = 0, r2 = 0;
    // Each region's areas as drawn: circle 1 alone, the lens, circle 2 alone.
    double area1 = 0, areaBoth = 0, area2 = 0;
    // A point inside each region (on the centre line), where its label points.
    QPointF point1, pointBoth, point2;
};

OverlapGeometry overlapGeometry(const OverlapCounts& counts, const QRectF& box);

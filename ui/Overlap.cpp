#include "ui/Overlap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <unordered_set>

#include "engine/ItemEquality.h"

using twinlex::Item;

namespace {

constexpr double kPi = std::numbers::pi;

std::size_t minus(std::size_t a, std::size_t b) { return a - std::min(a, b); }

// The items of `list` (of input 2) whose key is not among `shared`'s (items of input 1), by key
// as the run compared them: with a record key each input's records by their own fields.
std::size_t countAbsent(std::span<const Item> list, std::span<const Item> shared,
                        const twinlex::ItemEquality& equality) {
    if (!equality.recordKeyed()) {
        const auto hash = [&equality](Item item) { return equality.hash(item); };
        const auto equal = [&equality](Item a, Item b) { return equality.equal(a, b); };
        std::unordered_set<Item, decltype(hash), decltype(equal)> keys(shared.size(), hash, equal);
        keys.insert(shared.begin(), shared.end());
        return static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [&](Item item) { return !keys.contains(item); }));
    }
    const twinlex::ItemEquality first = equality.forFile(0);
    const twinlex::ItemEquality second = equality.forFile(1);
    std::unordered_set<std::u16string> keys;
    keys.reserve(shared.size());
    for (const Item item : shared) keys.insert(first.key(item));
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](Item item) { return !keys.contains(second.key(item)); }));
}

// The items of a result: with headers, a result holds its source's header on top whenever that
// source had a line, and nothing otherwise.
std::span<const Item> itemsOf(const twinlex::ItemList& list, bool header) {
    const std::span<const Item> all = list.items();
    return header && !all.empty() ? all.subspan(1) : all;
}

}  // namespace

OverlapCounts overlapCounts(const twinlex::Workspace& ws, const twinlex::RunOptions& options) {
    // Headers are no items: they are out of the two lists, and on top of each result.
    const bool header = options.mode == twinlex::ItemMode::Lines && options.header;
    const std::span<const Item> duplicates = itemsOf(ws.SynEditDuplicates, header);
    OverlapCounts counts;
    counts.both = duplicates.size();
    counts.repeatsCounted = !options.stripInternalDuplicates;
    if (options.buildExcluded) {
        counts.only1 = itemsOf(ws.SynEditfile1noDuplicates, header).size();
        counts.only2 = itemsOf(ws.SynEditfile2noDuplicates, header).size();
        return counts;
    }
    // Without the excluded lists: the duplicates are list 1's items that list 2 has, so the rest
    // of list 1 is only in 1.
    counts.only1 = minus(ws.SynEditTemp1.count(), counts.both);
    if (options.stripInternalDuplicates) {
        // Each stripped list holds an item once: list 2 shares as many items as the duplicates.
        counts.only2 = minus(ws.SynEditTemp2.count(), counts.both);
    } else {
        // List 2 may hold a shared item more or fewer times than list 1: look its items up.
        counts.only2 = countAbsent(ws.SynEditTemp2.items(), duplicates, twinlex::equalityFor(options));
    }
    return counts;
}

double lensArea(double r1, double r2, double d) {
    if (d >= r1 + r2) return 0;
    const double small = std::min(r1, r2);
    if (d <= std::abs(r1 - r2)) return kPi * small * small;
    const double a1 = std::acos(std::clamp((d * d + r1 * r1 - r2 * r2) / (2 * d * r1), -1.0, 1.0));
    const double a2 = std::acos(std::clamp((d * d + r2 * r2 - r1 * r1) / (2 * d * r2), -1.0, 1.0));
    const double k = (-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2);
    return r1 * r1 * a1 + r2 * r2 * a2 - 0.5 * std::sqrt(std::max(0.0, k));
}

double centreDistance(double r1, double r2, double overlap) {
    double lo = std::abs(r1 - r2);
    double hi = r1 + r2;
    if (overlap <= 0) return hi;
    const double small = std::min(r1, r2);
    if (overlap >= kPi * small * small) return lo;
    // The shared area only shrinks as the centres part, so bisection finds the one distance.
    for (int i = 0; i < 64; ++i) {
        const double mid = (lo + hi) / 2;
        (lensArea(r1, r2, mid) > overlap ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

OverlapGeometry overlapGeometry(const OverlapCounts& counts, const QRectF& box) {
    OverlapGeometry g;
    const double total = static_cast<double>(counts.only1) + static_cast<double>(counts.both) +
                         static_cast<double>(counts.only2);
    g.centre1 = g.centre2 = g.point1 = g.pointBoth = g.point2 = box.center();
    if (total == 0 || box.isEmpty()) return g;
    const auto shown = [total](std::size_t n) {
        return n == 0 ? 0.0 : std::max(static_cast<double>(n), kMinRegionShare * total);
    };
    const double a = shown(counts.only1);
    const double b = shown(counts.both);
    const double c = shown(counts.only2);

    // In units where areas are the shown counts; list 1's centre at 0.
    const double r1 = std::sqrt((a + b) / kPi);
    const double r2 = std::sqrt((c + b) / kPi);
    // Apart circles keep a small gap, so they do not read as touching.
    const double d = b == 0 ? r1 + r2 + 0.15 * std::max(r1, r2) : centreDistance(r1, r2, b);
    const double left = std::min(-r1, d - r2);
    const double right = std::max(r1, d + r2);
    const double scale = std::min(box.width() / (right - left), box.height() / (2 * std::max(r1, r2)));

    const double x0 = box.center().x() - (left + right) / 2 * scale;
    const double y = box.center().y();
    g.r1 = r1 * scale;
    g.r2 = r2 * scale;
    g.centre1 = QPointF(x0, y);
    g.centre2 = QPointF(x0 + d * scale, y);
    g.areaBoth = lensArea(g.r1, g.r2, d * scale);
    g.area1 = kPi * g.r1 * g.r1 - g.areaBoth;
    g.area2 = kPi * g.r2 * g.r2 - g.areaBoth;

    // Along the centre line: circle 1 alone from its left edge to circle 2's (or its own right
    // edge), the lens between the inner edges, circle 2 alone from there to its right edge.
    const double left1 = g.centre1.x() - g.r1, right1 = g.centre1.x() + g.r1;
    const double left2 = g.centre2.x() - g.r2, right2 = g.centre2.x() + g.r2;
    g.point1 = QPointF((left1 + std::min(left2, right1)) / 2, y);
    g.pointBoth = QPointF((std::max(left1, left2) + std::min(right1, right2)) / 2, y);
    g.point2 = QPointF((std::max(right1, left2) + right2) / 2, y);
    return g;
}

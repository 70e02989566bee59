/*
 * Shapes lines into Qt text layouts and converts between code units and pixels. Lookups go through
 * entry(), which reuses a cached row while the line's address and size and the covered view still
 * fit, and otherwise has shape() build it anew. Where no shape reaches, positions come from Tabs,
 * which counts fixed-width columns. The font and the view should be set before rows are read,
 * because shaping depends on both.
 */
#include "ui/pane/PaneRows.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "ui/ItemText.h"

using twinlex::Item;

namespace {

// Columns shaped on each side of the view, so a small scroll needs no new shape.
constexpr std::size_t kSlackColumns = 64;
constexpr std::size_t kTabColumns = 8;
// Rows kept shaped; more than any screen shows.
constexpr std::size_t kCachedRows = 512;


// The symbol a unit is shown as, or 0 when it shows as itself.
char16_t symbolFor(char16_t u) {
    // Each symbol is one unit, like the unit it replaces, so columns do not shift: 0x1B shows as
    // U+241B. A tab stays a tab for the layout to expand.
    if (u < 0x20) return u == u'\t' ? 0 : char16_t(0x2400 + u);  // control pictures
    if (u == 0x7F) return u'\u2421';
    if (u >= 0x80 && u <= 0x9F) return u'\u2426';
    if (u == 0x2028) return u'\u21B5';
    if (u == 0x2029) return u'\u00B6';
    return 0;
}

// A tab takes at least one column: from column 5 the next stop is 8, from column 8 it is 16.
std::size_t nextStop(std::size_t column) { return (column / kTabColumns + 1) * kTabColumns; }

}  // namespace

// Where the tabs of a long line are, so display columns and code units convert both ways.
struct PaneRows::Tabs {
    const void* data = nullptr;  // which line, by its units' address
    std::size_t size = 0;
    std::vector<std::pair<std::size_t, std::size_t>> at;  // unit, display column it starts at

    // Needs a fresh object, as it appends. For "ab\tc\t" it records (2, 2) and (4, 9): the first
    // tab ends at column 8, which c fills, so the second starts at column 9.
    void scan(Item line) {
        data = line.address();
        size = line.size();
        std::size_t column = 0;
        std::size_t from = 0;
        for (std::size_t u = line.find(u'\t'); u != Item::npos; u = line.find(u'\t', u + 1)) {
            column += u - from;
            at.emplace_back(u, column);
            column = nextStop(column);
            from = u + 1;
        }
    }
    // The display column where unit `unit` starts.
    std::size_t columnOf(std::size_t unit) const {
        // Looks for the last tab before the unit and counts on from its stop. In the example
        // above, unit 4 follows the tab at unit 2: 8 + (4 - 2 - 1) = 9. With no tab before it,
        // unit and column are equal.
        auto it = std::lower_bound(at.begin(), at.end(), unit,
                                   [](const auto& tab, std::size_t u) { return tab.first < u; });
        if (it == at.begin()) return unit;
        --it;
        return nextStop(it->second) + (unit - it->first - 1);
    }
    // The unit shown at display column `column`.
    std::size_t unitAt(std::size_t column) const {
        auto it = std::lower_bound(at.begin(), at.end(), column,
                                   [](const auto& tab, std::size_t c) { return tab.second < c; });
        if (it == at.begin()) return std::min(column, size);
        --it;
        const std::size_t end = nextStop(it->second);
        // A column within a tab's width belongs to the tab: in "ab\tc", column 5 gives unit 2 and
        // column 8 gives unit 3. Columns past the end give the line's size.
        if (column < end) return it->first;
        return std::min(size, it->first + 1 + (column - end));
    }
};

// A shaped row with the address and size of the line it was made from, by which entry() tells
// whether it still holds.
struct PaneRows::Entry {
    Row row;
    const void* data = nullptr;
    std::size_t size = 0;
    qreal coveredLeft = 0;   // the part of the view a long line's shape covers
    qreal coveredRight = 0;
};

PaneRows::PaneRows(const pane::PaneText& text) : text_(text) {}
// Defined here because the caches own Tabs and Entry through unique_ptr, whose destruction needs
// the complete types.
PaneRows::~PaneRows() = default;

void PaneRows::setFont(const QFont& font) {
    font_ = font;
    const QFontMetricsF metrics(font);
    // The width of one M is the column unit for the estimates, tab stops and edge coverage of long
    // lines.
    charWidth_ = metrics.horizontalAdvance(QChar(u'M'));
    height_ = int(std::ceil(metrics.height()));
    ascent_ = int(std::ceil(metrics.ascent()));
    // Shapes depend on the font. The tab tables stay, since they count columns, not pixels.
    cache_.clear();
}

// Drops nothing: entry() notices when a long row's shape no longer covers the view.
void PaneRows::setView(qreal left, qreal width) {
    left_ = left;
    width_ = width;
}

void PaneRows::setComposition(pane::Position at, const QString& text) {
    if (composition_ == text && composeAt_ == at) return;
    // Both the row that showed the old composition and the one that gets the new one must be
    // shaped again; the other rows stay cached.
    cache_.erase(composeAt_.line);
    composeAt_ = at;
    composition_ = text;
    cache_.erase(at.line);
}

// Rows are checked by their line's address and length, which tell the content as long as no
// storage was freed.
void PaneRows::dropStale() {
    if (generation_ == text_.generation()) return;
    generation_ = text_.generation();
    cache_.clear();
    tabs_.clear();
}

// Finding the tabs reads the whole line once; later conversions are binary searches. A full table
// is emptied before the lookup, so a returned reference should not be kept across a call for
// another row.
const PaneRows::Tabs& PaneRows::tabsOf(std::size_t row, Item line) {
    if (tabs_.size() >= kCachedRows) tabs_.clear();
    auto& tabs = tabs_[row];
    if (!tabs || tabs->data != line.address() || tabs->size != line.size()) {
        tabs = std::make_unique<Tabs>();
        tabs->scan(line);
    }
    return *tabs;
}

// The reference lasts until the entry is replaced or the cache is emptied, which a lookup of
// another row can cause. Callers therefore use it at once or ask for the same row again.
PaneRows::Entry& PaneRows::entry(std::size_t row) {
    dropStale();
    const Item line = text_.line(row);
    auto found = cache_.find(row);
    if (found != cache_.end()) {
        Entry& e = *found->second;
        // A part that reaches the line's own start or end covers that side for any view; elsewhere
        // the view must lie inside the covered pixels.
        const bool covers =
            e.row.whole || ((e.row.first == 0 || left_ >= e.coveredLeft) &&
                            (e.row.first + e.row.units == line.size() ||
                             left_ + width_ <= e.coveredRight));
        if (e.data == line.address() && e.size == line.size() && covers) return e;
    }
    if (cache_.size() >= kCachedRows) cache_.clear();
    auto& slot = cache_[row];
    slot = std::make_unique<Entry>();
    shape(*slot, row, line);
    return *slot;
}

void PaneRows::shape(Entry& e, std::size_t row, Item line) {
    e.data = line.address();
    e.size = line.size();
    std::size_t first = 0;
    std::size_t last = line.size();
    std::size_t startColumn = 0;
    const bool whole = line.size() <= kWholeLine;
    if (!whole) {
        const Tabs& tabs = tabsOf(row, line);
        const auto leftColumn = std::size_t(std::max<qreal>(0, left_) / charWidth_);
        const auto rightColumn = std::size_t((std::max<qreal>(0, left_) + width_) / charWidth_) + 1;
        // With 8 pixel characters, no tabs, left 8000 and width 800, the view spans columns 1000
        // to 1101, and units 936 up to 1166 are shaped.
        first = tabs.unitAt(leftColumn > kSlackColumns ? leftColumn - kSlackColumns : 0);
        last = std::min(line.size(), tabs.unitAt(rightColumn + kSlackColumns) + 1);
        // Widens the part by a unit at either end rather than cut a surrogate pair, whose half
        // would be shown as U+FFFD.
        if (first > 0 && first < line.size() && QChar::isLowSurrogate(line[first]) &&
            QChar::isHighSurrogate(line[first - 1]))
            --first;
        if (last < line.size() && QChar::isLowSurrogate(line[last]) &&
            QChar::isHighSurrogate(line[last - 1]))
            ++last;
        startColumn = tabs.columnOf(first);
        // Half the slack is held back, so a new shape is made before the view reaches the shaped
        // edge. In the example above the covered pixels are 7744 to 9072, about 32 columns of
        // scrolling each way.
        e.coveredLeft = qreal(startColumn + kSlackColumns / 2) * charWidth_;
        e.coveredRight = qreal(tabs.columnOf(last) - kSlackColumns / 2) * charWidth_;
    }
    Row& r = e.row;
    r.first = first;
    r.units = last - first;
    r.whole = whole;
    r.x = qreal(startColumn) * charWidth_;

    const Item part = line.substr(first, last - first);
    QString shown = toQString(part);
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat symbolFormat;
    symbolFormat.setForeground(QColor(0, 112, 160));
    std::size_t tabs = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t u = shown[i].unicode();
        char16_t symbol = symbolFor(u);
        if (u == u'\t') ++tabs;
        // A proper pair is passed over whole; a surrogate that gets past this test is alone and
        // becomes U+FFFD.
        if (QChar::isHighSurrogate(u) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(u)) symbol = u'\uFFFD';
        if (symbol == 0) continue;
        shown[i] = QChar(symbol);
        // Neighbouring symbols share one format range, which keeps the list short in a line full
        // of control characters.
        if (!formats.isEmpty() && formats.back().start + formats.back().length == i)
            ++formats.back().length;
        else
            formats.append({int(i), 1, symbolFormat});
    }
    r.composeLength = 0;
    // The composition goes into the shown text, not the line, so units stays as it was and the
    // column conversions have to allow for composeLength.
    if (!composition_.isEmpty() && composeAt_.line == row && composeAt_.column >= first &&
        composeAt_.column <= last) {
        const auto at = qsizetype(composeAt_.column - first);
        shown.insert(at, composition_);
        for (auto& f : formats)
            if (f.start >= at) f.start += int(composition_.size());
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({int(at), int(composition_.size()), underline});
        r.composeAt = composeAt_.column;
        r.composeLength = int(composition_.size());
    }

    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    if (whole) {
        option.setTabStopDistance(qreal(kTabColumns) * charWidth_);
    } else {
        // Stops where the line's own stops are, counted from where this part starts.
        QList<QTextOption::Tab> stops;
        // The layout starts at 0 while the line's stops count from its start: a part starting at
        // column 100 has its first stop at 104, four characters in.
        std::size_t stop = nextStop(startColumn);
        // A tab spans at most 8 columns, so counting 8 for each one and 8 more reaches past the
        // end of the part.
        const std::size_t until = startColumn + r.units + tabs * kTabColumns + kTabColumns;
        for (; stop <= until; stop += kTabColumns)
            stops.append(QTextOption::Tab(qreal(stop - startColumn) * charWidth_,
                                          QTextOption::LeftTab));
        option.setTabs(stops);
    }
    r.layout.setFont(font_);
    r.layout.setTextOption(option);
    r.layout.setText(shown);
    r.layout.setFormats(formats);
    r.layout.setCacheEnabled(true);
    r.layout.beginLayout();
    QTextLine textLine = r.layout.createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(1 << 20);
        textLine.setPosition(QPointF(0, 0));
    }
    r.layout.endLayout();
}

const PaneRows::Row& PaneRows::row(std::size_t row) { return entry(row).row; }

qreal PaneRows::xOf(std::size_t row, std::size_t column) {
    const Row& r = entry(row).row;
    // Columns inside the shaped part get the layout's real position, others the estimate. The two
    // can differ where glyphs are not one column wide.
    if (column >= r.first && column <= r.first + r.units && r.layout.lineCount() > 0) {
        int cursor = int(column - r.first);
        if (r.composeLength > 0 && column > r.composeAt) cursor += r.composeLength;
        return r.x + r.layout.lineAt(0).cursorToX(cursor);
    }
    const Item line = text_.line(row);
    return qreal(tabsOf(row, line).columnOf(std::min(column, line.size()))) * charWidth_;
}

std::size_t PaneRows::columnAt(std::size_t row, qreal x) {
    const Row& r = entry(row).row;
    const Item line = text_.line(row);
    const qreal right = r.x + (r.layout.lineCount() > 0 ? r.layout.lineAt(0).naturalTextWidth() : 0);
    // A whole row takes any x, and the layout picks its nearest end for one outside. A partial row
    // answers within its own extent, and the estimate takes the rest.
    if (r.layout.lineCount() > 0 && (r.whole || (x >= r.x && x <= right))) {
        int cursor = r.layout.lineAt(0).xToCursor(x - r.x, QTextLine::CursorBetweenCharacters);
        // Takes the composition out again: put in at 10 with length 4, cursor 12 lies inside it
        // and gives 10, while cursor 16 gives 12.
        if (r.composeLength > 0 && std::size_t(cursor) > r.composeAt - r.first)
            cursor = std::max(int(r.composeAt - r.first), cursor - r.composeLength);
        return std::min(line.size(), r.first + std::size_t(std::max(0, cursor)));
    }
    const auto column = std::size_t(std::max<qreal>(0, std::round(x / charWidth_)));
    return tabsOf(row, line).unitAt(column);
}

qreal PaneRows::widthOf(std::size_t row) {
    const Item line = text_.line(row);
    // A long line's width comes from its tab table without shaping, so asking for it does not
    // depend on the view.
    if (line.size() > kWholeLine) return qreal(tabsOf(row, line).columnOf(line.size())) * charWidth_;
    const Row& r = entry(row).row;
    return r.layout.lineCount() > 0 ? r.layout.lineAt(0).naturalTextWidth() : 0;
}

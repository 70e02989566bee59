#include "Extraction.h"

#include <algorithm>

namespace twinlex {

Item trimSpaces(Item text) noexcept {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] <= 0x20) ++begin;
    while (end > begin && text[end - 1] <= 0x20) --end;
    return text.substr(begin, end - begin);
}

void extractLineItems(const ItemList& source, ItemList& target, bool trim) {
    if (!trim) {
        target.assign(source);
        return;
    }
    const std::size_t n = source.count();
    target.reserve(target.count() + n);
    for (std::size_t i = 0; i < n; ++i) target.appendShared(source, trimSpaces(source.get(i)));
}

namespace {

std::size_t firstWordUnit(Item line, std::size_t from) noexcept {
    while (from < line.size() && !isWordUnit(line[from])) ++from;
    return from;
}

}  // namespace

WalkOutcome walkWords(const ItemList& source, ItemList& target, const CancellationPoint& point) {
    // Positions are 0-based here: column `col` == len(line) is the place after the line's end.
    const std::size_t lines = source.count();
    std::size_t row = 0;
    std::size_t col = 0;
    for (;;) {
        const Item line = row < lines ? source.get(row) : Item{};
        if (col < line.size() && isWordUnit(line[col])) {
            std::size_t begin = col;
            while (begin > 0 && isWordUnit(line[begin - 1])) --begin;
            std::size_t end = col + 1;
            while (end < line.size() && isWordUnit(line[end])) ++end;
            target.appendShared(source, line.substr(begin, end - begin));
        } else {
            target.append(Item{});
        }
        const Caret here{col + 1, row + 1};
        if (point(std::min(row + 1, lines), lines)) return {here, true};

        if (col + 1 < line.size()) {
            // To the start of the next word on this line, or past its end.
            std::size_t next = col;
            while (next < line.size() && isWordUnit(line[next])) ++next;
            col = firstWordUnit(line, next);
        } else if (row + 1 < lines) {
            ++row;
            const Item nextLine = source.get(row);
            const std::size_t first = firstWordUnit(nextLine, 0);
            col = first < nextLine.size() ? first : 0;
        } else {
            return {here, false};
        }
    }
}

bool removeBlankItems(ItemList& list, const CancellationPoint& point) {
    const std::size_t total = list.count();
    std::size_t examined = 0;
    bool cancelled = false;
    list.compact([](Item item) { return !trimSpaces(item).empty(); },
                 [&] { return cancelled = point(++examined, total); });
    return cancelled;
}

}  // namespace twinlex

#pragma once

#include <cstddef>
#include <functional>

#include "engine/ItemList.h"
#include "engine/RunHost.h"
#include "engine/Workspace.h"

namespace twinlex {

// Called after every item a step handles, with how many of how many are done; returns true when
// the step must stop (the user cancelled).
using CancellationPoint = std::function<bool(std::size_t done, std::size_t total)>;

// The text without the code units U+0000..U+0020 at both ends.
Item trimSpaces(Item text) noexcept;

namespace detail {
// Separators are the controls, the space, ASCII punctuation except the low line, and the
// section sign, degree sign and acute accent; every other code unit belongs to a word.
constexpr bool isSeparatorBelow256(unsigned u) noexcept {
    return u <= 0x2F || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x5E) || u == 0x60 ||
           (u >= 0x7B && u <= 0x7E) || u == 0xA7 || u == 0xB0 || u == 0xB4;
}
struct WordUnitTable {
    bool below256[256];
    constexpr WordUnitTable() : below256{} {
        for (unsigned u = 0; u < 256; ++u) below256[u] = !isSeparatorBelow256(u);
    }
};
// A table, not the comparisons: the walk asks this for every code unit of the text.
inline constexpr WordUnitTable kWordUnits{};
}  // namespace detail

constexpr bool isWordUnit(char16_t u) noexcept {
    return u >= 0x100 || detail::kWordUnits.below256[u];
}

// Lines mode: without trim, `target` becomes a copy of `source`; with trim, the trimmed lines
// are appended (lines that trim to nothing stay as empty items).
void extractLineItems(const ItemList& source, ItemList& target, bool trim);

struct WalkOutcome {
    Caret caret;  // the last position visited
    bool cancelled = false;
};

// Words mode: walks `source` from word start to word start, appending the word at each position
// visited, or an empty item where there is none; a cancellation point follows every append.
WalkOutcome walkWords(const ItemList& source, ItemList& target, const CancellationPoint& point);
// The same, with the host's cancellation point of `step`.
WalkOutcome walkWords(const ItemList& source, ItemList& target, RunHost& host, RunStep step);

// Deletes the items that trim to nothing, with a cancellation point after each item examined.
// Returns true when cancelled; the unexamined tail is then left as it was.
bool removeBlankItems(ItemList& list, const CancellationPoint& point);
bool removeBlankItems(ItemList& list, RunHost& host, RunStep step);
// The same for a list that walkWords filled: its items are words or empty.
bool removeBlankWords(ItemList& list, RunHost& host, RunStep step);

// Comma mode: appends the values of each line, read as comma-separated values, dropping the
// empty ones. A value is trimmed as trimSpaces trims; one that then starts with a double quote
// is quoted: its item is the text up to the closing quote, commas and spaces included, each
// doubled quote as one, followed by the text after the closing quote up to the next comma (so
// "ab"cd is abcd). An unclosed quote runs to the end of its line. A cancellation point follows
// every value, dropped or not; returns true when cancelled, keeping the items of the values up
// to the one it followed.
bool extractCommaItems(const ItemList& source, ItemList& target, const CancellationPoint& point);
bool extractCommaItems(const ItemList& source, ItemList& target, RunHost& host, RunStep step);

}  // namespace twinlex

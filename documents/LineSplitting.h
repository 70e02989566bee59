#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "documents/Decoding.h"
#include "engine/Item.h"

namespace twinlex::documents {

// Splits a loaded text into lines that point into it. After a line, at most one U+2028, then at
// most one CR, then at most one LF end it; k breaks give k + 1 lines and an empty text none.
std::vector<Item> splitFileText(Item text);

// The same, the list sized by an upper bound of the CR, LF and U+2028 in the text, known already.
std::vector<Item> splitFileText(Item text, std::size_t breakBound);

// The same lines, found by tasks as `spread` allows (one thread for a small text).
std::vector<Item> splitFileText(Item text, std::size_t breakBound, const Spread& spread);

// For a wide text and its lines: holds each line one byte a unit where its own units allow,
// packed in place in the text's room (which gives back what is left), so a few characters past
// U+00FF do not double a whole list. Nothing changes when no line fits in bytes.
void packLines(DecodedText& text, std::vector<Item>& lines);

}  // namespace twinlex::documents

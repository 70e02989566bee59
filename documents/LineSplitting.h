#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/Item.h"

namespace twinlex::documents {

// Splits a loaded text into lines that point into it. After a line, at most one U+2028, then at
// most one CR, then at most one LF end it; k breaks give k + 1 lines and an empty text none.
std::vector<Item> splitFileText(Item text);

// The same, the list sized by an upper bound of the CR, LF and U+2028 in the text, known already.
std::vector<Item> splitFileText(Item text, std::size_t breakBound);

}  // namespace twinlex::documents

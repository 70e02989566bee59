#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Item.h"

namespace twinlex::documents {

// The text put on the clipboard: the lines joined with CR LF, nothing after the last. Empty for no
// lines and for one empty line, when the caller leaves the clipboard alone.
std::u16string joinForClipboard(std::span<const Item> lines);
// The same join written into `out`, which holds joinedSize(lines) units: a caller with a buffer
// of its own is spared a copy of what may be hundreds of megabytes.
std::size_t joinedSize(std::span<const Item> lines);
void joinInto(std::span<const Item> lines, char16_t* out);

// The lines a paste gives, pointing into `text`. The text ends at its first U+0000 and breaks at
// CR, LF or CR LF only (U+2028 stays in its line). blockMode is the block-format byte: 0 ordinary
// (k breaks give k + 1 lines, an empty text none), 1 whole lines (no line after a final break),
// 2 column blocks, taken as 0; anything else inserts nothing.
std::vector<Item> splitPasted(std::u16string_view text, int blockMode);

}  // namespace twinlex::documents

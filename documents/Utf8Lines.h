#pragma once

#include "documents/Decoding.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace twinlex::documents {

// The format of shell tools: UTF-8 without a signature, LF after every line, the last one too, so
// no lines give no bytes and one empty line a lone LF. A surrogate without its partner has no
// UTF-8 form and becomes U+FFFD.
// Fills `chunk` (at least 4 bytes) again and again and hands each filled part to `emit`, so a big
// text is written without a second copy of it in memory.
void encodeUtf8Lines(std::span<const Item> lines, std::span<unsigned char> chunk,
                     const std::function<void(Bytes)>& emit);

std::vector<unsigned char> encodeUtf8Lines(std::span<const Item> lines);

// Size in bytes of the encoded text.
std::size_t utf8LinesSize(std::span<const Item> lines);

}  // namespace twinlex::documents

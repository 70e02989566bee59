#pragma once

#include "documents/Decoding.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace twinlex::documents {

// The one saved format: FF FE, then the lines as UTF-16LE with CR LF between them and none after
// the last. No lines and one empty line both give FF FE alone.
// Fills `chunk` (at least 2 bytes) again and again and hands each filled part to `emit`, so a big
// text is written without a second copy of it in memory.
void encodeSavedFile(std::span<const Item> lines, std::span<unsigned char> chunk,
                     const std::function<void(Bytes)>& emit);

std::vector<unsigned char> encodeSavedFile(std::span<const Item> lines);

// Size in bytes of the encoded file.
std::size_t savedFileSize(std::span<const Item> lines);

}  // namespace twinlex::documents

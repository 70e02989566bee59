#pragma once

#include <cstddef>

namespace twinlex::documents {

// Asks for huge pages over the whole 2 MiB pages inside [data, data + size), before they are
// first touched: a fresh 4 KiB page costs microseconds, so big texts fill far faster. A hint only.
void adviseHugePages(void* data, std::size_t size) noexcept;

}  // namespace twinlex::documents

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/ItemListWriter.h"

namespace twinlex::steps {

// Steps handle their items a chunk at a time: a tight loop does the work of the chunk, then the
// cancellation points of its items follow one by one. A cancel undoes the work past the item it
// followed, so the result is that of pausing after every item.
constexpr std::size_t kChunk = 256;

// The items [0, n) of a step: handle(i) does the work of item i and says whether it counts
// (say, whether it appended an item). point(done, total) is the cancellation point. Returns true
// when a point reported a cancel; `counted` is then how many of the items up to and including
// the one it followed counted, else how many of all.
template <class Handle, class Point>
bool each(std::size_t n, Handle handle, Point point, std::size_t& counted) {
    counted = 0;
    std::uint64_t bits[kChunk / 64];
    for (std::size_t begin = 0; begin < n; begin += kChunk) {
        const std::size_t end = begin + kChunk < n ? begin + kChunk : n;
        for (auto& word : bits) word = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t k = i - begin;
            bits[k >> 6] |= static_cast<std::uint64_t>(handle(i)) << (k & 63);
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (point(i + 1, n)) {
                const std::size_t through = i - begin + 1;
                for (std::size_t w = 0; w * 64 < through; ++w) {
                    const std::size_t left = through - w * 64;
                    const std::uint64_t mask =
                        left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
                    counted += static_cast<std::size_t>(std::popcount(bits[w] & mask));
                }
                return true;
            }
        }
        for (const auto word : bits) counted += static_cast<std::size_t>(std::popcount(word));
    }
    return false;
}

// A step that appends to `out`: handle(i) appends what item i contributes (nothing or one item)
// and says whether it appended. On a cancel after item j, `out` keeps only the appends of the
// items [0, j].
template <class Handle, class Point>
bool appendEach(std::size_t n, ItemList& out, Handle handle, Point point) {
    const std::size_t before = out.count();
    std::size_t appended = 0;
    const bool cancelled = each(n, handle, point, appended);
    if (cancelled) ItemListWriter::truncate(out, before + appended);
    return cancelled;
}

}  // namespace twinlex::steps

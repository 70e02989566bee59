#include "documents/LineSplitting.h"

#include "documents/WideSteps.h"
#include "memory/Memory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace twinlex::documents {
namespace {

using wide::kCr;
using wide::kLf;
using wide::kLineSeparator;
using wide::kUnitStep;

constexpr bool isBreak(char16_t c) { return c == kCr || c == kLf || c == kLineSeparator; }

}  // namespace

std::vector<Item> splitFileText(Item text) {
    if (text.isNarrow()) return splitFileText(text, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.wideData());
    return splitFileText(text, wide::countBreakUnits(bytes, text.size(), false));
}

namespace {

// A narrow text has no U+2028: CR and LF alone break it, found eight bytes at a time.
void splitNarrow(const unsigned char* const begin, const std::size_t size, std::vector<Item>& lines) {
    const unsigned char* const end = begin + size;
    const unsigned char* lineStart = begin;
    auto lineBreak = [&](const unsigned char* at) {
        if (at < lineStart) return;  // skipped with the break before
        lines.push_back(Item::narrow(lineStart, static_cast<std::size_t>(at - lineStart)));
        if (*at == kCr) ++at;
        if (at != end && *at == kLf) ++at;
        lineStart = at;
    };
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // High bit of each byte that equals b (exact for every byte: no borrow crosses bytes that are
    // below 0x80 after the xor, and those at or above have their own high bit cleared by ~x).
    auto equal = [](std::uint64_t w, unsigned char b) {
        const std::uint64_t x = w ^ (kOnes * b);
        return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
    };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, begin + i, sizeof w);
        for (std::uint64_t mask = equal(w, '\r') | equal(w, '\n'); mask != 0; mask &= mask - 1) {
            lineBreak(begin + i + static_cast<std::size_t>(std::countr_zero(mask)) / 8);
        }
    }
    for (; i < size; ++i) {
        if (begin[i] == kCr || begin[i] == kLf) lineBreak(begin + i);
    }
    lines.push_back(Item::narrow(lineStart, static_cast<std::size_t>(end - lineStart)));
}

}  // namespace

// Break units are found several at a time by bit masks; the first of a break ends a line and the
// rest of that break (U+2028, CR, LF, each at most once and in this order) is skipped.
std::vector<Item> splitFileText(Item whole, std::size_t breakBound) {
    std::vector<Item> lines;
    if (whole.empty()) return lines;
    lines.reserve(breakBound + 1);
    memory::adviseHugePages(lines.data(), lines.capacity() * sizeof(Item));
    if (whole.isNarrow()) {
        splitNarrow(whole.narrowData(), whole.size(), lines);
        return lines;
    }
    const std::u16string_view text = whole.wide();

    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    const char16_t* lineStart = begin;
    auto lineBreak = [&](const char16_t* at) {
        if (at < lineStart) return;  // skipped with the break before
        lines.emplace_back(lineStart, static_cast<std::size_t>(at - lineStart));
        if (*at == kLineSeparator) ++at;
        if (at != end && *at == kCr) ++at;
        if (at != end && *at == kLf) ++at;
        lineStart = at;
    };
    std::size_t i = 0;
    for (; i + kUnitStep <= text.size(); i += kUnitStep) {
        for (unsigned mask = wide::breakMask(begin + i); mask != 0; mask &= mask - 1) {
            lineBreak(begin + i + std::countr_zero(mask));
        }
    }
    for (; i < text.size(); ++i) {
        if (isBreak(begin[i])) lineBreak(begin + i);
    }
    lines.emplace_back(lineStart, static_cast<std::size_t>(end - lineStart));
    return lines;
}

void packLines(DecodedText& text, std::vector<Item>& lines) {
    if (text.isNarrow || text.packed) return;
    const bool anyFits = std::any_of(lines.begin(), lines.end(), [](Item line) {
        return !line.empty() && fitsNarrow(line.wideData(), line.size());
    });
    if (!anyFits) return;
    text.packedLast = text.last();
    // The lines lie in the text in order, and each takes no more room packed than it did with
    // its break, so each is written at or before where it was read.
    auto* const room = reinterpret_cast<unsigned char*>(text.wide.data());
    std::size_t used = 0;
    for (Item& line : lines) {
        const char16_t* units = line.wideData();
        const std::size_t n = line.size();
        if (fitsNarrow(units, n)) {
            unsigned char* to = room + used;
            for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(units[i]);
            line = Item::narrow(to, n);
            used += n;
        } else {
            used += used & 1;
            std::memmove(room + used, units, n * sizeof(char16_t));
            line = Item(reinterpret_cast<const char16_t*>(room + used), n);
            used += n * sizeof(char16_t);
        }
    }
    text.packed = true;
    memory::discardPages(room + used, text.wide.capacity() * sizeof(char16_t) - used);
}

}  // namespace twinlex::documents

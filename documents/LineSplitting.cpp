#include "documents/LineSplitting.h"

#include "documents/WideSteps.h"
#include "memory/Memory.h"
#include "memory/Threads.h"

#include <algorithm>
#include <atomic>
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

// Where lines go.
struct ToList {
    std::vector<Item>& lines;
    void add(Item line) { lines.push_back(line); }
};

// A narrow text has no U+2028: CR and LF alone break it, found eight bytes at a time. The lines
// of [begin, end), the last one (after the last break) only when `withLast`.
template <class Sink>
void splitNarrow(const unsigned char* const begin, const std::size_t size, Sink& lines, bool withLast = true) {
    const unsigned char* const end = begin + size;
    const unsigned char* lineStart = begin;
    auto lineBreak = [&](const unsigned char* at) {
        if (at < lineStart) return;  // skipped with the break before
        lines.add(Item::narrow(lineStart, static_cast<std::size_t>(at - lineStart)));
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
    if (withLast) lines.add(Item::narrow(lineStart, static_cast<std::size_t>(end - lineStart)));
}

// The same for wide text, U+2028 too.
template <class Sink>
void splitWide(const char16_t* const begin, const std::size_t size, Sink& lines, bool withLast = true) {
    const char16_t* const end = begin + size;
    const char16_t* lineStart = begin;
    auto lineBreak = [&](const char16_t* at) {
        if (at < lineStart) return;  // skipped with the break before
        lines.add(Item(lineStart, static_cast<std::size_t>(at - lineStart)));
        if (*at == kLineSeparator) ++at;
        if (at != end && *at == kCr) ++at;
        if (at != end && *at == kLf) ++at;
        lineStart = at;
    };
    std::size_t i = 0;
    for (; i + kUnitStep <= size; i += kUnitStep) {
        for (unsigned mask = wide::breakMask(begin + i); mask != 0; mask &= mask - 1) {
            lineBreak(begin + i + std::countr_zero(mask));
        }
    }
    for (; i < size; ++i) {
        if (isBreak(begin[i])) lineBreak(begin + i);
    }
    if (withLast) lines.add(Item(lineStart, static_cast<std::size_t>(end - lineStart)));
}

// A break is U+2028, CR, LF, each at most once and in this order: a unit continues the break
// before it only if it comes later in that order.
constexpr int breakOrder(char16_t c) { return c == kLineSeparator ? 1 : c == kCr ? 2 : c == kLf ? 3 : 0; }

// Whether a line starts at `p` (0 < p < size) of the units: right after a break that the unit at p
// does not continue.
template <class Unit>
bool lineStartsAt(const Unit* units, std::size_t p) {
    const int before = breakOrder(units[p - 1]);
    return before != 0 && breakOrder(units[p]) <= before;
}

// The lines in tasks: the text is cut where lines start, near even shares of a chunk each.
template <class Unit>
void splitSpread(const Unit* units, std::size_t size, const Spread& spread, std::vector<Item>& lines) {
    const std::size_t tasks = std::max<std::size_t>((size + spread.chunk - 1) / spread.chunk, 1);
    // The first line start in each task's share, none where a line runs through it.
    std::vector<std::size_t> found(tasks, 0);
    memory::runTasks(spread.threads, tasks, [&](std::size_t k) {
        if (k == 0) return;
        const std::size_t to = k + 1 == tasks ? size : size / tasks * (k + 1);
        for (std::size_t p = size / tasks * k; p < to; ++p) {
            if (lineStartsAt(units, p)) {
                found[k] = p;
                return;
            }
        }
    });
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < tasks; ++k) {
        if (found[k] != 0) starts.push_back(found[k]);
    }
    starts.push_back(size);
    const std::size_t parts = starts.size() - 1;
    const auto split = [&](std::size_t j, auto& sink) {
        const bool last = j + 1 == parts;
        if constexpr (sizeof(Unit) == 1) {
            splitNarrow(units + starts[j], starts[j + 1] - starts[j], sink, last);
        } else {
            splitWide(units + starts[j], starts[j + 1] - starts[j], sink, last);
        }
    };
    // A round of shares at a time, each split into a short list of its own that stays in cache,
    // then copied to its place at the end of the list: few lists are held at once.
    const std::size_t round = spread.threads * 2;
    // Sized here for a share's lines as the text's breaks let guess: a list grown on a task's
    // thread would stay behind in its heap arena.
    std::vector<std::vector<Item>> shares(std::min(round, parts));
    const std::size_t guess = lines.capacity() / parts + lines.capacity() / parts / 4 + 64;
    for (std::vector<Item>& share : shares) share.reserve(guess);
    std::vector<std::size_t> at(shares.size() + 1);
    for (std::size_t first = 0; first < parts; first += round) {
        const std::size_t n = std::min(round, parts - first);
        memory::runTasks(spread.threads, n, [&](std::size_t j) {
            shares[j].clear();
            ToList list{shares[j]};
            split(first + j, list);
        });
        at[0] = lines.size();
        for (std::size_t j = 0; j < n; ++j) at[j + 1] = at[j] + shares[j].size();
        lines.resize(at[n]);
        memory::runTasks(spread.threads, n, [&](std::size_t j) {
            std::copy(shares[j].begin(), shares[j].end(), lines.begin() + static_cast<std::ptrdiff_t>(at[j]));
        });
    }
}

}  // namespace

// Break units are found several at a time by bit masks; the first of a break ends a line and the
// rest of that break (U+2028, CR, LF, each at most once and in this order) is skipped.
std::vector<Item> splitFileText(Item whole, std::size_t breakBound) {
    std::vector<Item> lines;
    if (whole.empty()) return lines;
    lines.reserve(breakBound + 1);
    memory::adviseHugePages(lines.data(), lines.capacity() * sizeof(Item));
    ToList list{lines};
    if (whole.isNarrow()) {
        splitNarrow(whole.narrowData(), whole.size(), list);
    } else {
        splitWide(whole.wideData(), whole.size(), list);
    }
    return lines;
}

std::vector<Item> splitFileText(Item whole, std::size_t breakBound, const Spread& spread) {
    const Spread resolved = spread.resolved();
    const std::size_t bytes = whole.size() * (whole.isNarrow() ? 1 : sizeof(char16_t));
    if (whole.empty() || !resolved.spreads(bytes)) return splitFileText(whole, breakBound);
    std::vector<Item> lines;
    lines.reserve(breakBound + 1);
    memory::adviseHugePages(lines.data(), lines.capacity() * sizeof(Item));
    memory::populateOnThreads(lines.data(), lines.capacity() * sizeof(Item), resolved.threads);
    if (whole.isNarrow()) {
        splitSpread(whole.narrowData(), whole.size(), resolved, lines);
    } else {
        splitSpread(whole.wideData(), whole.size(), resolved, lines);
    }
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

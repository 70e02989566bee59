#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/ItemList.h"
#include "engine/Keys.h"
#include "memory/Memory.h"

namespace twinlex {

// Numbers items by class of equal keys: equal keys get equal numbers, and the numbers are
// 0, 1, 2, ... with those of one call to number() following those of the calls before.
//
// An open-addressing table, alive only while numbering. A slot holds its class, the length of
// its items and 16 more bits of their hash, so a lookup reads no characters: an item whose slot
// agrees is taken as a match at once, and the matches are checked against the class's first
// item a block at a time, with the characters fetched well ahead (checked inline, each check
// waits for a random memory access). A match that turns out false is looked up again exactly.
// Hashes run a few items ahead, prefetching their slots. Slots are small because fresh memory
// is dear: the table is the biggest block a run touches.
template <bool Fold>
class Numbering {
public:
    // `items` bounds the number of classes. The table starts sized for `expectedClasses` (see
    // DistinctCounter), or small when that is unknown (a list of repeated words has few
    // classes), and grows as needed to at most what that bound needs: growing costs about a
    // quarter of the numbering's time. Tests weaken the hash with `hashMask` to make false
    // matches common.
    explicit Numbering(std::size_t items, std::uint64_t hashMask = ~std::uint64_t{0},
                       std::size_t expectedClasses = 0)
        : hashMask_(hashMask),
          expectedClasses_(expectedClasses),
          maxSlots_(std::max(kMinSlots, slotsAtLoad(items))) {
        slots_ = slotsFor(expectedClasses);
        setLimits();
    }
    Numbering(const Numbering&) = delete;
    Numbering& operator=(const Numbering&) = delete;
    ~Numbering() { memory::release(table_); }

    std::uint32_t count() const noexcept { return count_; }

    // Before the first number(): sizes the table for `expectedClasses` and makes it now, so that
    // its pages are faulted in while the caller does other work. A table made for another size
    // is dropped.
    template <class KeepAlive>
    void prepare(std::size_t expectedClasses, KeepAlive keepAlive) {
        const std::size_t slots = slotsFor(expectedClasses);
        if (table_.data && slots != slots_) memory::release(table_);
        slots_ = slots;
        setLimits();
        if (!table_.data) table_ = clearedTable(keepAlive);
        expectedClasses_ = expectedClasses;
    }

    // The class of each of the `n` items at `items`, into `out`. keepAlive() is called now and
    // then.
    template <class KeepAlive>
    void number(const Item* items, std::size_t n, std::uint32_t* out, KeepAlive keepAlive) {
        if (!table_.data) table_ = clearedTable(keepAlive);
        if (count_ == 0) {
            // A fresh huge page faulted in where it is first written can take milliseconds, so
            // the per-class arrays are faulted in ahead on another core (the estimate is within
            // a few per cent), and so is the table, which the numbering reads at random: what
            // is still missing of it is faulted in here, a stretch at a time from the end,
            // while the other core works from the front.
            const std::size_t classes = expectedClasses_ + expectedClasses_ / 16;
            firsts_.reserve(classes, memory::Use::Filled);
            constexpr std::size_t kStretch = std::size_t{2} << 20;
            for (std::size_t end = table_.bytes; end > 0;) {
                const std::size_t begin = end > kStretch ? end - kStretch : 0;
                memory::populate(table_, begin, end - begin);
                keepAlive();
                end = begin;
            }
        }
        constexpr std::size_t kAhead = 16;
        std::array<std::uint64_t, kAhead> hashes{};
        auto hashAhead = [&](std::size_t i) {
            const std::uint64_t h = hashOf(items[i]);
            prefetch(&slot(h));
            hashes[i % kAhead] = h;
        };
        for (std::size_t i = 0; i < std::min(kAhead, n); ++i) hashAhead(i);
        for (std::size_t begin = 0; begin < n; begin += kBlock) {
            const std::size_t end = std::min(n, begin + kBlock);
            matches_.clear();
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint64_t h = hashes[i % kAhead];
                if (i + kAhead < n) hashAhead(i + kAhead);
                out[i] = provisionalClass(items[i], h, i);
            }
            check(items, out);
            keepAlive();
            // Growing waits for the end of a block, so the host is kept alive through it too.
            // A block adds at most kBlock classes, which the slots past the limit can take.
            if (count_ > growAt_) grow(keepAlive);
        }
    }

private:
    // A table of any size: the high hash bits are scaled to it, so it is twice the classes,
    // not twice rounded up to a power of two (up to half the memory again). Fuller tables cost
    // time: at 70% the window's run at ten million lines took a quarter longer, in blocks
    // that held its event loop for 40 ms.
    static constexpr std::size_t kStartSlots = std::size_t{1} << 16;
    static constexpr std::size_t kMinSlots = 16;
    static constexpr std::size_t kLoadPercent = 50;
    // Past this the table grows: an estimate a few per cent short stays below it.
    static constexpr std::size_t kGrowPercent = 55;
    // Items per block, and slots moved between keepAlive() calls: few enough to take a few
    // milliseconds when another process holds the core half the time, or when each item's slot
    // is a fresh page (bigger blocks held the window too long at ten million items).
    static constexpr std::size_t kBlock = 128;
    static constexpr std::size_t kGrowStride = std::size_t{1} << 12;
    static_assert(kBlock < kStartSlots * (100 - kGrowPercent) / 100 / 8);
    static constexpr std::uint16_t kLongItem = 0xFFFF;

    struct Slot {
        std::uint32_t classPlus1;  // 0: empty
        std::uint16_t tag;         // hash bits 0..15
        std::uint16_t length;      // kLongItem from that length on
    };
    static_assert(sizeof(Slot) == 8);

    // An item taken as equal to the first item of a class, to be checked.
    struct Match {
        std::uint32_t cls;
        std::size_t item;
    };

    static void prefetch(const void* p) noexcept {
#if defined(__GNUC__)
        __builtin_prefetch(p);
#else
        (void)p;
#endif
    }

    std::uint64_t hashOf(Item item) const noexcept { return keys::hash<Fold>(item) & hashMask_; }

    // A class's first item as its characters' address, narrow ones marked in the top bit (no
    // address reaches it), so it takes a word, not an item's two.
    static constexpr std::uintptr_t kNarrowFirst = std::uintptr_t{1} << (sizeof(void*) * 8 - 1);
    static std::uintptr_t firstOf(Item item) noexcept {
        return reinterpret_cast<std::uintptr_t>(item.address()) | (item.isNarrow() ? kNarrowFirst : 0);
    }
    static Item firstItem(std::uintptr_t first, std::size_t length) noexcept {
        const std::uintptr_t address = first & ~kNarrowFirst;
        return (first & kNarrowFirst) != 0
                   ? Item::narrow(reinterpret_cast<const unsigned char*>(address), length)
                   : Item(reinterpret_cast<const char16_t*>(address), length);
    }
    static std::uint16_t tagOf(std::uint64_t h) noexcept { return static_cast<std::uint16_t>(h); }
    static std::uint16_t lengthOf(Item item) noexcept {
        return item.size() < kLongItem ? static_cast<std::uint16_t>(item.size()) : kLongItem;
    }
    // The table is indexed by the high bits of the hash, scaled to its size; they alone place a
    // class again when the table grows.
    std::size_t home(std::uint32_t high) const noexcept {
        return static_cast<std::size_t>((std::uint64_t{high} * slots_) >> 32);
    }
    std::size_t next(std::size_t pos) const noexcept { return pos + 1 == slots_ ? 0 : pos + 1; }
    Slot* slots() const noexcept { return static_cast<Slot*>(table_.data); }
    Slot& slot(std::uint64_t h) const noexcept {
        return slots()[home(static_cast<std::uint32_t>(h >> 32))];
    }
    static std::size_t slotsAtLoad(std::size_t classes) noexcept {
        return classes / kLoadPercent * 100 + (classes % kLoadPercent) * 100 / kLoadPercent + 1;
    }
    std::size_t slotsFor(std::size_t expectedClasses) const noexcept {
        return std::min(maxSlots_, std::max(kStartSlots, slotsAtLoad(expectedClasses)));
    }
    // The largest table holds every item's class at no more than kLoadPercent.
    void setLimits() noexcept {
        growAt_ = slots_ < maxSlots_ ? slots_ / 100 * kGrowPercent
                                     : std::numeric_limits<std::size_t>::max();
    }

    // Whether a slot may hold the item's class: all that can be known without its characters.
    bool agrees(const Slot& s, Item item, std::uint16_t tag, std::uint16_t length) const noexcept {
        if (s.tag != tag || s.length != length) return false;
        return length != kLongItem || longLength(s.classPlus1 - 1) == item.size();
    }

    // The first slot on the item's probe path that agrees with it, or a new class in the empty
    // slot that ends the path. An item is only ever added where no slot agrees, so it never
    // duplicates a class: a false match sends all items of its key to the same wrong slot first.
    std::uint32_t provisionalClass(Item item, std::uint64_t h, std::size_t index) {
        const std::uint16_t tag = tagOf(h);
        const std::uint16_t length = lengthOf(item);
        std::size_t pos = home(static_cast<std::uint32_t>(h >> 32));
        Slot* table = slots();
        for (;;) {
            const Slot& s = table[pos];
            if (s.classPlus1 == 0) break;
            if (agrees(s, item, tag, length)) {
                const std::uint32_t cls = s.classPlus1 - 1;
                if (item.size() != 0) {
                    prefetch(&firsts_[cls]);
                    matches_.push_back({cls, index});
                }
                return cls;
            }
            pos = next(pos);
        }
        return add(item, h, pos);
    }

    std::uint32_t add(Item item, std::uint64_t h, std::size_t pos) {
        const std::uint32_t cls = count_++;
        slots()[pos] = {cls + 1, tagOf(h), lengthOf(item)};
        firsts_.push_back(firstOf(item));
        if (lengthOf(item) == kLongItem) longLengths_.emplace_back(cls, item.size());
        return cls;
    }

    // Compares the matches of a block with their classes' first items, the characters fetched
    // a few matches ahead; the false ones are numbered again, exactly.
    void check(const Item* items, std::uint32_t* out) {
        constexpr std::size_t kAhead = 16;
        const std::size_t n = matches_.size();
        auto fetch = [&](std::size_t k) {
            const Match& m = matches_[k];
            const std::uintptr_t first = firsts_[m.cls];
            const auto* p = reinterpret_cast<const unsigned char*>(first & ~kNarrowFirst);
            const std::size_t unit = (first & kNarrowFirst) != 0 ? 1 : sizeof(char16_t);
            prefetch(p);
            prefetch(p + (items[m.item].size() - 1) * unit);
        };
        for (std::size_t k = 0; k < std::min(kAhead, n); ++k) fetch(k);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kAhead < n) fetch(k + kAhead);
            const Match& m = matches_[k];
            const Item item = items[m.item];
            const std::uintptr_t first = firsts_[m.cls];
            if (first != firstOf(item) && !keys::same<Fold>(firstItem(first, item.size()), item)) {
                out[m.item] = exactClass(item);
            }
        }
    }

    // The item's class by comparing characters along its probe path, added if it has none.
    // Its key was never added by a provisional lookup (a false match always came first on the
    // path), so it lies either further along the path or nowhere.
    std::uint32_t exactClass(Item item) {
        const std::uint64_t h = hashOf(item);
        const std::uint16_t tag = tagOf(h);
        const std::uint16_t length = lengthOf(item);
        std::size_t pos = home(static_cast<std::uint32_t>(h >> 32));
        for (;;) {
            const Slot& s = slots()[pos];
            if (s.classPlus1 == 0) break;
            if (agrees(s, item, tag, length) &&
                keys::same<Fold>(firstItem(firsts_[s.classPlus1 - 1], item.size()), item)) {
                return s.classPlus1 - 1;
            }
            pos = next(pos);
        }
        return add(item, h, pos);
    }

    // A table of empty slots for the current size. Memory used before is cleared a stretch at a
    // time: its pages may have to be found again first, which takes a while.
    template <class KeepAlive>
    memory::Block clearedTable(KeepAlive& keepAlive) {
        constexpr std::size_t kStretch = std::size_t{2} << 20;
        memory::Block block = memory::allocate(sizeof(Slot) * slots_, false, memory::Use::Filled);
        auto* bytes = static_cast<unsigned char*>(block.data);
        for (std::size_t done = 0; !block.zero && done < block.bytes; done += kStretch) {
            std::memset(bytes + done, 0, std::min(kStretch, block.bytes - done));
            keepAlive();
        }
        return block;
    }

    std::size_t longLength(std::uint32_t cls) const noexcept {
        const auto it = std::lower_bound(longLengths_.begin(), longLengths_.end(),
                                         std::pair<std::uint32_t, std::size_t>(cls, 0));
        return it->second;
    }

    // Four times the slots, so that growing costs little in all.
    template <class KeepAlive>
    void grow(KeepAlive& keepAlive) {
        memory::Block old = std::exchange(table_, {});
        const Slot* from = static_cast<const Slot*>(old.data);
        const std::size_t oldSlots = slots_;
        slots_ = std::min(maxSlots_, slots_ * 4);
        setLimits();
        table_ = clearedTable(keepAlive);
        Slot* table = slots();
        for (std::size_t i = 0; i < oldSlots; ++i) {
            if ((i + 1) % kGrowStride == 0) keepAlive();
            const Slot& s = from[i];
            if (s.classPlus1 == 0) continue;
            const std::uint32_t cls = s.classPlus1 - 1;
            const std::size_t length = s.length != kLongItem ? s.length : longLength(cls);
            std::size_t pos = home(static_cast<std::uint32_t>(hashOf(firstItem(firsts_[cls], length)) >> 32));
            while (table[pos].classPlus1 != 0) pos = next(pos);
            table[pos] = s;
        }
        memory::release(old);
    }

    std::uint64_t hashMask_;
    std::size_t expectedClasses_;
    std::size_t maxSlots_;
    memory::Block table_;
    std::size_t slots_ = 0;
    std::size_t growAt_ = 0;
    std::uint32_t count_ = 0;
    // Per class, where its first item's characters lie. Growing hashes that item again to
    // place the class: rare, as the table is mostly sized up front, and cheaper than keeping
    // four bytes of hash per class.
    memory::Array<std::uintptr_t> firsts_;
    // The lengths of the classes whose slots cannot hold them, by class.
    std::vector<std::pair<std::uint32_t, std::size_t>> longLengths_;
    std::vector<Match> matches_;
};

// An estimate of the number of distinct hashes added (HyperLogLog with 4,096 registers: within
// a few per cent), so that a numbering can size its table once.
class DistinctCounter {
public:
    void add(std::uint64_t hash) noexcept {
        const std::size_t index = hash >> (64 - kIndexBits);
        // The rank of the first set bit after the index bits; a guard bit bounds it.
        const std::uint64_t rest = (hash << kIndexBits) | (std::uint64_t{1} << (kIndexBits - 1));
        const auto rank = static_cast<std::uint8_t>(std::countl_zero(rest) + 1);
        if (rank > registers_[index]) registers_[index] = rank;
    }

    std::size_t estimate() const noexcept {
        constexpr double m = kRegisters;
        double sum = 0;
        std::size_t zeros = 0;
        for (const std::uint8_t r : registers_) {
            sum += std::ldexp(1.0, -r);
            zeros += r == 0;
        }
        double e = 0.7213 / (1 + 1.079 / m) * m * m / sum;
        // Few distinct hashes: counting the empty registers is the better estimate.
        if (e <= 2.5 * m && zeros != 0) e = m * std::log(m / static_cast<double>(zeros));
        return static_cast<std::size_t>(e + 0.5);
    }

private:
    static constexpr unsigned kIndexBits = 12;
    static constexpr std::size_t kRegisters = std::size_t{1} << kIndexBits;
    std::array<std::uint8_t, kRegisters> registers_{};
};

// Counts the keys of the `n` items at `items` into `distinct`. The hashes are not kept: the
// numbering hashes each item again, which costs less time than eight bytes an item cost memory.
// keepAlive() is called now and then.
template <bool Fold, class KeepAlive>
void countKeys(const Item* items, std::size_t n, DistinctCounter& distinct, KeepAlive keepAlive) {
    constexpr std::size_t kBlock = 512;
    for (std::size_t begin = 0; begin < n; begin += kBlock) {
        const std::size_t end = std::min(n, begin + kBlock);
        for (std::size_t i = begin; i < end; ++i) {
            distinct.add(keys::hash<Fold>(items[i]));
        }
        keepAlive();
    }
}

}  // namespace twinlex

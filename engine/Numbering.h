#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ItemList.h"
#include "engine/Keys.h"
#include "engine/NumberingPlan.h"
#include "memory/Memory.h"

namespace twinlex {

// Numbers items by class of equal keys: equal keys get equal numbers. An item's number is the
// position of the first item of its class, counted over all the calls to number() in order, so a
// class needs nothing of its own to be told apart and found again; renumber() then makes them
// 0, 1, 2, ... where a caller keeps something per class.
//
// An open-addressing table, alive only while numbering. A slot holds where its class's first item
// lies (its index over all the items numbered), the length of its items and 16 more bits of their
// hash, so a lookup reads no characters: an item whose slot agrees is taken as a match at once,
// and the matches are checked against the first item a block at a time, with its view and its
// characters fetched well ahead (checked inline, each check waits for random memory accesses). A
// match that turns out false is looked up again exactly. Hashes run a few items ahead,
// prefetching their slots. Slots are small because fresh memory is dear: the table is the
// biggest block a run touches.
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
          maxSlots_(std::max(kMinSlots, slotsAtLoad(items))) {
        slots_ = slotsFor(expectedClasses);
        setLimits();
    }
    Numbering(const Numbering&) = delete;
    Numbering& operator=(const Numbering&) = delete;
    ~Numbering() { memory::release(table_); }

    // How many classes the items numbered so far make.
    std::uint32_t count() const noexcept { return count_; }
    // How many items were numbered so far: every number lies below it.
    std::size_t numbered() const noexcept { return numbered_; }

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
    }

    // The most items a numbering takes: numbers above it mark an item's pass (see passTag).
    static constexpr std::size_t kMaxItems = 0xFFFF'FFF0;

    // The number of each of the `n` items at `items`, into `out`. keepAlive() is called now and
    // then. Later calls read the items of the earlier ones, and renumber() their numbers: they
    // must stay where they are while the numbering lives.
    template <class KeepAlive>
    void number(const Item* items, std::size_t n, std::uint32_t* out, KeepAlive keepAlive) {
        parts_.push_back({numbered_, items, out});
        numbered_ += n;
        numberPart(parts_.back(), n, Select{}, keepAlive);
    }

    // Lists of many distinct items make a table as big as their items' views. In passes, each
    // numbering the classes of one share of the hashes over all the lists, the table holds a
    // share of the classes at a time, and its memory is used again by every pass. Each item's
    // number must hold its passTag() (countKeys writes them). `passes`: 1, 2 or 4, as passesFor()
    // gives.
    struct Input {
        const Item* items;
        std::size_t n;
        std::uint32_t* out;
    };
    template <class KeepAlive>
    void numberInPasses(std::span<const Input> inputs, unsigned passes, KeepAlive keepAlive) {
        const std::size_t first = parts_.size();
        for (const Input& input : inputs) {
            parts_.push_back({numbered_, input.items, input.out});
            numbered_ += input.n;
        }
        for (unsigned pass = 0; pass < passes; ++pass) {
            if (pass > 0) clearTable(keepAlive);
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                numberPart(parts_[first + k], inputs[k].n, Select{passes - 1, pass}, keepAlive);
            }
        }
    }
    // How many passes suit about `expectedClasses` classes: 1, 2 or kMaxPasses.
    static unsigned passesFor(std::size_t expectedClasses,
                              std::size_t onePassBytes = NumberingPlan{}.onePassBytes) noexcept {
        const std::size_t tableBytes = slotsAtLoad(expectedClasses) * sizeof(Slot);
        return tableBytes <= onePassBytes ? 1 : tableBytes <= 2 * onePassBytes ? 2 : kMaxPasses;
    }
    // What an item's number holds before its pass: a share of its hash, the same for equal keys.
    static std::uint32_t passTag(std::uint64_t hash) noexcept {
        return kPassTags - static_cast<std::uint32_t>((hash >> 16) & (kMaxPasses - 1));
    }

    // After the last number(): every number written becomes its class's rank in the order of
    // the classes' first items, 0 to count() - 1. A first item comes before the rest of its
    // class, so each item's class is renumbered before it is read.
    template <class KeepAlive>
    void renumber(KeepAlive keepAlive) {
        constexpr std::size_t kAhead = 16;
        std::uint32_t next = 0;
        for (const Part& part : parts_) {
            const std::size_t n = numberedIn(part);
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kAhead < n) prefetch(&classAt(part.out[i + kAhead]));
                const std::uint32_t first = part.out[i];
                part.out[i] = first == part.base + i ? next++ : classAt(first);
                if ((i + 1) % (kBlock * 8) == 0) keepAlive();
            }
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
    static constexpr unsigned kMaxPasses = 4;
    static constexpr std::uint32_t kPassTags = 0xFFFF'FFFF;
    static_assert(kMaxItems < kPassTags - kMaxPasses);

    // Which items a pass numbers: those not numbered yet whose pass tag's share, masked, is
    // `pass`.
    struct Select {
        unsigned mask = 0;
        unsigned pass = 0;
        bool takes(std::uint32_t number) const noexcept {
            if (mask == 0) return true;
            const std::uint32_t share = kPassTags - number;
            return share < kMaxPasses && (share & mask) == pass;
        }
    };

    struct Slot {
        std::uint32_t firstPlus1;  // the class's first item, by index over all calls; 0: empty
        std::uint16_t tag;         // hash bits 0..15
        std::uint16_t length;      // kLongItem from that length on
    };
    static_assert(sizeof(Slot) == 8);

    // The items and numbers of one call to number(), the first at position `base`.
    struct Part {
        std::size_t base;
        const Item* items;
        std::uint32_t* out;
    };

    // An item taken as equal to the first item of a class, to be checked.
    struct Match {
        std::uint32_t first;  // by index over all calls
        std::uint32_t item;   // in the part being numbered
    };

    static void prefetch(const void* p) noexcept {
#if defined(__GNUC__)
        __builtin_prefetch(p);
#else
        (void)p;
#endif
    }

    std::uint64_t hashOf(Item item) const noexcept { return keys::hash<Fold>(item) & hashMask_; }

    // The call that numbered the item at `index`: mostly the current one.
    std::size_t numberedIn(const Part& part) const noexcept {
        const std::size_t end = &part == &parts_.back() ? numbered_ : (&part + 1)->base;
        return end - part.base;
    }
    const Part& partOf(std::size_t index) const noexcept {
        if (index >= parts_.back().base) return parts_.back();
        const auto after = std::upper_bound(parts_.begin(), parts_.end(), index,
                                            [](std::size_t i, const Part& p) { return i < p.base; });
        return *(after - 1);
    }
    const Item& itemAt(std::size_t index) const noexcept {
        const Part& p = partOf(index);
        return p.items[index - p.base];
    }
    std::uint32_t& classAt(std::size_t index) const noexcept {
        const Part& p = partOf(index);
        return p.out[index - p.base];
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
        return length != kLongItem || itemAt(s.firstPlus1 - 1).size() == item.size();
    }

    // The first slot on the item's probe path that agrees with it, or a new class in the empty
    // slot that ends the path. An item is only ever added where no slot agrees, so it never
    // duplicates a class: a false match sends all items of its key to the same wrong slot first.
    std::uint32_t provisionalClass(Item item, std::uint64_t h, std::size_t base, std::size_t i) {
        const std::size_t index = base + i;
        const std::uint16_t tag = tagOf(h);
        const std::uint16_t length = lengthOf(item);
        std::size_t pos = home(static_cast<std::uint32_t>(h >> 32));
        Slot* table = slots();
        for (;;) {
            const Slot& s = table[pos];
            if (s.firstPlus1 == 0) break;
            if (agrees(s, item, tag, length)) {
                const std::uint32_t first = s.firstPlus1 - 1;
                if (item.size() != 0) {
                    prefetch(&itemAt(first));
                    matches_.push_back({first, static_cast<std::uint32_t>(i)});
                }
                return first;
            }
            pos = next(pos);
        }
        return add(item, h, pos, index);
    }

    std::uint32_t add(Item item, std::uint64_t h, std::size_t pos, std::size_t index) {
        ++count_;
        ++tableClasses_;
        slots()[pos] = {static_cast<std::uint32_t>(index + 1), tagOf(h), lengthOf(item)};
        return static_cast<std::uint32_t>(index);
    }

    // Compares the matches of a block with their classes' first items; a false match is numbered
    // again, exactly. The first items' views are read in a pass of their own, no load waiting on
    // another, so that their misses overlap, and their characters are fetched for the second.
    void check(const Item* items, std::uint32_t* out, std::size_t base) {
        const std::size_t n = matches_.size();
        firstItems_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const Item first = itemAt(matches_[k].first);
            firstItems_[k] = first;
            first.visit([](const auto* units, std::size_t size) {
                prefetch(units);
                prefetch(units + size - 1);
            });
        }
        for (std::size_t k = 0; k < n; ++k) {
            const Match& m = matches_[k];
            const Item item = items[m.item];
            const Item first = firstItems_[k];
            const bool sameUnits = first.address() == item.address() && first.isNarrow() == item.isNarrow();
            if (!sameUnits && !keys::same<Fold>(first, item)) out[m.item] = exactClass(item, base + m.item);
        }
    }

    // The item's class by comparing characters along its probe path, added if it has none.
    // Its key was never added by a provisional lookup (a false match always came first on the
    // path), so it lies either further along the path or nowhere.
    std::uint32_t exactClass(Item item, std::size_t index) {
        const std::uint64_t h = hashOf(item);
        const std::uint16_t tag = tagOf(h);
        const std::uint16_t length = lengthOf(item);
        std::size_t pos = home(static_cast<std::uint32_t>(h >> 32));
        for (;;) {
            const Slot& s = slots()[pos];
            if (s.firstPlus1 == 0) break;
            if (agrees(s, item, tag, length) && keys::same<Fold>(itemAt(s.firstPlus1 - 1), item)) {
                return s.firstPlus1 - 1;
            }
            pos = next(pos);
        }
        return add(item, h, pos, index);
    }

    // A table of empty slots for the current size. Memory used before is cleared a stretch at a
    // time: its pages may have to be found again first, which takes a while.
    template <class KeepAlive>
    memory::Block clearedTable(KeepAlive& keepAlive) {
        memory::Block block = memory::allocate(sizeof(Slot) * slots_, false, memory::Use::Filled);
        try {
            if (!block.zero) zeroInStretches(block, keepAlive);
        } catch (...) {
            memory::release(block);  // a cancel while it was being cleared
            throw;
        }
        return block;
    }

    template <class KeepAlive>
    static void zeroInStretches(const memory::Block& block, KeepAlive& keepAlive) {
        constexpr std::size_t kStretch = std::size_t{2} << 20;
        auto* bytes = static_cast<unsigned char*>(block.data);
        for (std::size_t done = 0; done < block.bytes; done += kStretch) {
            std::memset(bytes + done, 0, std::min(kStretch, block.bytes - done));
            keepAlive();
        }
    }

    // Four times the slots, so that growing costs little in all. Each class is placed again by
    // hashing its first item: rare, as the table is mostly sized up front, and cheaper than
    // keeping four bytes of hash per class.
    template <class KeepAlive>
    void grow(KeepAlive& keepAlive) {
        memory::Block old = std::exchange(table_, {});
        const Slot* from = static_cast<const Slot*>(old.data);
        const std::size_t oldSlots = slots_;
        slots_ = std::min(maxSlots_, slots_ * 4);
        setLimits();
        try {
            table_ = clearedTable(keepAlive);
            Slot* table = slots();
            for (std::size_t i = 0; i < oldSlots; ++i) {
                if ((i + 1) % kGrowStride == 0) keepAlive();
                const Slot& s = from[i];
                if (s.firstPlus1 == 0) continue;
                std::size_t pos = home(static_cast<std::uint32_t>(hashOf(itemAt(s.firstPlus1 - 1)) >> 32));
                while (table[pos].firstPlus1 != 0) pos = next(pos);
                table[pos] = s;
            }
        } catch (...) {
            memory::release(old);  // a cancel while the classes were moving
            throw;
        }
        memory::release(old);
    }

    // Numbers the items of `part` that `select` takes.
    template <class KeepAlive>
    void numberPart(const Part& part, std::size_t n, Select select, KeepAlive& keepAlive) {
        if (!table_.data) table_ = clearedTable(keepAlive);
        if (!populated_) {
            // A fresh huge page faulted in where it is first written can take milliseconds, and
            // the numbering reads the table at random: what is still missing of it is faulted in
            // here, a stretch at a time from the end, while another core works from the front.
            populated_ = true;
            constexpr std::size_t kStretch = std::size_t{2} << 20;
            for (std::size_t end = table_.bytes; end > 0;) {
                const std::size_t begin = end > kStretch ? end - kStretch : 0;
                memory::populate(table_, begin, end - begin);
                keepAlive();
                end = begin;
            }
        }
        if (select.mask == 0) {
            numberSome(part, n, [](std::size_t k) { return k; }, keepAlive);
            return;
        }
        // The items a pass takes, a stretch at a time.
        constexpr std::size_t kStretch = kBlock * 8;
        std::array<std::uint32_t, kStretch> taken;
        for (std::size_t begin = 0; begin < n; begin += kStretch) {
            const std::size_t end = std::min(n, begin + kStretch);
            std::size_t count = 0;
            for (std::size_t i = begin; i < end; ++i) {
                if (select.takes(part.out[i])) taken[count++] = static_cast<std::uint32_t>(i);
            }
            numberSome(part, count, [&](std::size_t k) -> std::size_t { return taken[k]; }, keepAlive);
        }
    }

    // Numbers `count` items of `part`, the k-th at indexOf(k), in blocks; the hashes run a few
    // items ahead, prefetching their slots.
    template <class IndexOf, class KeepAlive>
    void numberSome(const Part& part, std::size_t count, IndexOf indexOf, KeepAlive& keepAlive) {
        const Item* items = part.items;
        std::uint32_t* out = part.out;
        constexpr std::size_t kAhead = 16;
        std::array<std::uint64_t, kAhead> hashes{};
        auto hashAhead = [&](std::size_t k) {
            const std::uint64_t h = hashOf(items[indexOf(k)]);
            prefetch(&slot(h));
            hashes[k % kAhead] = h;
        };
        for (std::size_t k = 0; k < std::min(kAhead, count); ++k) hashAhead(k);
        for (std::size_t begin = 0; begin < count; begin += kBlock) {
            const std::size_t end = std::min(count, begin + kBlock);
            matches_.clear();
            for (std::size_t k = begin; k < end; ++k) {
                const std::uint64_t h = hashes[k % kAhead];
                if (k + kAhead < count) hashAhead(k + kAhead);
                const std::size_t i = indexOf(k);
                out[i] = provisionalClass(items[i], h, part.base, i);
            }
            check(items, out, part.base);
            keepAlive();
            // Growing waits for the end of a block, so the host is kept alive through it too.
            // A block adds at most kBlock classes, which the slots past the limit can take.
            if (tableClasses_ > growAt_) grow(keepAlive);
        }
    }

    // Empties the table for another pass, keeping its size and its pages.
    template <class KeepAlive>
    void clearTable(KeepAlive& keepAlive) {
        zeroInStretches(table_, keepAlive);
        tableClasses_ = 0;
    }

    std::uint64_t hashMask_;
    std::size_t maxSlots_;
    memory::Block table_;
    std::size_t slots_ = 0;
    std::size_t growAt_ = 0;
    std::uint32_t count_ = 0;
    // The classes in the table: of the current pass.
    std::size_t tableClasses_ = 0;
    bool populated_ = false;
    // Items numbered by all calls so far.
    std::size_t numbered_ = 0;
    std::vector<Part> parts_;
    std::vector<Match> matches_;
    std::vector<Item> firstItems_;  // of matches_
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

// Counts the keys of the `n` items at `items` into `distinct`, and where `tags` is given, writes
// each item's pass tag there (see Numbering::numberInPasses). The hashes are not kept: the
// numbering hashes each item again, which costs less time than eight bytes an item cost memory.
// keepAlive() is called now and then.
template <bool Fold, class KeepAlive>
void countKeys(const Item* items, std::size_t n, DistinctCounter& distinct, KeepAlive keepAlive,
               std::uint32_t* tags = nullptr) {
    constexpr std::size_t kBlock = 512;
    for (std::size_t begin = 0; begin < n; begin += kBlock) {
        const std::size_t end = std::min(n, begin + kBlock);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint64_t h = keys::hash<Fold>(items[i]);
            distinct.add(h);
            if (tags != nullptr) tags[i] = Numbering<Fold>::passTag(h);
        }
        keepAlive();
    }
}

}  // namespace twinlex

namespace twinlex {

class ItemEquality;
struct RecordKeyTally;

// A keepAlive() taken by reference, so that the numbering's front end is compiled once. It may
// throw to stop the numbering.
class KeepAliveRef {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cv_t<F>, KeepAliveRef>)
    KeepAliveRef(F& f) noexcept  // NOLINT: stands for any callable
        : context_(&f), call_([](void* context) { (*static_cast<F*>(context))(); }) {}
    void operator()() const { call_(context_); }

private:
    void* context_;
    void (*call_)(void*);
};

// One list to number: its `n` items, and where each item's class goes.
struct ListToNumber {
    const Item* items;
    std::size_t n;
    std::uint32_t* classes;
};

// The numbering's front end, for every run: numbers the items of the lists by class of equal
// keys as `equality` tells them (their key texts where the options rewrite them). An item's class
// is the position of its class's first item over the lists in order or, `dense`, the rank of the
// class in the order of the classes' first items. Returns the bound of the classes: the items
// numbered, or the classes when dense. A throw from keepAlive() is let through; too many items
// throw std::length_error. List k holds records of input k (ItemEquality::forFile); with
// `tallies` (one per list), its records without their key are counted there.
std::uint32_t numberLists(std::span<const ListToNumber> lists, const ItemEquality& equality,
                          const NumberingPlan& plan, bool dense, KeepAliveRef keepAlive,
                          std::span<RecordKeyTally> tallies = {});

}  // namespace twinlex

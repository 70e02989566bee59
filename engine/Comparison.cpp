#include "Comparison.h"

#include "ZeroedBuffer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <memory>
#include <stdexcept>

namespace twinlex {

namespace {

enum Flag : std::uint8_t {
    InList1 = 1,
    InList2 = 2,
    SeenInStrip1 = 4,
    SeenInStrip2 = 8,
    InJoined = 16,
};

constexpr std::uint8_t inList(int which) { return which == 1 ? InList1 : InList2; }
constexpr std::uint8_t inOther(int which) { return which == 1 ? InList2 : InList1; }

// How often long work between cancellation points lets the host breathe.
constexpr std::size_t kKeepAliveEvery = 4096;

void prefetch(const void* p) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// An open-addressing table from an item's key to its class, alive only while classifying.
class ClassTable {
public:
    static constexpr std::uint32_t kEmpty = 0;

    explicit ClassTable(std::size_t items) {
        std::size_t capacity = 16;
        while (capacity < items * 2) capacity <<= 1;
        memory_ = ZeroedBuffer(capacity * sizeof(Slot));
        slots_ = static_cast<Slot*>(memory_.data());
        mask_ = capacity - 1;
    }

    // Brings the slot an item with this hash starts at into the cache, ahead of classify().
    void prefetchFor(std::uint64_t hash) const noexcept {
        prefetch(&slots_[static_cast<std::size_t>(hash) & mask_]);
    }

    // The class of an item with hash `hash`: an existing class whose first item `isSame` accepts,
    // or `newClass`.
    template <class IsSame>
    std::uint32_t classify(std::uint64_t hash, std::uint32_t newClass, IsSame isSame) {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        std::size_t pos = static_cast<std::size_t>(hash) & mask_;
        for (;;) {
            Slot& slot = slots_[pos];
            if (slot.classPlus1 == kEmpty) {
                slot = {newClass + 1, tag};
                return newClass;
            }
            if (slot.tag == tag && isSame(slot.classPlus1 - 1)) return slot.classPlus1 - 1;
            pos = (pos + 1) & mask_;
        }
    }

private:
    struct Slot {
        std::uint32_t classPlus1;
        std::uint32_t tag;
    };
    ZeroedBuffer memory_;
    Slot* slots_ = nullptr;
    std::size_t mask_ = 0;
};

}  // namespace

Comparison::Comparison(Workspace& ws, ItemEquality equality, std::function<void()> keepAlive)
    : ws_(ws),
      equality_(equality),
      keepAlive_(std::move(keepAlive)),
      side1_{&ws.SynEditTemp1, {}},
      side2_{&ws.SynEditTemp2, {}} {}

void Comparison::keepAlive(std::size_t done) const {
    if (keepAlive_ && done % kKeepAliveEvery == kKeepAliveEvery - 1) keepAlive_();
}

// Called only before a step that has a cancellation point for its first item, so a cancel the
// host takes while kept alive here is read there.
void Comparison::ensureClasses() {
    if (classified_) return;
    classified_ = true;
    const ItemList& list1 = *side1_.list;
    const ItemList& list2 = *side2_.list;
    const std::size_t n1 = list1.count();
    const std::size_t total = n1 + list2.count();
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("Too many items to compare");
    }
    flags_.assign(total, 0);
    ClassTable table(total);
    auto firstItemOf = [&](std::uint32_t cls) {
        return cls < n1 ? list1.get(cls) : list2.get(cls - n1);
    };
    std::size_t done = 0;
    for (int which : {1, 2}) {
        Side& s = side(which);
        const std::size_t n = s.list->count();
        const std::size_t offset = which == 1 ? 0 : n1;
        s.classes.resize(n);
        // Items are hashed a few places ahead and their slots prefetched, so that the table's
        // cache misses overlap instead of queueing one after another.
        constexpr std::size_t kAhead = 16;
        std::array<std::uint64_t, kAhead> hashes{};
        auto hashAhead = [&](std::size_t i) {
            const std::uint64_t h = equality_.hash(s.list->get(i));
            table.prefetchFor(h);
            hashes[i % kAhead] = h;
        };
        for (std::size_t i = 0; i < std::min(kAhead, n); ++i) hashAhead(i);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t hash = hashes[i % kAhead];
            if (i + kAhead < n) hashAhead(i + kAhead);
            const Item item = s.list->get(i);
            const std::uint32_t cls =
                table.classify(hash, static_cast<std::uint32_t>(offset + i),
                               [&](std::uint32_t c) { return equality_.equal(item, firstItemOf(c)); });
            s.classes[i] = cls;
            flags_[cls] |= inList(which);
            keepAlive(done++);
        }
    }
}

bool Comparison::strip(int which, const CancellationPoint& point) {
    Side& s = side(which);
    ItemList& list = *s.list;
    ItemList& buffer = ws_.SynEditDuplicates;
    const std::size_t n = list.count();
    if (n > 0) ensureClasses();

    // An item is kept when no equal item follows it: the last of its class, seen from the back.
    const std::uint8_t seen = which == 1 ? SeenInStrip1 : SeenInStrip2;
    std::vector<bool> keep(n);
    for (std::size_t i = n; i-- > 0;) {
        std::uint8_t& f = flags_[s.classes[i]];
        keep[i] = !(f & seen);
        f |= seen;
        keepAlive(n - i);
    }

    std::vector<std::uint32_t> keptClasses;
    bool cancelled = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            buffer.appendFrom(list, i);
            keptClasses.push_back(s.classes[i]);
        }
        if (point(i + 1, n)) {
            cancelled = true;
            break;
        }
    }
    list.assign(buffer);
    s.classes = std::move(keptClasses);
    return cancelled;
}

bool Comparison::duplicates(const CancellationPoint& point) {
    const ItemList& list1 = *side1_.list;
    ItemList& out = ws_.SynEditDuplicates;
    const std::size_t n = list1.count();
    if (n > 0) ensureClasses();
    for (std::size_t i = 0; i < n; ++i) {
        if (flags_[side1_.classes[i]] & InList2) out.appendFrom(list1, i);
        if (point(i + 1, n)) return true;
    }
    duplicatesComplete_ = true;
    return false;
}

bool Comparison::excluded(int which, const CancellationPoint& point) {
    // The duplicates hold exactly the classes in both lists, so an item of one list occurs in
    // them when its class is in the other list.
    assert(duplicatesComplete_);
    const Side& s = side(which);
    const ItemList& list = *s.list;
    ItemList& out = which == 1 ? ws_.SynEditfile1noDuplicates : ws_.SynEditfile2noDuplicates;
    const std::size_t n = list.count();
    if (n > 0) ensureClasses();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(flags_[s.classes[i]] & inOther(which))) out.appendFrom(list, i);
        if (point(i + 1, n)) return true;
    }
    return false;
}

bool Comparison::joinedFrom(int which, const CancellationPoint& point) {
    assert(duplicatesComplete_ && (which == 1 || joinedFrom1Complete_));
    ItemList& joined = ws_.SynEditJoinedWithDupes;
    if (which == 1) {
        joined.assign(ws_.SynEditDuplicates);
        joinedDuplicates_ = joined.count();
    }
    // The joined list holds the classes of both lists (the duplicates), those added so far, and
    // in list 2's half all of list 1's.
    const Side& s = side(which);
    const ItemList& list = *s.list;
    const std::size_t n = list.count();
    if (n > 0) ensureClasses();
    const std::uint8_t present = inOther(which) | InJoined;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t& f = flags_[s.classes[i]];
        if (!(f & present)) {
            joined.appendFrom(list, i);
            f |= InJoined;
        }
        if (point(i + 1, n)) return true;
    }
    (which == 1 ? joinedFrom1Complete_ : joinedComplete_) = true;
    return false;
}

bool Comparison::joinedWithoutDuplicates(const CancellationPoint& point) {
    // Past its leading copy of the duplicates, the joined list holds only items of neither.
    assert(joinedComplete_);
    const ItemList& joined = ws_.SynEditJoinedWithDupes;
    ItemList& out = ws_.SynEditJoinedWithNoDupes;
    const std::size_t n = joined.count();
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= joinedDuplicates_) out.appendFrom(joined, i);
        if (point(i + 1, n)) return true;
    }
    return false;
}

}  // namespace twinlex

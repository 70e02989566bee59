#include "engine/Comparison.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/ItemListWriter.h"
#include "engine/Numbering.h"
#include "engine/Steps.h"

namespace twinlex {

namespace {

// How often long work between cancellation points lets the host breathe: an item can cost
// microseconds (a cache miss, a fresh page, a core shared with another process), and the host
// must see the clock within a few milliseconds.
constexpr std::size_t kKeepAliveEvery = 512;

// Thrown out of the work before a step's first cancellation point when the host says the user
// asked to cancel: numbering ten million items takes seconds, and the step can stop as its first
// cancellation point would have without it.
struct CancelledEarly {};

auto keepAliveOf(RunHost& host) {
    return [&host] {
        if (host.keepAlive()) throw CancelledEarly{};
    };
}

Source otherSource(Source source) { return source == Source::One ? Source::Two : Source::One; }
std::size_t fileOf(Source source) { return source == Source::One ? 0 : 1; }

// Whether an item equal to `item` is among the `n` items at `items`, by a plain scan, which keeps
// the host answering.
// `item` is a record of input `itemFile`, `items` of `itemsFile`.
bool contains(const ItemEquality& equality, Item item, std::size_t itemFile, const Item* items,
              std::size_t n, std::size_t itemsFile, RunHost& host) {
    ScratchKey scratch;
    const Item key = equality.forFile(itemFile).keyOf(item, scratch);
    const ItemEquality ofItems = equality.forFile(itemsFile);
    for (std::size_t j = 0; j < n; ++j) {
        if (ofItems.equalToKey(key, items[j])) return true;
        if ((j + 1) % (kKeepAliveEvery * 8) == 0) host.keepAlive();
    }
    return false;
}

}  // namespace

Comparison::Comparison(Workspace& ws, ItemEquality equality, RunHost& host, NumberingPlan plan)
    : ws_(ws),
      equality_(equality),
      host_(host),
      plan_(plan),
      side1_{&ws.SynEditTemp1, {}, {}},
      side2_{&ws.SynEditTemp2, {}, {}} {}

// Called only before a step that has a cancellation point for its first item, so a cancel the
// host takes while kept alive here is read there.
void Comparison::ensureClasses() {
    if (classified_) return;
    classified_ = true;
    const std::size_t n1 = side1_.list->count();
    const std::size_t n2 = side2_.list->count();
    auto keepAlive = keepAliveOf(host_);
    side1_.classes.resize(n1);
    side2_.classes.resize(n2);
    const ListToNumber lists[] = {{side1_.list->items().data(), n1, side1_.classes.data()},
                                  {side2_.list->items().data(), n2, side2_.classes.data()}};
    classCount_ = numberLists(lists, equality_, plan_, false, keepAlive, tallies_);
    classesOf1_ = static_cast<std::uint32_t>(n1);
    // The numbering's table is the biggest block of a run, needed no more: kept resident for a
    // later run, it would stay in the peak of this one through every step that follows. A
    // cancel taken meanwhile is read at the step's next cancellation point.
    memory::releaseSpares([this] { (void)host_.keepAlive(); });
    inList2_.reset(classCount_, keepAlive);
    const std::uint32_t* classes2 = side2_.classes.data();
    // Ten million random writes take tens of milliseconds: the window must answer meanwhile.
    for (std::size_t i = 0; i < n2; ++i) {
        inList2_.set(classes2[i]);
        if ((i + 1) % kKeepAliveEvery == 0) keepAlive();
    }
    inJoined_.reset(classCount_, keepAlive);
}

bool Comparison::classify() {
    try {
        ensureClasses();
        return false;
    } catch (const CancelledEarly&) {
        return true;
    }
}

bool Comparison::strip(Source source) {
    Side& s = side(source);
    ItemList& list = *s.list;
    ItemList& buffer = ws_.SynEditDuplicates;
    const RunStep step = source == Source::One ? RunStep::Strip1 : RunStep::Strip2;
    const std::size_t n = list.count();

    // An item is kept when no equal item follows it: the last of its class, seen from the back.
    Bits keep;
    if (n > 0) {
        try {
            ensureClasses();
            auto keepAlive = keepAliveOf(host_);
            keep.reset(n, keepAlive);
            Bits seen;
            seen.reset(classCount_, keepAlive);
            const std::uint32_t* classes = s.classes.data();
            for (std::size_t i = n; i-- > 0;) {
                if (!seen.testAndSet(classes[i])) keep.set(i);
                if ((n - i) % kKeepAliveEvery == 0) keepAlive();
            }
        } catch (const CancelledEarly&) {
            // The first item is kept unless an equal item follows it.
            const Item* items = list.items().data();
            stopAtFirstItem(list, buffer, !contains(equality_, items[0], fileOf(source), items + 1, n - 1, fileOf(source), host_), step);
            list.assign(buffer);
            return true;
        }
    }
    std::uint32_t* classes = s.classes.data();

    std::size_t kept = 0;
    bool cancelled = false;
    if (ItemListWriter::ownsViews(list)) {
        // No other list sees the views (twinlex-cli's lists): the kept items move up in place,
        // sparing a second block of views, and the buffer then shares them.
        Item* items = ItemListWriter::writable(list);
        std::size_t counted = 0;
        cancelled = steps::each(
            n,
            [&](std::size_t i) {
                if (!keep.test(i)) return false;
                items[kept] = items[i];
                classes[kept++] = classes[i];
                return true;
            },
            point(step), counted);
        ItemListWriter::shrinkTo(list, counted);
        buffer.assign(list);
    } else {
        // A pane shows the list's views: copying them all at once would hold the window, so
        // the kept ones are appended to the buffer a chunk at a time.
        {
            ItemListWriter write(buffer, list, n);
            const Item* items = list.items().data();
            cancelled = steps::appendEach(
                n, buffer,
                [&](std::size_t i) {
                    if (!keep.test(i)) return false;
                    write(items[i]);
                    classes[kept++] = classes[i];
                    return true;
                },
                point(step));
        }
        list.assign(buffer);
    }
    s.classes.resize(kept);
    if (!cancelled) (source == Source::One ? stripped1_ : stripped2_) = true;
    return cancelled;
}

// Appends to `out` the items of the list of `source` whose class the other list lacks: the
// excluded items, which with both lists stripped are also the joined list's additions.
bool Comparison::appendUnshared(Source source, ItemList& out, RunStep step) {
    const Side& s = side(source);
    const ItemList& list = *s.list;
    const std::size_t n = list.count();
    if (n > 0) {
        try {
            ensureClasses();
        } catch (const CancelledEarly&) {
            const ItemList& other = *side(otherSource(source)).list;
            return stopAtFirstItem(
                list, out, !contains(equality_, list.items()[0], fileOf(source), other.items().data(), other.count(),
                                           fileOf(otherSource(source)), host_), step);
        }
    }
    ItemListWriter write(out, list, n);
    const Item* items = list.items().data();
    return steps::appendEach(
        n, out,
        [&](std::size_t i) {
            if (itemInOtherList(source, i)) return false;
            write(items[i]);
            return true;
        },
        point(step));
}

// A cancel taken meanwhile is read at the step's first cancellation point.
void Comparison::keepOnlyWhetherShared() {
    auto keepAlive = [this] { (void)host_.keepAlive(); };
    for (const Source source : {Source::One, Source::Two}) {
        Side& s = side(source);
        const std::size_t n = s.list->count();
        s.inOther.reset(n, keepAlive);
        const std::uint32_t* classes = s.classes.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (inOtherList(source, classes[i])) s.inOther.set(i);
            if ((i + 1) % (kKeepAliveEvery * 8) == 0) keepAlive();
        }
    }
    side1_.classes = {};
    side2_.classes = {};
    memory::releaseSpares(keepAlive);
    bitsOnly_ = true;
}

// The excluded items of the list of `source` into its part of the shared block.
bool Comparison::writeRegion(Source source, RunStep step) {
    const bool cancelled = appendUnshared(source, results_, step);
    if (!cancelled) regionWritten(source) = true;
    return cancelled;
}

bool Comparison::stopAtFirstItem(const ItemList& list, ItemList& out, bool kept, RunStep step) {
    {
        ItemListWriter write(out, list, 1);
        if (kept) write(list.items()[0]);
    }
    host_.cancellationPoint(step, 1, list.count());
    return true;
}

bool Comparison::duplicates() {
    const ItemList& list1 = *side1_.list;
    const std::size_t n = list1.count();
    if (n > 0) {
        try {
            ensureClasses();
        } catch (const CancelledEarly&) {
            const ItemList& list2 = *side2_.list;
            return stopAtFirstItem(
                list1, ws_.SynEditDuplicates,
                contains(equality_, list1.items()[0], 0, list2.items().data(), list2.count(), 1, host_),
                RunStep::Duplicates);
        }
    }
    const bool shared = stripped1_ && stripped2_;
    // The results' block grows from here on: the classes go first.
    if (shared && classified_ && !bitsOnly_) keepOnlyWhetherShared();
    ItemList& out = shared ? results_ : ws_.SynEditDuplicates;
    // The shared block will hold every item of both lists at most once.
    ItemListWriter write(out, list1, shared ? n + side2_.list->count() : n);
    const Item* items = list1.items().data();
    const bool cancelled = steps::appendEach(
        n, out,
        [&](std::size_t i) {
            if (!itemInOtherList(Source::One, i)) return false;
            write(items[i]);
            return true;
        },
        point(RunStep::Duplicates));
    if (shared) {
        sharedResults_ = true;
        ItemListWriter::shareRange(ws_.SynEditDuplicates, results_, 0, results_.count());
    }
    if (cancelled) return true;
    duplicatesComplete_ = true;
    return false;
}

bool Comparison::excluded(Source source) {
    // The duplicates hold exactly the classes in both lists, so an item of one list occurs in
    // them when its class is in the other list.
    assert(duplicatesComplete_);
    const bool first = source == Source::One;
    ItemList& out = first ? ws_.SynEditfile1noDuplicates : ws_.SynEditfile2noDuplicates;
    const RunStep step = first ? RunStep::Excluded1 : RunStep::Excluded2;
    if (sharedResults_) {
        const std::size_t start = results_.count();
        const bool cancelled = writeRegion(source, step);
        ItemListWriter::shareRange(out, results_, start, results_.count() - start);
        return cancelled;
    }
    return appendUnshared(source, out, step);
}

bool Comparison::joinedFrom(Source source) {
    const bool first = source == Source::One;
    assert(duplicatesComplete_ && (first || joinedFrom1Complete_));
    ItemList& joined = ws_.SynEditJoinedWithDupes;
    const RunStep step = first ? RunStep::JoinedFrom1 : RunStep::JoinedFrom2;
    const Side& s = side(source);
    const ItemList& list = *s.list;
    const std::size_t n = list.count();
    if (first) joinedDuplicates_ = ws_.SynEditDuplicates.count();
    bool cancelled = false;
    if (sharedResults_) {
        // The list's additions are its excluded items, which follow the duplicates (and list
        // 1's) in the shared block: written there now, or only counted if they already are.
        std::size_t added = 0;
        if (!regionWritten(source)) {
            const std::size_t before = results_.count();
            cancelled = writeRegion(source, step);
            added = results_.count() - before;
        } else {
            if (n > 0) ensureClasses();
            cancelled = steps::each(
                n, [&](std::size_t i) { return !itemInOtherList(source, i); }, point(step), added);
        }
        joinedCount_ += (first ? joinedDuplicates_ : 0) + added;
        ItemListWriter::shareRange(joined, results_, 0, joinedCount_);
    } else {
        if (first) joined.assign(ws_.SynEditDuplicates);
        // The joined list holds the classes of both lists (the duplicates), those added so far,
        // and in list 2's half all of list 1's.
        if (n > 0) {
            try {
                ensureClasses();
            } catch (const CancelledEarly&) {
                const Item head = list.items()[0];
                const ItemList& other = *side(otherSource(source)).list;
                return stopAtFirstItem(
                    list, joined,
                    !contains(equality_, head, fileOf(source), other.items().data(), other.count(),
                              fileOf(otherSource(source)), host_) &&
                        // The joined list holds only list 1's items so far.
                        !contains(equality_, head, fileOf(source), joined.items().data(), joined.count(), 0, host_),
                    step);
            }
        }
        ItemListWriter write(joined, list, n);
        const Item* items = list.items().data();
        const std::uint32_t* classes = s.classes.data();
        cancelled = steps::appendEach(
            n, joined,
            [&](std::size_t i) {
                const std::uint32_t cls = classes[i];
                if (inOtherList(source, cls) || inJoined_.testAndSet(cls)) {
                    return false;
                }
                write(items[i]);
                return true;
            },
            point(step));
    }
    if (cancelled) return true;
    (first ? joinedFrom1Complete_ : joinedComplete_) = true;
    return false;
}

bool Comparison::joinedWithoutDuplicates() {
    // Past its leading copy of the duplicates, the joined list holds only items of neither.
    assert(joinedComplete_);
    const ItemList& joined = ws_.SynEditJoinedWithDupes;
    const std::size_t n = joined.count();
    const std::size_t skip = std::min(n, joinedDuplicates_);
    ItemList& out = ws_.SynEditJoinedWithNoDupes;
    if (sharedResults_) {
        std::size_t taken = 0;
        const bool cancelled = steps::each(
            n, [&](std::size_t i) { return i >= skip; }, point(RunStep::JoinedWithoutDuplicates), taken);
        ItemListWriter::shareRange(out, results_, skip, taken);
        return cancelled;
    }
    ItemListWriter write(out, joined, n - skip);
    const Item* items = joined.items().data();
    return steps::appendEach(
        n, out,
        [&](std::size_t i) {
            if (i < skip) return false;
            write(items[i]);
            return true;
        },
        point(RunStep::JoinedWithoutDuplicates));
}

}  // namespace twinlex

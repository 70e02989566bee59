#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ItemEquality.h"
#include "engine/NumberingPlan.h"
#include "engine/RunHost.h"
#include "engine/Workspace.h"
#include "memory/Memory.h"

namespace twinlex {

// Internal duplicate stripping and the five results, over list 1 and list 2 of a workspace.
//
// Every result is defined by membership scans ("does x occur in L?"), and equality is equality of
// keys, so the items of both lists are numbered once by class of equal items (one hash of each
// item), and every scan becomes a look at a bit of its class. Results, their order and letter
// case, and what a cancel leaves behind are those of the scans.
//
// The steps must be called in the run's order: strip 1, strip 2, duplicates, excluded 1 and 2,
// joined from 1 and 2, joined without duplicates; any optional step may be left out. Each appends
// to its result list, which the caller has cleared, reaching the host's cancellation point after
// every item, and returns true when it reported a cancel. After a cancel only a new Comparison
// may be used.
class Comparison {
public:
    Comparison(Workspace& ws, ItemEquality equality, RunHost& host, NumberingPlan plan = {});

    // The list of `source` keeps the last occurrence of each item, in order: the kept items are
    // appended to SynEditDuplicates, which then replaces the list, also when cancelled.
    bool strip(Source source);
    // The items of list 1 that occur in list 2, into SynEditDuplicates.
    bool duplicates();
    // The list of `source` without the items that occur in the duplicates, into
    // SynEditfile1noDuplicates or SynEditfile2noDuplicates.
    bool excluded(Source source);
    // Appends to SynEditJoinedWithDupes each item of the list of `source` that it does not hold
    // yet; list 1's half first makes it a copy of the duplicates.
    bool joinedFrom(Source source);
    // SynEditJoinedWithDupes without the items that occur in the duplicates, into
    // SynEditJoinedWithNoDupes.
    bool joinedWithoutDuplicates();

    // Numbers both lists now rather than at the first step that needs it; true when cancelled
    // meanwhile (the run then stops: no step has begun).
    bool classify();
    // With a record key, once classified: the records of list 1 and 2 without their key.
    const RecordKeyTally& tally(Source source) const noexcept {
        return tallies_[source == Source::One ? 0 : 1];
    }

private:
    // One bit per class.
    class Bits {
    public:
        // n clear bits. Fresh pages cost microseconds each, so the words are cleared a stretch
        // at a time, with keepAlive() between.
        template <class KeepAlive>
        void reset(std::size_t n, KeepAlive&& keepAlive) {
            constexpr std::size_t kStretch = std::size_t{8} << 10;  // words: 16 pages
            const std::size_t words = (n + 63) / 64;
            words_.clear();
            words_.reserve(words);
            while (words_.size() < words) {
                words_.resize(std::min(words, words_.size() + kStretch));
                keepAlive();
            }
        }
        bool test(std::size_t i) const noexcept { return (words_[i >> 6] >> (i & 63)) & 1; }
        void set(std::size_t i) noexcept { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
        // Sets the bit and tells whether it was set before.
        bool testAndSet(std::size_t i) noexcept {
            std::uint64_t& w = words_[i >> 6];
            const std::uint64_t bit = std::uint64_t{1} << (i & 63);
            const bool was = (w & bit) != 0;
            w |= bit;
            return was;
        }

    private:
        std::vector<std::uint64_t> words_;
    };

    struct Side {
        ItemList* list;
        // Per item of the list, its class: the position of the class's first item over list 1
        // then list 2 as they stood when numbered (see Numbering), so list 1's classes come
        // first. A bit per position costs less than renumbering the classes densely.
        memory::Array<std::uint32_t> classes;
        // Once both lists are stripped, all that the later steps ask of an item is whether the
        // other list holds its class: a bit per item, in place of the classes.
        Bits inOther;
    };
    Side& side(Source source) { return source == Source::One ? side1_ : side2_; }
    auto point(RunStep step) {
        return [this, step](std::size_t done, std::size_t total) {
            return host_.cancellationPoint(step, done, total);
        };
    }
    // Numbers the items of both lists once; a cancel taken meanwhile is thrown out of it.
    void ensureClasses();
    // A cancel taken before the classes were ready: the step stops as at its first cancellation
    // point, with the first item of `list` appended to `out` when `kept` (found by plain scans).
    // Returns true.
    bool stopAtFirstItem(const ItemList& list, ItemList& out, bool kept, RunStep step);
    bool appendUnshared(Source source, ItemList& out, RunStep step);
    // Turns both sides' classes into their inOther bits and lets go of the classes.
    void keepOnlyWhetherShared();
    // Whether the other list holds the class of item `i` of the list of `source`.
    bool itemInOtherList(Source source, std::size_t i) const noexcept {
        const Side& s = source == Source::One ? side1_ : side2_;
        return bitsOnly_ ? s.inOther.test(i) : inOtherList(source, s.classes[i]);
    }
    bool writeRegion(Source source, RunStep step);
    bool inList1(std::uint32_t cls) const noexcept { return cls < classesOf1_; }
    bool inList2(std::uint32_t cls) const noexcept { return inList2_.test(cls); }
    // Whether the other source's list holds the class.
    bool inOtherList(Source source, std::uint32_t cls) const noexcept {
        return source == Source::One ? inList2(cls) : inList1(cls);
    }

    Workspace& ws_;
    ItemEquality equality_;
    RecordKeyTally tallies_[2];
    RunHost& host_;
    NumberingPlan plan_;
    Side side1_;
    Side side2_;
    bool classified_ = false;
    // Every class lies below this.
    std::uint32_t classCount_ = 0;
    // The classes of list 1 lie below this.
    std::uint32_t classesOf1_ = 0;
    Bits inList2_;
    Bits inJoined_;
    bool stripped1_ = false;
    bool stripped2_ = false;
    // With both lists stripped, each holds a class at most once, so the joined list is the
    // duplicates followed by the excluded items of list 1 and of list 2, and the results share
    // one block laid out that way, each list seeing its part.
    bool sharedResults_ = false;
    // Whether the sides hold inOther bits in place of classes.
    bool bitsOnly_ = false;
    ItemList results_;
    // Whether list 1's and list 2's part of the block is complete.
    bool regionWritten_[2] = {false, false};
    bool& regionWritten(Source source) { return regionWritten_[source == Source::One ? 0 : 1]; }
    std::size_t joinedCount_ = 0;
    bool duplicatesComplete_ = false;
    bool joinedFrom1Complete_ = false;
    bool joinedComplete_ = false;
    // The joined list's leading copy of the duplicates.
    std::size_t joinedDuplicates_ = 0;
};

}  // namespace twinlex

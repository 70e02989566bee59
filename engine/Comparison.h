#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Extraction.h"
#include "ItemEquality.h"
#include "Workspace.h"

namespace twinlex {

// Internal duplicate stripping and the five results, over list 1 and list 2 of a workspace.
//
// Every result is defined by membership scans ("does x occur in L?"), and equality is equality of
// keys, so the items of both lists are sorted once into classes of equal items (one hash of each
// item) and every scan becomes a look at its class's flags. Results, their order and letter case,
// and what a cancel leaves behind are those of the scans.
//
// The steps must be called in the run's order: strip 1, strip 2, duplicates, excluded 1 and 2,
// joined from 1 and 2, joined without duplicates; any optional step may be left out. Each appends
// to its result list, which the caller has cleared, and returns true when a cancellation point
// reported a cancel. After a cancel only a new Comparison may be used.
class Comparison {
public:
    // keepAlive is called now and then during long work between cancellation points.
    Comparison(Workspace& ws, ItemEquality equality, std::function<void()> keepAlive = {});

    // List `which` (1 or 2) keeps the last occurrence of each item, in order: the kept items are
    // appended to SynEditDuplicates, which then replaces the list, also when cancelled.
    bool strip(int which, const CancellationPoint& point);
    // The items of list 1 that occur in list 2, into SynEditDuplicates.
    bool duplicates(const CancellationPoint& point);
    // List `which` without the items that occur in the duplicates, into
    // SynEditfile1noDuplicates or SynEditfile2noDuplicates.
    bool excluded(int which, const CancellationPoint& point);
    // Appends to SynEditJoinedWithDupes each item of list `which` that it does not hold yet;
    // list 1's half first makes it a copy of the duplicates.
    bool joinedFrom(int which, const CancellationPoint& point);
    // SynEditJoinedWithDupes without the items that occur in the duplicates, into
    // SynEditJoinedWithNoDupes.
    bool joinedWithoutDuplicates(const CancellationPoint& point);

private:
    struct Side {
        ItemList* list;
        // Per item of the list, its class: the position of the class's first item in list 1
        // followed by list 2, as the lists stood when the classes were made.
        std::vector<std::uint32_t> classes;
    };
    Side& side(int which) { return which == 1 ? side1_ : side2_; }
    void ensureClasses();
    void keepAlive(std::size_t done) const;

    Workspace& ws_;
    ItemEquality equality_;
    std::function<void()> keepAlive_;
    Side side1_;
    Side side2_;
    bool classified_ = false;
    // Per class: which lists hold it, and step scratch bits.
    std::vector<std::uint8_t> flags_;
    bool duplicatesComplete_ = false;
    bool joinedFrom1Complete_ = false;
    bool joinedComplete_ = false;
    // The joined list's leading copy of the duplicates.
    std::size_t joinedDuplicates_ = 0;
};

}  // namespace twinlex

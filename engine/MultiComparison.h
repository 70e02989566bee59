#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ItemEquality.h"
#include "engine/ItemList.h"
#include "engine/ProcessingRun.h"
#include "engine/RunHost.h"
#include "memory/Memory.h"

namespace twinlex {

// One result of a comparison of several lists; with counts asked for, each item's class too.
struct MultiResult {
    ItemList items;
    std::vector<std::uint32_t> classes;
};

// The results of comparing N lists. With two lists they are those of a two-list run.
struct MultiResults {
    MultiResult duplicates;             // the items of list 1 found in every list
    std::vector<MultiResult> excluded;  // per list: its items found in no other list
    MultiResult joined;                 // the duplicates, then each list's items not yet listed
    MultiResult joinedWithoutDuplicates;  // the items found in exactly one list, list by list
    std::size_t lists = 0;
    // With counts: per class, its occurrences in each list before internal duplicates were
    // stripped.
    std::vector<std::uint32_t> counts;
    std::span<const std::uint32_t> countsOf(std::uint32_t cls) const {
        return std::span(counts).subspan(std::size_t{cls} * lists, lists);
    }
};

// Compares two or more sources at once, as ProcessingRun compares two: each source's items are
// extracted (lines, trimmed lines or words), optionally stripped of internal duplicates, and
// numbered once by class of equal keys; then each result is one pass over the lists.
class MultiComparison {
public:
    MultiComparison(std::span<const ItemList> sources, const RunOptions& options, bool counts,
                    RunHost& host);
    // Cancelled when the host said so at one of its cancellation points (the results are then
    // incomplete).
    RunOutcome execute(MultiResults& results);

private:
    bool extract(std::size_t k);
    void number(MultiResults& results);
    void strip(std::size_t k);
    void build(MultiResults& results);

    std::span<const ItemList> sources_;
    RunOptions options_;
    ItemEquality equality_;
    bool counts_;
    RunHost& host_;
    std::vector<ItemList> lists_;
    // Per item of each list, its class. In the system's big blocks, which fresh pages make dear.
    std::vector<memory::Array<std::uint32_t>> classes_;
    std::uint32_t classCount_ = 0;
    // Per class: in how many lists it occurs.
    memory::Array<std::uint32_t> listsWith_;
};

}  // namespace twinlex

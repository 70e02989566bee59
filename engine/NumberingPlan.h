#pragma once

#include <cstddef>

namespace twinlex {

// When a run's numbering counts the keys before it makes its table, and when it fills the table
// in passes. The defaults suit big lists; a test lowers them so that a few items take the paths
// that otherwise only millions take.
struct NumberingPlan {
    // About how many items, evenly spread, show whether most items are distinct. Only lists of
    // more items than this are counted first (and so may be numbered in passes). At least 1.
    std::size_t samples = std::size_t{1} << 16;
    // A table up to this size is made in one pass: below it, the passes' reads of the items cost
    // more than the memory saved.
    std::size_t onePassBytes = std::size_t{128} << 20;
};

}  // namespace twinlex

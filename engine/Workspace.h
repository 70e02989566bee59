#pragma once

#include "engine/ItemList.h"

namespace twinlex {

// The nine lists a run works on, named after the panes that show them.
struct Workspace {
    ItemList SynEdit1;                  // source text 1
    ItemList SynEdit2;                  // source text 2
    ItemList SynEditDuplicates;         // items in both; the stripping buffer before that
    ItemList SynEditTemp1;              // list 1: the items of source 1
    ItemList SynEditTemp2;              // list 2: the items of source 2
    ItemList SynEditfile1noDuplicates;  // list 1 without the common items
    ItemList SynEditfile2noDuplicates;  // list 2 without the common items
    ItemList SynEditJoinedWithNoDupes;  // joined, common items removed
    ItemList SynEditJoinedWithDupes;    // joined, common items once
};

// A caret position in a pane; column and line count from 1.
struct Caret {
    std::size_t column = 1;
    std::size_t line = 1;
    friend bool operator==(const Caret&, const Caret&) = default;
};

}  // namespace twinlex

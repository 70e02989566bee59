#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "engine/ItemEquality.h"
#include "engine/ItemList.h"
#include "engine/ProcessingRun.h"
#include "engine/RunHost.h"
#include "memory/Memory.h"

namespace twinlex {

// With counts: a class's occurrences in one list.
struct ListCount {
    std::uint32_t list;
    std::uint32_t count;
};

// A class's occurrences in each list, zero where it does not occur, read from the lists that
// hold it.
class ListCounts {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;

        Iterator() = default;
        Iterator(std::span<const ListCount> rest, std::size_t list) : rest_(rest), list_(list) {}
        std::uint32_t operator*() const { return here() ? rest_.front().count : 0; }
        Iterator& operator++() {
            if (here()) rest_ = rest_.subspan(1);
            ++list_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return list_ == other.list_; }

    private:
        bool here() const { return !rest_.empty() && rest_.front().list == list_; }

        std::span<const ListCount> rest_;
        std::size_t list_ = 0;
    };

    ListCounts(std::span<const ListCount> present, std::size_t lists)
        : present_(present), lists_(lists) {}
    Iterator begin() const { return {present_, 0}; }
    Iterator end() const { return {{}, lists_}; }
    std::size_t size() const { return lists_; }
    // The lists holding the class, in list order.
    std::span<const ListCount> present() const { return present_; }

private:
    std::span<const ListCount> present_;
    std::size_t lists_;
};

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
    // With counts: per class, its occurrences in each list that holds it, in list order, before
    // internal duplicates were stripped. Class c's are countEntries[countStarts[c]] up to
    // countEntries[countStarts[c + 1]]: many lists with few items each share few classes, so a
    // row per class of every list would be mostly zeros.
    memory::Array<std::uint32_t> countStarts;
    memory::Array<ListCount> countEntries;
    ListCounts countsOf(std::uint32_t cls) const {
        const ListCount* entries = countEntries.data();
        return ListCounts(std::span(entries + countStarts[cls], entries + countStarts[cls + 1]),
                          lists);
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
    void count(MultiResults& results);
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

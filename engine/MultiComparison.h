#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "engine/ItemEquality.h"
#include "engine/ItemList.h"
#include "engine/Numbering.h"
#include "engine/ProcessingRun.h"
#include "engine/Results.h"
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
    // With a header: per list, its first line, left out of the comparison (none for an empty
    // source). The results are written with list 1's on top, an excluded result with its list's.
    std::vector<ItemList> headers;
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
    // The result of kind `kind` (of list `own`, for one list's).
    MultiResult& of(ResultKind kind, std::size_t own = 0) {
        switch (kind) {
            case ResultKind::Duplicates: return duplicates;
            case ResultKind::Excluded: return excluded[own];
            case ResultKind::Joined: return joined;
            case ResultKind::JoinedWithoutDuplicates: return joinedWithoutDuplicates;
        }
        return duplicates;
    }
    const MultiResult& of(ResultKind kind, std::size_t own = 0) const {
        return const_cast<MultiResults&>(*this).of(kind, own);
    }
};

// Tells the fate of every position of numbered lists: per class, in how many lists it occurs,
// and per position whether the run keeps it and whether it is the first of its class kept.
class FateFinder {
public:
    // `classes`: per list, each item's class, below `classCount`. Counts the lists holding each
    // class; keepAlive() is called now and then.
    FateFinder(std::span<const std::span<const std::uint32_t>> classes, std::uint32_t classCount,
               bool strip, KeepAliveRef keepAlive);
    // Per class, in how many of the lists it occurs.
    const memory::Array<std::uint32_t>& listsWith() const noexcept { return listsWith_; }
    // The fates of list k's positions, whose classes are `classes`, into `fates` (one per item).
    // Lists go in order, each once: which item of a class comes first depends on the lists before.
    void find(std::size_t k, std::span<const std::uint32_t> classes, std::span<Fate> fates,
              KeepAliveRef keepAlive);

private:
    std::uint32_t lists_;
    bool strip_;
    memory::Array<std::uint32_t> listsWith_;
    // Per class: the last list holding it, plus one, once counted; stripping list k, the lists
    // plus k plus one once the strip has seen it there.
    memory::Array<std::uint32_t> marks_;
    // Per class: whether a position of it was found first.
    memory::Array<std::uint64_t> listed_;
};

// The fate of every position of two or more lists of items as extracted, under the keys of
// `options` and its stripping of internal duplicates: the comparison without its results.
// `fates` holds a span per list, one fate per item. keepAlive() may throw to stop.
void findFates(std::span<const std::span<const Item>> lists, const RunOptions& options,
               std::span<const std::span<Fate>> fates, KeepAliveRef keepAlive);

// Compares two or more sources at once, as ProcessingRun compares two: each source's items are
// extracted (lines, trimmed lines or words) and numbered once by class of equal keys; each
// position's fate is found (stripped or kept, shared with which lists); then the results are
// written from the fates, as kResultDefinitions defines them, a pass over a list serving every
// result that reads it next.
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
    void findFates();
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
    std::vector<RecordKeyTally> tallies_;
    std::optional<FateFinder> fateFinder_;
    // Per item of each list, its fate.
    std::vector<memory::Array<Fate>> fates_;
};

}  // namespace twinlex

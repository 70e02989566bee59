#pragma once

#include "engine/ItemList.h"

namespace twinlex {

// Appends many items that lie in the storage of one list to another, sharing that storage once
// instead of checking it per item.
class ItemListWriter {
public:
    // `expected` is an upper bound of the items to come: room is reserved (untouched room is
    // free), so the list rarely moves while it is written.
    ItemListWriter(ItemList& to, const ItemList& from, std::size_t expected) : to_(to) {
        to_.shareOwnersOf(from);
        to_.reserve(to_.count() + expected);
        ahead_ = to_.count() + kAhead;
    }
    void operator()(Item item) {
        to_.push(item);
        if (to_.size_ >= ahead_) {
            to_.prefaultViews(ahead_, kAhead);
            ahead_ += kAhead;
        }
    }

    // Drops the items from position `n` on, as if they had never been appended.
    static void truncate(ItemList& list, std::size_t n) noexcept {
        if (n < list.size_) list.size_ = n;
    }
    // The items of a list, to be changed in place (made its own first).
    static Item* writable(ItemList& list) { return list.writableViews(list.size_); }
    static void setCount(ItemList& list, std::size_t n) noexcept { list.size_ = n; }
    // The same for a list compacted in place that is done shrinking: the room behind its items,
    // written before, goes back to the system.
    static void shrinkTo(ItemList& list, std::size_t n) noexcept {
        list.size_ = n;
        list.discardUnusedViews();
    }
    // Whether no other list shares the views of `list`, so writable() changes them in place.
    static bool ownsViews(const ItemList& list) noexcept { return list.ownsViews(); }
    // Makes `to` the items [offset, offset + count) of `from`, sharing its views and storage.
    // `from` must not append over them (it appends behind its own end only).
    static void shareRange(ItemList& to, const ItemList& from, std::size_t offset, std::size_t count) {
        to.assign(from);
        to.items_ += offset;
        to.size_ = count;
    }

private:
    // A fresh page faulted where it is first written holds the run (and its window) for up to
    // milliseconds, so once a stretch of this many items is written, the room for the next one
    // is faulted in on another core. Room that is never written stays free: a short list
    // faults in none, a long one at most a stretch past its end.
    static constexpr std::size_t kAhead = (std::size_t{4} << 20) / sizeof(Item);

    ItemList& to_;
    std::size_t ahead_ = 0;  // where the next stretch is asked for
};

}  // namespace twinlex

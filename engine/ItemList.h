#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Item.h"

namespace twinlex {

// A text of one's own that items are made over, for lists to adopt (ItemList::adopt): when the
// last of them lets go, the records of its long items go with it (see Item::storageFreed).
struct AdoptedText {
    std::u16string units;

    AdoptedText() = default;
    AdoptedText(AdoptedText&&) noexcept = default;
    AdoptedText& operator=(AdoptedText&&) noexcept = default;
    ~AdoptedText() { Item::storageFreed(units); }
};

// An ordered list of items (a pane's lines). To the outside items are values: storage is
// immutable once written and shared between lists, so copying a list, or appending an item read
// from another list, never copies characters. A view returned by get() stays valid as long as
// any list that holds the item lives.
class ItemList {
public:
    ItemList() = default;
    ItemList(const ItemList& other);
    ItemList& operator=(const ItemList& other);
    ItemList(ItemList&& other) noexcept;
    ItemList& operator=(ItemList&& other) noexcept;
    ~ItemList();

    std::size_t count() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Item get(std::size_t i) const { return items_[i]; }
    std::span<const Item> items() const noexcept { return {items_, size_}; }

    // Copies the characters of `item` into storage this list owns, one byte a unit when they all
    // fit (see Item).
    void append(Item item);
    // The same for units that are not an item yet, which keeps a long run of them from taking
    // a record (see Item) over storage that no one frees as storage of items.
    void appendUnits(std::u16string_view units);
    // Appends item `i` of `from` without copying its characters.
    void appendFrom(const ItemList& from, std::size_t i);
    // Appends `part`, which must lie inside an item of `owner`, without copying its characters.
    void appendShared(const ItemList& owner, Item part);
    void removeAt(std::size_t i);
    void clear() noexcept;
    // Replaces the content with the items of `other` (sharing its storage).
    void assign(const ItemList& other);
    void reserve(std::size_t n);

    // A list whose items point into `owner`, which the list keeps alive.
    static ItemList adopt(std::shared_ptr<const void> owner, std::vector<Item> items);
    // A list holding copies of `lines`.
    static ItemList copyOf(std::span<const std::u16string> lines);

    // Keeps each item for which keep(item) is true, in order, in one pass. stopAfter() is asked
    // after each examined item; when it says stop, the unexamined tail stays as it was.
    template <class Keep, class StopAfter>
    void compact(Keep keep, StopAfter stopAfter);

    friend bool operator==(const ItemList& a, const ItemList& b) {
        return a.size_ == b.size_ && std::equal(a.items_, a.items_ + a.size_, b.items_);
    }

private:
    friend class ItemListWriter;

    // The views live in one block that copies share until one of them changes (copy on write),
    // so copying a list of a million items costs nothing.
    struct Views;

    void shareOwnersOf(const ItemList& other);
    // Room for `bytes`, aligned for UTF-16.
    void* allocate(std::size_t bytes);
    void ownersChanged() noexcept;
    void forgetBlock() noexcept;
    void releaseViews() noexcept;
    void shareViewsOf(const ItemList& other) noexcept;
    bool ownsViews() const noexcept;
    // Makes the views this list's own, with room for `capacity` of them; returns them.
    Item* writableViews(std::size_t capacity);
    // Has the room for the views [from, from + n) faulted in ahead, where the system can.
    void prefaultViews(std::size_t from, std::size_t n) const noexcept;
    // Gives back the room behind the last item, where no other list sees the views.
    void discardUnusedViews() noexcept;
    void push(Item item) {
        if (size_ < capacity_) {
            items_[size_++] = item;
            return;
        }
        pushSlow(item);
    }
    void pushSlow(Item item);
    template <class Unit>
    void appendCopy(const Unit* units, std::size_t n);

    Views* views_ = nullptr;
    Item* items_ = nullptr;
    std::size_t size_ = 0;
    // Room for appending in place. Lists that share views get none, so of all the lists sharing
    // them at most one appends in place, behind the items the others see.
    std::size_t capacity_ = 0;
    // Everything the views may point into.
    std::vector<std::shared_ptr<const void>> owners_;
    // Changes whenever owners_ does; unique across all lists, so an address reused by another
    // list never matches a remembered one.
    std::uint64_t ownersVersion_ = 0;
    // The block that append() is filling; owned through owners_ and never shared for writing.
    unsigned char* blockFree_ = nullptr;
    std::size_t blockLeft_ = 0;
    // Lists whose owners were shared lately, so appending item after item from one or two lists
    // shares their owners once, not once per item.
    struct Shared {
        const ItemList* list = nullptr;
        std::uint64_t version = 0;
    };
    std::array<Shared, 2> sharedFrom_{};
};

template <class Keep, class StopAfter>
void ItemList::compact(Keep keep, StopAfter stopAfter) {
    const std::size_t n = size_;
    if (n == 0) return;
    Item* items = writableViews(n);
    std::size_t out = 0;
    std::size_t in = 0;
    while (in < n) {
        const Item item = items[in++];
        if (keep(item)) items[out++] = item;
        if (stopAfter()) break;
    }
    // The unexamined tail moves up behind the kept part.
    if (out != in) {
        std::copy(items + in, items + n, items + out);
        size_ = out + (n - in);
    }
}

}  // namespace twinlex

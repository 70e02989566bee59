/*
 * Keeps a list as an array of one-word items (the views) plus shared owners that keep the units
 * behind those items alive. Copying a list shares both; views that others share are copied by
 * writableViews before they are changed. Appended text is copied into blocks that the list fills
 * from front to back, while appendShared copies no units and takes over the other list's owners
 * instead. Version numbers let a list skip owners it has already taken.
 */
#include "engine/ItemList.h"

#include <atomic>
#include <cstring>

#include "memory/Memory.h"

namespace twinlex {

namespace {
constexpr std::size_t kBlockBytes = 128 * 1024;

// One counter serves the whole process, so no two calls return the same number; shareOwnersOf
// relies on this when it recognises a list by address and version. Relaxed order is enough, as
// only uniqueness matters.
std::uint64_t nextOwnersVersion() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

// The item array that lists share, counted from 1 for the list that creates it. Its room is the
// block once there is one, and the adopted vector until then.
struct ItemList::Views {
    std::atomic<std::size_t> refs{1};
    memory::Block block;
    // An adopted vector holds the views until they outgrow it.
    std::vector<Item> adopted;

    ~Views() { memory::release(block); }
    // The acquire pairs with the decrement in releaseViews: whatever another list did with the
    // views before letting go has happened before this one writes in place.
    bool unique() const noexcept { return refs.load(std::memory_order_acquire) == 1; }
    std::size_t capacity() const noexcept {
        return block.data ? block.bytes / sizeof(Item) : adopted.capacity();
    }
    Item* grow(std::size_t capacity, std::size_t size) {
        if (block.data) {
            memory::grow(block, capacity * sizeof(Item), size * sizeof(Item));
        } else {
            block = memory::allocate(capacity * sizeof(Item), false);
            std::copy(adopted.data(), adopted.data() + size, static_cast<Item*>(block.data));
            adopted = {};
        }
        return static_cast<Item*>(block.data);
    }
};

// Costs the number of owners, not of items. The current block is not taken over, so the two lists
// never append into the same one.
ItemList::ItemList(const ItemList& other)
    : owners_(other.owners_), ownersVersion_(nextOwnersVersion()) {
    shareViewsOf(other);
}

ItemList& ItemList::operator=(const ItemList& other) {
    assign(other);
    return *this;
}

ItemList::ItemList(ItemList&& other) noexcept
    : views_(std::exchange(other.views_, nullptr)),
      items_(std::exchange(other.items_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      owners_(std::move(other.owners_)),
      ownersVersion_(nextOwnersVersion()),
      blockFree_(other.blockFree_),
      blockLeft_(other.blockLeft_) {
    // The block moves with its owner; the emptied list must not write into it any more.
    other.clear();
}

ItemList& ItemList::operator=(ItemList&& other) noexcept {
    if (&other == this) return *this;
    releaseViews();
    views_ = std::exchange(other.views_, nullptr);
    items_ = std::exchange(other.items_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    owners_ = std::move(other.owners_);
    blockFree_ = other.blockFree_;
    blockLeft_ = other.blockLeft_;
    ownersChanged();
    other.clear();
    return *this;
}

ItemList::~ItemList() { releaseViews(); }

void ItemList::releaseViews() noexcept {
    if (views_ && views_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete views_;
    views_ = nullptr;
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void ItemList::shareViewsOf(const ItemList& other) noexcept {
    if (other.views_) other.views_->refs.fetch_add(1, std::memory_order_relaxed);
    releaseViews();
    views_ = other.views_;
    items_ = other.items_;
    size_ = other.size_;
    // Room 0 sends the next reserve beyond the size, or pushSlow, through writableViews, which
    // copies the views if they are still shared.
    capacity_ = 0;
}

bool ItemList::ownsViews() const noexcept { return views_ == nullptr || views_->unique(); }

// Gives views that this list alone holds, with room for at least `capacity` items. If the other
// sharers have gone meanwhile, nothing is copied: 10 items in room for 100, asked for 20, just get
// their room of 100 back.
Item* ItemList::writableViews(std::size_t capacity) {
    if (capacity < size_) capacity = size_;
    if (views_ && views_->unique()) {
        if (capacity > views_->capacity()) items_ = views_->grow(capacity, size_);
    } else {
        auto* fresh = new Views;
        try {
            fresh->block = memory::allocate(capacity * sizeof(Item), false);
        } catch (...) {
            delete fresh;
            throw;
        }
        auto* items = static_cast<Item*>(fresh->block.data);
        if (size_ != 0) std::memcpy(static_cast<void*>(items), items_, size_ * sizeof(Item));
        // releaseViews zeroes the size, hence the saved copy. It must also follow the memcpy, as
        // ours may have become the last reference and the old items would go with it.
        const std::size_t size = size_;
        releaseViews();
        views_ = fresh;
        items_ = items;
        size_ = size;
    }
    capacity_ = views_->capacity();
    return items_;
}

void ItemList::prefaultViews(std::size_t from, std::size_t n) const noexcept {
    if (!views_ || !views_->block.data) return;
    // The room is counted from the block's start; the list may see the views from further on.
    const auto* start = static_cast<const Item*>(views_->block.data);
    // For example, with items_ 100 items past the start and `from` 10, the range begins at item
    // 110, byte 880.
    const auto offset = static_cast<std::size_t>(items_ - start) + from;
    memory::prefault(views_->block, offset * sizeof(Item), n * sizeof(Item));
}

void ItemList::discardUnusedViews() noexcept {
    // Another list sharing the views may see more items than this one, so the room behind our size
    // is not ours to discard.
    if (!views_ || !views_->unique()) return;
    if (views_->block.data) {
        const auto* start = static_cast<const Item*>(views_->block.data);
        memory::discard(views_->block, (static_cast<std::size_t>(items_ - start) + size_) * sizeof(Item));
        return;
    }
    // An adopted vector (a loaded file's lines): the whole pages behind the items.
    std::vector<Item>& adopted = views_->adopted;
    const std::size_t used = static_cast<std::size_t>(items_ - adopted.data()) + size_;
    memory::discardPages(adopted.data() + used, (adopted.capacity() - used) * sizeof(Item));
}

void ItemList::reserve(std::size_t n) {
    if (n > size_ && n > capacity_) writableViews(n);
}

// The item is taken by value, so it survives the views moving even if it came from this list. Room
// goes to 16 first and then doubles when full (32, 64), which keeps the copying per append
// constant on average.
void ItemList::pushSlow(Item item) {
    writableViews(size_ < 8 ? 16 : size_ * 2);
    items_[size_++] = item;
}

// For changes after which owners may have been dropped. The new version makes lists that remember
// this one look at its owners again, and sharedFrom_ is emptied because what it vouches for may no
// longer be held.
void ItemList::ownersChanged() noexcept {
    ownersVersion_ = nextOwnersVersion();
    sharedFrom_ = {};
}

void ItemList::forgetBlock() noexcept {
    blockFree_ = nullptr;
    blockLeft_ = 0;
}

void* ItemList::allocate(std::size_t bytes) {
    // Rounding up to even keeps the next piece aligned for char16_t: 5 narrow bytes take 6.
    bytes = (bytes + 1) & ~std::size_t{1};
    if (bytes > blockLeft_) {
        // Text larger than kBlockBytes gets a block of exactly its size. What was left of the
        // previous block stays unused, but its owner remains in owners_.
        const std::size_t size = std::max(bytes, kBlockBytes);
        // The last list sharing the block frees it, and the records of its long items with it.
        auto* units = new char16_t[size / 2];
        owners_.push_back(std::shared_ptr<const void>(units, [size](const char16_t* p) {
            Item::storageFreed(p, size);
            delete[] p;
        }));
        blockFree_ = reinterpret_cast<unsigned char*>(units);
        blockLeft_ = size;
        // Lists that shared our owners before do not hold the new block.
        ownersVersion_ = nextOwnersVersion();
    }
    unsigned char* p = blockFree_;
    blockFree_ += bytes;
    blockLeft_ -= bytes;
    return p;
}

// Wide text whose units all fit a byte is stored narrow, so three ASCII units take 4 bytes after
// rounding instead of 6. One unit of U+0100 or above keeps the whole item wide.
template <class Unit>
void ItemList::appendCopy(const Unit* units, std::size_t n) {
    if (n == 0) {
        push(Item{});
        return;
    }
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
        if (!fitsNarrow(units, n)) {
            auto* p = static_cast<char16_t*>(allocate(n * sizeof(char16_t)));
            std::memcpy(p, units, n * sizeof(char16_t));
            push(Item(p, n));
            return;
        }
    }
    auto* p = static_cast<unsigned char*>(allocate(n));
    std::copy(units, units + n, p);
    push(Item::narrow(p, n));
}

void ItemList::append(Item item) {
    item.visit([this](const auto* units, std::size_t n) { appendCopy(units, n); });
}

void ItemList::appendUnits(std::u16string_view units) { appendCopy(units.data(), units.size()); }

// Makes this list keep alive everything `other` holds, without taking any owner twice. The last
// two sources are remembered, so a merge that alternates between two unchanged lists searches the
// owners once for each and then returns early.
void ItemList::shareOwnersOf(const ItemList& other) {
    if (&other == this) return;
    for (const Shared& s : sharedFrom_) {
        if (s.list == &other && s.version == other.ownersVersion_) return;
    }
    bool added = false;
    for (const auto& owner : other.owners_) {
        if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
            owners_.push_back(owner);
            added = true;
        }
    }
    // Our owners grew, but they still hold everything they held: keep what we remember.
    if (added) ownersVersion_ = nextOwnersVersion();
    sharedFrom_[1] = sharedFrom_[0];
    sharedFrom_[0] = {&other, other.ownersVersion_};
}

void ItemList::appendFrom(const ItemList& from, std::size_t i) {
    const Item item = from.items_[i];
    appendShared(from, item);
}

// The units of `part` must lie in storage that `owner` holds, as a substr of one of its items
// does. Owners are taken first: if push then fails, the list merely holds storage it does not
// need, never an item without its storage.
void ItemList::appendShared(const ItemList& owner, Item part) {
    shareOwnersOf(owner);
    push(part);
}

// `i` must be below the size. Later items move down one place, so removing many this way costs the
// list's length each time; the removed item's units stay until their owner goes.
void ItemList::removeAt(std::size_t i) {
    Item* items = writableViews(size_);
    std::copy(items + i + 1, items + size_, items + i);
    --size_;
}

void ItemList::clear() noexcept {
    // Like a vector, a list keeps the room it had for its views unless others share them.
    if (views_ && views_->unique()) {
        size_ = 0;
    } else {
        releaseViews();
    }
    owners_.clear();
    forgetBlock();
    ownersChanged();
}

void ItemList::assign(const ItemList& other) {
    // Sharing with itself would release the views first and then copy the emptied fields, losing
    // the items.
    if (&other == this) return;
    shareViewsOf(other);
    owners_ = other.owners_;
    // The other list may still append into its current block; never write there.
    forgetBlock();
    ownersChanged();
}

// The vector is taken as it is, without copying items; `owner` must keep their units alive.
ItemList ItemList::adopt(std::shared_ptr<const void> owner, std::vector<Item> items) {
    ItemList list;
    if (!items.empty()) {
        list.views_ = new Views;
        list.views_->adopted = std::move(items);
        list.items_ = list.views_->adopted.data();
        list.size_ = list.views_->adopted.size();
    }
    if (owner) list.owners_.push_back(std::move(owner));
    list.ownersChanged();
    return list;
}

ItemList ItemList::copyOf(std::span<const std::u16string> lines) {
    ItemList list;
    list.reserve(lines.size());
    for (const auto& line : lines) list.appendUnits(line);
    return list;
}

}  // namespace twinlex

#include "ItemList.h"

#include <atomic>
#include <cstring>

namespace twinlex {

namespace {
constexpr std::size_t kBlockChars = 64 * 1024;

std::uint64_t nextOwnersVersion() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

ItemList::ItemList(const ItemList& other)
    : items_(other.items_), owners_(other.owners_), ownersVersion_(nextOwnersVersion()) {}

ItemList& ItemList::operator=(const ItemList& other) {
    assign(other);
    return *this;
}

ItemList::ItemList(ItemList&& other) noexcept
    : items_(std::move(other.items_)),
      owners_(std::move(other.owners_)),
      ownersVersion_(nextOwnersVersion()),
      blockFree_(other.blockFree_),
      blockLeft_(other.blockLeft_) {
    // The block moves with its owner; the emptied list must not write into it any more.
    other.clear();
}

ItemList& ItemList::operator=(ItemList&& other) noexcept {
    if (&other == this) return *this;
    items_ = std::move(other.items_);
    owners_ = std::move(other.owners_);
    blockFree_ = other.blockFree_;
    blockLeft_ = other.blockLeft_;
    ownersChanged();
    other.clear();
    return *this;
}

void ItemList::ownersChanged() noexcept {
    ownersVersion_ = nextOwnersVersion();
    sharedFrom_ = {};
}

void ItemList::forgetBlock() noexcept {
    blockFree_ = nullptr;
    blockLeft_ = 0;
}

char16_t* ItemList::allocate(std::size_t n) {
    if (n > blockLeft_) {
        const std::size_t size = std::max(n, kBlockChars);
        std::shared_ptr<char16_t[]> block(new char16_t[size]);
        owners_.push_back(std::shared_ptr<const void>(block, block.get()));
        blockFree_ = block.get();
        blockLeft_ = size;
        // Lists that shared our owners before do not hold the new block.
        ownersVersion_ = nextOwnersVersion();
    }
    char16_t* p = blockFree_;
    blockFree_ += n;
    blockLeft_ -= n;
    return p;
}

void ItemList::append(Item item) {
    if (item.empty()) {
        items_.emplace_back();
        return;
    }
    char16_t* p = allocate(item.size());
    std::memcpy(p, item.data(), item.size() * sizeof(char16_t));
    items_.emplace_back(p, item.size());
}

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

void ItemList::appendShared(const ItemList& owner, Item part) {
    shareOwnersOf(owner);
    items_.push_back(part);
}

void ItemList::removeAt(std::size_t i) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ItemList::clear() noexcept {
    items_.clear();
    owners_.clear();
    forgetBlock();
    ownersChanged();
}

void ItemList::assign(const ItemList& other) {
    if (&other == this) return;
    items_ = other.items_;
    owners_ = other.owners_;
    // The other list may still append into its current block; never write there.
    forgetBlock();
    ownersChanged();
}

ItemList ItemList::adopt(std::shared_ptr<const void> owner, std::vector<Item> items) {
    ItemList list;
    list.items_ = std::move(items);
    if (owner) list.owners_.push_back(std::move(owner));
    list.ownersChanged();
    return list;
}

ItemList ItemList::copyOf(std::span<const std::u16string> lines) {
    ItemList list;
    list.reserve(lines.size());
    for (const auto& line : lines) list.append(line);
    return list;
}

}  // namespace twinlex

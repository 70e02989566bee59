#include "ItemList.h"

#include <algorithm>
#include <cstring>

namespace twinlex {

namespace {
constexpr std::size_t kBlockChars = 64 * 1024;
}

char16_t* ItemList::allocate(std::size_t n) {
    if (n > blockLeft_) {
        const std::size_t size = std::max(n, kBlockChars);
        std::shared_ptr<char16_t[]> block(new char16_t[size]);
        blockFree_ = block.get();
        blockLeft_ = size;
        owners_.push_back(std::shared_ptr<const void>(block, block.get()));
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
    if (sharedFrom_ == &other && sharedFromOwners_ == other.owners_.size()) return;
    sharedFrom_ = &other;
    sharedFromOwners_ = other.owners_.size();
    for (const auto& owner : other.owners_) {
        if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
            owners_.push_back(owner);
        }
    }
}

void ItemList::appendFrom(const ItemList& from, std::size_t i) {
    shareOwnersOf(from);
    items_.push_back(from.items_[i]);
}

void ItemList::removeAt(std::size_t i) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ItemList::clear() noexcept {
    items_.clear();
    owners_.clear();
    blockFree_ = nullptr;
    blockLeft_ = 0;
    sharedFrom_ = nullptr;
}

void ItemList::assign(const ItemList& other) {
    if (&other == this) return;
    items_ = other.items_;
    owners_ = other.owners_;
    // The other list may still append into its current block; never write there.
    blockFree_ = nullptr;
    blockLeft_ = 0;
    sharedFrom_ = nullptr;
}

ItemList ItemList::adopt(std::shared_ptr<const void> owner, std::vector<Item> items) {
    ItemList list;
    list.items_ = std::move(items);
    if (owner) list.owners_.push_back(std::move(owner));
    return list;
}

ItemList ItemList::copyOf(std::span<const std::u16string> lines) {
    ItemList list;
    list.reserve(lines.size());
    for (const auto& line : lines) list.append(line);
    return list;
}

}  // namespace twinlex

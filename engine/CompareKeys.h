#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ItemList.h"
#include "memory/Memory.h"

namespace twinlex {

// How items are turned into the keys that decide equality. The defaults compare items as they
// are; everything else is asked for.
enum class CaseFold : std::uint8_t { None, Ascii, Unicode };
enum class NormalForm : std::uint8_t { None, Nfc, Nfkc };

struct KeyOptions {
    CaseFold fold = CaseFold::None;
    NormalForm form = NormalForm::None;
    bool spaceChanges = false;  // runs of White_Space count as one space; ends are ignored

    // Whether a key needs more than the ASCII fold done on the fly (keys::hash<true>).
    bool rewrites() const noexcept {
        return fold == CaseFold::Unicode || form != NormalForm::None || spaceChanges;
    }
    friend bool operator==(const KeyOptions&, const KeyOptions&) = default;
};

// The key text of an item, before the ASCII fold that keys::hash<true> and keys::same<true> do
// on the fly when any fold is on: for Unicode case the full fold lowers A-Z, so upper-casing
// a-z afterwards keeps keys apart exactly as the full fold does, and a mostly-ASCII list keeps
// its items as their own key texts.
//
// Appends the key text to `out` and returns true, or returns false, appending nothing, when the
// key text is the item itself.
bool appendKeyText(Item item, const KeyOptions& options, std::u16string& out);

// Where keyText makes a key for a while: a long key's record goes with the key.
struct ScratchKey {
    std::u16string text;

    ScratchKey() = default;
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    ~ScratchKey() { release(); }
    void release() noexcept {
        if (text.size() >= Item::kLongSize) Item::storageFreed(text);
    }
};

// The same as a view: `item` itself, or a view of `scratch`, valid until its next use.
inline Item keyText(Item item, const KeyOptions& options, ScratchKey& scratch) {
    scratch.release();
    scratch.text.clear();
    return appendKeyText(item, options, scratch.text) ? Item(scratch.text) : item;
}

// The key texts of many items, made once. Where no key differs from its item (an ASCII list
// without white space to collapse, say) the items themselves are the key texts and nothing is
// copied; else the changed keys are kept in one block this object owns.
class KeyTexts {
public:
    template <class KeepAlive>
    KeyTexts(const Item* items, std::size_t n, const KeyOptions& options, KeepAlive keepAlive)
        : data_(items) {
        // The block may move while it grows, so the changed keys are placed once it is whole.
        struct Changed {
            std::size_t item;
            std::size_t offset;
        };
        std::vector<Changed> changed;
        // Room for every key at about its item's length, in a block that is faulted in only
        // where written, so it never moves while it grows (moving it, and faulting in small
        // pages, cost more than making the keys).
        std::size_t units = 0;
        for (std::size_t i = 0; i < n; ++i) units += items[i].size();
        text_.reserve(units + units / 4 + 64, memory::Use::AsNeeded);
        std::u16string key;
        // A cancel is read every so many items, and sooner after long ones: a key takes some
        // tens of nanoseconds a unit where marks pile up, so a million-unit line takes tens of
        // milliseconds.
        constexpr std::size_t kItemsPerKeepAlive = 4096;
        constexpr std::size_t kUnitsPerKeepAlive = std::size_t{1} << 20;
        std::size_t itemsSince = 0;
        std::size_t unitsSince = 0;
        for (std::size_t i = 0; i < n; ++i) {
            key.clear();
            if (appendKeyText(items[i], options, key)) {
                const std::size_t offset = text_.size();
                if (offset + key.size() > text_.capacity()) {
                    text_.reserve(2 * (offset + key.size()), memory::Use::AsNeeded);
                }
                text_.resize(offset + key.size());
                std::copy(key.begin(), key.end(), text_.data() + offset);
                changed.push_back({i, offset});
            }
            unitsSince += items[i].size();
            if (++itemsSince == kItemsPerKeepAlive || unitsSince >= kUnitsPerKeepAlive) {
                keepAlive();
                itemsSince = 0;
                unitsSince = 0;
            }
        }
        if (changed.empty()) return;
        views_.resize(n);
        std::copy(items, items + n, views_.data());
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const std::size_t end = k + 1 < changed.size() ? changed[k + 1].offset : text_.size();
            views_[changed[k].item] = Item(text_.data() + changed[k].offset, end - changed[k].offset);
        }
        data_ = views_.data();
    }
    KeyTexts(const KeyTexts&) = delete;
    KeyTexts& operator=(const KeyTexts&) = delete;
    ~KeyTexts() { Item::storageFreed(text_.data(), text_.capacity() * sizeof(char16_t)); }

    const Item* data() const noexcept { return data_; }

private:
    memory::Array<char16_t> text_;
    memory::Array<Item> views_;
    const Item* data_;
};

}  // namespace twinlex

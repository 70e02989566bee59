#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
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
// a-z afterwards keeps keys apart exactly as the full fold does, whatever the case of the
// key text's ASCII letters (an item folded unit by unit keeps them as they are), and a
// mostly-ASCII list keeps its items as their own key texts.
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
// copied; else the changed keys are kept in blocks this object owns.
class KeyTexts {
public:
    template <class KeepAlive>
    KeyTexts(const Item* items, std::size_t n, const KeyOptions& options, KeepAlive keepAlive)
        : items_(items), count_(n), data_(items) {
        // Room for every key at about its item's length, in a block that is faulted in only
        // where written (faulting in small pages costs more than making the keys). Keys never
        // move: past the room, another block takes the next ones.
        std::size_t units = 0;
        for (std::size_t i = 0; i < n; ++i) units += items[i].size();
        text_.reserve(units + units / 4 + 64, memory::Use::AsNeeded);
        try {
            for (std::size_t i = 0; i < n;) {
                if (makeSome(options, i)) keepAlive();
            }
        } catch (...) {
            freeAll();  // a cancel: the records of long keys made so far go too
            throw;
        }
    }
    // With the key texts of `makeKey(Item, std::u16string&)`, which appends one as appendKeyText
    // does (a record key's, say).
    template <class KeepAlive, class MakeKey>
    KeyTexts(const Item* items, std::size_t n, KeepAlive keepAlive, MakeKey&& makeKey)
        : items_(items), count_(n), data_(items) {
        std::size_t units = 0;
        for (std::size_t i = 0; i < n; ++i) units += items[i].size();
        text_.reserve(units + units / 4 + 64, memory::Use::AsNeeded);
        constexpr std::size_t kItemsPerKeepAlive = 4096;
        constexpr std::size_t kUnitsPerKeepAlive = std::size_t{1} << 20;
        try {
            std::u16string key;
            std::size_t itemsSince = 0;
            std::size_t unitsSince = 0;
            for (std::size_t i = 0; i < n; ++i) {
                key.clear();
                if (makeKey(items[i], key)) keepKey(i, key);
                unitsSince += items[i].size();
                if (++itemsSince == kItemsPerKeepAlive || unitsSince >= kUnitsPerKeepAlive) {
                    keepAlive();
                    itemsSince = 0;
                    unitsSince = 0;
                }
            }
        } catch (...) {
            freeAll();
            throw;
        }
    }
    KeyTexts(const KeyTexts&) = delete;
    KeyTexts& operator=(const KeyTexts&) = delete;
    ~KeyTexts() { freeAll(); }

    const Item* data() const noexcept { return data_; }

private:
    // Makes the keys of the items from `i` on, moving `i` past them, until a cancel is to be
    // read (true) or the items end (false).
    bool makeSome(const KeyOptions& options, std::size_t& i);
    // Room for `units` more units at the end of the text.
    char16_t* room(std::size_t units);
    void nextBlock(std::size_t units);
    // The `units` units at room()'s answer are the key of item `i`.
    void keep(std::size_t i, std::size_t units);
    // `key` is the key of item `i`.
    void keepKey(std::size_t i, std::u16string_view key);
    void makeViews();
    void freeAll() noexcept {
        Item::storageFreed(text_.data(), text_.capacity() * sizeof(char16_t));
        for (const memory::Array<char16_t>& full : filled_) {
            Item::storageFreed(full.data(), full.capacity() * sizeof(char16_t));
        }
    }

    const Item* items_;
    std::size_t count_;
    memory::Array<char16_t> text_;
    std::vector<memory::Array<char16_t>> filled_;  // blocks before text_, full
    memory::Array<Item> views_;
    const Item* data_;
};

}  // namespace twinlex

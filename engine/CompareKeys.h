#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ItemList.h"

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
// its items as their own key texts. Returns `item` itself when the key text is the item, else a
// view of `scratch`.
Item keyText(Item item, const KeyOptions& options, std::u16string& scratch);

// The key texts of many items, made once: views of the items themselves where nothing changes
// (every ASCII item without white space to collapse), else of one block this object owns.
class KeyTexts {
public:
    template <class KeepAlive>
    KeyTexts(const Item* items, std::size_t n, const KeyOptions& options, KeepAlive keepAlive) {
        views_.resize(n);
        // The block may move while it grows, so rewritten keys are placed once it is whole.
        struct Rewritten {
            std::size_t item;
            std::size_t offset;
        };
        std::vector<Rewritten> rewritten;
        std::u16string scratch;
        for (std::size_t i = 0; i < n; ++i) {
            const Item key = keyText(items[i], options, scratch);
            if (within(key, items[i])) {
                views_[i] = key;
            } else {
                rewritten.push_back({i, text_.size()});
                text_.append(key);
            }
            if ((i + 1) % 4096 == 0) keepAlive();
        }
        for (std::size_t k = 0; k < rewritten.size(); ++k) {
            const std::size_t end = k + 1 < rewritten.size() ? rewritten[k + 1].offset : text_.size();
            views_[rewritten[k].item] =
                Item(text_.data() + rewritten[k].offset, end - rewritten[k].offset);
        }
    }
    KeyTexts(const KeyTexts&) = delete;
    KeyTexts& operator=(const KeyTexts&) = delete;

    const Item* data() const noexcept { return views_.data(); }

private:
    static bool within(Item part, Item whole) noexcept {
        const std::less_equal<const char16_t*> le;
        return part.empty() ||
               (le(whole.data(), part.data()) && le(part.data() + part.size(), whole.data() + whole.size()));
    }

    std::u16string text_;
    std::vector<Item> views_;
};

}  // namespace twinlex

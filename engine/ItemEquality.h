#pragma once

#include <cstdint>
#include <string>

#include "engine/CompareKeys.h"
#include "engine/ItemList.h"

namespace twinlex {

// Ignore Case compares items by their fold: the code page is UTF-8, whose conversion leaves every
// byte of a non-ASCII character at 0x80 or above, so upper-casing the bytes a-z is exactly
// upper-casing the code units a-z. Folding code units directly also keeps lone surrogates apart.
constexpr char16_t foldUnit(char16_t u) noexcept {
    return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 0x20) : u;
}

std::u16string fold(Item item);

// When two items are the same item: equal keys, the key being the item itself or, with Ignore
// Case, its fold; with the key options that rewrite (KeyOptions::rewrites), the fold of the
// item's key text. Being key equality, it is an equivalence, and hash() agrees with it.
class ItemEquality {
public:
    explicit ItemEquality(bool ignoreCase = false) noexcept
        : options_{ignoreCase ? CaseFold::Ascii : CaseFold::None} {}
    explicit ItemEquality(const KeyOptions& options) noexcept : options_(options) {}

    // Whether the ASCII fold applies (on the key text when keyTexts()).
    bool ignoreCase() const noexcept { return options_.fold != CaseFold::None; }
    // Whether keys are made from key texts rather than from the items themselves.
    bool keyTexts() const noexcept { return options_.rewrites(); }
    const KeyOptions& options() const noexcept { return options_; }

    bool equal(Item a, Item b) const;
    // equal(a, b) for many b, with a's key text made once (kept in `scratch`): a long item's
    // key costs as much as many short ones.
    Item keyOf(Item a, ScratchKey& scratch) const {
        return keyTexts() ? keyText(a, options_, scratch) : a;
    }
    bool equalToKey(Item aKey, Item b) const;
    std::uint64_t hash(Item item) const;
    std::u16string key(Item item) const;

private:
    KeyOptions options_;
};

}  // namespace twinlex

#pragma once

#include <cstdint>
#include <string>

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
// Case, its fold. Being key equality, it is an equivalence, and hash() agrees with it.
class ItemEquality {
public:
    explicit ItemEquality(bool ignoreCase = false) noexcept : ignoreCase_(ignoreCase) {}

    bool ignoreCase() const noexcept { return ignoreCase_; }
    bool equal(Item a, Item b) const noexcept;
    std::uint64_t hash(Item item) const noexcept;
    std::u16string key(Item item) const { return ignoreCase_ ? fold(item) : std::u16string(item); }

private:
    bool ignoreCase_;
};

}  // namespace twinlex

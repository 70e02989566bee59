#include "engine/ItemEquality.h"

#include "engine/Keys.h"

namespace twinlex {

std::u16string fold(Item item) {
    std::u16string out(item);
    for (char16_t& u : out) u = foldUnit(u);
    return out;
}

bool ItemEquality::equal(Item a, Item b) const noexcept {
    if (a.size() != b.size()) return false;
    return ignoreCase_ ? keys::same<true>(a.data(), b.data(), a.size())
                       : keys::same<false>(a.data(), b.data(), a.size());
}

std::uint64_t ItemEquality::hash(Item item) const noexcept {
    return ignoreCase_ ? keys::hash<true>(item.data(), item.size())
                       : keys::hash<false>(item.data(), item.size());
}

}  // namespace twinlex

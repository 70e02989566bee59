#include "engine/ItemEquality.h"

#include "engine/Keys.h"

namespace twinlex {

std::u16string fold(Item item) {
    std::u16string out = item.toU16();
    for (char16_t& u : out) u = foldUnit(u);
    return out;
}

bool ItemEquality::equal(Item a, Item b) const {
    ScratchKey scratch;
    return equalToKey(keyOf(a, scratch), b);
}

bool ItemEquality::equalToKey(Item a, Item b) const {
    ScratchKey scratch;
    b = keyOf(b, scratch);
    if (a.size() != b.size()) return false;
    return ignoreCase() ? keys::same<true>(a, b) : keys::same<false>(a, b);
}

std::uint64_t ItemEquality::hash(Item item) const {
    ScratchKey scratch;
    if (keyTexts()) item = keyText(item, options_, scratch);
    return ignoreCase() ? keys::hash<true>(item) : keys::hash<false>(item);
}

std::u16string ItemEquality::key(Item item) const {
    ScratchKey scratch;
    if (keyTexts()) item = keyText(item, options_, scratch);
    return ignoreCase() ? fold(item) : item.toU16();
}

}  // namespace twinlex

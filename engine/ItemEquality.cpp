/*
 * Every comparison and hash first turns its item into a key text through keyOf, which hands the
 * item back when no rewriting applies, and only then picks the folding or the plain variant.
 * Taking the same two steps everywhere keeps hash in agreement with equality.
 */
#include "engine/ItemEquality.h"

#include "engine/Keys.h"

namespace twinlex {

std::u16string fold(Item item) {
    std::u16string out = item.toU16();
    for (char16_t& u : out) u = foldUnit(u);
    return out;
}

bool ItemEquality::appendKey(Item item, std::u16string& out, RecordKeyTally* tally) const {
    if (record_ == nullptr) return appendKeyText(item, options_, out);
    // One per thread, so threads sharing an equality never write into each other's parts.
    thread_local RecordKeyParts parts;
    findRecordKey(*record_, item, file_, parts);
    if (tally != nullptr) {
        tally->keyless += parts.keyed() ? 0 : 1;
        tally->malformed += parts.malformed() ? 1 : 0;
    }
    appendRecordKey(parts, options_, out);
    return true;
}

bool ItemEquality::equal(Item a, Item b) const {
    ScratchKey scratch;
    return equalToKey(keyOf(a, scratch), b);
}

// `a` must already come from keyOf; only `b` is converted here.
bool ItemEquality::equalToKey(Item a, Item b) const {
    ScratchKey scratch;
    b = keyOf(b, scratch);
    if (a.size() != b.size()) return false;
    return ignoreCase() ? keys::same<true>(a, b) : keys::same<false>(a, b);
}

std::uint64_t ItemEquality::hash(Item item) const {
    ScratchKey scratch;
    item = keyOf(item, scratch);
    return ignoreCase() ? keys::hash<true>(item) : keys::hash<false>(item);
}

std::u16string ItemEquality::key(Item item) const {
    ScratchKey scratch;
    item = keyOf(item, scratch);
    return ignoreCase() ? fold(item) : item.toU16();
}

}  // namespace twinlex

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/CompareKeys.h"
#include "engine/ItemList.h"
#include "engine/RecordKey.h"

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
//
// With a record key (kind other than Whole), the key text of a record is first its key's
// encoding (appendRecordKey), the key steps applied to each part. Its fields may differ from input
// to input: forFile() gives the equality of one input, whose records are then compared or hashed.
struct RecordKeyTally {
    std::size_t keyless = 0;    // records without their key
    std::size_t malformed = 0;  // records with a CSV quote left open
};

class ItemEquality {
public:
    explicit ItemEquality(bool ignoreCase = false) noexcept
        : options_{ignoreCase ? CaseFold::Ascii : CaseFold::None} {}
    explicit ItemEquality(const KeyOptions& options) noexcept : options_(options) {}
    // Kind Whole is no record key.
    ItemEquality(const KeyOptions& options, const RecordKeySpec& record)
        : options_(options),
          record_(record.kind == RecordKeyKind::Whole ? nullptr : std::make_shared<const RecordKeySpec>(record)) {}

    // The same equality for the records of input `file` (counted from 0).
    ItemEquality forFile(std::size_t file) const noexcept {
        ItemEquality e = *this;
        e.file_ = file;
        return e;
    }

    // Whether the ASCII fold applies (on the key text when keyTexts()).
    bool ignoreCase() const noexcept { return options_.fold != CaseFold::None; }
    // Whether keys are made from key texts rather than from the items themselves.
    bool keyTexts() const noexcept { return record_ != nullptr || options_.rewrites(); }
    const KeyOptions& options() const noexcept { return options_; }
    bool recordKeyed() const noexcept { return record_ != nullptr; }

    // Appends the key text of `item` to `out` and returns true, or returns false when it is the
    // item itself (as appendKeyText). A record without its key, or malformed, is counted in
    // `tally` when given.
    bool appendKey(Item item, std::u16string& out, RecordKeyTally* tally = nullptr) const;

    bool equal(Item a, Item b) const;
    // equal(a, b) for many b, with a's key text made once (kept in `scratch`): a long item's
    // key costs as much as many short ones.
    Item keyOf(Item a, ScratchKey& scratch) const {
        if (!keyTexts()) return a;
        scratch.release();
        scratch.text.clear();
        return appendKey(a, scratch.text) ? Item(scratch.text) : a;
    }
    bool equalToKey(Item aKey, Item b) const;
    std::uint64_t hash(Item item) const;
    std::u16string key(Item item) const;

private:
    KeyOptions options_;
    std::shared_ptr<const RecordKeySpec> record_;
    std::size_t file_ = 0;
};

}  // namespace twinlex

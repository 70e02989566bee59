#pragma once

// The making of key texts (CompareKeys.h) over a set of Unicode operations (Unicode.h): the same
// steps whichever set a build has.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Unicode.h"

namespace twinlex::keytext {

constexpr bool isAsciiSpace(char32_t c) noexcept { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

// The full case fold of each BMP code unit whose fold is one code unit, taken once: most letters
// of most scripts (Cyrillic, Greek, Armenian...) fold unit by unit, a table lookup each, without
// a call per item. ASCII stays as it is: its case is the on-the-fly fold's business, so an item
// whose other letters are folded already is its own key. The others (sharp s, ligatures,
// surrogates...) mark the item for the full fold.
template <class Unicode>
class UnitFolds {
public:
    // What folding unit by unit gave.
    enum class Result : std::uint8_t { Same, Changed, NeedsFullFold };

    UnitFolds() {
        // Every unit but the surrogates, each followed by U+0000 (its own fold, and in no other
        // unit's), folded in one call: the full fold is free of context, so each unit's fold lies
        // between two zeros, and one call costs far less than 65,536.
        std::u16string units;
        units.reserve(2 * kUnits);
        for (std::size_t u = 1; u < kUnits; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            units.push_back(static_cast<char16_t>(u));
            units.push_back(u'\0');
        }
        std::u16string folded;
        Unicode::appendFolded(units, folded);
        to_.fill(kFull);
        to_[0] = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < units.size(); i += 2) {
            const std::size_t end = folded.find(u'\0', at);
            if (end == std::u16string::npos) break;  // cannot happen: then every unit takes the full fold
            if (end == at + 1) to_[units[i]] = folded[at];
            at = end + 1;
        }
        for (char16_t u = 0; u < 0x80; ++u) to_[u] = u;
        to_[kFull] = kFull;  // U+FFFF folds to itself, by the long way
    }

    // Folds the `n` units at `in` into `out` (room for `n`). Unless the result is Changed, what
    // `out` holds is of no use.
    template <class Unit>
    Result fold(const Unit* in, std::size_t n, char16_t* out) const noexcept {
        char16_t changed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t to = to_[in[i]];
            if (to == kFull) return Result::NeedsFullFold;
            out[i] = to;
            changed |= static_cast<char16_t>(to ^ in[i]);
        }
        return changed != 0 ? Result::Changed : Result::Same;
    }

private:
    static constexpr std::size_t kUnits = 0x10000;
    static constexpr char16_t kFull = 0xFFFF;  // the unit needs the full fold
    std::array<char16_t, kUnits> to_;
};

template <class Unicode>
const UnitFolds<Unicode>& unitFolds() {
    static const auto folds = std::make_unique<UnitFolds<Unicode>>();
    return *folds;
}

template <class Unicode>
bool isSpace(char32_t c) noexcept {
    return c < 0x80 ? isAsciiSpace(c) : Unicode::isWhiteSpace(c);
}

// Every run of white space as one U+0020, none at either end: false when that changes nothing.
template <class Unicode>
bool appendCollapsed(std::u16string_view in, std::u16string& out) {
    const std::size_t n = in.size();
    // Nothing changes unless a space starts or ends the item, or one that is not a lone U+0020
    // lies inside.
    bool changes = false;
    bool afterSpace = true;  // a space first is one to drop
    for (std::size_t i = 0, next = 0; i < n && !changes; i = next) {
        const char32_t c = nextCodePoint(in, next);
        const bool space = isSpace<Unicode>(c);
        changes = space && (afterSpace || c != 0x20 || next == n);
        afterSpace = space;
    }
    if (!changes) return false;
    bool pending = false;  // a space is owed before the next non-space
    bool any = false;
    for (std::size_t i = 0, next = 0; i < n; i = next) {
        const char32_t c = nextCodePoint(in, next);
        if (isSpace<Unicode>(c)) {
            pending = any;
            continue;
        }
        if (pending) out.push_back(u' ');
        pending = false;
        any = true;
        out.append(in.substr(i, next - i));
    }
    return true;
}

inline bool isAscii(std::u16string_view item) noexcept {
    char16_t any = 0;
    for (const char16_t u : item) any |= u;
    return any < 0x80;
}

// The item in the form, or the item itself when it is in it already (most text is in NFC).
template <class Unicode>
std::u16string_view normalize(std::u16string_view in, NormalForm form, std::u16string& out) {
    if (Unicode::isNormal(in, form)) return in;
    out.clear();
    Unicode::appendNormalized(in, form, out);
    return out;
}

template <class Unicode>
bool appendUnicodeKey(std::u16string_view item, const KeyOptions& options, std::u16string& out) {
    // Normalised on both sides of the fold: folding can undo a form (canonical caseless match).
    thread_local std::u16string a;
    thread_local std::u16string b;
    std::u16string_view key = item;
    bool changed = false;
    if (options.form != NormalForm::None) {
        key = normalize<Unicode>(key, options.form, a);
        changed = key.data() != item.data();
    }
    if (options.fold == CaseFold::Unicode) {
        std::u16string& to = key.data() == a.data() ? b : a;
        to.clear();
        auto folded = UnitFolds<Unicode>::Result::NeedsFullFold;
        if (options.form == NormalForm::None) {
            to.resize(key.size());
            folded = unitFolds<Unicode>().fold(key.data(), key.size(), to.data());
        }
        if (folded == UnitFolds<Unicode>::Result::NeedsFullFold) {
            to.clear();
            Unicode::appendFolded(key, to);
        }
        if (folded != UnitFolds<Unicode>::Result::Same) {
            key = to;
            changed = true;
        }
        if (options.form != NormalForm::None) {
            key = normalize<Unicode>(key, options.form, key.data() == a.data() ? b : a);
        }
    }
    if (options.spaceChanges) {
        std::u16string& to = key.data() == a.data() ? b : a;
        to.clear();
        if (appendCollapsed<Unicode>(key, to)) {
            key = to;
            changed = true;
        }
    }
    if (!changed || key == item) return false;
    out.append(key);
    return true;
}

// appendKeyText (CompareKeys.h) with the operations of `Unicode`.
template <class Unicode>
bool appendKeyText(std::u16string_view item, const KeyOptions& options, std::u16string& out) {
    if (!options.rewrites()) return false;
    // ASCII is in every normal form already, and its case is the on-the-fly fold's business.
    if (isAscii(item)) return options.spaceChanges && appendCollapsed<Unicode>(item, out);
    return appendUnicodeKey<Unicode>(item, options, out);
}

}  // namespace twinlex::keytext

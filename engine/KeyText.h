#pragma once

// The making of key texts (CompareKeys.h) over a set of Unicode operations (Unicode.h): the same
// steps whichever set a build has.
#include <array>
#include <bitset>
#include <memory>
#include <string>

#include "engine/Unicode.h"

namespace twinlex::keytext {

constexpr bool isAsciiSpace(char32_t c) noexcept { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

// The full case fold of each BMP code unit whose fold is one code unit, taken once: most letters
// of most scripts (Cyrillic, Greek, Armenian...) fold unit by unit, without a call per item. The
// others (sharp s, ligatures, surrogates...) mark the item for the full fold.
template <class Unicode>
class UnitFolds {
public:
    UnitFolds() {
        std::u16string folded;
        for (std::size_t u = 0; u < kUnits; ++u) {
            const char16_t unit = static_cast<char16_t>(u);
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                byCodePoint_.set(u);
                continue;
            }
            folded.clear();
            Unicode::appendFolded(std::u16string_view(&unit, 1), folded);
            if (folded.size() != 1) {
                byCodePoint_.set(u);
                continue;
            }
            to_[u] = folded[0];
        }
    }
    // Appends the fold of `in` and returns true, or returns false (`out` unchanged) when a unit
    // needs the full fold.
    bool append(std::u16string_view in, std::u16string& out) const {
        const std::size_t start = out.size();
        out.resize(start + in.size());
        char16_t* to = out.data() + start;
        for (const char16_t u : in) {
            if (byCodePoint_.test(u)) {
                out.resize(start);
                return false;
            }
            *to++ = to_[u];
        }
        return true;
    }

private:
    static constexpr std::size_t kUnits = 0x10000;
    std::array<char16_t, kUnits> to_{};
    std::bitset<kUnits> byCodePoint_;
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
        if (options.form != NormalForm::None || !unitFolds<Unicode>().append(key, to)) {
            Unicode::appendFolded(key, to);
        }
        key = to;
        if (options.form != NormalForm::None) {
            key = normalize<Unicode>(key, options.form, key.data() == a.data() ? b : a);
        }
        changed = true;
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

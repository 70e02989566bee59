#include "engine/CompareKeys.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <bitset>
#include <memory>
#include <stdexcept>

namespace twinlex {

namespace {

constexpr bool isAsciiSpace(char16_t u) noexcept { return u == 0x20 || (u >= 0x09 && u <= 0x0D); }

[[noreturn]] void fail(UErrorCode status) {
    throw std::runtime_error(std::string("Unicode compare keys: ") + u_errorName(status));
}

// Runs ICU's preflighting call `make(dest, capacity, status)`, appending its output to `out`.
template <class Make>
void appendMade(std::u16string& out, std::size_t guess, Make make) {
    const std::size_t start = out.size();
    out.resize(start + guess + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = make(out.data() + start, static_cast<int32_t>(out.size() - start), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(start + static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = make(out.data() + start, length, &status);
    }
    if (U_FAILURE(status)) fail(status);
    out.resize(start + static_cast<std::size_t>(length));
}

const UNormalizer2* normalizer(NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n =
        form == NormalForm::Nfc ? unorm2_getNFCInstance(&status) : unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) fail(status);
    return n;
}

// The item in the form, or the item itself when it is in it already (most text is in NFC).
Item normalize(Item in, NormalForm form, std::u16string& out) {
    const UNormalizer2* n = normalizer(form);
    const auto length = static_cast<int32_t>(in.size());
    UErrorCode status = U_ZERO_ERROR;
    if (unorm2_spanQuickCheckYes(n, in.data(), length, &status) == length && U_SUCCESS(status)) {
        return in;
    }
    out.clear();
    appendMade(out, in.size() + in.size() / 2, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return unorm2_normalize(n, in.data(), length, dest, capacity, s);
    });
    return out;
}

void appendFolded(Item in, std::u16string& out) {
    appendMade(out, in.size() + in.size() / 4, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return u_strFoldCase(dest, capacity, in.data(), static_cast<int32_t>(in.size()),
                             U_FOLD_CASE_DEFAULT, s);
    });
}

// The full case fold of each BMP code unit whose fold is one code unit, taken from ICU once:
// most letters of most scripts (Cyrillic, Greek, Armenian...) fold unit by unit, without a call
// per item. The others (sharp s, ligatures, surrogates...) mark the item for ICU's own fold.
class UnitFolds {
public:
    UnitFolds() {
        for (std::size_t u = 0; u < kUnits; ++u) {
            const char16_t unit = static_cast<char16_t>(u);
            if (U16_IS_SURROGATE(unit)) {
                byIcu_.set(u);
                continue;
            }
            UChar folded[4];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = u_strFoldCase(folded, 4, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
            if (U_FAILURE(status) || n != 1) {
                byIcu_.set(u);
                continue;
            }
            to_[u] = folded[0];
        }
    }
    // Appends the fold of `in` and returns true, or returns false (`out` unchanged) when a unit
    // needs ICU.
    bool append(Item in, std::u16string& out) const {
        const std::size_t start = out.size();
        out.resize(start + in.size());
        char16_t* to = out.data() + start;
        for (const char16_t u : in) {
            if (byIcu_.test(u)) {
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
    std::bitset<kUnits> byIcu_;
};

const UnitFolds& unitFolds() {
    static const auto folds = std::make_unique<UnitFolds>();
    return *folds;
}

bool isSpace(UChar32 c) noexcept {
    return c < 0x80 ? isAsciiSpace(static_cast<char16_t>(c)) : u_isUWhiteSpace(c) != 0;
}

// Every run of white space as one U+0020, none at either end: false when that changes nothing.
bool appendCollapsed(Item in, std::u16string& out) {
    const std::size_t n = in.size();
    const auto codePointAt = [&](std::size_t i, std::size_t& next) {
        UChar32 c;
        next = i;
        U16_NEXT(in.data(), next, n, c);
        return c;
    };
    // Nothing changes unless a space starts or ends the item, or one that is not a lone U+0020
    // lies inside.
    bool changes = false;
    bool afterSpace = true;  // a space first is one to drop
    for (std::size_t i = 0, next; i < n && !changes; i = next) {
        const UChar32 c = codePointAt(i, next);
        const bool space = isSpace(c);
        changes = space && (afterSpace || c != 0x20 || next == n);
        afterSpace = space;
    }
    if (!changes) return false;
    bool pending = false;  // a space is owed before the next non-space
    bool any = false;
    for (std::size_t i = 0, next; i < n; i = next) {
        const UChar32 c = codePointAt(i, next);
        if (isSpace(c)) {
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

bool isAscii(Item item) noexcept {
    char16_t any = 0;
    for (const char16_t u : item) any |= u;
    return any < 0x80;
}

bool appendUnicodeKey(Item item, const KeyOptions& options, std::u16string& out) {
    // Normalised on both sides of the fold: folding can undo a form (canonical caseless match).
    thread_local std::u16string a;
    thread_local std::u16string b;
    Item key = item;
    bool changed = false;
    if (options.form != NormalForm::None) {
        key = normalize(key, options.form, a);
        changed = key.data() != item.data();
    }
    if (options.fold == CaseFold::Unicode) {
        std::u16string& to = key.data() == a.data() ? b : a;
        to.clear();
        if (options.form != NormalForm::None || !unitFolds().append(key, to)) appendFolded(key, to);
        key = to;
        if (options.form != NormalForm::None) {
            key = normalize(key, options.form, key.data() == a.data() ? b : a);
        }
        changed = true;
    }
    if (options.spaceChanges) {
        std::u16string& to = key.data() == a.data() ? b : a;
        to.clear();
        if (appendCollapsed(key, to)) {
            key = to;
            changed = true;
        }
    }
    if (!changed || key == item) return false;
    out.append(key);
    return true;
}

}  // namespace

bool unicodeKeysAvailable() noexcept { return true; }

bool appendKeyText(Item item, const KeyOptions& options, std::u16string& out) {
    if (!options.rewrites()) return false;
    // ASCII is in every normal form already, and its case is the on-the-fly fold's business.
    if (isAscii(item)) return options.spaceChanges && appendCollapsed(item, out);
    return appendUnicodeKey(item, options, out);
}

}  // namespace twinlex

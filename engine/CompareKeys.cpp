#include "engine/CompareKeys.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <stdexcept>

namespace twinlex {

namespace {

constexpr bool isAsciiSpace(char16_t u) noexcept { return u == 0x20 || (u >= 0x09 && u <= 0x0D); }

// Runs ICU's preflighting call `make(dest, capacity, status)` into `out`, growing it once if
// the first guess was short.
template <class Make>
Item produce(std::u16string& out, std::size_t guess, Make make) {
    out.resize(guess + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = make(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = make(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode key: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

const UNormalizer2* normalizer(NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n =
        form == NormalForm::Nfc ? unorm2_getNFCInstance(&status) : unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode forms: ") + u_errorName(status));
    return n;
}

Item normalize(Item in, NormalForm form, std::u16string& out) {
    const UNormalizer2* n = normalizer(form);
    const auto length = static_cast<int32_t>(in.size());
    UErrorCode status = U_ZERO_ERROR;
    // Most text is in NFC already: then nothing is copied.
    if (unorm2_spanQuickCheckYes(n, in.data(), length, &status) == length && U_SUCCESS(status)) {
        return in;
    }
    return produce(out, in.size() + in.size() / 2, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return unorm2_normalize(n, in.data(), length, dest, capacity, s);
    });
}

Item foldCase(Item in, std::u16string& out) {
    return produce(out, in.size() + in.size() / 4, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return u_strFoldCase(dest, capacity, in.data(), static_cast<int32_t>(in.size()),
                             U_FOLD_CASE_DEFAULT, s);
    });
}

bool isSpace(UChar32 c) noexcept {
    return c < 0x80 ? isAsciiSpace(static_cast<char16_t>(c)) : u_isUWhiteSpace(c) != 0;
}

// Every run of white space as one U+0020, none at either end. The item itself (or a part of it)
// when that changes nothing inside.
Item collapseSpaces(Item in, std::u16string& out) {
    std::size_t begin = 0;
    std::size_t end = in.size();
    auto codePointAt = [&](std::size_t i, std::size_t& next) {
        UChar32 c;
        U16_NEXT(in.data(), next = i, in.size(), c);
        return c;
    };
    auto codePointBefore = [&](std::size_t i, std::size_t& start) {
        UChar32 c;
        start = i;
        U16_PREV(in.data(), 0, start, c);
        return c;
    };
    for (std::size_t next; begin < end && isSpace(codePointAt(begin, next));) begin = next;
    for (std::size_t start; end > begin && isSpace(codePointBefore(end, start));) end = start;
    // Inside, only a single U+0020 between non-spaces may stay as it is.
    bool clean = true;
    for (std::size_t i = begin, next; i < end && clean; i = next) {
        const UChar32 c = codePointAt(i, next);
        if (isSpace(c) && (c != 0x20 || isSpace(codePointAt(next, next)))) clean = false;
    }
    if (clean) return in.substr(begin, end - begin);
    out.clear();
    bool inSpace = false;
    for (std::size_t i = begin, next; i < end; i = next) {
        const UChar32 c = codePointAt(i, next);
        if (isSpace(c)) {
            if (!inSpace) out.push_back(u' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        out.append(in.substr(i, next - i));
    }
    return out;
}

}  // namespace

Item keyText(Item item, const KeyOptions& options, std::u16string& scratch) {
    if (!options.rewrites()) return item;
    bool ascii = true;
    for (const char16_t u : item) {
        if (u >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII is in every normal form already, and its case is the on-the-fly fold's business.
    if (ascii) return options.spaceChanges ? collapseSpaces(item, scratch) : item;

    // Normalised on both sides of the fold: folding can undo a form (canonical caseless match).
    thread_local std::u16string a;
    thread_local std::u16string b;
    Item key = item;
    if (options.form != NormalForm::None) key = normalize(key, options.form, a);
    if (options.fold == CaseFold::Unicode) {
        key = foldCase(key, key.data() == a.data() ? b : a);
        if (options.form != NormalForm::None) key = normalize(key, options.form, key.data() == a.data() ? b : a);
    }
    if (options.spaceChanges) key = collapseSpaces(key, key.data() == a.data() ? b : a);
    if (key == item) return item;
    // Inside the item: a part of it, no copy needed.
    if (key.empty()) return Item();
    if (std::less_equal<const char16_t*>()(item.data(), key.data()) &&
        std::less<const char16_t*>()(key.data(), item.data() + item.size())) {
        return key;
    }
    scratch.assign(key);
    return scratch;
}

}  // namespace twinlex

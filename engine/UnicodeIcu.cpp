#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/Unicode.h"

namespace twinlex {

namespace {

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

// The decomposition the form starts from: canonical for NFC, compatibility for NFKC.
const UNormalizer2* decomposer(NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n =
        form == NormalForm::Nfc ? unorm2_getNFDInstance(&status) : unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) fail(status);
    return n;
}

// ICU puts each mark of a run in its place by insertion: quadratic in a long run of marks out of
// order. Canonical ordering is a stable sort by class of each run of marks of the decomposed
// text, so a long stretch is decomposed and sorted here, and ICU finds it in order. A stretch
// starts where the decomposer sees a boundary: its decomposition starts with a starter, so no run
// of marks spans two stretches, and since decomposing and ordering again change nothing, the form
// of the text so prepared is the form of the text.
constexpr std::size_t kLongStretch = 32;  // code units; ICU sorts shorter ones in no time

// Whether `c` starts a stretch (below U+0300 every character decomposes to a starter first).
bool startsStretch(const UNormalizer2* decomposer, char32_t c) {
    return c < 0x300 || unorm2_hasBoundaryBefore(decomposer, static_cast<UChar32>(c)) != 0;
}

// Calls `stretch(start, end)` for each stretch of `text`, in order.
template <class Stretch>
void forEachStretch(const UNormalizer2* decomposer, std::u16string_view text, Stretch stretch) {
    std::size_t start = 0;
    for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
        const char32_t c = nextCodePoint(text, next);
        if (i > start && startsStretch(decomposer, c)) {
            stretch(start, i);
            start = i;
        }
    }
    if (start < text.size()) stretch(start, text.size());
}

struct Mark {
    char32_t c;
    std::uint8_t ccc;
};

// Appends `stretch` fully decomposed, each run of marks stably sorted by class.
void appendOrdered(const UNormalizer2* decomposer, std::u16string_view stretch, std::u16string& out) {
    thread_local std::vector<Mark> marks;
    marks.clear();
    thread_local std::u16string decomposition;
    for (std::size_t i = 0; i < stretch.size();) {
        const char32_t c = nextCodePoint(stretch, i);
        decomposition.resize(32);  // room for any (18 code units at most)
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = unorm2_getDecomposition(decomposer, static_cast<UChar32>(c), decomposition.data(),
                                                 static_cast<int32_t>(decomposition.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            decomposition.resize(static_cast<std::size_t>(length));
            status = U_ZERO_ERROR;
            length = unorm2_getDecomposition(decomposer, static_cast<UChar32>(c), decomposition.data(),
                                             length, &status);
        }
        if (U_FAILURE(status)) fail(status);
        if (length < 0) {  // none: the character itself
            marks.push_back({c, u_getCombiningClass(static_cast<UChar32>(c))});
            continue;
        }
        const std::u16string_view to(decomposition.data(), static_cast<std::size_t>(length));
        for (std::size_t j = 0; j < to.size();) {
            const char32_t d = nextCodePoint(to, j);
            marks.push_back({d, u_getCombiningClass(static_cast<UChar32>(d))});
        }
    }
    const auto isMark = [](const Mark& m) { return m.ccc != 0; };
    for (auto run = marks.begin(); run != marks.end();) {
        run = std::find_if(run, marks.end(), isMark);
        const auto end = std::find_if_not(run, marks.end(), isMark);
        std::stable_sort(run, end, [](const Mark& a, const Mark& b) { return a.ccc < b.ccc; });
        run = end;
    }
    for (const Mark& m : marks) appendCodePoint(out, m.c);
}

// Sets `prepared` to `text` with its long stretches decomposed and ordered and returns true, or
// returns false when it has none.
bool prepareLongStretches(std::u16string_view text, NormalForm form, std::u16string& prepared) {
    const UNormalizer2* d = decomposer(form);
    bool any = false;
    forEachStretch(d, text, [&](std::size_t start, std::size_t end) { any = any || end - start > kLongStretch; });
    if (!any) return false;
    prepared.clear();
    forEachStretch(d, text, [&](std::size_t start, std::size_t end) {
        const std::u16string_view stretch = text.substr(start, end - start);
        if (stretch.size() > kLongStretch) {
            appendOrdered(d, stretch, prepared);
        } else {
            prepared.append(stretch);
        }
    });
    return true;
}

}  // namespace

bool IcuUnicode::isWhiteSpace(char32_t c) noexcept {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool IcuUnicode::isNormal(std::u16string_view text, NormalForm form) {
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    return unorm2_spanQuickCheckYes(normalizer(form), text.data(), length, &status) == length &&
           U_SUCCESS(status);
}

void IcuUnicode::appendNormalized(std::u16string_view text, NormalForm form, std::u16string& out) {
    thread_local std::u16string prepared;
    if (prepareLongStretches(text, form, prepared)) text = prepared;
    const UNormalizer2* n = normalizer(form);
    appendMade(out, text.size() + text.size() / 2, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return unorm2_normalize(n, text.data(), static_cast<int32_t>(text.size()), dest, capacity, s);
    });
}

void IcuUnicode::appendFolded(std::u16string_view text, std::u16string& out) {
    appendMade(out, text.size() + text.size() / 4, [&](UChar* dest, int32_t capacity, UErrorCode* s) {
        return u_strFoldCase(dest, capacity, text.data(), static_cast<int32_t>(text.size()),
                             U_FOLD_CASE_DEFAULT, s);
    });
}

}  // namespace twinlex

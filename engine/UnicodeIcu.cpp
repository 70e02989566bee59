#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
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
    // What `out` already holds stays in front; ICU sees only the tail from `start`.
    const std::size_t start = out.size();
    out.resize(start + guess + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = make(out.data() + start, static_cast<int32_t>(out.size() - start), &status);
    // On overflow ICU returns the full length it needs, so a second call with exactly that room
    // fits. The status must be reset first, since ICU functions do nothing when handed a failure.
    // Filling the buffer with no room for a terminator is only a warning, which U_FAILURE lets
    // pass.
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

// What the preparing asks of each BMP character, asked of ICU once: a call per character costs
// more than all the rest.
class BmpProperties {
public:
    BmpProperties() {
        const UNormalizer2* forms[] = {decomposer(NormalForm::Nfc), decomposer(NormalForm::Nfkc)};
        for (std::size_t u = 0; u < kUnits; ++u) {
            const auto c = static_cast<UChar32>(u);
            ccc_[u] = u_getCombiningClass(c);
            for (std::size_t f = 0; f < 2; ++f) {
                UChar decomposition[32];
                UErrorCode status = U_ZERO_ERROR;
                decomposes_[f][u] = unorm2_getDecomposition(forms[f], c, decomposition, 32, &status) >= 0;
                boundary_[f][u] = u < 0x300 || unorm2_hasBoundaryBefore(forms[f], c) != 0;
            }
        }
    }
    std::uint8_t ccc(char32_t c) const {
        return c < kUnits ? ccc_[c] : u_getCombiningClass(static_cast<UChar32>(c));
    }
    bool decomposes(char32_t c, NormalForm form) const { return c >= kUnits || decomposes_[index(form)][c]; }
    // Whether `c` starts a stretch.
    bool boundary(char32_t c, NormalForm form) const {
        return c < kUnits ? boundary_[index(form)][c]
                          : unorm2_hasBoundaryBefore(decomposer(form), static_cast<UChar32>(c)) != 0;
    }

private:
    static constexpr std::size_t kUnits = 0x10000;
    static std::size_t index(NormalForm form) { return form == NormalForm::Nfc ? 0 : 1; }
    std::array<std::uint8_t, kUnits> ccc_{};
    std::bitset<kUnits> decomposes_[2];
    std::bitset<kUnits> boundary_[2];
};

const BmpProperties& bmp() {
    static const auto properties = std::make_unique<BmpProperties>();
    return *properties;
}

// Appends `stretch` fully decomposed, each run of marks in canonical order.
void appendOrdered(std::u16string_view stretch, NormalForm form, std::u16string& out) {
    const BmpProperties& properties = bmp();
    const UNormalizer2* d = decomposer(form);
    thread_local std::vector<ClassedCodePoint> marks;
    marks.clear();
    thread_local std::u16string decomposition;
    for (std::size_t i = 0; i < stretch.size();) {
        const char32_t c = nextCodePoint(stretch, i);
        if (!properties.decomposes(c, form)) {
            marks.push_back({c, properties.ccc(c)});
            continue;
        }
        decomposition.resize(32);  // room for any (18 code units at most)
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = unorm2_getDecomposition(d, static_cast<UChar32>(c), decomposition.data(),
                                                 static_cast<int32_t>(decomposition.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            decomposition.resize(static_cast<std::size_t>(length));
            status = U_ZERO_ERROR;
            length = unorm2_getDecomposition(d, static_cast<UChar32>(c), decomposition.data(), length, &status);
        }
        if (U_FAILURE(status)) fail(status);
        if (length < 0) {  // none (beyond the BMP): the character itself
            marks.push_back({c, properties.ccc(c)});
            continue;
        }
        const std::u16string_view to(decomposition.data(), static_cast<std::size_t>(length));
        for (std::size_t j = 0; j < to.size();) {
            const char32_t part = nextCodePoint(to, j);
            marks.push_back({part, properties.ccc(part)});
        }
    }
    orderMarks(marks);
    for (const ClassedCodePoint& m : marks) appendCodePoint(out, m.c);
}

// Sets `prepared` to `text` with its long stretches decomposed and ordered and returns true, or
// returns false when it has none.
bool prepareLongStretches(std::u16string_view text, NormalForm form, std::u16string& prepared) {
    const BmpProperties& properties = bmp();
    bool any = false;
    const auto stretch = [&](std::size_t start, std::size_t end) {
        if (end - start > kLongStretch) {
            if (!any) prepared.assign(text.substr(0, start));
            any = true;
            appendOrdered(text.substr(start, end - start), form, prepared);
        } else if (any) {
            prepared.append(text.substr(start, end - start));
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
        const char32_t c = nextCodePoint(text, next);
        if (i > start && properties.boundary(c, form)) {
            stretch(start, i);
            start = i;
        }
    }
    if (start < text.size()) stretch(start, text.size());
    return any;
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

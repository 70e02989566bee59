/*
 * Classifies, normalizes and folds UTF-16 text by calling ICU. Normalizing and folding go through
 * one helper that writes straight into the tail of the caller's string and grows it when the first
 * guess is too short. An ICU failure there, or in getting a normalizer, is thrown as a
 * runtime_error, while a failure of the quick check itself only reads as "may not be normal".
 */
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <stdexcept>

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

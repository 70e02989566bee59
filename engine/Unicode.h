#pragma once

// The Unicode operations the compare keys are made of (KeyText.h), in two implementations that
// give the same results: ICU's, and one over tables generated from ICU for builds without it
// (the Windows cross-build). Text is UTF-16; an unpaired surrogate is a code point of its own,
// with no fold, no decomposition and combining class 0, as in ICU.
#include <cstddef>
#include <string>

#include "engine/CompareKeys.h"

namespace twinlex {

// The code point at `i`, moving `i` past it.
inline char32_t nextCodePoint(std::u16string_view text, std::size_t& i) noexcept {
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i++]} - 0xDC00);
    }
    return u;
}

inline void appendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

struct IcuUnicode {
    static bool isWhiteSpace(char32_t c) noexcept;
    // True when `text` is in the form for sure; false when it may not be.
    static bool isNormal(std::u16string_view text, NormalForm form);
    static void appendNormalized(std::u16string_view text, NormalForm form, std::u16string& out);
    // The full default case fold.
    static void appendFolded(std::u16string_view text, std::u16string& out);
};

struct TableUnicode {
    static bool isWhiteSpace(char32_t c) noexcept;
    static bool isNormal(std::u16string_view text, NormalForm form);
    static void appendNormalized(std::u16string_view text, NormalForm form, std::u16string& out);
    static void appendFolded(std::u16string_view text, std::u16string& out);
};

}  // namespace twinlex

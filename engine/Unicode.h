#pragma once

// The Unicode operations the compare keys are made of (KeyText.h), in two implementations that
// give the same results: ICU's, and one over tables generated from ICU for builds without it
// (the Windows cross-build). Text is UTF-16; an unpaired surrogate is a code point of its own,
// with no fold, no decomposition and combining class 0, as in ICU.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// A code point of decomposed text, with its canonical combining class.
struct ClassedCodePoint {
    char32_t c;
    std::uint8_t ccc;
};

// Canonical ordering: each run of marks (class other than 0) sorted by class, marks of one class
// kept in their order. A long run is sorted by counting: putting each mark in its place by
// insertion is quadratic in a run of marks out of order.
inline void orderMarks(std::vector<ClassedCodePoint>& text) {
    constexpr std::ptrdiff_t kShortRun = 16;
    thread_local std::vector<ClassedCodePoint> sorted;
    const auto isMark = [](const ClassedCodePoint& m) { return m.ccc != 0; };
    for (auto run = text.begin(); run != text.end();) {
        run = std::find_if(run, text.end(), isMark);
        const auto end = std::find_if_not(run, text.end(), isMark);
        if (end - run <= kShortRun) {
            for (auto i = run; i != end; ++i) {
                for (auto j = i; j != run && (j - 1)->ccc > j->ccc; --j) std::iter_swap(j - 1, j);
            }
        } else {
            std::array<std::size_t, 256> at{};
            for (auto i = run; i != end; ++i) ++at[i->ccc];
            std::size_t before = 0;
            for (std::size_t& a : at) before += std::exchange(a, before);
            sorted.resize(static_cast<std::size_t>(end - run));
            for (auto i = run; i != end; ++i) sorted[at[i->ccc]++] = *i;
            std::copy(sorted.begin(), sorted.end(), run);
        }
        run = end;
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

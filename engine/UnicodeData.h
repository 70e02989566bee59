#pragma once

// The Unicode tables of TableUnicode (Unicode.h), generated from ICU by tools/unicode-data.
// Every table is sorted by code point.
#include <cstdint>
#include <span>

namespace twinlex::unicode_data {

struct Range {
    char32_t first;
    char32_t last;
};
// A run of code points with the same canonical combining class (other than 0).
struct ClassRange {
    char32_t first;
    char32_t last;
    std::uint8_t ccc;
};
// The full default case fold of `from`: one to three code points, 0 after the last.
struct Fold {
    char32_t from;
    char32_t to[3];
};
// The full decomposition of `from`: `length` code points of kPool from `offset`.
struct Decomposition {
    char32_t from;
    std::uint16_t offset;
    std::uint8_t length;
};
// A primary composite and the pair it is composed from; sorted by the pair.
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

extern const std::span<const Range> kWhiteSpace;
// Code points whose NFC (NFKC) quick check is not "yes".
extern const std::span<const Range> kNfcNotYes;
extern const std::span<const Range> kNfkcNotYes;
extern const std::span<const ClassRange> kClasses;
extern const std::span<const Fold> kFolds;
// Hangul syllables are not in these: they decompose by the algorithm.
extern const std::span<const Decomposition> kCanonical;
extern const std::span<const Decomposition> kCompatibility;
extern const std::span<const char32_t> kPool;
extern const std::span<const Composition> kCompositions;

}  // namespace twinlex::unicode_data

#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <type_traits>

#include "engine/Item.h"

// Hashing and comparing items by their keys (the item itself, or its fold), four code units at a
// time, the same for an item held narrow or wide. Inline: a run hashes and compares millions of
// short items.
namespace twinlex::keys {

constexpr std::uint64_t kLanes = 0x0001000100010001ULL;

// Folds the four code units packed in `w`: a lane is lowered by 0x20 when it lies in 0x61-0x7A.
constexpr std::uint64_t foldLanes(std::uint64_t w) noexcept {
    const std::uint64_t high = kLanes * 0x8000;
    const std::uint64_t low = w & ~high;  // each lane below 0x8000, so the sums below never carry
    const std::uint64_t atLeastA = low + kLanes * (0x8000 - 0x61);
    const std::uint64_t aboveZ = low + kLanes * (0x8000 - 0x7B);
    const std::uint64_t isLower = atLeastA & ~aboveZ & ~w & high;
    return w - (isLower >> 10);  // 0x8000 >> 10 == 0x20
}

static_assert(foldLanes(0x0061'007A'0060'007BULL) == 0x0041'005A'0060'007BULL);
static_assert(foldLanes(0x8061'FF7A'00E9'0041ULL) == 0x8061'FF7A'00E9'0041ULL);

inline std::uint64_t load4(const char16_t* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Four units held narrow, as load4 would read them held wide.
inline std::uint64_t load4(const unsigned char* p) noexcept {
    static_assert(std::endian::native == std::endian::little);
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    std::uint64_t w = v;
    w = (w | (w << 16)) & 0x0000FFFF0000FFFFULL;
    return (w | (w << 8)) & 0x00FF00FF00FF00FFULL;
}

// The 128-bit product folded to 64 bits: one multiplication mixes 64 bits of input.
inline std::uint64_t mum(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    const Wide r = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
#else
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    const std::uint64_t lo = (ll & 0xFFFFFFFFu) | (mid << 32);
    const std::uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return lo ^ hi;
#endif
}

// Folds the eight bytes packed in `w` as foldLanes folds units: a byte is lowered by 0x20 when it
// lies in 0x61-0x7A.
constexpr std::uint64_t foldBytes(std::uint64_t w) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t high = kOnes * 0x80;
    const std::uint64_t low = w & ~high;
    const std::uint64_t atLeastA = low + kOnes * (0x80 - 0x61);
    const std::uint64_t aboveZ = low + kOnes * (0x80 - 0x7B);
    const std::uint64_t isLower = atLeastA & ~aboveZ & ~w & high;
    return w - (isLower >> 2);  // 0x80 >> 2 == 0x20
}

static_assert(foldBytes(0x61'7A'60'7B'E1'FA'41'5AULL) == 0x41'5A'60'7B'E1'FA'41'5AULL);

// The low bytes of the four units packed in `w` (as load4 reads them), as four bytes.
constexpr std::uint64_t packLanes(std::uint64_t w) noexcept {
    return (w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) | ((w >> 24) & 0xFF000000);
}

// Eight and four units as bytes, from units held narrow or (all below U+0100) wide.
inline std::uint64_t bytes8(const unsigned char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline std::uint64_t bytes8(const char16_t* p) noexcept {
    return packLanes(load4(p)) | packLanes(load4(p + 4)) << 32;
}
inline std::uint64_t bytes4(const unsigned char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline std::uint64_t bytes4(const char16_t* p) noexcept { return packLanes(load4(p)); }

template <bool Fold>
constexpr std::uint64_t keyBytes(std::uint64_t w) noexcept {
    if constexpr (Fold) return foldBytes(w);
    return w;
}

constexpr std::uint64_t kHash0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kHash1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kHash2 = 0x8ebc6af09c88c6e3ULL;

// The hash of units that all lie below U+0100, read a byte a unit, eight at a time: most items.
template <bool Fold, class Unit>
inline std::uint64_t hashBytes(const Unit* p, std::size_t n) noexcept {
    std::uint64_t seed = kHash0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n <= 16) {
        if (n >= 8) {
            // The first and the last eight units, overlapping when fewer than sixteen.
            a = keyBytes<Fold>(bytes8(p));
            b = keyBytes<Fold>(bytes8(p + n - 8));
        } else if (n >= 4) {
            a = keyBytes<Fold>(bytes4(p));
            b = keyBytes<Fold>(bytes4(p + n - 4));
        } else if (n > 0) {
            a = keyBytes<Fold>(std::uint64_t{static_cast<unsigned char>(p[0])} |
                               std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                               std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
        }
    } else {
        const Unit* q = p;
        for (std::size_t left = n; left > 16; left -= 16, q += 16) {
            seed = mum(keyBytes<Fold>(bytes8(q)) ^ kHash1, keyBytes<Fold>(bytes8(q + 8)) ^ seed);
        }
        a = keyBytes<Fold>(bytes8(p + n - 16));
        b = keyBytes<Fold>(bytes8(p + n - 8));
    }
    return mum(kHash2 ^ n, mum(a ^ kHash1, b ^ seed));
}

// A hash of the key of the `n` code units at `p`; every bit of it is usable. Units that all lie
// below U+0100 hash as hashBytes hashes them, however they are held, so a narrow item and a wide
// one with the same units hash alike; others four units at a time.
template <bool Fold>
inline std::uint64_t hash(const unsigned char* p, std::size_t n) noexcept {
    return hashBytes<Fold>(p, n);
}

template <bool Fold>
inline std::uint64_t hash(const char16_t* p, std::size_t n) noexcept {
    std::uint64_t seed = kHash0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // Every unit is read below; their high bytes tell whether all fit in a byte.
    std::uint64_t seen = 0;
    if (n <= 8) {
        if (n >= 4) {
            // The first and the last four units, overlapping when fewer than eight.
            a = load4(p);
            b = load4(p + n - 4);
        } else if (n > 0) {
            a = static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[n / 2]) << 16 |
                static_cast<std::uint64_t>(p[n - 1]) << 32;
        }
        seen = a | b;
        if constexpr (Fold) {
            a = foldLanes(a);
            b = foldLanes(b);
        }
    } else {
        const char16_t* q = p;
        for (std::size_t left = n; left > 8; left -= 8, q += 8) {
            const std::uint64_t x = load4(q);
            const std::uint64_t y = load4(q + 4);
            seen |= x | y;
            if constexpr (Fold) {
                seed = mum(foldLanes(x) ^ kHash1, foldLanes(y) ^ seed);
            } else {
                seed = mum(x ^ kHash1, y ^ seed);
            }
        }
        a = load4(p + n - 8);
        b = load4(p + n - 4);
        seen |= a | b;
        if constexpr (Fold) {
            a = foldLanes(a);
            b = foldLanes(b);
        }
    }
    if ((seen & 0xFF00FF00FF00FF00ULL) == 0) return hashBytes<Fold>(p, n);
    return mum(kHash2 ^ n, mum(a ^ kHash1, b ^ seed));
}

// Whether the keys of the `n` code units at `a` and at `b` are equal.
template <bool Fold, class A, class B>
inline bool same(const A* a, const B* b, std::size_t n) noexcept {
    if constexpr (!Fold && std::is_same_v<A, B>) {
        return n == 0 || std::memcmp(a, b, n * sizeof(A)) == 0;
    } else if constexpr (std::is_same_v<A, unsigned char> && std::is_same_v<B, unsigned char>) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t x = bytes8(a + i);
            const std::uint64_t y = bytes8(b + i);
            if (x != y && foldBytes(x) != foldBytes(y)) return false;
        }
        for (; i < n; ++i) {
            if (a[i] != b[i] && foldBytes(a[i]) != foldBytes(b[i])) return false;
        }
        return true;
    } else {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const std::uint64_t x = load4(a + i);
            const std::uint64_t y = load4(b + i);
            if (x != y && (!Fold || foldLanes(x) != foldLanes(y))) return false;
        }
        for (; i < n; ++i) {
            const std::uint64_t x = a[i];
            const std::uint64_t y = b[i];
            if (x != y && (!Fold || foldLanes(x) != foldLanes(y))) return false;
        }
        return true;
    }
}

template <bool Fold>
inline std::uint64_t hash(Item item) noexcept {
    return item.visit([](const auto* p, std::size_t n) { return hash<Fold>(p, n); });
}

// Whether the keys of two items of the same length are equal.
template <bool Fold>
inline bool same(Item a, Item b) noexcept {
    return a.visit([&](const auto* p, std::size_t n) {
        return b.visit([&](const auto* q, std::size_t) { return same<Fold>(p, q, n); });
    });
}

}  // namespace twinlex::keys

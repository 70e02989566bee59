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

template <bool Fold, class Unit>
inline std::uint64_t key4(const Unit* p) noexcept {
    const std::uint64_t w = load4(p);
    if constexpr (Fold) return foldLanes(w);
    return w;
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

// A hash of the key of the `n` code units at `p`; every bit of it is usable.
template <bool Fold, class Unit>
inline std::uint64_t hash(const Unit* p, std::size_t n) noexcept {
    constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
    constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
    constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
    std::uint64_t seed = k0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n <= 8) {
        if (n >= 4) {
            // The first and the last four units, overlapping when fewer than eight.
            a = key4<Fold>(p);
            b = key4<Fold>(p + n - 4);
        } else if (n > 0) {
            a = static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[n / 2]) << 16 |
                static_cast<std::uint64_t>(p[n - 1]) << 32;
            if constexpr (Fold) a = foldLanes(a);
        }
    } else {
        const Unit* q = p;
        for (std::size_t left = n; left > 8; left -= 8, q += 8) {
            seed = mum(key4<Fold>(q) ^ k1, key4<Fold>(q + 4) ^ seed);
        }
        a = key4<Fold>(p + n - 8);
        b = key4<Fold>(p + n - 4);
    }
    return mum(k2 ^ n, mum(a ^ k1, b ^ seed));
}

// Whether the keys of the `n` code units at `a` and at `b` are equal.
template <bool Fold, class A, class B>
inline bool same(const A* a, const B* b, std::size_t n) noexcept {
    if constexpr (!Fold && std::is_same_v<A, B>) {
        return n == 0 || std::memcmp(a, b, n * sizeof(A)) == 0;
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

#pragma once

// Steps over several bytes or code units at once, for the loops a load spends its time in: the
// work is bound by memory and by the ASCII most texts are made of. SSE2 where the processor has
// it (every x86-64), 64-bit words elsewhere; both give the same results. Each step reads a full
// kAsciiStep bytes or kUnitStep units, so callers leave the last few to a plain loop.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace twinlex::documents::wide {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kLineSeparator = u'\u2028';

// std::popcount may become a library call where the processor's instruction is not assumed.
constexpr std::array<std::uint8_t, 256> kBitCounts = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(std::popcount(i));
    return table;
}();

#if defined(__SSE2__)

constexpr std::size_t kAsciiStep = 16;  // bytes
constexpr std::size_t kUnitStep = 8;    // code units

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Bit i set for each unit i that is CR, LF or U+2028.
inline unsigned breakMask(__m128i units) {
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(kCr)), _mm_cmpeq_epi16(units, _mm_set1_epi16(kLf))),
        _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(kLineSeparator))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hits, _mm_setzero_si128())));
}

// Widens the kAsciiStep bytes at p to units at o and returns how many of them, from the first,
// are ASCII (the units after those are to be overwritten).
inline std::size_t asciiStep(const unsigned char* p, char16_t* o) {
    const __m128i bytes = load(p);
    store(o, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    store(o + 8, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? kAsciiStep : static_cast<std::size_t>(std::countr_zero(high));
}

inline __m128i unitsInOrder(const unsigned char* p, bool swap) {
    const __m128i units = load(p);
    return swap ? _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)) : units;
}

// Copies kUnitStep units from p, in the file's byte order (swap: not the native one), to o.
inline void unitStep(const unsigned char* p, char16_t* o, bool swap) { store(o, unitsInOrder(p, swap)); }

// Bit i set for each of the kUnitStep units at p that is CR, LF or U+2028.
inline unsigned breakMask(const char16_t* p) { return breakMask(load(p)); }

// Bytes in [p, p + n) equal to CR, LF or E2 (the first byte of U+2028 in UTF-8). Matches are
// summed per byte lane, 255 rounds at most before a lane could overflow.
inline std::size_t countBreakBytes(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    while (n >= kAsciiStep) {
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t round = 0; round < 255 && n >= kAsciiStep; ++round, p += kAsciiStep, n -= kAsciiStep) {
            const __m128i bytes = load(p);
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE2))));
            lanes = _mm_sub_epi8(lanes, hits);  // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; n != 0; --n, ++p) count += *p == '\r' || *p == '\n' || *p == 0xE2;
    return count;
}

#else

constexpr std::size_t kAsciiStep = 8;
constexpr std::size_t kUnitStep = 4;

constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kByteTops = 0x8080808080808080ULL;
constexpr std::uint64_t kEachUnit = 0x0001000100010001ULL;
constexpr std::uint64_t kUnitTops = 0x8000800080008000ULL;

// The top bit of every zero byte (unit) of a word, exactly: no carry crosses into the next.
constexpr std::uint64_t zeroBytes(std::uint64_t w) { return ~(((w & ~kByteTops) + ~kByteTops) | w) & kByteTops; }
constexpr std::uint64_t zeroUnits(std::uint64_t w) { return ~(((w & ~kUnitTops) + ~kUnitTops) | w) & kUnitTops; }

inline std::uint64_t load(const void* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The top bit of each unit (of a word in native order) that is CR, LF or U+2028.
constexpr std::uint64_t breakTops(std::uint64_t units) {
    return zeroUnits(units ^ (kEachUnit * kCr)) | zeroUnits(units ^ (kEachUnit * kLf)) |
           zeroUnits(units ^ (kEachUnit * kLineSeparator));
}

constexpr std::size_t countUnitTops(std::uint64_t tops) { return ((tops >> 15) * kEachUnit) >> 48; }

inline std::size_t asciiStep(const unsigned char* p, char16_t* o) {
    const std::uint64_t high = load(p) & kByteTops;
    for (std::size_t i = 0; i < kAsciiStep; ++i) o[i] = p[i];
    if (high == 0) return kAsciiStep;
    return static_cast<std::size_t>(kLittle ? std::countr_zero(high) : std::countl_zero(high)) / 8;
}

inline std::size_t countBreakBytes(const unsigned char* p, std::size_t n) {
    std::size_t count = 0;
    for (; n >= kAsciiStep; n -= kAsciiStep, p += kAsciiStep) {
        const std::uint64_t word = load(p);
        const std::uint64_t tops = zeroBytes(word ^ (kEachByte * '\r')) | zeroBytes(word ^ (kEachByte * '\n')) |
                                   zeroBytes(word ^ (kEachByte * 0xE2));
        count += ((tops >> 7) * kEachByte) >> 56;
    }
    for (; n != 0; --n, ++p) count += *p == '\r' || *p == '\n' || *p == 0xE2;
    return count;
}

inline std::uint64_t unitsInOrder(const unsigned char* p, bool swap) {
    const std::uint64_t units = load(p);
    return swap ? ((units & 0x00FF00FF00FF00FFULL) << 8) | ((units >> 8) & 0x00FF00FF00FF00FFULL) : units;
}

inline void unitStep(const unsigned char* p, char16_t* o, bool swap) {
    const std::uint64_t units = unitsInOrder(p, swap);
    std::memcpy(o, &units, sizeof units);
}

inline unsigned breakMask(const char16_t* p) {
    const std::uint64_t lanes = breakTops(load(p)) >> 15;  // bit 16 * lane
    const auto mask = static_cast<unsigned>((lanes | lanes >> 15 | lanes >> 30 | lanes >> 45) & 0xF);
    if constexpr (kLittle) return mask;
    constexpr unsigned char kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    return kReversed[mask];  // the first unit in memory is the highest lane
}

#endif

// Code units among the first `units` at p, in the file's byte order, that are CR, LF or U+2028.
inline std::size_t countBreakUnits(const unsigned char* p, std::size_t units, bool swap) {
    std::size_t count = 0;
    alignas(16) char16_t step[kUnitStep];
    for (; units >= kUnitStep; units -= kUnitStep, p += 2 * kUnitStep) {
        unitStep(p, step, swap);
        count += kBitCounts[breakMask(step)];
    }
    const int high = swap == (std::endian::native == std::endian::little) ? 0 : 1;
    for (; units != 0; --units, p += 2) {
        const auto unit = static_cast<char16_t>(p[high] << 8 | p[1 - high]);
        count += unit == kCr || unit == kLf || unit == kLineSeparator;
    }
    return count;
}

}  // namespace twinlex::documents::wide

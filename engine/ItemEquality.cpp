#include "ItemEquality.h"

#include <cstring>

namespace twinlex {

namespace {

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

std::uint64_t load4(const char16_t* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

constexpr std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

template <bool Fold>
std::uint64_t hashUnits(const char16_t* p, std::size_t n) noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0xbf58476d1ce4e5b9ULL);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w = load4(p + i);
        if constexpr (Fold) w = foldLanes(w);
        h = (h ^ w) * 0x94d049bb133111ebULL;
        h ^= h >> 29;
    }
    if (i < n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, (n - i) * sizeof(char16_t));
        if constexpr (Fold) w = foldLanes(w);
        h = (h ^ w) * 0x94d049bb133111ebULL;
    }
    return mix(h);
}

}  // namespace

std::u16string fold(Item item) {
    std::u16string out(item);
    for (char16_t& u : out) u = foldUnit(u);
    return out;
}

bool ItemEquality::equal(Item a, Item b) const noexcept {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    if (!ignoreCase_) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldUnit(a[i]) != foldUnit(b[i])) return false;
    }
    return true;
}

std::uint64_t ItemEquality::hash(Item item) const noexcept {
    return ignoreCase_ ? hashUnits<true>(item.data(), item.size())
                       : hashUnits<false>(item.data(), item.size());
}

}  // namespace twinlex

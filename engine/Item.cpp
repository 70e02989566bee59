/*
 * Keeps one process-wide record of address and length for each long item, so that Item::pack can
 * store the record's address in its single word where the length or the address itself would not
 * fit.
 */
#include "engine/Item.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace twinlex {

namespace {

struct Key {
    const void* data;
    std::size_t size;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
        return std::hash<const void*>()(key.data) ^ (key.size * 0x9E3779B97F4A7C15ULL);
    }
};

}  // namespace

const Item::LongItem* Item::longItem(const void* data, std::size_t n) noexcept {
    // Never destroyed, so items may still be read while static objects are torn down.
    static std::mutex& mutex = *new std::mutex;
    // A deque, because emplace_back leaves earlier records where they are, and packed items point
    // straight at them.
    static auto& records = *new std::deque<LongItem>;
    static auto& byKey = *new std::unordered_map<Key, const LongItem*, KeyHash>;

    const std::lock_guard lock(mutex);
    const auto [at, added] = byKey.try_emplace(Key{data, n}, nullptr);
    if (added) {
        const LongItem& record = records.emplace_back(LongItem{data, n});
        // Bit 48 is the narrow flag and the length starts at bit 49, so a higher address would
        // corrupt them.
        if ((reinterpret_cast<std::uintptr_t>(&record) & ~kAddressMask) != 0) {
            std::fputs("twinlex: memory above the 48-bit address space is not supported\n", stderr);
            std::abort();
        }
        at->second = &record;
    }
    return at->second;
}

}  // namespace twinlex

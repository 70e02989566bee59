#include "engine/Item.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace twinlex {

namespace {

struct ByUnits {
    using is_transparent = void;
    static std::pair<std::uintptr_t, std::size_t> key(const Item::LongItem& r) noexcept {
        return {reinterpret_cast<std::uintptr_t>(r.data), r.size};
    }
    bool operator()(const Item::LongItem& a, const Item::LongItem& b) const noexcept {
        return key(a) < key(b);
    }
    bool operator()(const Item::LongItem& a, std::uintptr_t b) const noexcept {
        return reinterpret_cast<std::uintptr_t>(a.data) < b;
    }
    bool operator()(std::uintptr_t a, const Item::LongItem& b) const noexcept {
        return a < reinterpret_cast<std::uintptr_t>(b.data);
    }
};

// Ordered by the units' address, so the records of a storage block are found together. A
// record is a node that never moves while it is held.
struct Records {
    std::mutex mutex;
    std::set<Item::LongItem, ByUnits> held;
    // Read without the lock: storage is freed far more often than a long item is made.
    std::atomic<std::size_t> count{0};
};

Records& records() noexcept {
    // Never destroyed, so items may still be read while static objects are torn down.
    static Records& r = *new Records;
    return r;
}

}  // namespace

const Item::LongItem* Item::longItem(const void* data, std::size_t n) noexcept {
    Records& r = records();
    const std::lock_guard lock(r.mutex);
    const auto [at, added] = r.held.insert(LongItem{data, n});
    if (added) {
        if ((reinterpret_cast<std::uintptr_t>(&*at) & ~kAddressMask) != 0) {
            std::fputs("twinlex: memory above the 48-bit address space is not supported\n", stderr);
            std::abort();
        }
        r.count.store(r.held.size(), std::memory_order_relaxed);
    }
    return &*at;
}

void Item::storageFreed(const void* begin, std::size_t bytes) noexcept {
    Records& r = records();
    // No item can be made in storage while it is freed, so a record made meanwhile is elsewhere.
    if (r.count.load(std::memory_order_relaxed) == 0 || bytes == 0) return;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const std::lock_guard lock(r.mutex);
    r.held.erase(r.held.lower_bound(from), r.held.lower_bound(from + bytes));
    r.count.store(r.held.size(), std::memory_order_relaxed);
}

std::size_t Item::longRecords() noexcept {
    Records& r = records();
    const std::lock_guard lock(r.mutex);
    return r.held.size();
}

}  // namespace twinlex

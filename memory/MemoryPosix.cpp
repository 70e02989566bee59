// The POSIX side of the memory seam (Memory.h).
#include "memory/Memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWINLEX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TWINLEX_ASAN 1
#endif

// The sanitizer checks heap blocks only, so it keeps the portable path.
#if defined(__linux__) && !defined(TWINLEX_ASAN)
#define TWINLEX_MAP_HUGE 1
#endif

namespace twinlex::memory {

namespace {

[[maybe_unused]] constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(TWINLEX_MAP_HUGE)
constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// The whole huge pages of a mapped block that hold its bytes [offset, offset + bytes): where
// they start and how many bytes they span (none for a heap block or past its end).
std::pair<char*, std::size_t> hugePagesOf(const Block& block, std::size_t offset, std::size_t bytes) {
    if (!block.mapped || offset >= block.bytes) return {nullptr, 0};
    const std::size_t begin = offset & ~(kHugePage - 1);
    const std::size_t end = std::min(block.bytes, roundUp(offset + std::min(bytes, block.bytes)));
    return {static_cast<char*>(block.data) + begin, end - begin};
}

// Address space of `bytes` (a multiple of the huge page) starting on a huge-page boundary.
void* mapAligned(std::size_t bytes) {
    const std::size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    return reinterpret_cast<void*>(aligned);
}

// Released mapped blocks, oldest first. A run's big blocks are released at its end (or when
// the next run replaces its results), and the next run takes them again without a page fault.
class Spares {
public:
    // A kept block of at least `bytes` (a multiple of the huge page), the smallest that fits, if
    // it is not much bigger: a big one is better kept for a big request.
    bool take(std::size_t bytes, Block& block) {
        const std::lock_guard lock(mutex_);
        std::size_t best = blocks_.size();
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::size_t size = blocks_[i].bytes;
            if (size >= bytes && size <= 2 * bytes &&
                (best == blocks_.size() || size < blocks_[best].bytes)) {
                best = i;
            }
        }
        if (best == blocks_.size()) return false;
        block = blocks_[best];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        total_ -= block.bytes;
        return true;
    }
    void keep(const Block& block) noexcept {
        // Its pages stay until the system needs them; writing to them again keeps them.
        madvise(block.data, block.bytes, MADV_FREE);
        const std::lock_guard lock(mutex_);
        try {
            blocks_.push_back(block);
        } catch (...) {
            munmap(block.data, block.bytes);
            return;
        }
        total_ += block.bytes;
        while (blocks_.size() > kMaxBlocks || total_ > kMaxBytes) {
            munmap(blocks_.front().data, blocks_.front().bytes);
            total_ -= blocks_.front().bytes;
            blocks_.erase(blocks_.begin());
        }
    }

    void releaseAll() noexcept {
        const std::lock_guard lock(mutex_);
        for (const Block& block : blocks_) munmap(block.data, block.bytes);
        blocks_.clear();
        total_ = 0;
    }

    // Unmapping a few hundred megabytes takes tens of milliseconds, so it goes a slice at a
    // time with between() after each.
    void releaseAll(const std::function<void()>& between) noexcept {
        constexpr std::size_t kSlice = std::size_t{8} << 20;
        std::vector<Block> blocks;
        {
            const std::lock_guard lock(mutex_);
            blocks.swap(blocks_);
            total_ = 0;
        }
        for (const Block& block : blocks) {
            auto* data = static_cast<char*>(block.data);
            for (std::size_t done = 0; done < block.bytes; done += kSlice) {
                munmap(data + done, std::min(kSlice, block.bytes - done));
                between();
            }
        }
    }

private:
    static constexpr std::size_t kMaxBlocks = 16;
    static constexpr std::size_t kMaxBytes = std::size_t{512} << 20;
    std::mutex mutex_;
    std::vector<Block> blocks_;
    std::size_t total_ = 0;
};

// Faults in the pages of fresh blocks on another core, ahead of the run that fills them: a
// fresh page costs far more than writing it, and the run itself is single-threaded. Populating
// changes no content, so racing the owner's own writes is harmless, as is a block released
// meanwhile (its range then fails to populate or populates a later block early).
class Prefaulter {
public:
    void post(void* data, std::size_t bytes) noexcept { post(data, static_cast<char*>(data), bytes); }
    // A part of a block, from `begin` on.
    void post(void* data, char* begin, std::size_t bytes) noexcept {
        if (bytes < kMinBytes) return;
        const std::lock_guard lock(mutex_);
        if (unsupported_) return;
        try {
            if (!started_) {
                std::thread([this] { work(); }).detach();
                started_ = true;
            }
            queue_.push_back({data, begin, bytes});
        } catch (...) {
            return;  // an optimisation only
        }
        wake_.notify_one();
    }
    // The run is about to map or unmap. Each populating step holds the map's lock while a huge
    // page faults in (up to milliseconds), and the run's calls would each wait for the step
    // taken since the one before, so the thread holds off for a while: a burst of calls waits
    // for one step at most.
    void quiet() noexcept {
        quietUntil_.store(nowNs() + kQuietNs, std::memory_order_relaxed);
    }
    // Drops what is still queued of a block about to be released or moved.
    void forget(void* data) noexcept {
        const std::lock_guard lock(mutex_);
        for (auto& range : queue_) {
            if (range.block == data) range.bytes = 0;
        }
    }

private:
    struct Range {
        void* block;
        char* begin;  // what is left of it
        std::size_t bytes;
    };
    static constexpr std::size_t kMinBytes = std::size_t{4} << 20;
    static constexpr std::int64_t kQuietNs = 2'000'000;

    static std::int64_t nowNs() noexcept {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            const std::int64_t wait = quietUntil_.load(std::memory_order_relaxed) - nowNs();
            if (wait > 0) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
                lock.lock();
                continue;
            }
            Range range = queue_.front();
            queue_.pop_front();
            if (range.bytes == 0) continue;
            const std::size_t step = std::min(range.bytes, kHugePage);
            char* const at = range.begin;
            range.begin += step;
            range.bytes -= step;
            // A step of each block in turn: most are written front to back, so each one's
            // front is in soon, rather than one block whole while the others are written.
            if (range.bytes != 0) {
                try {
                    queue_.push_back(range);
                } catch (...) {
                    // an optimisation only
                }
            }
            lock.unlock();
            const int result = madvise(at, step, MADV_POPULATE_WRITE);
            lock.lock();
            if (result != 0 && errno == EINVAL) {
                unsupported_ = true;  // an older kernel
                queue_.clear();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Range> queue_;
    std::atomic<std::int64_t> quietUntil_{0};
    bool started_ = false;
    bool unsupported_ = false;
};

Prefaulter& prefaulter() {
    static Prefaulter* instance = new Prefaulter;  // never destroyed: its thread runs to the end
    return *instance;
}

Spares& spares() {
    static Spares* instance = new Spares;  // never destroyed: blocks may be released at exit
    return *instance;
}

Block mapHuge(std::size_t bytes, bool zeroed, Use use) {
    const std::size_t rounded = roundUp(bytes);
    Block block;
    if (spares().take(rounded, block)) {
        if (zeroed) std::memset(block.data, 0, block.bytes);
        block.zero = zeroed;
        return block;
    }
    prefaulter().quiet();
    void* data = mapAligned(rounded);
    adviseHugePages(data, rounded);  // without it the pages are small
    if (use == Use::Filled) prefaulter().post(data, rounded);
    return {data, rounded, true, true};
}
#endif

}  // namespace

Block allocate(std::size_t bytes, bool zeroed, [[maybe_unused]] Use use) {
#if defined(TWINLEX_MAP_HUGE)
    if (bytes >= kHugePage) return mapHuge(bytes, zeroed, use);
#endif
    void* data = zeroed ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    if (!data) throw std::bad_alloc();
    return {data, bytes, false, zeroed};
}

void grow(Block& block, std::size_t bytes, std::size_t keep, [[maybe_unused]] Use use) {
    if (bytes <= block.bytes) return;
#if defined(TWINLEX_MAP_HUGE)
    if (block.mapped) {
        const std::size_t rounded = roundUp(bytes);
        // In place when the address space behind is free; else the pages move, uncopied.
        prefaulter().quiet();
        prefaulter().forget(block.data);
        if (mremap(block.data, block.bytes, rounded, 0) == MAP_FAILED) {
            void* target = mapAligned(rounded);
            if (mremap(block.data, block.bytes, rounded, MREMAP_MAYMOVE | MREMAP_FIXED, target) ==
                MAP_FAILED) {
                munmap(target, rounded);
                throw std::bad_alloc();
            }
            block.data = target;
        }
        block.bytes = rounded;
        block.zero = false;
        // From the start: populated pages are passed over quickly.
        if (use == Use::Filled) prefaulter().post(block.data, block.bytes);
        return;
    }
    if (bytes >= kHugePage) {
        Block bigger = mapHuge(bytes, false, use);
        if (keep != 0) std::memcpy(bigger.data, block.data, keep);
        release(block);
        block = bigger;
        block.zero = false;
        return;
    }
#endif
    (void)keep;
    void* data = std::realloc(block.data, bytes);
    if (!data) throw std::bad_alloc();
    block.data = data;
    block.bytes = bytes;
    block.zero = false;
}

void release(Block& block) noexcept {
    if (!block.data) return;
#if defined(TWINLEX_MAP_HUGE)
    if (block.mapped) {
        prefaulter().quiet();
        prefaulter().forget(block.data);
        spares().keep(block);
        block = {};
        return;
    }
#endif
    std::free(block.data);
    block = {};
}

void prefault([[maybe_unused]] const Block& block, [[maybe_unused]] std::size_t offset,
              [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(TWINLEX_MAP_HUGE)
    const auto [begin, span] = hugePagesOf(block, offset, bytes);
    if (span != 0) prefaulter().post(block.data, begin, span);
#endif
}

void populate([[maybe_unused]] const Block& block, [[maybe_unused]] std::size_t offset,
              [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(TWINLEX_MAP_HUGE)
    const auto [begin, span] = hugePagesOf(block, offset, bytes);
    if (span != 0) madvise(begin, span, MADV_POPULATE_WRITE);
#endif
}

void discard([[maybe_unused]] const Block& block, [[maybe_unused]] std::size_t offset) noexcept {
#if defined(TWINLEX_MAP_HUGE)
    // Whole huge pages only: part of one would split it.
    const std::size_t begin = roundUp(offset);
    if (!block.mapped || begin >= block.bytes) return;
    prefaulter().forget(block.data);
    madvise(static_cast<char*>(block.data) + begin, block.bytes - begin, MADV_DONTNEED);
#endif
}

void discardPages(void* data, std::size_t bytes) noexcept {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (data != nullptr && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void populatePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(TWINLEX_MAP_HUGE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (data != nullptr && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

void releaseSpares() noexcept {
#if defined(TWINLEX_MAP_HUGE)
    prefaulter().quiet();
    spares().releaseAll();
#endif
}

void releaseSpares([[maybe_unused]] const std::function<void()>& between) noexcept {
#if defined(TWINLEX_MAP_HUGE)
    prefaulter().quiet();
    spares().releaseAll(between);
#endif
}

// Also without the mapped blocks (under the sanitizer): a hint on memory the heap owns.
void adviseHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    const std::uintptr_t last = (begin + bytes) & ~(std::uintptr_t{kHugePage} - 1);
    if (data != nullptr && last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace twinlex::memory

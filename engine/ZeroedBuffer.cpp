/*
 * Obtains zeroed memory in one of two ways and gives it back the same way. With huge-page mapping
 * compiled in, requests of 2 MiB or more are mapped from the system at a huge-page boundary; the
 * rest come from calloc. mappedBytes_ records which way was used, so it has to travel with the
 * pointer in every move.
 */
#include "ZeroedBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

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
#include <sys/mman.h>
#endif

namespace twinlex {

namespace {
[[maybe_unused]] constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

ZeroedBuffer::ZeroedBuffer(std::size_t bytes) {
#if defined(TWINLEX_MAP_HUGE)
    if (bytes >= kHugePage) {
        // Map a huge page more than needed, then trim both ends to a huge-page boundary.
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        const std::size_t span = rounded + kHugePage;
        void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        // For 3 MiB, rounded is 4 MiB and span 6 MiB. If the mapping starts 0.5 MiB past a
        // boundary, 1.5 MiB is cut from the front and 0.5 MiB from the back, leaving exactly the
        // rounded block.
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t end = start + span;
        if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
        data_ = reinterpret_cast<void*>(aligned);
        mappedBytes_ = rounded;
        madvise(data_, rounded, MADV_HUGEPAGE);  // a hint; without it the pages are small
        return;
    }
#endif
    // calloc may return null for zero bytes, which would look like a failed allocation, so one
    // byte is asked for.
    data_ = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!data_) throw std::bad_alloc();
}

ZeroedBuffer::ZeroedBuffer(ZeroedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {}

ZeroedBuffer& ZeroedBuffer::operator=(ZeroedBuffer&& other) noexcept {
    if (this != &other) {
        // The old block must go before its pointer is overwritten, or it would leak. On
        // self-assignment this would destroy the contents, hence the test above.
        release();
        data_ = std::exchange(other.data_, nullptr);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    }
    return *this;
}

ZeroedBuffer::~ZeroedBuffer() { release(); }

void ZeroedBuffer::release() noexcept {
    if (!data_) return;
#if defined(TWINLEX_MAP_HUGE)
    // Mapped memory must go back through munmap with its full length; free accepts only what
    // calloc returned.
    if (mappedBytes_ != 0) {
        munmap(data_, mappedBytes_);
        data_ = nullptr;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
}

}  // namespace twinlex

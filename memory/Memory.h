#pragma once
// The platform seam for big memory, below both the engine and the documents: mapping, faulting
// in ahead and huge-page advice. Nothing here knows items, texts or Qt. The POSIX side is
// MemoryPosix.cpp; another platform adds its own file beside it.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace twinlex::memory {

// Memory for big arrays. A fresh 4 KiB page costs about as much as copying it many times over,
// so blocks of a few megabytes come straight from the system, backed by huge pages where the
// platform allows, and grow in place or by remapping, never by copying. Where the system can, a
// background thread faults in the pages of blocks that will be filled, ahead of use, on a core
// the single-threaded run leaves idle. Released big blocks are kept for the next run (the system
// may still take their pages back when it runs short).
struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
    bool mapped = false;
    bool zero = false;  // known to hold only zeros
};

// Whether a block will be filled: room reserved for an upper bound or for growth is left to be
// faulted in only if used.
enum class Use { Filled, AsNeeded };

// A block of at least `bytes`, zeroed unless `zeroed` is false (then its content is unspecified).
Block allocate(std::size_t bytes, bool zeroed = true, Use use = Use::AsNeeded);
// Makes room for at least `bytes`, keeping the first `keep` bytes; the rest is unspecified.
void grow(Block& block, std::size_t bytes, std::size_t keep, Use use = Use::AsNeeded);
void release(Block& block) noexcept;
// Where the system can, has the pages of `bytes` of a block from `offset` on faulted in on
// another core, for a block written front to back a stretch ahead of its writer.
void prefault(const Block& block, std::size_t offset, std::size_t bytes) noexcept;
// Faults in the pages of `bytes` of a block from `offset` on, on this thread, where the system
// can. Pages already in are passed over quickly.
void populate(const Block& block, std::size_t offset, std::size_t bytes) noexcept;
// Gives the pages of a block from `offset` on back to the system, where it can, for room whose
// content is no longer needed (a list that shrank). The room stays the block's; what it holds
// is unspecified until written again.
void discard(const Block& block, std::size_t offset) noexcept;
// The same for the whole pages inside [data, data + bytes) of memory from anywhere (a string's
// room past its last use), where the system allows it; the memory stays its owner's.
void discardPages(void* data, std::size_t bytes) noexcept;
// Faults in the whole pages inside [data, data + bytes) of memory from anywhere (a string's room
// before it is filled), where the system can, so that threads can share the first touch of big
// room that one thread then fills.
void populatePages(void* data, std::size_t bytes) noexcept;
// Gives the kept blocks back to the system.
void releaseSpares() noexcept;
// The same, calling between() every few milliseconds of the work; between() must not throw.
void releaseSpares(const std::function<void()>& between) noexcept;

// Asks for huge pages over the whole huge pages inside [data, data + bytes), for memory that did
// not come from allocate() (a string's or a vector's), before it is first touched: a fresh small
// page costs far more than filling it, so big texts fill faster. A hint only.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// A growable array of trivially copyable values in such a block.
template <class T>
class Array {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Array() = default;
    explicit Array(std::size_t n) { resize(n); }
    Array(Array&& other) noexcept
        : block_(std::exchange(other.block_, {})), size_(std::exchange(other.size_, 0)) {}
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            release(block_);
            block_ = std::exchange(other.block_, {});
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { release(block_); }

    T* data() noexcept { return static_cast<T*>(block_.data); }
    const T* data() const noexcept { return static_cast<const T*>(block_.data); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return block_.bytes / sizeof(T); }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }

    void reserve(std::size_t n, Use use = Use::AsNeeded) {
        if (n > capacity()) grow(block_, n * sizeof(T), size_ * sizeof(T), use);
    }
    // New elements are zero only in memory never used before; callers that need values set them.
    void resize(std::size_t n) {
        if (n > capacity()) grow(block_, n * sizeof(T), size_ * sizeof(T), Use::Filled);
        size_ = n;
    }
    void push_back(const T& value) {
        if (size_ == capacity()) reserve(size_ < 8 ? 16 : size_ * 2);
        data()[size_++] = value;
    }
    void clear() noexcept { size_ = 0; }

private:
    Block block_;
    std::size_t size_ = 0;
};

}  // namespace twinlex::memory

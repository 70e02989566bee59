#pragma once

#include <cstddef>

namespace twinlex {

// A zeroed block for a large, short-lived table. Where the platform allows, big blocks come
// straight from the system, so pages never touched cost nothing, and are backed by huge pages,
// since random access across them is all a hash table does.
class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t bytes);
    ZeroedBuffer(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer& operator=(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
    ~ZeroedBuffer();

    void* data() const noexcept { return data_; }

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t mappedBytes_ = 0;  // 0: data_ came from calloc
};

}  // namespace twinlex

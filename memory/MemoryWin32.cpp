// The Windows side of the memory seam (Memory.h).
#include "memory/Memory.h"

#include <algorithm>
#include <cstdint>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace twinlex::memory {

namespace {

// Big blocks come from VirtualAlloc, whose fresh pages are zero and go back to the system at
// once when released.
constexpr std::size_t kBigBlock = std::size_t{2} << 20;
constexpr std::size_t kGranule = std::size_t{64} << 10;

constexpr std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Large pages need the "Lock pages in memory" privilege, which a user rarely holds; asked once.
std::size_t largePageSize() {
    static const std::size_t size = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return std::size_t{0};
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool held = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                    GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        return held ? static_cast<std::size_t>(GetLargePageMinimum()) : std::size_t{0};
    }();
    return size;
}

void* mapBig(std::size_t& bytes) {
    if (const std::size_t large = largePageSize(); large != 0) {
        const std::size_t rounded = roundUp(bytes, large);
        if (void* data = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE)) {
            bytes = rounded;
            return data;
        }
    }
    bytes = roundUp(bytes, kGranule);
    void* data = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!data) throw std::bad_alloc();
    return data;
}

// PrefetchVirtualMemory exists from Windows 8 on; looked up, so the program still starts on
// systems without it.
using PrefetchFunction = BOOL(WINAPI*)(HANDLE, ULONG_PTR, PWIN32_MEMORY_RANGE_ENTRY, ULONG);

PrefetchFunction prefetchFunction() {
    static const PrefetchFunction function = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel ? GetProcAddress(kernel, "PrefetchVirtualMemory") : nullptr;
        return reinterpret_cast<PrefetchFunction>(reinterpret_cast<void*>(found));
    }();
    return function;
}

}  // namespace

Block allocate(std::size_t bytes, bool zeroed, Use) {
    if (bytes >= kBigBlock) {
        std::size_t size = bytes;
        void* data = mapBig(size);
        return {data, size, true, true};
    }
    void* data = zeroed ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    if (!data) throw std::bad_alloc();
    return {data, bytes, false, zeroed};
}

void grow(Block& block, std::size_t bytes, std::size_t keep, Use use) {
    if (bytes <= block.bytes) return;
    if (block.mapped || bytes >= kBigBlock) {
        // Twice the size at least, so a block grown step by step is copied a few times only.
        Block bigger = allocate(std::max(bytes, block.mapped ? 2 * block.bytes : bytes), false, use);
        if (keep != 0) std::memcpy(bigger.data, block.data, keep);
        release(block);
        block = bigger;
        block.zero = false;
        return;
    }
    void* data = std::realloc(block.data, bytes);
    if (!data) throw std::bad_alloc();
    block.data = data;
    block.bytes = bytes;
    block.zero = false;
}

void release(Block& block) noexcept {
    if (!block.data) return;
    if (block.mapped) {
        VirtualFree(block.data, 0, MEM_RELEASE);
    } else {
        std::free(block.data);
    }
    block = {};
}

void prefault(const Block& block, std::size_t offset, std::size_t bytes) noexcept {
    populate(block, offset, bytes);
}

void populate(const Block& block, std::size_t offset, std::size_t bytes) noexcept {
    const PrefetchFunction prefetch = prefetchFunction();
    if (!block.mapped || offset >= block.bytes || prefetch == nullptr) return;
    WIN32_MEMORY_RANGE_ENTRY range{static_cast<char*>(block.data) + offset,
                                   std::min(bytes, block.bytes - offset)};
    prefetch(GetCurrentProcess(), 1, &range, 0);
}

// DiscardVirtualMemory exists from Windows 8.1 on; without it the pages are only reset.
using DiscardFunction = DWORD(WINAPI*)(PVOID, SIZE_T);

void discard(const Block& block, std::size_t offset) noexcept {
    constexpr std::size_t kPage = std::size_t{4} << 10;
    const std::size_t begin = roundUp(offset, kPage);
    if (!block.mapped || begin >= block.bytes) return;
    static const DiscardFunction discardFunction = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel ? GetProcAddress(kernel, "DiscardVirtualMemory") : nullptr;
        return reinterpret_cast<DiscardFunction>(reinterpret_cast<void*>(found));
    }();
    char* const start = static_cast<char*>(block.data) + begin;
    const std::size_t bytes = block.bytes - begin;
    if (discardFunction == nullptr || discardFunction(start, bytes) != ERROR_SUCCESS) {
        VirtualAlloc(start, bytes, MEM_RESET, PAGE_READWRITE);
    }
}

// Windows keeps no spare blocks: each goes back to the system when it is released.
void releaseSpares() noexcept {}

void releaseSpares(const std::function<void()>&) noexcept {}

// Heap memory may share its pages with other blocks' bookkeeping: it is left alone.
void discardPages(void*, std::size_t) noexcept {}

// Pages are faulted in by their first writer.
void populatePages(void*, std::size_t) noexcept {}

void adviseHugePages(void*, std::size_t) noexcept {}

}  // namespace twinlex::memory

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "memory/Memory.h"

// Big blocks are kept when released and handed out again, and may be populated by another
// thread while in use: content must survive both, and "zero" must be true only when it is.

namespace twinlex::memory {
namespace {

constexpr std::size_t kBig = std::size_t{6} << 20;  // several huge pages

bool allBytesAre(const Block& block, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(block.data);
    for (std::size_t i = 0; i < block.bytes; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

TEST(Memory, BlocksUsedBeforeAreZeroOnlyWhenAskedAndSaySo) {
    for (const Use use : {Use::Filled, Use::AsNeeded}) {
        Block first = allocate(kBig, false, use);
        if (first.zero) {
            EXPECT_TRUE(allBytesAre(first, 0));
        }
        std::memset(first.data, 0xAB, first.bytes);
        release(first);

        Block cleared = allocate(kBig, true, use);
        EXPECT_TRUE(cleared.zero);
        EXPECT_TRUE(allBytesAre(cleared, 0));
        std::memset(cleared.data, 0xCD, cleared.bytes);
        release(cleared);

        Block again = allocate(kBig, false, use);
        if (again.zero) {
            EXPECT_TRUE(allBytesAre(again, 0));
        }
        release(again);
    }
    releaseSpares();
}

TEST(Memory, ArraysKeepTheirValuesAsTheyGrow) {
    Array<std::uint32_t> values;
    std::size_t n = 1000;
    for (int round = 0; round < 5; ++round, n *= 4) {
        const std::size_t old = values.size();
        values.resize(n);  // populated ahead of use, possibly while written below
        for (std::size_t i = old; i < n; ++i) values[i] = static_cast<std::uint32_t>(i * 7);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(values[i], static_cast<std::uint32_t>(i * 7)) << "at " << i << " of " << n;
        }
    }
}

// Faulting in ahead, here or on another core, from any offset and for any length (past the end
// included), never changes what a block holds.
TEST(Memory, FaultingInAheadKeepsTheContent) {
    struct Part {
        std::size_t offset;
        std::size_t bytes;
    };
    const Part parts[] = {{0, kBig}, {3, 5}, {(std::size_t{2} << 20) + 17, std::size_t{5} << 20},
                          {kBig - 1, 1}, {kBig, 4096}, {kBig + (std::size_t{4} << 20), 1}};
    Block block = allocate(kBig, false, Use::AsNeeded);
    auto* bytes = static_cast<unsigned char*>(block.data);
    for (std::size_t i = 0; i < block.bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    for (const Part& part : parts) {
        prefault(block, part.offset, part.bytes);
        populate(block, part.offset, part.bytes);
    }
    for (std::size_t i = 0; i < block.bytes; ++i) {
        ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 31 + 7)) << "at " << i;
    }
    release(block);
    releaseSpares();
}

// Kept blocks given back a slice at a time leave the blocks in use as they are, and new blocks
// come from the system again.
TEST(Memory, SparesGivenBackInSlicesLeaveBlocksInUseAlone) {
    Block inUse = allocate(kBig, false, Use::AsNeeded);
    std::memset(inUse.data, 0x5A, inUse.bytes);
    Block kept[2] = {allocate(kBig * 3, false), allocate(kBig, false)};
    for (Block& block : kept) {
        std::memset(block.data, 0xEE, block.bytes);
        release(block);
    }
    releaseSpares([] {});
    EXPECT_TRUE(allBytesAre(inUse, 0x5A));
    Block fresh = allocate(kBig * 3, true);
    EXPECT_TRUE(allBytesAre(fresh, 0));
    std::memset(fresh.data, 0x11, fresh.bytes);
    release(fresh);
    release(inUse);
    releaseSpares([] {});
}

// Room given back behind a list that shrank: what lies before the offset stays, whatever the
// offset's place in a page, and the whole block can be written again.
TEST(Memory, DiscardedRoomKeepsWhatLiesBeforeIt) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (const std::size_t bytes : {kBig, std::size_t{1000}}) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, kHuge - 1, kHuge, kHuge + 1,
                                         kBig - 1, kBig, kBig + kHuge}) {
            Block block = allocate(bytes, false);
            auto* data = static_cast<unsigned char*>(block.data);
            std::memset(data, 0xAB, block.bytes);
            discard(block, offset);
            const std::size_t kept = std::min(offset, block.bytes);
            for (std::size_t i = 0; i < kept; ++i) {
                ASSERT_EQ(data[i], 0xAB) << "byte " << i << " of " << bytes << ", offset " << offset;
            }
            std::memset(data, 0xCD, block.bytes);
            EXPECT_TRUE(allBytesAre(block, 0xCD)) << bytes << ", offset " << offset;
            release(block);
        }
    }
    releaseSpares();
}

}  // namespace
}  // namespace twinlex::memory

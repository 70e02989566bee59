#include <gtest/gtest.h>

#include <map>
#include <random>

#include "EngineTestSupport.h"
#include "ItemEquality.h"
#include "Numbering.h"

// The numbering takes an item whose slot agrees with it (hash bits and length) as a match before
// comparing characters, and numbers the false matches again. A weakened hash makes false matches
// the rule; the classes must still be exactly the classes of equal keys.

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;

struct WeakHashRow {
    const char* name;
    std::uint64_t hashMask;
    bool ignoreCase;
};

void PrintTo(const WeakHashRow& row, std::ostream* os) { *os << row.name; }

Strings randomItems(std::mt19937& rng, std::size_t n) {
    // Few lengths and letters: many equal items, and more unequal ones of equal length.
    const std::u16string letters = u"aAbB\u00e9\u00c9";
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::uniform_int_distribution<int> length(0, 6);
    Strings items(n);
    for (auto& item : items) {
        for (int k = length(rng); k > 0; --k) item.push_back(letters[letter(rng)]);
    }
    return items;
}

class NumberingWeakHash : public testing::TestWithParam<WeakHashRow> {};

TEST_P(NumberingWeakHash, ClassesAreThoseOfEqualKeys) {
    const WeakHashRow& row = GetParam();
    std::mt19937 rng(5);
    const ItemEquality equality(row.ignoreCase);
    for (int round = 0; round < 4; ++round) {
        // Past the block of items whose matches are checked together.
        Strings lists[2] = {randomItems(rng, 3000 + 1000 * round), randomItems(rng, 2500)};
        if (round == 3) {
            // Items too long for a slot to hold their length: equal, unequal by one unit, and
            // of a different length.
            const std::u16string big(70000, u'x');
            lists[0].push_back(big);
            lists[1].push_back(big);
            lists[1].push_back(big.substr(0, big.size() - 1) + u"y");
            lists[1].push_back(std::u16string(0xFFFF, u'x'));
            lists[1].push_back(big + u"x");
        }
        const ItemList items[2] = {listOf(lists[0]), listOf(lists[1])};
        std::vector<std::uint32_t> classes[2];
        std::uint32_t countAfter1 = 0;
        std::uint32_t count = 0;
        auto run = [&](auto& numbering) {
            for (int which = 0; which < 2; ++which) {
                classes[which].resize(items[which].count());
                numbering.number(items[which].items().data(), items[which].count(),
                                 classes[which].data(), [] {});
                if (which == 0) countAfter1 = numbering.count();
            }
            count = numbering.count();
        };
        if (row.ignoreCase) {
            Numbering<true> numbering(lists[0].size() + lists[1].size(), row.hashMask);
            run(numbering);
        } else {
            Numbering<false> numbering(lists[0].size() + lists[1].size(), row.hashMask);
            run(numbering);
        }

        std::map<std::u16string, std::uint32_t> classOfKey;
        std::map<std::uint32_t, std::u16string> keyOfClass;
        for (int which = 0; which < 2; ++which) {
            for (std::size_t i = 0; i < lists[which].size(); ++i) {
                const std::u16string key = equality.key(lists[which][i]);
                const std::uint32_t cls = classes[which][i];
                const std::string where = "round " + std::to_string(round) + " list " +
                                          std::to_string(which + 1) + " item " + std::to_string(i);
                ASSERT_LT(cls, which == 0 ? countAfter1 : count) << where;
                const auto byKey = classOfKey.emplace(key, cls).first;
                ASSERT_EQ(byKey->second, cls) << where;
                const auto byClass = keyOfClass.emplace(cls, key).first;
                ASSERT_TRUE(byClass->second == key) << where;
            }
            if (which == 0) {
                EXPECT_EQ(classOfKey.size(), countAfter1);
            }
        }
        EXPECT_EQ(classOfKey.size(), count) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NumberingWeakHash,
    testing::Values(WeakHashRow{"FullHash", ~std::uint64_t{0}, false},
                    WeakHashRow{"FullHashIgnoringCase", ~std::uint64_t{0}, true},
                    // No tag bits and 256 homes: most slots on a path agree with an item.
                    WeakHashRow{"NoTag", 0xFF00'0000'0000'0000ULL, false},
                    WeakHashRow{"NoTagIgnoringCase", 0xFF00'0000'0000'0000ULL, true},
                    // One probe path for all.
                    WeakHashRow{"NoHash", 0, false}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

}  // namespace
}  // namespace twinlex

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/ItemEquality.h"
#include "engine/Numbering.h"

// The numbering takes an item whose slot agrees with it (hash bits and length) as a match before
// comparing characters, and numbers the false matches again. A weakened hash makes false matches
// the rule; the classes must still be exactly the classes of equal keys.

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;

// One table that starts small and grows; a table sized from the count of the keys' hashes; or
// such a table filled in passes, a share of the hashes each.
enum class Kind { Growing, Presized, InPasses };

struct WeakHashRow {
    std::string name;
    std::uint64_t hashMask;
    bool ignoreCase;
    Kind kind;
};

void PrintTo(const WeakHashRow& row, std::ostream* os) { *os << row.name; }

// A numbering sized from the count of the keys of the two lists it numbers.
template <bool Fold>
class Presized {
public:
    Presized(const ItemList (&lists)[2], std::uint64_t hashMask) {
        DistinctCounter distinct;
        for (const ItemList& list : lists) {
            countKeys<Fold>(list.items().data(), list.count(), distinct, [] {});
        }
        numbering_.emplace(lists[0].count() + lists[1].count(), hashMask, distinct.estimate());
    }
    template <class KeepAlive>
    void number(const Item* items, std::size_t n, std::uint32_t* out, KeepAlive keepAlive) {
        numbering_->number(items, n, out, keepAlive);
    }
    std::uint32_t count() const noexcept { return numbering_->count(); }
    template <class KeepAlive>
    void renumber(KeepAlive keepAlive) {
        numbering_->renumber(keepAlive);
    }

private:
    std::optional<Numbering<Fold>> numbering_;
};

// A numbering in passes over both lists, made when the second list is given: each list's
// classes hold the pass tags until then.
template <bool Fold>
class InPasses {
public:
    InPasses(const ItemList (&lists)[2], std::uint64_t hashMask)
        : numbering_(lists[0].count() + lists[1].count(), hashMask) {}
    template <class KeepAlive>
    void number(const Item* items, std::size_t n, std::uint32_t* out, KeepAlive keepAlive) {
        countKeys<Fold>(items, n, distinct_, keepAlive, out);
        inputs_.push_back({items, n, out});
        if (inputs_.size() < 2) return;
        numbering_.prepare(distinct_.estimate() / 4, keepAlive);
        numbering_.numberInPasses(std::span(inputs_), 4, keepAlive);
    }
    std::uint32_t count() const noexcept { return numbering_.count(); }
    template <class KeepAlive>
    void renumber(KeepAlive keepAlive) {
        numbering_.renumber(keepAlive);
    }

private:
    Numbering<Fold> numbering_;
    DistinctCounter distinct_;
    std::vector<typename Numbering<Fold>::Input> inputs_;
};

template <bool Fold, class Run>
void withNumbering(const WeakHashRow& row, const ItemList (&lists)[2], Run run) {
    if (row.kind == Kind::Presized) {
        Presized<Fold> numbering(lists, row.hashMask);
        run(numbering);
    } else if (row.kind == Kind::InPasses) {
        InPasses<Fold> numbering(lists, row.hashMask);
        run(numbering);
    } else {
        Numbering<Fold> numbering(lists[0].count() + lists[1].count(), row.hashMask);
        run(numbering);
    }
}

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
        std::vector<std::uint32_t> dense[2];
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
            dense[0] = classes[0];
            dense[1] = classes[1];
            numbering.renumber([] {});
            std::swap(dense[0], classes[0]);
            std::swap(dense[1], classes[1]);
        };
        if (row.ignoreCase) {
            withNumbering<true>(row, items, run);
        } else {
            withNumbering<false>(row, items, run);
        }

        // Each item is numbered with the position of the first item of its key, over both lists
        // in order; renumbered, with the rank of that key among the keys by first item.
        std::map<std::u16string, std::pair<std::uint32_t, std::uint32_t>> firstOfKey;
        std::uint32_t position = 0;
        for (int which = 0; which < 2; ++which) {
            for (std::size_t i = 0; i < lists[which].size(); ++i, ++position) {
                const std::u16string key = equality.key(lists[which][i]);
                const auto rank = static_cast<std::uint32_t>(firstOfKey.size());
                const auto first = firstOfKey.emplace(key, std::pair(position, rank)).first->second;
                const std::string where = "round " + std::to_string(round) + " list " +
                                          std::to_string(which + 1) + " item " + std::to_string(i);
                ASSERT_EQ(classes[which][i], first.first) << where;
                ASSERT_EQ(dense[which][i], first.second) << where;
            }
            if (which == 0 && row.kind != Kind::InPasses) {
                EXPECT_EQ(firstOfKey.size(), countAfter1);
            }
        }
        EXPECT_EQ(firstOfKey.size(), count) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NumberingWeakHash,
    testing::ValuesIn([] {
        struct Hash {
            const char* name;
            std::uint64_t mask;
            bool ignoreCase;
        };
        const Hash hashes[] = {
            {"FullHash", ~std::uint64_t{0}, false},
            {"FullHashIgnoringCase", ~std::uint64_t{0}, true},
            // No tag bits and 256 homes: most slots on a path agree with an item.
            {"NoTag", 0xFF00'0000'0000'0000ULL, false},
            {"NoTagIgnoringCase", 0xFF00'0000'0000'0000ULL, true},
            // One probe path for all.
            {"NoHash", 0, false},
        };
        std::vector<WeakHashRow> rows;
        for (const auto& [kind, suffix] : {std::pair{Kind::Growing, ""}, {Kind::Presized, "Presized"},
                                           {Kind::InPasses, "InPasses"}}) {
            for (const Hash& hash : hashes) {
                rows.push_back({std::string(hash.name) + suffix, hash.mask, hash.ignoreCase, kind});
            }
        }
        return rows;
    }()),
    [](const auto& rowInfo) { return rowInfo.param.name; });

// A table prepared before the count of classes is known, then prepared again for that count, as
// a run does: one of the wrong size is remade, the first too small and the second too big.
TEST(Numbering, TablePreparedForAnotherSizeIsRemade) {
    constexpr std::size_t kDistinct = 50000;  // past the smallest table
    Strings values;
    for (std::size_t i = 0; i < kDistinct; ++i) {
        const std::string digits = std::to_string(i);
        values.push_back(u"item " + std::u16string(digits.begin(), digits.end()));
    }
    for (std::size_t i = 0; i < kDistinct; i += 7) values.push_back(values[i]);
    const ItemList items = listOf(values);
    for (const std::size_t firstGuess : {std::size_t{1}, std::size_t{1} << 30}) {
        Numbering<false> numbering(items.count());
        numbering.prepare(firstGuess, [] {});
        numbering.prepare(kDistinct, [] {});
        std::vector<std::uint32_t> classes(items.count());
        numbering.number(items.items().data(), items.count(), classes.data(), [] {});
        EXPECT_EQ(numbering.count(), kDistinct) << "first guess " << firstGuess;
        for (std::size_t i = 0; i < items.count(); ++i) {
            ASSERT_EQ(classes[i], i < kDistinct ? i : (i - kDistinct) * 7)
                << "first guess " << firstGuess << ", item " << i;
        }
    }
}

// A cancel comes out of keepAlive() anywhere: while a table is cleared, while the classes move
// to a bigger one, between blocks. None may leave a table behind (the sanitizer build's leak
// check sees the small ones, which come from the heap).
TEST(Numbering, ACancelAnywhereLeavesNoTableBehind) {
    constexpr std::size_t kDistinct = 40000;  // past the smallest table, so it grows
    Strings values;
    for (std::size_t i = 0; i < kDistinct; ++i) {
        const std::string digits = std::to_string(i);
        values.push_back(u"item " + std::u16string(digits.begin(), digits.end()));
    }
    const ItemList items = listOf(values);
    std::vector<std::uint32_t> classes(items.count());
    struct Cancelled {};
    bool completed = false;
    for (std::size_t cancelAt = 1; !completed; ++cancelAt) {
        std::size_t calls = 0;
        try {
            Numbering<false> numbering(items.count());
            numbering.number(items.items().data(), items.count(), classes.data(), [&] {
                if (++calls == cancelAt) throw Cancelled{};
            });
            completed = true;
            EXPECT_EQ(numbering.count(), kDistinct);
        } catch (const Cancelled&) {
        }
    }
}

// Tables of sizes that are no power of two, sized from a guess or grown past it, with the
// hash whole or cut to its top bits (no tag bits: every item of a length agrees with every
// slot, so each match is checked by its characters). Equal items get one class, different
// items different classes, whatever the table.
TEST(Numbering, TablesOfAnySizeKeepClassesApart) {
    struct Row {
        const char* name;
        std::size_t distinct;
        std::size_t expectedClasses;  // 0: unknown, the table starts small
        std::uint64_t hashMask;
    };
    constexpr std::uint64_t kTopBits = 0xFFFF'F000'0000'0000ULL;
    const Row rows[] = {
        {"grows from the smallest table", 120000, 0, ~std::uint64_t{0}},
        {"grows with the hash cut to its top bits", 120000, 0, kTopBits},
        {"sized for an odd count", 70001, 70001, kTopBits},
        {"sized too small, grows to the largest", 90000, 40000, ~std::uint64_t{0}},
        {"fewer items than the smallest table", 300, 300, kTopBits},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Strings values;
        for (std::size_t i = 0; i < row.distinct; ++i) {
            const std::string digits = std::to_string(i * 7919 % row.distinct);
            std::u16string value(1, u'w');
            value.append(digits.begin(), digits.end());
            values.push_back(value);
        }
        const std::size_t distinct = values.size();
        for (std::size_t i = 0; i < distinct; i += 5) values.push_back(values[distinct - 1 - i]);
        const ItemList items = listOf(values);
        // Two calls, as a run numbers its two lists.
        const std::size_t half = items.count() / 2;
        Numbering<false> numbering(items.count(), row.hashMask, row.expectedClasses);
        std::vector<std::uint32_t> classes(items.count());
        numbering.number(items.items().data(), half, classes.data(), [] {});
        numbering.number(items.items().data() + half, items.count() - half, classes.data() + half, [] {});
        ASSERT_EQ(numbering.count(), distinct);
        // The first `distinct` items are all different: each has a class of its own.
        std::vector<bool> taken(distinct);
        for (std::size_t i = 0; i < distinct; ++i) {
            ASSERT_LT(classes[i], distinct) << "item " << i;
            ASSERT_FALSE(taken[classes[i]]) << "item " << i;
            taken[classes[i]] = true;
        }
        for (std::size_t i = distinct; i < items.count(); ++i) {
            ASSERT_EQ(classes[i], classes[distinct - 1 - (i - distinct) * 5]) << "item " << i;
        }
    }
}

// The estimate of distinct hashes, each added several times in a mixed order.
TEST(DistinctCounter, EstimatesTheNumberOfDistinctHashes) {
    for (const std::size_t distinct : {0u, 1u, 10u, 1000u, 30000u, 300000u}) {
        std::vector<std::uint64_t> hashes;
        for (std::uint64_t i = 0; i < distinct; ++i) {
            std::uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ULL;  // splitmix64's finaliser
            h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
            h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
            h ^= h >> 31;
            hashes.insert(hashes.end(), 1 + i % 3, h);
        }
        std::shuffle(hashes.begin(), hashes.end(), std::mt19937(7));
        DistinctCounter counter;
        for (const std::uint64_t h : hashes) counter.add(h);
        const double error = std::abs(static_cast<double>(counter.estimate()) - static_cast<double>(distinct));
        EXPECT_LE(error, std::max(2.0, 0.05 * static_cast<double>(distinct))) << distinct << " distinct";
    }
}

}  // namespace
}  // namespace twinlex

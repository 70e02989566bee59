#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "EngineTestSupport.h"
#include "engine/CompareKeys.h"
#include "engine/ItemEquality.h"
#include "engine/ItemList.h"

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;
using test::valuesOf;

TEST(ItemList, KeepsOrderRepeatsEmptyItemsAndNul) {
    // The explicit length keeps the unit after the NUL; without it the string would end at a.
    const std::u16string withNul(u"a\0b", 3);
    ItemList list = listOf({u"x", u"", u"x", withNul});
    EXPECT_EQ(valuesOf(list), (Strings{u"x", u"", u"x", withNul}));
    EXPECT_EQ(list.get(3).size(), 3u);
}

TEST(ItemList, RemoveAtMovesLaterItemsUp) {
    ItemList list = listOf({u"a", u"b", u"c", u"d"});
    list.removeAt(1);
    EXPECT_EQ(valuesOf(list), (Strings{u"a", u"c", u"d"}));
    // Indexes count in the list as it now stands: after b is gone, index 2 is d.
    list.removeAt(2);
    EXPECT_EQ(valuesOf(list), (Strings{u"a", u"c"}));
}

// A copy and its original fill their own storage: appending to one never changes the other,
// even while both have room left in the block they were copied with.
TEST(ItemList, CopiesAreIndependentValues) {
    ItemList original = listOf({u"one"});
    ItemList copied(original);
    ItemList assigned;
    assigned = original;
    ItemList viaAssign;
    viaAssign.assign(original);

    // All four lists are appended to before any is read, so a write into a block they still shared
    // would overwrite another list's new item.
    original.append(u"from original");
    copied.append(u"from copy");
    assigned.append(u"from assigned");
    viaAssign.append(u"from assign()");

    EXPECT_EQ(valuesOf(original), (Strings{u"one", u"from original"}));
    EXPECT_EQ(valuesOf(copied), (Strings{u"one", u"from copy"}));
    EXPECT_EQ(valuesOf(assigned), (Strings{u"one", u"from assigned"}));
    EXPECT_EQ(valuesOf(viaAssign), (Strings{u"one", u"from assign()"}));
}

TEST(ItemList, MovedFromListIsEmptyAndUsable) {
    ItemList source = listOf({u"a", u"b"});
    ItemList target(std::move(source));
    source.append(u"again");  // NOLINT(bugprone-use-after-move): a moved-from list is reusable
    target.append(u"c");
    EXPECT_EQ(valuesOf(source), (Strings{u"again"}));
    EXPECT_EQ(valuesOf(target), (Strings{u"a", u"b", u"c"}));

    ItemList assigned = listOf({u"old"});
    // Assigning by move replaces the old content, and the list moved from must again accept items
    // as an empty one.
    assigned = std::move(target);
    target.append(u"fresh");  // NOLINT(bugprone-use-after-move)
    assigned.append(u"d");
    EXPECT_EQ(valuesOf(target), (Strings{u"fresh"}));
    EXPECT_EQ(valuesOf(assigned), (Strings{u"a", u"b", u"c", u"d"}));
}

// Items taken over from another list stay readable after that list is cleared or destroyed
// (the sanitizer build turns a dangling view into a failure).
TEST(ItemList, SharedItemsOutliveTheirSource) {
    ItemList target;
    {
        auto source = std::make_unique<ItemList>(listOf({u"alpha", u"beta gamma"}));
        target.appendFrom(*source, 0);
        // The shared item is only part of a source item: from offset 5, "beta gamma" gives gamma.
        // The target must keep the storage behind it alive by itself.
        target.appendShared(*source, source->get(1).substr(5));
        // Clearing and then appending would write over the shared units if the source reused its
        // block while the target still pointed into it.
        source->clear();
        source->append(u"overwritten?");
    }
    EXPECT_EQ(valuesOf(target), (Strings{u"alpha", u"gamma"}));
}

// A list that shared another's storage must pick up blocks the other allocates later.
TEST(ItemList, SharingFollowsTheSourceAsItGrows) {
    ItemList target;
    Strings expected;
    {
        ItemList source;
        const std::u16string big(40000, u'x');  // a few items fill a storage block
        for (int i = 0; i < 8; ++i) {
            // A different last letter, a to h, makes each long item distinct, so a mix-up between
            // blocks fails the comparison.
            source.append(big + static_cast<char16_t>(u'a' + i));
            // Shared right after each append, while the source is still growing, so one hold taken
            // at the first call would not cover later blocks.
            target.appendFrom(source, source.count() - 1);
            expected.push_back(big + static_cast<char16_t>(u'a' + i));
        }
    }
    EXPECT_EQ(valuesOf(target), expected);
}

// Items of 32,767 units or more refer to records, which go with the storage of their units:
// once the lists holding such items are gone, none is left, however the items were made. Until
// then every copy reads right (in the sanitizer build a record freed early is a failure).
struct LongItemsRow {
    const char* name;
    // Makes long items from these lines, of 40,000 units and more, and checks them.
    std::function<void(const Strings& lines)> use;
};

void PrintTo(const LongItemsRow& row, std::ostream* os) { *os << row.name; }

class LongItems : public ::testing::TestWithParam<LongItemsRow> {};

TEST_P(LongItems, LeaveNoRecordOnceTheirListsAreGone) {
    // Narrow and wide, with runs of spaces that key texts collapse.
    Strings lines;
    for (const char16_t unit : {u'x', u'\u0416'}) {
        for (const std::size_t n : {40'000u, 70'001u}) {
            std::u16string line(n, unit);
            std::fill_n(line.begin() + std::ptrdiff_t(n / 2), 3, u' ');
            line.front() = u' ';
            lines.push_back(line);
        }
    }
    // Records that units freed elsewhere left behind may go too.
    const std::size_t before = Item::longRecords();
    GetParam().use(lines);
    EXPECT_LE(Item::longRecords(), before);
}

Strings collapsed(const Strings& lines) {
    Strings keys;
    for (const std::u16string& line : lines) {
        std::u16string key = line.substr(1);
        key.erase(key.find(u"   "), 2);
        keys.push_back(key);
    }
    return keys;
}

INSTANTIATE_TEST_SUITE_P(
    ItemList, LongItems,
    ::testing::Values(
        LongItemsRow{"Appended",
                     [](const Strings& lines) {
                         ItemList list = listOf(lines);
                         const ItemList copy = list;
                         for (const Item item : copy.items()) list.append(item);
                         Strings twice = lines;
                         twice.insert(twice.end(), lines.begin(), lines.end());
                         EXPECT_TRUE(valuesOf(list) == twice);
                     }},
        // Parts at an offset inside the lines, kept by a list that outlives the lines' own.
        LongItemsRow{"PartsOfLines",
                     [](const Strings& lines) {
                         ItemList parts;
                         Strings expected;
                         {
                             const ItemList whole = listOf(lines);
                             for (std::size_t i = 0; i < whole.count(); ++i) {
                                 parts.appendShared(whole, whole.get(i).substr(1));
                                 parts.appendShared(whole, whole.get(i).substr(2, 33'000));
                                 expected.push_back(lines[i].substr(1));
                                 expected.push_back(lines[i].substr(2, 33'000));
                             }
                         }
                         EXPECT_TRUE(valuesOf(parts) == expected);
                     }},
        LongItemsRow{"CopiedMovedAndCleared",
                     [](const Strings& lines) {
                         ItemList copy;
                         {
                             ItemList source = listOf(lines);
                             ItemList moved = std::move(source);
                             copy = moved;
                             moved.clear();
                         }
                         EXPECT_TRUE(valuesOf(copy) == lines);
                     }},
        LongItemsRow{"AdoptedText",
                     [](const Strings& lines) {
                         EXPECT_TRUE(valuesOf(test::wideListOf(lines)) == lines);
                     }},
        LongItemsRow{"KeyTexts",
                     [](const Strings& lines) {
                         const ItemList list = listOf(lines);
                         KeyOptions options;
                         options.spaceChanges = true;
                         const KeyTexts keys(list.items().data(), list.count(), options, [] {});
                         Strings texts;
                         for (std::size_t i = 0; i < list.count(); ++i) texts.push_back(keys.data()[i].toU16());
                         EXPECT_TRUE(texts == collapsed(lines));
                     }},
        LongItemsRow{"ComparedByKeyText",
                     [](const Strings& lines) {
                         const ItemList list = listOf(lines);
                         const ItemList keys = listOf(collapsed(lines));
                         KeyOptions options;
                         options.spaceChanges = true;
                         const ItemEquality equality(options);
                         for (std::size_t i = 0; i < list.count(); ++i) {
                             EXPECT_TRUE(equality.equal(list.get(i), keys.get(i)));
                             EXPECT_EQ(equality.hash(list.get(i)), equality.hash(keys.get(i)));
                             EXPECT_TRUE(equality.key(list.get(i)) == collapsed(lines)[i]);
                         }
                     }}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

TEST(ItemList, AppendFromItselfAndSelfAssign) {
    ItemList list = listOf({u"a"});
    // Source and target are the same list, so item 0 must stay readable while the list's own
    // storage is being enlarged.
    for (int i = 0; i < 100; ++i) list.appendFrom(list, 0);  // grows past its capacity
    // Assigning a list to itself must not clear it first; the count stays 1 + 100 = 101, with
    // index 100 the last.
    list.assign(list);
    EXPECT_EQ(list.count(), 101u);
    EXPECT_EQ(list.get(100), u"a");
}

TEST(ItemList, AdoptKeepsOwnerAlive) {
    auto text = std::make_shared<const std::u16string>(u"first\nsecond");
    const std::u16string_view all(*text);
    // The newline sits at index 5, so the views cover units 0 to 4 and then everything from 6 on.
    ItemList list = ItemList::adopt(text, {all.substr(0, 5), all.substr(6)});
    // Drops the test's own reference, which leaves the list as the one holder of the text its
    // items point into.
    text.reset();
    EXPECT_EQ(valuesOf(list), (Strings{u"first", u"second"}));
}

TEST(ItemList, EqualityComparesValuesNotStorage) {
    ItemList a = listOf({u"x", u"y"});
    ItemList b = listOf({u"x", u"y"});
    EXPECT_EQ(a, b);
    b.removeAt(1);
    EXPECT_FALSE(a == b);
}

struct CompactRow {
    const char* name;
    Strings items;
    std::size_t stopAfter;  // examined items before stopping; 0: never stop
    Strings expected;
};

void PrintTo(const CompactRow& row, std::ostream* os) { *os << row.name; }

class ItemListCompact : public testing::TestWithParam<CompactRow> {};

// The second callable is asked after an item is examined, and true ends the work. With "-", a,
// "-", b, "-" and a stop after two, the first dash is dropped, a is kept, and the last three items
// stay as they were.
TEST_P(ItemListCompact, KeepsInOrderAndLeavesTheUnexaminedTail) {
    const CompactRow& row = GetParam();
    ItemList list = listOf(row.items);
    std::size_t examined = 0;
    list.compact([](Item item) { return item != u"-"; },
                 [&] { return ++examined == row.stopAfter; });
    EXPECT_EQ(valuesOf(list), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ItemListCompact,
    testing::Values(CompactRow{"Empty", {}, 0, {}},
                    CompactRow{"AllKept", {u"a", u"b"}, 0, {u"a", u"b"}},
                    CompactRow{"AllDropped", {u"-", u"-"}, 0, {}},
                    CompactRow{"Mixed", {u"-", u"a", u"-", u"b", u"-"}, 0, {u"a", u"b"}},
                    CompactRow{"StopAfterTwo", {u"-", u"a", u"-", u"b", u"-"}, 2,
                               {u"a", u"-", u"b", u"-"}},
                    CompactRow{"StopAfterFirst", {u"-", u"-", u"a"}, 1, {u"-", u"a"}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

}  // namespace
}  // namespace twinlex

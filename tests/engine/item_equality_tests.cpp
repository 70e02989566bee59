#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ItemEquality.h"

namespace twinlex {
namespace {

struct EqualityRow {
    const char* name;
    std::u16string a;
    std::u16string b;
    bool equalExact;
    bool equalIgnoringCase;
};

void PrintTo(const EqualityRow& row, std::ostream* os) { *os << row.name; }

class ItemEqualityRows : public testing::TestWithParam<EqualityRow> {};

// The units held one byte each, as a loaded text holds them when they all fit.
struct Narrow {
    explicit Narrow(const std::u16string& units) : bytes(units.begin(), units.end()) {}
    Item item() const { return Item::narrow(bytes.data(), bytes.size()); }
    std::basic_string<unsigned char> bytes;
};

bool fits(const std::u16string& units) { return fitsNarrow(units.data(), units.size()); }

// Each item as it is held: wide, and narrow where its units allow.
std::vector<Item> holdings(const std::u16string& units, const Narrow& narrow) {
    std::vector<Item> out{Item(units)};
    if (fits(units)) out.push_back(narrow.item());
    return out;
}

TEST_P(ItemEqualityRows, BothModes) {
    const EqualityRow& row = GetParam();
    const ItemEquality exact(false);
    const ItemEquality folding(true);
    const Narrow narrowA(row.a);
    const Narrow narrowB(row.b);
    // However each side is held: a text holds its lines narrow or wide by their own units.
    for (const Item a : holdings(row.a, narrowA)) {
        for (const Item b : holdings(row.b, narrowB)) {
            SCOPED_TRACE(testing::Message() << "narrow " << a.isNarrow() << " " << b.isNarrow());
            EXPECT_EQ(exact.equal(a, b), row.equalExact);
            EXPECT_EQ(exact.equal(b, a), row.equalExact);
            EXPECT_EQ(folding.equal(a, b), row.equalIgnoringCase);
            EXPECT_EQ(folding.equal(b, a), row.equalIgnoringCase);
            // Lookups rely on equal items hashing alike.
            if (row.equalExact) {
                EXPECT_EQ(exact.hash(a), exact.hash(b));
            }
            if (row.equalIgnoringCase) {
                EXPECT_EQ(folding.hash(a), folding.hash(b));
            }
            EXPECT_EQ(folding.key(a) == folding.key(b), row.equalIgnoringCase);
        }
    }
}

// Every length through the four-at-a-time steps and their tails, units across the whole byte
// range: held narrow or wide, the same units hash and compare alike.
TEST(ItemEquality, HoldingChangesNeitherHashNorEquality) {
    const ItemEquality exact(false);
    const ItemEquality folding(true);
    std::uint32_t seed = 7;
    for (std::size_t length = 0; length <= 40; ++length) {
        std::u16string units;
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            units.push_back(static_cast<char16_t>(seed >> 24));
        }
        const Narrow narrow(units);
        EXPECT_EQ(exact.hash(narrow.item()), exact.hash(units)) << length;
        EXPECT_EQ(folding.hash(narrow.item()), folding.hash(units)) << length;
        EXPECT_TRUE(exact.equal(narrow.item(), units)) << length;
        if (length == 0) continue;
        // One unit changed anywhere tells them apart, held either way.
        std::u16string other = units;
        other[length / 2] = static_cast<char16_t>(other[length / 2] ^ 0x01);
        EXPECT_FALSE(exact.equal(narrow.item(), other)) << length;
        other[length / 2] = 0x100;  // fits no byte
        EXPECT_FALSE(exact.equal(narrow.item(), other)) << length;
        EXPECT_FALSE(folding.equal(narrow.item(), other)) << length;
    }
}

// An item packs its length in 15 bits; longer ones go through a shared record. Either way it
// must give back its units, its length and where it lies, held narrow or wide, and tell itself
// apart from an item differing only in its last unit.
TEST(ItemEquality, ItemsAroundTheLongLength) {
    const ItemEquality exact(false);
    for (const std::size_t length : {32766u, 32767u, 32768u, 100000u}) {
        SCOPED_TRACE(length);
        std::u16string units(length, u'x');
        units.back() = u'y';
        std::u16string copy = units;
        std::u16string other = units;
        other.back() = u'z';
        const Narrow narrow(units);
        for (const Item item : holdings(units, narrow)) {
            EXPECT_EQ(item.size(), length);
            EXPECT_EQ(item.address(), item.isNarrow() ? static_cast<const void*>(narrow.bytes.data())
                                                      : static_cast<const void*>(units.data()));
            EXPECT_EQ(item.back(), u'y');
            EXPECT_EQ(item.toU16(), units);
            EXPECT_TRUE(item == Item(copy));
            EXPECT_FALSE(item == Item(other));
            EXPECT_EQ(exact.hash(item), exact.hash(Item(copy)));
            // A copy is the same item; a part of it is as long as asked, whichever side of 2^15.
            const Item same = item;
            EXPECT_EQ(same.address(), item.address());
            EXPECT_EQ(item.substr(1).size(), length - 1);
            EXPECT_EQ(item.substr(1).front(), u'x');
            EXPECT_EQ(item.substr(length - 3).toU16(), u"xxy");
            EXPECT_EQ(item.find(u'y'), length - 1);
        }
    }
}

const std::u16string kNulB(u"a\0b", 3);
const std::u16string kNulC(u"a\0c", 3);
const std::u16string kNulUpperB(u"A\0B", 3);

INSTANTIATE_TEST_SUITE_P(
    Rows, ItemEqualityRows,
    testing::Values(
        EqualityRow{"CaseOfOneLetter", u"a", u"A", false, true},
        EqualityRow{"Same", u"a", u"a", true, true},
        EqualityRow{"TrailingSpaceCounts", u"a", u"a ", false, false},
        EqualityRow{"LeadingTabCounts", u"\ta", u"a", false, false},
        EqualityRow{"AppleUpper", u"Apple", u"APPLE", false, true},
        EqualityRow{"MixedCase", u"aPpLe", u"ApPlE", false, true},
        // Long enough to take the four-at-a-time path and a tail.
        EqualityRow{"LongMixedCase", u"the quick brown fox jumps", u"THE QUICK BROWN FOX JUMPS",
                    false, true},
        EqualityRow{"LongDifferLate", u"the quick brown fox jumps", u"the quick brown fox jumpt",
                    false, false},
        // Only a-z fold: accented letters and sharp s keep their case.
        EqualityRow{"AccentedLetterKeepsCase", u"\u00e9", u"\u00c9", false, false},
        EqualityRow{"SharpS", u"Stra\u00dfe", u"STRASSE", false, false},
        EqualityRow{"Cyrillic", u"\u0434\u0430", u"\u0414\u0410", false, false},
        EqualityRow{"CyrillicNotQuestionMarks", u"\u0434\u0430", u"??", false, false},
        EqualityRow{"NoBestFitLookAlike", u"\u0100", u"a", false, false},
        // Neighbours of a-z in every byte and lane position.
        EqualityRow{"BacktickAndAt", u"`{", u"@[", false, false},
        EqualityRow{"HighByteLooksLikeLetter", u"\u0161", u"\u0141", false, false},
        EqualityRow{"FullwidthLetters", u"\uff41", u"\uff21", false, false},
        EqualityRow{"LoneSurrogatesStayApart", u"\xd800", u"\xd801", false, false},
        EqualityRow{"SurrogatePairSame", u"x\xd83d\xde00", u"X\xd83d\xde00", false, true},
        EqualityRow{"BothEmpty", u"", u"", true, true},
        EqualityRow{"EmptyAndSpace", u"", u" ", false, false},
        EqualityRow{"NulCountsAsUnit", kNulB, kNulC, false, false},
        EqualityRow{"NulInBoth", kNulB, kNulUpperB, false, true}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The fold touches exactly a-z, in every position of the four-unit blocks.
TEST(ItemEquality, FoldChangesOnlyAsciiLowercase) {
    std::u16string all;
    for (char32_t u = 0; u <= 0xFFFF; ++u) all.push_back(static_cast<char16_t>(u));
    for (std::size_t shift = 0; shift < 4; ++shift) {
        const std::u16string text = std::u16string(shift, u'x') + all;
        const std::u16string folded = fold(text);
        ASSERT_EQ(folded.size(), text.size());
        for (std::size_t i = shift; i < text.size(); ++i) {
            const char16_t u = text[i];
            const char16_t expected = (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
            ASSERT_EQ(static_cast<int>(folded[i]), static_cast<int>(expected)) << "unit " << i;
        }
        const ItemEquality folding(true);
        EXPECT_TRUE(folding.equal(text, folded));
        EXPECT_EQ(folding.hash(text), folding.hash(folded)) << "shift " << shift;
    }
}

TEST(ItemEquality, HashSeparatesLengthsAndOrder) {
    const ItemEquality exact(false);
    EXPECT_NE(exact.hash(u""), exact.hash(std::u16string(1, u'\0')));
    EXPECT_NE(exact.hash(std::u16string(4, u'\0')), exact.hash(std::u16string(5, u'\0')));
    EXPECT_NE(exact.hash(u"ab"), exact.hash(u"ba"));
    EXPECT_NE(exact.hash(u"abcdefgh"), exact.hash(u"efghabcd"));
}

}  // namespace
}  // namespace twinlex

#include <gtest/gtest.h>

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

TEST_P(ItemEqualityRows, BothModes) {
    const EqualityRow& row = GetParam();
    const ItemEquality exact(false);
    const ItemEquality folding(true);
    EXPECT_EQ(exact.equal(row.a, row.b), row.equalExact);
    EXPECT_EQ(exact.equal(row.b, row.a), row.equalExact);
    EXPECT_EQ(folding.equal(row.a, row.b), row.equalIgnoringCase);
    EXPECT_EQ(folding.equal(row.b, row.a), row.equalIgnoringCase);
    // Lookups rely on equal items hashing alike.
    if (row.equalExact) {
        EXPECT_EQ(exact.hash(row.a), exact.hash(row.b));
    }
    if (row.equalIgnoringCase) {
        EXPECT_EQ(folding.hash(row.a), folding.hash(row.b));
    }
    EXPECT_EQ(folding.key(row.a) == folding.key(row.b), row.equalIgnoringCase);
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

#include <gtest/gtest.h>

#include <string>

#include "engine/CompareKeys.h"
#include "engine/ItemEquality.h"

namespace twinlex {
namespace {

constexpr KeyOptions kUnicodeCase{.fold = CaseFold::Unicode};
constexpr KeyOptions kAsciiCase{.fold = CaseFold::Ascii};
constexpr KeyOptions kNfc{.form = NormalForm::Nfc};
constexpr KeyOptions kNfkc{.form = NormalForm::Nfkc};
constexpr KeyOptions kSpaces{.spaceChanges = true};
constexpr KeyOptions kAll{.fold = CaseFold::Unicode, .form = NormalForm::Nfc, .spaceChanges = true};

struct KeyRow {
    const char* name;
    KeyOptions options;
    std::u16string a;
    std::u16string b;
    bool equal;
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

class KeyRows : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyRows, EqualHashAndKeyAgree) {
    const KeyRow& row = GetParam();
    const ItemEquality equality(row.options);
    EXPECT_EQ(equality.equal(row.a, row.b), row.equal);
    EXPECT_EQ(equality.equal(row.b, row.a), row.equal);
    EXPECT_EQ(equality.key(row.a) == equality.key(row.b), row.equal);
    if (row.equal) {
        EXPECT_EQ(equality.hash(row.a), equality.hash(row.b));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyRows,
    testing::Values(
        KeyRow{"SharpSFoldsToSs", kUnicodeCase, u"stra\u00dfe", u"STRASSE", true},
        KeyRow{"SharpSNotUnderAsciiFold", kAsciiCase, u"stra\u00dfe", u"STRASSE", false},
        KeyRow{"CapitalSharpS", kUnicodeCase, u"\u1e9e", u"ss", true},
        KeyRow{"FinalSigma", kUnicodeCase, u"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3",
               u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2", true},
        KeyRow{"KelvinSign", kUnicodeCase, u"\u212a", u"k", true},
        KeyRow{"KelvinSignMatchesCapitalK", kUnicodeCase, u"\u212aelvin", u"KELVIN", true},
        KeyRow{"FiLigatureFolds", kUnicodeCase, u"\ufb01le", u"FILE", true},
        KeyRow{"FiLigatureNotUnderNfc", kNfc, u"\ufb01le", u"file", false},
        KeyRow{"FiLigatureUnderNfkc", kNfkc, u"\ufb01le", u"file", true},
        KeyRow{"Cyrillic", kUnicodeCase, u"\u041f\u0420\u0418\u0412\u0415\u0422",
               u"\u043f\u0440\u0438\u0432\u0435\u0442", true},
        // Folds to three code units: taken from the full fold, not unit by unit.
        KeyRow{"GreekIotaWithDialytikaAndTonos", kUnicodeCase, u"\u0390", u"\u03b9\u0308\u0301",
               true},
        KeyRow{"ArmenianLigature", kUnicodeCase, u"\u0587", u"\u0565\u0582", true},
        KeyRow{"AccentedCapital", kUnicodeCase, u"\u00c9mile", u"\u00e9mile", true},
        // Full folding without a locale: dotted capital I is i plus a combining dot.
        KeyRow{"TurkishDottedCapitalI", kUnicodeCase, u"\u0130", u"i\u0307", true},
        KeyRow{"TurkishDottedCapitalINotI", kUnicodeCase, u"\u0130", u"i", false},
        KeyRow{"TurkishDotlessIStaysApart", kUnicodeCase, u"\u0131", u"I", false},
        KeyRow{"TurkishDotlessIItself", kUnicodeCase, u"\u0131", u"\u0131", true},
        KeyRow{"OutsideBmpDeseret", kUnicodeCase, u"\U00010400", u"\U00010428", true},
        KeyRow{"OutsideBmpEmojiExact", kUnicodeCase, u"a\U0001F600", u"A\U0001F600", true},
        KeyRow{"OutsideBmpNotFoldedWithoutOption", kAsciiCase, u"\U00010400", u"\U00010428",
               false},
        KeyRow{"PrecomposedAgainstCombining", kNfc, u"caf\u00e9", u"cafe\u0301", true},
        KeyRow{"CombiningNotMatchedByDefault", KeyOptions{}, u"caf\u00e9", u"cafe\u0301", false},
        KeyRow{"CombiningWithCase", kAll, u"CAF\u00c9", u"cafe\u0301", true},
        KeyRow{"CombiningOrderCanonical", kNfc, u"a\u0323\u0302", u"a\u0302\u0323", true},
        KeyRow{"NfcKeepsCompatibilityApart", kNfc, u"\u00bd", u"1\u20442", false},
        // Hangul syllables are composed of their jamo by arithmetic, not from a table.
        KeyRow{"HangulJamoComposeUnderNfc", kNfc, u"\u1112\u1161\u11ab\uad6d",
               u"\ud55c\u1100\u116e\u11a8", true},
        KeyRow{"HangulCompatibilityJamoUnderNfkc", kNfkc, u"\u3131", u"\u1100", true},
        KeyRow{"NfkcJoinsCompatibility", kNfkc, u"x\u00b2", u"x2", true},
        KeyRow{"SpaceRunsCollapse", kSpaces, u"a  b\t c", u"a b c", true},
        KeyRow{"SpaceEndsIgnored", kSpaces, u"  a b \r", u"a b", true},
        KeyRow{"SpaceInsideKept", kSpaces, u"a b", u"a b", true},
        KeyRow{"TrailingSpaceIgnored", kSpaces, u"a b ", u"a b", true},
        KeyRow{"SpaceMissingStillCounts", kSpaces, u"ab", u"a b", false},
        KeyRow{"UnicodeSpacesCollapse", kSpaces, u"a\u00a0\u3000b\u2028", u"a b", true},
        KeyRow{"OnlySpacesIsEmpty", kSpaces, u" \t\u2003", u"", true},
        KeyRow{"ControlIsNoSpace", kSpaces, u"a\u001fb", u"a b", false},
        KeyRow{"SpacesNotIgnoredByDefault", KeyOptions{}, u"a  b", u"a b", false},
        KeyRow{"SpacesWithoutCaseKeepCase", kSpaces, u"A  b", u"a b", false},
        KeyRow{"AsciiFoldWithSpaces", KeyOptions{.fold = CaseFold::Ascii, .spaceChanges = true},
               u" Apple  PIE", u"apple pie", true},
        KeyRow{"LoneSurrogatesStayApart", kUnicodeCase, std::u16string(1, u'\xd800'),
               std::u16string(1, u'\xd801'), false}),
    [](const testing::TestParamInfo<KeyRow>& row) { return std::string(row.param.name); });

std::u16string repeat(std::u16string_view text, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Long runs of marks of alternating classes, with the key worked out by hand: the run, once
// decomposed, sorted by class keeping marks of one class in their order; then each mark joins
// the starter unless a starter or a mark of its class (or a higher one) stands between.
struct LongRunRow {
    const char* name;
    KeyOptions options;
    std::u16string item;
    std::u16string key;
};

void PrintTo(const LongRunRow& row, std::ostream* os) { *os << row.name; }

class LongRuns : public testing::TestWithParam<LongRunRow> {};

TEST_P(LongRuns, KeyIsTheRunSortedThenComposed) {
    const LongRunRow& row = GetParam();
    const ItemEquality equality(row.options);
    EXPECT_TRUE(equality.key(row.item) == row.key);  // not printed: thousands of units
    EXPECT_TRUE(equality.equal(row.item, row.key));
    EXPECT_FALSE(equality.equal(row.item, row.key + u"\u0316"));
}

constexpr std::size_t kRun = 3000;  // pairs of marks

INSTANTIATE_TEST_SUITE_P(
    Rows, LongRuns,
    testing::Values(
        // Acute (230) and grave below (220): the first acute joins the a past the marks below.
        LongRunRow{"AlternatingUnderNfc", kNfc, u"a" + repeat(u"\u0301\u0316", kRun),
                   u"\u00e1" + repeat(u"\u0316", kRun) + repeat(u"\u0301", kRun - 1)},
        LongRunRow{"AlternatingUnderNfkc", kNfkc, u"a" + repeat(u"\u0301\u0316", kRun),
                   u"\u00e1" + repeat(u"\u0316", kRun) + repeat(u"\u0301", kRun - 1)},
        LongRunRow{"AlternatingWithCase", KeyOptions{.fold = CaseFold::Unicode, .form = NormalForm::Nfc},
                   u"A" + repeat(u"\u0316\u0301", kRun),
                   u"\u00e1" + repeat(u"\u0316", kRun) + repeat(u"\u0301", kRun - 1)},
        // Acute and grave are both 230: they keep their order, so the acute joins, the grave not.
        LongRunRow{"EqualClassesKeepTheirOrder", kNfc, u"a" + repeat(u"\u0301\u0316\u0300", kRun),
                   u"\u00e1" + repeat(u"\u0316", kRun) + u"\u0300" + repeat(u"\u0301\u0300", kRun - 1)},
        LongRunRow{"StartersBetweenRuns", kNfc, repeat(u"e" + repeat(u"\u0301\u0316", 40) + u"x ", 100),
                   repeat(u"\u00e9" + repeat(u"\u0316", 40) + repeat(u"\u0301", 39) + u"x ", 100)},
        // s with dot above takes the dots below in front of its own dot, then both join.
        LongRunRow{"PrecomposedStartsTheRun", kNfc, u"\u1e61" + repeat(u"\u0323\u0301", kRun),
                   u"\u1e69" + repeat(u"\u0323", kRun - 1) + repeat(u"\u0301", kRun)},
        // Dialytika tonos is diaeresis then acute: both join the u, one after the other.
        LongRunRow{"MarksDecomposeInTheRun", kNfc, u"u" + repeat(u"\u0344\u0316", kRun),
                   u"\u01d8" + repeat(u"\u0316", kRun) + repeat(u"\u0308\u0301", kRun - 1)},
        // The halfwidth voiced mark is a starter, but its compatibility decomposition is a mark
        // (class 8): the run forms only once decomposed.
        LongRunRow{"CompatibilityMarksFormTheRun", kNfkc, u"\u30ab" + repeat(u"\uff9e\u0316", kRun),
                   u"\u30ac" + repeat(u"\u3099", kRun - 1) + repeat(u"\u0316", kRun)},
        // Under NFC it stays a starter: a run of one mark after each, the first pair reordered.
        LongRunRow{"CompatibilityMarksStayStartersUnderNfc", kNfc,
                   u"\u30ab\u0301\u0316" + repeat(u"\uff9e\u0316", kRun),
                   u"\u30ab\u0316\u0301" + repeat(u"\uff9e\u0316", kRun)}),
    [](const testing::TestParamInfo<LongRunRow>& row) { return std::string(row.param.name); });

TEST(KeyTexts, AsciiItemsAreTheirOwnKeys) {
    // The fast path: nothing copied for items whose key text is the item.
    const std::u16string items[] = {u"Apple", u"\u00c9mile", u"a  b", u"plain"};
    const Item views[] = {items[0], items[1], items[2], items[3]};
    const KeyTexts keys(views, 4, kAll, [] {});
    EXPECT_EQ(keys.data()[0].address(), views[0].address());
    EXPECT_EQ(keys.data()[1], u"\u00e9mile");
    EXPECT_EQ(keys.data()[2], u"a b");
    EXPECT_EQ(keys.data()[3].address(), views[3].address());
}

}  // namespace
}  // namespace twinlex

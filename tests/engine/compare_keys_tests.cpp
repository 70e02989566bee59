#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/CompareKeys.h"
#include "engine/ItemEquality.h"

namespace twinlex {
namespace {

// Members not named here keep their defaults, so a row using one of the single-option constants
// exercises that option by itself.
constexpr KeyOptions kUnicodeCase{.fold = CaseFold::Unicode};
constexpr KeyOptions kAsciiCase{.fold = CaseFold::Ascii};
constexpr KeyOptions kNfc{.form = NormalForm::Nfc};
constexpr KeyOptions kNfkc{.form = NormalForm::Nfkc};
constexpr KeyOptions kSpaces{.spaceChanges = true};
// Combines options for pairs such as CAFÉ against cafe plus a combining accent, where neither
// folding nor composing alone makes the sides match.
constexpr KeyOptions kAll{.fold = CaseFold::Unicode, .form = NormalForm::Nfc, .spaceChanges = true};

struct KeyRow {
    const char* name;
    KeyOptions options;
    std::u16string a;
    std::u16string b;
    bool equal;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as a
// dump of the struct's bytes.
void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

class KeyRows : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyRows, EqualHashAndKeyAgree) {
    const KeyRow& row = GetParam();
    const ItemEquality equality(row.options);
    EXPECT_EQ(equality.equal(row.a, row.b), row.equal);
    // Asked the other way round too, because the sides may differ in length: U+1E9E is one unit
    // and must equal the two units of ss.
    EXPECT_EQ(equality.equal(row.b, row.a), row.equal);
    EXPECT_EQ(equality.key(row.a) == equality.key(row.b), row.equal);
    // Unequal pairs are left out because two different keys may share a hash without breaking a
    // lookup.
    if (row.equal) {
        EXPECT_EQ(equality.hash(row.a), equality.hash(row.b));
    }
}

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Neighbouring rows mark where an option ends: the fi ligature matches its two
// letters under NFKC but not under NFC.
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
    // Addresses are compared, since a copy with equal text would pass a value check. Apple keeps
    // its capital although kAll folds case, so the key text alone does not settle ASCII case.
    EXPECT_EQ(keys.data()[0].address(), views[0].address());
    // This entry and the next need a new text: one has an accented capital to fold, the other a
    // double space to shrink.
    EXPECT_EQ(keys.data()[1], u"\u00e9mile");
    EXPECT_EQ(keys.data()[2], u"a b");
    EXPECT_EQ(keys.data()[3].address(), views[3].address());
}

// Key texts under Unicode case alone, most folded unit by unit straight into the block: each is
// the item's full fold (ASCII letters in either case, for the fold on the fly), and an item whose
// fold differs from it in ASCII case at most is its own key, copied nowhere.
struct CaseKeyRow {
    const char* name;
    std::u16string item;
    bool narrow;               // held one byte a unit
    std::u16string key;        // empty: the item is its own key
};

const CaseKeyRow kCaseKeys[] = {
    {"AsciiNarrow", u"Apple", true, u""},
    {"LatinLowerNarrow", u"Item caf\u00e9", true, u""},
    {"LatinCapitalNarrow", u"\u00c9mile", true, u"\u00e9mile"},
    {"SharpSNarrow", u"Stra\u00dfe", true, u"strasse"},
    {"MicroSignNarrowFoldsWide", u"\u00b5m", true, u"\u03bcm"},
    {"LatinCapitalWide", u"\u00c9mile", false, u"\u00e9mile"},
    {"CyrillicMixed", u"\u041f\u0420\u0418\u0432\u0435\u0442", false, u"\u043f\u0440\u0438\u0432\u0435\u0442"},
    {"CyrillicLowerWithAsciiCapitals", u"\u043f\u0440\u0438 World", false, u""},
    {"GreekFinalSigma", u"\u039f\u0394\u039f\u03a3 \u03bf\u03b4\u03bf\u03c2", false,
     u"\u03bf\u03b4\u03bf\u03c3 \u03bf\u03b4\u03bf\u03c3"},
    {"GreekLower", u"\u03bb\u03ad\u03be\u03b7", false, u""},
    {"LigatureExpands", u"\ufb01le", false, u"file"},
    {"IotaToThreeUnits", u"\u0390", false, u"\u03b9\u0308\u0301"},
    {"DottedCapitalI", u"\u0130", false, u"i\u0307"},
    {"KelvinSignToAscii", u"\u212aelvin", false, u"kelvin"},
    {"OutsideBmp", u"\U00010400", false, u"\U00010428"},
    {"LoneSurrogate", std::u16string(1, u'\xd800'), false, u""},
    {"NonCharacter", u"\uffff\u0416", false, u"\uffff\u0436"},
    {"LongCyrillic", std::u16string(40'000, u'\u0416'), false, std::u16string(40'000, u'\u0436')},
};

std::u16string folded(std::u16string text) {
    for (char16_t& u : text) u = foldUnit(u);
    return text;
}

// The rows' items held as a list holds them.
struct CaseKeyItems {
    std::vector<std::basic_string<unsigned char>> narrow;
    std::vector<Item> items;
    explicit CaseKeyItems(std::span<const CaseKeyRow> rows) {
        narrow.reserve(rows.size());
        for (const CaseKeyRow& row : rows) {
            if (row.narrow) {
                narrow.emplace_back(row.item.begin(), row.item.end());
                items.push_back(Item::narrow(narrow.back().data(), narrow.back().size()));
            } else {
                items.emplace_back(row.item);
            }
        }
    }
};

TEST(KeyTexts, UnicodeCaseFoldsEachItem) {
    const CaseKeyItems held(kCaseKeys);
    const std::size_t before = Item::longRecords();
    {
        const KeyTexts keys(held.items.data(), held.items.size(), kUnicodeCase, [] {});
        for (std::size_t i = 0; i < std::size(kCaseKeys); ++i) {
            const CaseKeyRow& row = kCaseKeys[i];
            if (row.key.empty()) {
                EXPECT_EQ(keys.data()[i].address(), held.items[i].address()) << row.name;
            } else {
                EXPECT_TRUE(fold(keys.data()[i]) == folded(row.key)) << row.name;
                EXPECT_NE(keys.data()[i].address(), held.items[i].address()) << row.name;
            }
            // And what ItemEquality makes of the item alone.
            const ItemEquality equality(kUnicodeCase);
            EXPECT_TRUE(equality.key(held.items[i]) == folded(row.key.empty() ? row.item : row.key)) << row.name;
        }
    }
    EXPECT_LE(Item::longRecords(), before);
}

// `head` and a letter a to z, by `i`.
std::u16string lettered(std::u16string_view head, std::size_t i) {
    std::u16string text(head);
    text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

TEST(KeyTexts, KeysLongerThanTheirItemsFillMoreThanOneBlock) {
    // Four units to seven: past the room for every key at its item's length and a quarter, some
    // way before the end.
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < 40'000; ++i) texts.push_back(lettered(u"\u00df\u00df\u0416", i));
    std::u16string longKey(40'002, u'\u0436');
    longKey[0] = longKey[1] = u's';
    texts.push_back(u'\u00df' + std::u16string(40'000, u'\u0416'));  // long, in a later block
    std::vector<Item> items(texts.begin(), texts.end());
    const std::size_t before = Item::longRecords();
    {
        const KeyTexts keys(items.data(), items.size(), kUnicodeCase, [] {});
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            ASSERT_TRUE(keys.data()[i].toU16() == lettered(u"ssss\u0436", i)) << i;
        }
        EXPECT_TRUE(keys.data()[texts.size() - 1].toU16() == longKey);
    }
    EXPECT_LE(Item::longRecords(), before);
}

TEST(KeyTexts, CancelledLeavesNoRecordOfItsLongKeys) {
    std::vector<std::u16string> texts{std::u16string(40'000, u'\u0416')};
    for (std::size_t i = 0; i < 10'000; ++i) texts.push_back(lettered(u"\u0416", i));
    std::vector<Item> items(texts.begin(), texts.end());
    const std::size_t before = Item::longRecords();
    struct Cancelled {};
    EXPECT_THROW(KeyTexts(items.data(), items.size(), kUnicodeCase, [] { throw Cancelled{}; }), Cancelled);
    EXPECT_LE(Item::longRecords(), before);
}

}  // namespace
}  // namespace twinlex

/*
 * Pins down how source texts become items: trimming, one item per line, the word walk with the
 * later removal of its blank items, and the comma-separated reading. Most checks are tables of
 * named rows, each run as its own test that fills a fresh target list and compares its plain
 * values with those expected. The walk and the comma reading are also compared with the literal
 * scans of ReferenceRun.h, on the rows and on random texts. Both, like the blank removal, take a
 * callback that they ask as they go and that stops them by returning true; counting lambdas use it
 * to check when it is asked and what a cancel leaves.
 */
#include <gtest/gtest.h>

#include <random>

#include "EngineTestSupport.h"
#include "engine/Extraction.h"
#include "ReferenceRun.h"

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;
using test::valuesOf;

// The two arguments are the progress, done and total. False means go on, so a call given this
// callback has to run to its end.
const CancellationPoint kNeverCancel = [](std::size_t, std::size_t) { return false; };

// The name becomes part of the test's name through the lambda that ends the instantiation, so
// within a table it must be unique and made of letters, digits and low lines only.
struct TrimRow {
    const char* name;
    std::u16string text;
    std::u16string expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the row's namespace. A
// failing row is then shown by its name and not as a dump of the struct.
void PrintTo(const TrimRow& row, std::ostream* os) { *os << row.name; }

class TrimSpaces : public testing::TestWithParam<TrimRow> {};

TEST_P(TrimSpaces, RemovesControlsAndSpaceAtBothEndsOnly) {
    EXPECT_EQ(trimSpaces(GetParam().text).toU16(), GetParam().expected);
}

// NulAndControls gives its length, 5, because the text starts with a NUL, at which a constructor
// taking only the pointer would stop. Literals are split after an escape such as \x1f when the
// next character is a hex digit: the a would otherwise be read as part of the number.
INSTANTIATE_TEST_SUITE_P(
    Rows, TrimSpaces,
    testing::Values(TrimRow{"Empty", u"", u""},
                    TrimRow{"OnlySpaces", u"   ", u""},
                    TrimRow{"TabsAndSpaces", u"\t a \t", u"a"},
                    TrimRow{"InnerKept", u" a  b ", u"a  b"},
                    TrimRow{"NulAndControls", std::u16string(u"\0\x1f" u"a\x01\x20", 5), u"a"},
                    TrimRow{"NoBreakSpaceStays", u"\u00a0a\u00a0", u"\u00a0a\u00a0"},
                    TrimRow{"IdeographicSpaceStays", u"\u3000a", u"\u3000a"},
                    TrimRow{"DelStays", u"\x7f" u"a", u"\x7f" u"a"},
                    TrimRow{"ExclamationStays", u" !a! ", u"!a!"}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

TEST(WordUnits, SeparatorsAreExactlyTheListedOnes) {
    // The low line and DEL (0x7F) are not in this string, so both count as word units, as does
    // every unit above 0x20 that is missing here.
    const std::u16string listed = u"!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~\u00a7\u00b0\u00b4";
    // The counter is wider than a unit on purpose: a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto unit = static_cast<char16_t>(u);
        const bool separator = u <= 0x20 || listed.find(unit) != std::u16string::npos;
        ASSERT_EQ(isWordUnit(unit), !separator) << "U+" << std::hex << static_cast<unsigned>(u);
    }
}

struct LinesRow {
    const char* name;
    Strings source;
    bool trim;
    Strings expected;
};

void PrintTo(const LinesRow& row, std::ostream* os) { *os << row.name; }

class ExtractLineItems : public testing::TestWithParam<LinesRow> {};

TEST_P(ExtractLineItems, OneItemPerLine) {
    const LinesRow& row = GetParam();
    const ItemList source = listOf(row.source);
    ItemList target;
    extractLineItems(source, target, row.trim);
    EXPECT_EQ(valuesOf(target), row.expected);
    // Trimming must show in the target alone; the source list keeps its lines as they were.
    EXPECT_EQ(valuesOf(source), row.source);
}

// A line of spaces only is trimmed to an empty item but not dropped, so the target has as many
// items as the source has lines, with or without trimming.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtractLineItems,
    testing::Values(LinesRow{"NoLines", {}, false, {}},
                    LinesRow{"NoLinesTrim", {}, true, {}},
                    LinesRow{"Copy", {u" a ", u"", u"a"}, false, {u" a ", u"", u"a"}},
                    LinesRow{"Trim", {u" a ", u"", u"a"}, true, {u"a", u"", u"a"}},
                    LinesRow{"TrimKeepsBlankLines", {u"\t a \t", u"   "}, true, {u"a", u""}},
                    LinesRow{"TrimKeepsNoBreakSpace", {u"\u00a0a"}, true, {u"\u00a0a"}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The items are checked twice: as the walk appends them, empty ones included, and again once the
// blank ones are removed from the same list.
struct WalkRow {
    const char* name;
    Strings source;
    Strings walked;
    Strings remaining;
};

void PrintTo(const WalkRow& row, std::ostream* os) { *os << row.name; }

class WalkWords : public testing::TestWithParam<WalkRow> {};

TEST_P(WalkWords, ItemsOfTheWalkAndAfterBlankRemoval) {
    const WalkRow& row = GetParam();
    const ItemList source = listOf(row.source);
    ItemList target;
    const WalkOutcome walk = walkWords(source, target, kNeverCancel);
    EXPECT_FALSE(walk.cancelled);
    EXPECT_EQ(valuesOf(target), row.walked);
    // Checks the table as well as the engine: a wrong expectation in a row fails here even where
    // the engine happens to share the mistake.
    EXPECT_EQ(test::referenceWalk(row.source), row.walked) << "the reference walk disagrees";

    EXPECT_FALSE(removeBlankItems(target, kNeverCancel));
    EXPECT_EQ(valuesOf(target), row.remaining);
}

// The walk also visits positions that hold no word, and each such visit appends an empty item. In
// "foo bar" it goes on to the position after the last r, hence the third, empty item; in "a b" it
// ends on the single letter b itself, so nothing follows. SeveralLines shows the sum of such
// visits: nine items walked, of which four remain.
INSTANTIATE_TEST_SUITE_P(
    Rows, WalkWords,
    testing::Values(
        WalkRow{"TwoWords", {u"foo bar"}, {u"foo", u"bar", u""}, {u"foo", u"bar"}},
        WalkRow{"LeadingSeparators", {u"  a,b  c"}, {u"", u"a", u"b", u"c"}, {u"a", u"b", u"c"}},
        WalkRow{"OneEmptyLine", {u""}, {u""}, {}},
        WalkRow{"NoLines", {}, {u""}, {}},
        WalkRow{"LeadingTab", {u"\tx"}, {u"", u"x"}, {u"x"}},
        WalkRow{"DigitsAndLowLine", {u"x_y 12 ab-cd"}, {u"x_y", u"12", u"ab", u"cd", u""},
                {u"x_y", u"12", u"ab", u"cd"}},
        WalkRow{"Latin1Letters", {u"caf\u00e9 na\u00efve \u00a7 d\u00e9j\u00e0-vu"},
                {u"caf\u00e9", u"na\u00efve", u"d\u00e9j\u00e0", u"vu", u""},
                {u"caf\u00e9", u"na\u00efve", u"d\u00e9j\u00e0", u"vu"}},
        WalkRow{"SeveralLines", {u"one", u"", u"two three", u"   ", u"x"},
                {u"one", u"", u"", u"two", u"three", u"", u"", u"", u"x"},
                {u"one", u"two", u"three", u"x"}},
        WalkRow{"SingleLetterAtEnd", {u"a b"}, {u"a", u"b"}, {u"a", u"b"}},
        WalkRow{"FullStopAtEnd", {u"end."}, {u"end", u""}, {u"end"}},
        WalkRow{"AsciiApostropheSplits", {u"don't stop"}, {u"don", u"t", u"stop", u""},
                {u"don", u"t", u"stop"}},
        WalkRow{"TypographicApostropheJoins", {u"don\u2019t"}, {u"don\u2019t", u""},
                {u"don\u2019t"}},
        WalkRow{"DecimalPoint", {u"3.14"}, {u"3", u"14", u""}, {u"3", u"14"}},
        WalkRow{"DegreeSign", {u"\u00b0C 25\u00b0"}, {u"", u"C", u"25", u""}, {u"C", u"25"}},
        WalkRow{"BlankMiddleLine", {u"x", u"  ", u"y "}, {u"x", u"", u"", u"y", u""},
                {u"x", u"y"}},
        WalkRow{"HighUnitsJoin", {u"a\u00a0b a\u2014b a\u3000b \u00abq\u00bb"},
                {u"a\u00a0b", u"a\u2014b", u"a\u3000b", u"\u00abq\u00bb", u""},
                {u"a\u00a0b", u"a\u2014b", u"a\u3000b", u"\u00abq\u00bb"}},
        WalkRow{"ControlsSeparate", {u"a\x01" u"b\x7f" u"c"}, {u"a", u"b\x7f" u"c", u""},
                {u"a", u"b\x7f" u"c"}},
        WalkRow{"SeparatorsOnly", {u".,;", u"", u"  - "}, {u"", u"", u"", u"", u""}, {}},
        WalkRow{"FirstLineOnlyGetsLeadingEmpty", {u"a", u" b"}, {u"a", u"b"}, {u"a", u"b"}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The caret is given as column, then line, both counted from 1.
struct CaretRow {
    const char* name;
    Strings source;
    Caret caret;
};

void PrintTo(const CaretRow& row, std::ostream* os) { *os << row.name; }

class WalkCaret : public testing::TestWithParam<CaretRow> {};

TEST_P(WalkCaret, StopsAtTheLastPositionVisited) {
    ItemList target;
    EXPECT_EQ(walkWords(listOf(GetParam().source), target, kNeverCancel).caret, GetParam().caret);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WalkCaret,
    testing::Values(CaretRow{"AfterLastWord", {u"foo bar"}, {8, 1}},
                    CaretRow{"OnSingleLetterLastLine", {u"one", u"x"}, {1, 2}},
                    CaretRow{"NoLines", {}, {1, 1}},
                    CaretRow{"BlankLastLine", {u"a", u"   "}, {4, 2}},
                    CaretRow{"EmptyLastLine", {u"a", u""}, {1, 2}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The walk of "foo bar" appends foo, bar and an empty item, so it asks three times. The removal
// asks for each item it examines, kept or not, which is again three times although only one item
// goes.
TEST(WalkWords, OneCancellationPointPerItemInWalkAndRemoval) {
    const ItemList source = listOf({u"foo bar"});
    ItemList target;
    std::size_t walkPoints = 0;
    walkWords(source, target, [&](std::size_t, std::size_t) { return ++walkPoints, false; });
    std::size_t removalPoints = 0;
    removeBlankItems(target, [&](std::size_t, std::size_t) { return ++removalPoints, false; });
    EXPECT_EQ(walkPoints, 3u);
    EXPECT_EQ(removalPoints, 3u);
}

// Holds what a walk stopped at the given point must leave: the items so far and the caret of the
// position it was at.
struct CancelRow {
    const char* name;
    Strings source;
    std::size_t cancelAt;  // 1-based cancellation point
    Strings walked;
    Caret caret;
};

void PrintTo(const CancelRow& row, std::ostream* os) { *os << row.name; }

class WalkCancel : public testing::TestWithParam<CancelRow> {};

TEST_P(WalkCancel, KeepsTheItemsAppendedSoFar) {
    const CancelRow& row = GetParam();
    ItemList target;
    std::size_t points = 0;
    const WalkOutcome walk = walkWords(listOf(row.source), target, [&](std::size_t, std::size_t) {
        return ++points == row.cancelAt;
    });
    EXPECT_TRUE(walk.cancelled);
    // Equal counts mean that the callback was not asked again after it had returned true.
    EXPECT_EQ(points, row.cancelAt);
    EXPECT_EQ(valuesOf(target), row.walked);
    EXPECT_EQ(walk.caret, row.caret);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WalkCancel,
    testing::Values(CancelRow{"FirstPointWord", {u"foo bar"}, 1, {u"foo"}, {1, 1}},
                    CancelRow{"FirstPointSeparator", {u" foo"}, 1, {u""}, {1, 1}},
                    CancelRow{"SecondLine", {u"a", u"b c"}, 3, {u"a", u"b", u"c"}, {3, 2}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// The third item, a single space, is removed before its point is asked, so the cancel there does
// not bring it back. The empty item after it was not yet examined and stays in front of b.
TEST(RemoveBlankItems, CancelLeavesTheUnexaminedTail) {
    ItemList list = listOf({u"", u"a", u" ", u"", u"b"});
    std::size_t points = 0;
    EXPECT_TRUE(removeBlankItems(list, [&](std::size_t, std::size_t) { return ++points == 3; }));
    EXPECT_EQ(valuesOf(list), (Strings{u"a", u"", u"b"}));
}

TEST(WalkWords, LongLineYieldsAllWordsThenGoesOn) {
    std::u16string longLine;
    Strings words;
    for (int i = 0; i < 3000; ++i) {
        // Words are 2 to 8 units long and begin with a w that occurs nowhere else in them, so a
        // word cut or joined at the wrong place differs from the expected one.
        std::u16string word(static_cast<std::size_t>(i % 7) + 2, u'x');
        word[0] = u'w';
        longLine.append(word).append(u", ");
        words.push_back(word);
    }
    words.push_back(u"next");
    ItemList target;
    walkWords(listOf({longLine, u"next"}), target, kNeverCancel);
    removeBlankItems(target, kNeverCancel);
    EXPECT_EQ(valuesOf(target), words);
}

// Random texts over a mix of word units and separators, walked both ways.
TEST(WalkWords, AgreesWithThePositionRulesOnRandomTexts) {
    // Includes a lone high surrogate, which the walk has to take as a word unit like any other,
    // and the separators above ASCII beside the no-break space, which separates nothing.
    const std::u16string units = u"ab_9 \t.,'\u00a7\u00b0\u00b4\u00a0\u00e9\u2019\xd800\x7f";
    // A fixed seed makes the generator's sequence the same in each run, so the round number in a
    // failure message is enough to find the text again.
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<std::size_t> unit(0, units.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> lineCount(0, 5);
    for (int round = 0; round < 3000; ++round) {
        // Zero lines and, below, zero units are both possible, so sources without lines and empty
        // lines are drawn too.
        Strings source(lineCount(rng));
        for (auto& line : source) {
            for (std::size_t n = length(rng); n > 0; --n) line.push_back(units[unit(rng)]);
        }
        ItemList target;
        walkWords(listOf(source), target, kNeverCancel);
        ASSERT_EQ(valuesOf(target), test::referenceWalk(source)) << "round " << round;
    }
}

struct CommaRow {
    const char* name;
    Strings source;
    Strings items;
};

void PrintTo(const CommaRow& row, std::ostream* os) { *os << row.name; }

class CommaItems : public testing::TestWithParam<CommaRow> {};

// Each row is read held narrow and held wide, and by the unit-by-unit reference.
TEST_P(CommaItems, ValuesBetweenCommasAndLineEnds) {
    const CommaRow& row = GetParam();
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        const ItemList source = wide ? test::wideListOf(row.source) : listOf(row.source);
        ItemList target;
        EXPECT_FALSE(extractCommaItems(source, target, kNeverCancel));
        EXPECT_EQ(valuesOf(target), row.items);
        // Unquoting and trimming must leave the source lines untouched, whichever way they are
        // held.
        EXPECT_EQ(valuesOf(source), row.source);
    }
    EXPECT_EQ(test::referenceCommaItems(row.source), row.items) << "the reference disagrees";
}

// A quote opens a quoted value only as the first unit after leading spaces; inside, commas and
// spaces are kept and a doubled quote stands for one. After the closing quote the rest is plain
// text, trimmed at its end, in which further quotes open nothing: "ab" "c,d" therefore splits at
// its comma into ab "c and d". A quote left open ends with its line, never on the next one. Values
// that come out empty are dropped, quoted or not.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommaItems,
    testing::Values(
        CommaRow{"NoLines", {}, {}},
        CommaRow{"EmptyLine", {u""}, {}},
        CommaRow{"Plain", {u"a,b,c"}, {u"a", u"b", u"c"}},
        CommaRow{"LineBreaksEndValues", {u"a,b", u"c", u"d,e"}, {u"a", u"b", u"c", u"d", u"e"}},
        CommaRow{"SpacesAndControlsTrimmed", {u" a ,\tb\t, c d \x01"}, {u"a", u"b", u"c d"}},
        CommaRow{"EmptyValuesDropped", {u"a,,b, ,\t,"}, {u"a", u"b"}},
        CommaRow{"CommasAtBothEnds", {u",a,b,"}, {u"a", u"b"}},
        CommaRow{"OnlyCommas", {u",,,", u" , "}, {}},
        CommaRow{"RepeatsKept", {u"a,a", u"a"}, {u"a", u"a", u"a"}},
        CommaRow{"QuotedHoldsCommas", {u"\"a,b\",c"}, {u"a,b", u"c"}},
        CommaRow{"QuotedKeepsItsSpaces", {u"\" a \", \" \""}, {u" a ", u" "}},
        CommaRow{"QuoteAfterLeadingSpaces", {u"  \"a,b\"  ,c"}, {u"a,b", u"c"}},
        CommaRow{"DoubledQuotes", {u"\"say \"\"hi\"\"\",x"}, {u"say \"hi\"", u"x"}},
        CommaRow{"OnlyDoubledQuote", {u"\"\"\"\""}, {u"\""}},
        CommaRow{"EmptyQuotedDropped", {u"\"\",a,\" \"\" \", \"\" "}, {u"a", u" \" "}},
        CommaRow{"OpenQuoteRunsToLineEnd", {u"a,\"b, c  ", u"d"}, {u"a", u"b, c  ", u"d"}},
        CommaRow{"OpenQuoteWithDoubledQuote", {u"\"b\"\"c,d"}, {u"b\"c,d"}},
        CommaRow{"LoneQuote", {u"\"", u" \" "}, {u" "}},
        CommaRow{"TextAfterClosingQuote", {u"\"ab\"cd,\"ab\" cd ,\"a\"  ,x"}, {u"abcd", u"ab cd", u"a", u"x"}},
        CommaRow{"QuotesAfterClosingQuoteAreText", {u"\"ab\"cd\"e,\"ab\" \"c,d\""}, {u"abcd\"e", u"ab \"c", u"d\""}},
        CommaRow{"DoubledQuoteThenText", {u"\"a\"\"\"b"}, {u"a\"b"}},
        CommaRow{"QuoteNotAtStartIsText", {u"a\"b,c\"\"d, x \"y, z\""}, {u"a\"b", u"c\"\"d", u"x \"y", u"z\""}},
        CommaRow{"CarriageReturnTrimmed", {u"a,b\r", u"\rc"}, {u"a", u"b", u"c"}},
        CommaRow{"NoBreakSpaceIsText", {u"\u00a0a\u00a0,\u3000"}, {u"\u00a0a\u00a0", u"\u3000"}},
        CommaRow{"NonAscii", {u"caf\u00e9, \u6771\u4eac ,\"\u00c5, \U0001F600\"", u"\u0434\u0430,\xd800"},
                 {u"caf\u00e9", u"\u6771\u4eac", u"\u00c5, \U0001F600", u"\u0434\u0430", u"\xd800"}},
        CommaRow{"WordSeparatorsAreText", {u"a b.c;d|e"}, {u"a b.c;d|e"}}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

// A cancellation point after every value, dropped ones included; a cancel keeps the items of the
// values read up to it.
TEST(CommaItems, CancelKeepsTheValuesReadSoFar) {
    // The third value is b with a doubled quote inside its quotes, so it reads as b followed by
    // one quote.
    const Strings source{u"a,,\"b\"\"\"", u"", u"c, d"};
    const Strings items{u"a", u"b\"", u"c", u"d"};
    // The items kept after each of the six values: a, (empty), b", the empty line, c, d.
    const std::size_t keptAfter[] = {1, 1, 2, 2, 3, 4};
    std::vector<std::size_t> lines;
    ItemList all;
    extractCommaItems(listOf(source), all, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 3u);
        lines.push_back(done);
        return false;
    });
    EXPECT_EQ(valuesOf(all), items);
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 1, 1, 2, 3, 3}));
    for (std::size_t cancelAt = 1; cancelAt <= std::size(keptAfter); ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        ItemList target;
        std::size_t points = 0;
        EXPECT_TRUE(extractCommaItems(listOf(source), target, [&](std::size_t, std::size_t) {
            return ++points == cancelAt;
        }));
        EXPECT_EQ(points, cancelAt);
        // Cancelling at point 2, the dropped empty value, keeps just a, the same as at point 1;
        // point 4, the empty line, adds nothing to the two items of point 3.
        EXPECT_EQ(valuesOf(target), Strings(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(keptAfter[cancelAt - 1])));
    }
}

// Lines of thousands of values, and more values than a chunk of cancellation points.
TEST(CommaItems, LongLinesYieldEveryValue) {
    std::u16string longLine;
    Strings expected;
    for (int i = 0; i < 3000; ++i) {
        std::u16string value(static_cast<std::size_t>(i % 7) + 1, u'v');
        value += static_cast<char16_t>(u'a' + i % 26);
        // Every third value is quoted and followed by a comma and a space; the others have a space
        // before the comma that must be trimmed. The line ends in a comma, so it also closes with
        // an empty value, which must not appear before next.
        longLine += i % 3 == 0 ? u"\"" + value + u"\", " : value + u" ,";
        expected.push_back(value);
    }
    expected.push_back(u"next");
    ItemList target;
    EXPECT_FALSE(extractCommaItems(listOf({longLine, u"next"}), target, kNeverCancel));
    EXPECT_EQ(valuesOf(target), expected);
}

// Random lines over the units that matter to the split, read both ways.
TEST(CommaItems, AgreesWithTheUnitByUnitReadingOnRandomTexts) {
    // The quote is listed twice so that it is drawn twice as often as any other unit, which makes
    // doubled, closing and unclosed quotes frequent in lines of at most 12 units.
    const std::u16string units = u"ab\", \t\"\u00e9\u4e00\x01";
    std::mt19937 rng(20240602);
    std::uniform_int_distribution<std::size_t> unit(0, units.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> lineCount(0, 4);
    for (int round = 0; round < 5000; ++round) {
        Strings source(lineCount(rng));
        for (auto& line : source) {
            for (std::size_t n = length(rng); n > 0; --n) line.push_back(units[unit(rng)]);
        }
        ItemList target;
        extractCommaItems(listOf(source), target, kNeverCancel);
        ASSERT_EQ(valuesOf(target), test::referenceCommaItems(source)) << "round " << round;
    }
}

}  // namespace
}  // namespace twinlex

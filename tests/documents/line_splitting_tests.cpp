// A loaded text -> lines: after a line at most one U+2028, then one CR, then one LF are consumed.

#include "documents/LineSplitting.h"
#include "TestSupport.h"
#include "documents/TextDocuments.h"

#include <ostream>

namespace twinlex::documents::testing {
namespace {

struct SplitCase {
    const char* name;
    std::u16string text;
    LineList lines;
};

std::ostream& operator<<(std::ostream& os, const SplitCase& row) { return os << row.name; }

// The lines of a wide text, each then packed as narrow as its own units allow.
Lines packed(const std::u16string& text) {
    auto decoded = std::make_shared<DecodedText>();
    decoded->wide = text;
    Lines lines{nullptr, splitFileText(decoded->whole())};
    packLines(*decoded, lines.lines);
    lines.text = std::move(decoded);
    return lines;
}

class FileSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FileSplitting, GivesTheLines) {
    EXPECT_EQ(owned(splitFileText(GetParam().text)), GetParam().lines);
    // Held one byte a unit where the units allow it, for the whole text or line by line: the
    // same lines.
    EXPECT_EQ(owned(splitFileText(compacted(GetParam().text).whole())), GetParam().lines);
    const Lines lines = packed(GetParam().text);
    EXPECT_EQ(owned(lines.lines), GetParam().lines);
    for (const Item line : lines.lines) {
        const std::u16string units = line.toU16();
        if (!units.empty()) {
            EXPECT_EQ(line.isNarrow(), fitsNarrow(units.data(), units.size())) << units.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Breaks, FileSplitting, ::testing::Values(
    SplitCase{"EmptyTextNoLines", u"", {}},
    SplitCase{"OneLine", u"abc", {u"abc"}},
    SplitCase{"CrLfAlone", u"\r\n", {u"", u""}},
    SplitCase{"LfAlone", u"\n", {u"", u""}},
    SplitCase{"LineSeparatorAlone", u"\u2028", {u"", u""}},
    SplitCase{"FinalBreakGivesEmptyLine", u"a\r\nb\r\n", {u"a", u"b", u""}},
    SplitCase{"EachSingleBreak", u"a\rb\nc\r\nd\u2028e", {u"a", u"b", u"c", u"d", u"e"}},
    SplitCase{"LfCrIsTwoBreaks", u"a\n\rb", {u"a", u"", u"b"}},
    SplitCase{"CrCrLfIsTwoBreaks", u"a\r\r\nb", {u"a", u"", u"b"}},
    SplitCase{"LfLfIsTwoBreaks", u"a\n\nb", {u"a", u"", u"b"}},
    SplitCase{"SeparatorCrLfIsOneBreak", u"a\u2028\r\nb", {u"a", u"b"}},
    SplitCase{"SeparatorCrIsOneBreak", u"a\u2028\rb", {u"a", u"b"}},
    SplitCase{"SeparatorLfIsOneBreak", u"a\u2028\nb", {u"a", u"b"}},
    SplitCase{"CrSeparatorIsTwoBreaks", u"a\r\u2028b", {u"a", u"", u"b"}},
    SplitCase{"LfSeparatorIsTwoBreaks", u"a\n\u2028b", {u"a", u"", u"b"}},
    SplitCase{"TwoSeparatorsAreTwoBreaks", u"a\u2028\u2028b", {u"a", u"", u"b"}},
    SplitCase{"LfCrLfIsTwoBreaks", u"\n\r\n", {u"", u"", u""}},
    SplitCase{"NulIsOrdinary", u"a\0b\r\n"s, {u"a\0b"s, u""}},
    SplitCase{"ParagraphSeparatorIsOrdinary", u"a\u2029b\u0085c\fd\ve", {u"a\u2029b\u0085c\fd\ve"}},
    SplitCase{"LookalikeUnitsAreOrdinary", u"\u0A0D\u0D0A\u2128\u2029\u200D", {u"\u0A0D\u0D0A\u2128\u2029\u200D"}}),
    RowName{});

// Read as POSIX text: a break at the very end ends the last line; elsewhere nothing changes.
class FinalBreakEndsLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FinalBreakEndsLine, GivesTheLines) {
    Lines lines{std::make_shared<const DecodedText>(compacted(GetParam().text)), {}};
    lines.lines = splitFileText(lines.text->whole());
    endLastLineAtFinalBreak(lines);
    EXPECT_EQ(owned(lines.lines), GetParam().lines);
    // The break is known after the lines were packed apart too.
    Lines packedLines = packed(GetParam().text);
    endLastLineAtFinalBreak(packedLines);
    EXPECT_EQ(owned(packedLines.lines), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Posix, FinalBreakEndsLine, ::testing::Values(
    SplitCase{"EmptyTextNoLines", u"", {}},
    SplitCase{"NoFinalBreakKeepsItsLines", u"a\nb", {u"a", u"b"}},
    SplitCase{"OnlyABreakIsOneEmptyLine", u"\n", {u""}},
    SplitCase{"FinalLf", u"x\ny\n", {u"x", u"y"}},
    SplitCase{"FinalCrLf", u"x\r\ny\r\n", {u"x", u"y"}},
    SplitCase{"FinalCr", u"x\r", {u"x"}},
    SplitCase{"FinalLineSeparator", u"x\u2028", {u"x"}},
    SplitCase{"FinalSeparatorCrLf", u"x\u2028\r\n", {u"x"}},
    SplitCase{"OnlyTheLastOfTwoBreaks", u"x\n\n", {u"x", u""}},
    SplitCase{"LfCrAtTheEndIsTwoBreaks", u"x\n\r", {u"x", u""}},
    SplitCase{"LastLineNotEmpty", u"x\n\u2029", {u"x", u"\u2029"}}),
    RowName{});

// Texts are scanned several code units at a time; put each kind of break at every position of
// texts around that width so no lane or tail is skipped.
TEST(FileSplittingPositions, FindsABreakAtEveryPosition) {
    for (const std::u16string& brk : {u"\r"s, u"\n"s, u"\r\n"s, u"\u2028"s, u"\u2028\r\n"s}) {
        for (std::size_t length = 1; length <= 13; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::u16string text(length, u'x');
                for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i);
                const std::u16string before = text.substr(0, at);
                const std::u16string after = text.substr(at + 1);
                text = before + brk + after;
                EXPECT_EQ(owned(splitFileText(text)), (LineList{before, after}))
                    << "break of " << brk.size() << " units at " << at << " in " << length;
            }
        }
    }
}

// A loaded text's long lines refer to records (see Item), which go with the text: once its lines
// are gone, none is left, held narrow, wide or packed.
TEST(FileSplitting, LongLinesLeaveNoRecordOnceGone) {
    const std::u16string narrowLine(40'000, u'x');
    const std::u16string wideLine(50'000, u'\u0416');
    const std::u16string text = narrowLine + u"\n" + wideLine + u"\n" + narrowLine + u"y";
    std::vector<unsigned char> bytes(narrowLine.size(), 'x');
    bytes.push_back('\n');
    bytes.insert(bytes.end(), bytes.begin(), bytes.end());
    const std::size_t before = Item::longRecords();
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        const Lines lines = kind == 0 ? linesFromBytes(bytes) : packed(text);
        const LineList expected = kind == 0 ? LineList{narrowLine, narrowLine, u""}
                                            : LineList{narrowLine, wideLine, narrowLine + u"y"};
        EXPECT_TRUE(owned(lines.lines) == expected);
    }
    // Records that units freed elsewhere left behind may go too.
    EXPECT_LE(Item::longRecords(), before);
}

}  // namespace
}  // namespace twinlex::documents::testing

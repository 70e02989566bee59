// Lines <-> clipboard text: CR LF joining, the NUL cut, pasted-text breaks and the block mode.

#include "documents/ClipboardText.h"
#include "TestSupport.h"

#include <ostream>

namespace twinlex::documents::testing {
namespace {

// A row pairs the lines given to joinForClipboard with the exact text expected back. The text is a
// std::u16string, so a row with a NUL needs the s suffix, since a plain literal would stop there.
struct JoinCase {
    const char* name;
    LineList lines;
    std::u16string text;
};

// GoogleTest finds this by the row's namespace and prints the name in place of the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const JoinCase& row) { return os << row.name; }

class ClipboardJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(ClipboardJoin, JoinsWithCrLfBetweenLines) {
    const auto views = viewsOf(GetParam().lines);
    EXPECT_EQ(joinForClipboard(views), GetParam().text);
}

// A break goes between lines and not after the last, so "a" and an empty line give "a\r\n", while
// no lines and one empty line both give an empty text.
INSTANTIATE_TEST_SUITE_P(Copy, ClipboardJoin, ::testing::Values(
    JoinCase{"NoLines", {}, u""},
    JoinCase{"OneEmptyLine", {u""}, u""},
    JoinCase{"TwoEmptyLines", {u"", u""}, u"\r\n"},
    JoinCase{"TwoLines", {u"a", u"b"}, u"a\r\nb"},
    JoinCase{"FinalEmptyLine", {u"a", u""}, u"a\r\n"},
    JoinCase{"NulCopiedWhole", {u"a\0b"s, u"c"}, u"a\0b\r\nc"s},
    JoinCase{"SeparatorKept", {u"a\u2028b"}, u"a\u2028b"}),
    RowName{});

struct PasteCase {
    const char* name;
    std::u16string text;
    // In these rows 0 and 2 split alike, 1 drops the empty line after a final break, and 3, 255
    // and -1 give no lines.
    int blockMode;
    LineList lines;
};

std::ostream& operator<<(std::ostream& os, const PasteCase& row) { return os << row.name; }

class ClipboardPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(ClipboardPaste, GivesTheLines) {
    const PasteCase& row = GetParam();
    const auto lines = splitPasted(row.text, row.blockMode);
    EXPECT_EQ(owned(lines), row.lines);
    for (const auto line : lines) {
        const auto* units = static_cast<const char16_t*>(line.address());
        EXPECT_GE(units, row.text.data()) << "views point into the pasted text";
        // An end equal to the end of the text is allowed: the line "abc" of the text "abc" ends
        // exactly there.
        EXPECT_LE(units + line.size(), row.text.data() + row.text.size());
    }
}

// CR LF counts as one break and a CR or LF alone as one too, so "a\r\r\n" has two breaks and three
// lines. The cut at the NUL comes first: "a\r\n\0b" is split as "a\r\n".
INSTANTIATE_TEST_SUITE_P(Ordinary, ClipboardPaste, ::testing::Values(
    PasteCase{"EmptyTextNoLines", u"", 0, {}},
    PasteCase{"OneLine", u"abc", 0, {u"abc"}},
    PasteCase{"FinalBreakGivesEmptyLine", u"a\r\nb\r\n", 0, {u"a", u"b", u""}},
    PasteCase{"CrLfAlone", u"\r\n", 0, {u"", u""}},
    PasteCase{"EachBreak", u"a\rb\nc\r\nd", 0, {u"a", u"b", u"c", u"d"}},
    PasteCase{"LfCrIsTwoBreaks", u"a\n\rb", 0, {u"a", u"", u"b"}},
    PasteCase{"CrCrLf", u"a\r\r\n", 0, {u"a", u"", u""}},
    PasteCase{"SeparatorIsNoBreak", u"a\u2028b", 0, {u"a\u2028b"}},
    PasteCase{"CutAtNul", u"a\r\nb\0c\r\nd"s, 0, {u"a", u"b"}},
    PasteCase{"NulFirst", u"\0abc"s, 0, {}},
    PasteCase{"NulAfterBreak", u"a\r\n\0b"s, 0, {u"a", u""}}),
    RowName{});

// In mode 1 a final break ends the last line instead of opening another, so "a\r\nb\r\n" gives two
// lines, not three.
INSTANTIATE_TEST_SUITE_P(BlockModes, ClipboardPaste, ::testing::Values(
    PasteCase{"WholeLinesDropFinalEmpty", u"a\r\nb\r\n", 1, {u"a", u"b"}},
    PasteCase{"WholeLinesDropAfterLf", u"a\n", 1, {u"a"}},
    PasteCase{"WholeLinesWithoutFinalBreak", u"a\r\nb", 1, {u"a", u"b"}},
    PasteCase{"WholeLinesOnlyBreak", u"\r\n", 1, {u""}},
    PasteCase{"WholeLinesEmpty", u"", 1, {}},
    PasteCase{"WholeLinesBreakBeforeNul", u"a\r\n\0b"s, 1, {u"a"}},
    PasteCase{"ColumnTakenAsOrdinary", u"a\r\nb\r\n", 2, {u"a", u"b", u""}},
    PasteCase{"ModeThreeInsertsNothing", u"a\r\nb", 3, {}},
    PasteCase{"ModeByteMaximum", u"a", 255, {}},
    PasteCase{"NegativeMode", u"a", -1, {}}),
    RowName{});

// Copy then paste into an emptied pane gives the same lines, for lines without CR, LF or NUL
// (one empty line copies nothing at all).
TEST(ClipboardRoundTrip, PasteGivesBackCopiedLines) {
    for (const LineList& lines : {LineList{u"a", u"b"}, LineList{u"", u""}, LineList{u"x", u"", u""},
                                  LineList{u"\u2028", u"\U0001F600 \xD800"}, LineList{u"only"}}) {
        const auto views = viewsOf(lines);
        // The split lines point into this text, so it is kept in a variable that outlives them.
        const std::u16string text = joinForClipboard(views);
        EXPECT_EQ(owned(splitPasted(text, 0)), lines);
    }
}

}  // namespace
}  // namespace twinlex::documents::testing

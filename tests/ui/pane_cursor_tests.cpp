// The caret's motions without a widget: tables of text, start, motions and where the caret and
// the anchor end. Columns are 10 pixels wide here, so a kept x shows as a kept column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ui/pane/PaneCharClasses.h"
#include "ui/pane/PaneCursor.h"
#include "ui/pane/PaneText.h"

namespace pane {
// gtest finds PrintTo through the namespace of its argument, so it has to stand in pane and not in
// the unnamed namespace below. Without it a failed comparison shows a Position as raw bytes.
void PrintTo(const Position& p, std::ostream* os) {
    *os << "(line " << p.line << ", column " << p.column << ")";
}
}  // namespace pane

namespace {

using pane::Motion;
using pane::PaneCursor;
using pane::PaneText;
using pane::Position;
using Lines = std::vector<std::u16string>;

// Stands in for a widget's layout. A row number is used directly as a line number, so there is no
// wrapping, and a column turned into x and back is the same column if the line is long enough to
// hold it.
class FixedColumns final : public pane::RowGeometry {
public:
    explicit FixedColumns(const PaneText& text) : text_(text) {}
    double xOf(std::size_t, std::size_t column) override { return 10.0 * double(column); }
    std::size_t columnAt(std::size_t row, double x) override {
        return std::min(text_.lineLength(row), std::size_t(std::lround(x / 10)));
    }

private:
    // A reference, so line lengths are read from the text as it is now, after any reset; the text
    // must outlive this object.
    const PaneText& text_;
};

// A cursor over its own text, with columns 10 pixels wide.
struct Editor {
    // The body runs after the members are built, so cursor and columns are bound to a text that is
    // still empty. Positions can be set only once this has filled it.
    explicit Editor(const Lines& lines) { text.reset(twinlex::ItemList::copyOf(lines)); }
    // Must stay declared before cursor and columns: members are built in declaration order, and
    // both take the text in their initialisers.
    PaneText text;
    PaneCursor cursor{text, pane::unicodeCharClasses()};
    FixedColumns columns{text};
};

// Column 14 starts "gamma"; line 2 holds a surrogate pair (1-2), a space and a no-break space
// (4-5) and a combining mark (7); line 3 starts with a tab.
const Lines kText = {u"alpha beta_2  gamma(x+y)", u"", u"x\U0001F600y \u00A0e\u0301t",
                     u"\tlast line"};
constexpr std::size_t kPage = 3;

struct Case {
    const char* name;
    Position start;
    std::vector<Motion> motions;
    Position caret;
    // Last and with a default, so a row names its lines only when kText does not suit it. An
    // explicit {} means no lines at all, as in an_empty_pane_goes_nowhere.
    Lines lines = kText;
};

// Plays all the motions on one cursor, so a column kept by one vertical move is still there for
// the next. Each call builds its own Editor, so no state passes between cases.
Position moved(const Case& c) {
    Editor e(c.lines);
    e.cursor.set(c.start, c.start);
    for (const Motion motion : c.motions) e.cursor.move(motion, false, e.columns, kPage);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a Position.
    EXPECT_EQ(e.cursor.anchor(), e.cursor.caret()) << "a plain move leaves no selection";
    return e.cursor.caret();
}

// gtest wants test names that are unique within a table and made of letters, digits and
// underscores, so the name of each row has to keep to that. A template, so it serves every table
// whose struct has a name.
struct NameOf {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        return row.param.name;
    }
};

class CursorMotion : public ::testing::TestWithParam<Case> {};

// Compares the caret only; moved() has already checked that the anchor went with it.
TEST_P(CursorMotion, EndsWhereTheKeysWould) { EXPECT_EQ(moved(GetParam()), GetParam().caret); }

INSTANTIATE_TEST_SUITE_P(
    Characters, CursorMotion,
    ::testing::Values(
        Case{"right", {0, 0}, {Motion::NextChar}, {0, 1}},
        Case{"right_steps_over_a_surrogate_pair", {2, 1}, {Motion::NextChar}, {2, 3}},
        Case{"left_steps_over_a_surrogate_pair", {2, 3}, {Motion::PreviousChar}, {2, 1}},
        Case{"a_combining_mark_is_a_unit_of_its_own", {2, 7}, {Motion::NextChar}, {2, 8}},
        Case{"right_at_a_line_end_goes_to_the_next_line", {0, 24}, {Motion::NextChar}, {1, 0}},
        Case{"left_at_a_line_start_goes_to_the_end_before", {2, 0}, {Motion::PreviousChar}, {1, 0}},
        Case{"right_at_the_end_stays", {3, 10}, {Motion::NextChar}, {3, 10}},
        Case{"left_at_the_start_stays", {0, 0}, {Motion::PreviousChar}, {0, 0}},
        Case{"lone_surrogates_are_single_steps", {0, 1}, {Motion::NextChar, Motion::NextChar},
             {0, 3}, Lines{std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}}},
        Case{"an_empty_pane_goes_nowhere", {0, 0},
             {Motion::NextChar, Motion::PreviousWord, Motion::LineDown, Motion::PageUp,
              Motion::DocumentEnd},
             {0, 0}, {}}),
    NameOf());

// Next word passes the rest of the word and then the spaces: from 6 over "beta_2" to 12, over two
// spaces to 14. From "gamma" four moves stop at 19, 20, 21 and 22, as each bracket, letter and
// sign is its own run. A line break stops a move too: (0,24), (1,0), (2,0).
INSTANTIATE_TEST_SUITE_P(
    Words, CursorMotion,
    ::testing::Values(
        Case{"next_word_skips_the_spaces_after", {0, 0}, {Motion::NextWord}, {0, 6}},
        Case{"underscores_and_digits_are_in_words", {0, 6}, {Motion::NextWord}, {0, 14}},
        Case{"punctuation_is_a_word_of_its_own", {0, 14},
             {Motion::NextWord, Motion::NextWord, Motion::NextWord, Motion::NextWord},
             {0, 22}},
        Case{"surrogates_and_marks_are_in_words_and_nbsp_is_space", {2, 0},
             {Motion::NextWord, Motion::NextWord}, {2, 9}},
        Case{"next_word_at_a_line_end_goes_to_the_next_line", {0, 24},
             {Motion::NextWord, Motion::NextWord}, {2, 0}},
        Case{"next_word_at_the_end_stays", {3, 10}, {Motion::NextWord}, {3, 10}},
        Case{"previous_word_from_inside_a_word", {0, 9}, {Motion::PreviousWord}, {0, 6}},
        Case{"previous_word_skips_the_spaces_before", {0, 14}, {Motion::PreviousWord}, {0, 6}},
        Case{"previous_word_over_spaces_and_a_pair", {2, 6}, {Motion::PreviousWord}, {2, 0}},
        Case{"previous_word_over_a_leading_tab", {3, 1}, {Motion::PreviousWord}, {3, 0}},
        Case{"previous_word_at_a_line_start_goes_to_the_end_before", {2, 0},
             {Motion::PreviousWord, Motion::PreviousWord}, {0, 24}},
        Case{"previous_word_at_the_start_stays", {0, 0}, {Motion::PreviousWord}, {0, 0}}),
    NameOf());

// Down and up from column 20 keep x at 200: the columns are 0, 9, 10, 9, 0 and 20 again. In the
// last row the step left goes from (2,9) to (2,8) and makes x 80, so two moves up pass (1,0) and
// end at (0,8).
INSTANTIATE_TEST_SUITE_P(
    Lines, CursorMotion,
    ::testing::Values(
        Case{"end", {2, 5}, {Motion::LineEnd}, {2, 9}},
        Case{"home", {2, 5}, {Motion::LineStart}, {2, 0}},
        Case{"document_end", {2, 5}, {Motion::DocumentEnd}, {3, 10}},
        Case{"document_start", {2, 5}, {Motion::DocumentStart}, {0, 0}},
        Case{"up_on_the_first_line_goes_to_its_start", {0, 7}, {Motion::LineUp}, {0, 0}},
        Case{"down_on_the_last_line_goes_to_its_end", {3, 3}, {Motion::LineDown}, {3, 10}},
        Case{"down_to_an_empty_line", {0, 7}, {Motion::LineDown}, {1, 0}},
        Case{"down_and_up_keep_the_column_across_short_lines", {0, 20},
             {Motion::LineDown, Motion::LineDown, Motion::LineDown, Motion::LineUp,
              Motion::LineUp, Motion::LineUp},
             {0, 20}},
        Case{"a_sideways_move_forgets_the_column", {0, 20},
             {Motion::LineDown, Motion::LineDown, Motion::PreviousChar, Motion::LineUp,
              Motion::LineUp},
             {0, 8}}),
    NameOf());

// Ten lines, a short one at 3; pages of three rows.
const Lines kTen = {u"line 0", u"line 1", u"line 2", u"ab", u"line 4",
                    u"line 5", u"line 6", u"line 7", u"line 8", u"line 9"};

// A page that would pass the end stops on the last line and keeps the column; only a page begun on
// that line goes to its end. The shared column: from (0,5) down to (3,2), the end of "ab", up to
// (2,5), then a page up stops at (0,5).
INSTANTIATE_TEST_SUITE_P(
    Pages, CursorMotion,
    ::testing::Values(
        Case{"page_down", {0, 2}, {Motion::PageDown}, {3, 2}, kTen},
        Case{"page_down_stops_at_the_last_line", {8, 2}, {Motion::PageDown}, {9, 2}, kTen},
        Case{"page_down_on_the_last_line_goes_to_its_end", {9, 2}, {Motion::PageDown}, {9, 6},
             kTen},
        Case{"page_up_stops_at_the_first_line", {1, 4}, {Motion::PageUp}, {0, 4}, kTen},
        Case{"page_up_on_the_first_line_goes_to_its_start", {0, 4}, {Motion::PageUp}, {0, 0},
             kTen},
        Case{"pages_keep_the_column_across_a_short_line", {0, 4},
             {Motion::PageDown, Motion::PageDown}, {6, 4}, kTen},
        Case{"pages_and_lines_share_the_column", {0, 5},
             {Motion::PageDown, Motion::LineUp, Motion::PageUp}, {0, 5}, kTen}),
    NameOf());

// ---- Selecting ------------------------------------------------------------------------------

struct SelectCase {
    const char* name;
    // The caret comes before the anchor, as in set(), and may lie on either side of it; the tables
    // use both orders.
    Position caret;
    Position anchor;
    Motion motion;
    // True when the move extends the selection, as with Shift held: the anchor then stays. False
    // lets the move drop the selection.
    bool extend;
    Position caretAfter;
    Position anchorAfter;
};

class CursorSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(CursorSelect, ExtendKeepsTheAnchorAndAMoveCollapses) {
    const SelectCase& c = GetParam();
    Editor e(kText);
    e.cursor.set(c.caret, c.anchor);
    e.cursor.move(c.motion, c.extend, e.columns, kPage);
    EXPECT_EQ(e.cursor.caret(), c.caretAfter);
    EXPECT_EQ(e.cursor.anchor(), c.anchorAfter);
    // A selection exists exactly when caret and anchor differ, so the expected answer follows from
    // the two places and needs no field.
    EXPECT_EQ(e.cursor.hasSelection(), c.caretAfter != c.anchorAfter);
}

// Without extend, a step left or right only goes to that end of the selection: from caret 1 and
// anchor 5, right gives 5, not 2. The ends are ordered by line first, so left from (2,0) with the
// anchor at (0,5) gives (0,5). Word and line moves start from the caret instead.
INSTANTIATE_TEST_SUITE_P(
    Moves, CursorSelect,
    ::testing::Values(
        SelectCase{"shift_right", {0, 1}, {0, 1}, Motion::NextChar, true, {0, 2}, {0, 1}},
        SelectCase{"shift_left_over_a_pair_keeps_a_backward_anchor", {2, 3}, {2, 6},
                   Motion::PreviousChar, true, {2, 1}, {2, 6}},
        SelectCase{"shift_down_across_lines", {0, 3}, {0, 0}, Motion::LineDown, true, {1, 0},
                   {0, 0}},
        SelectCase{"shift_page_down", {0, 3}, {0, 3}, Motion::PageDown, true, {3, 3}, {0, 3}},
        SelectCase{"shift_ctrl_end", {2, 1}, {2, 1}, Motion::DocumentEnd, true, {3, 10}, {2, 1}},
        SelectCase{"right_collapses_to_the_selection_end", {0, 1}, {0, 5}, Motion::NextChar,
                   false, {0, 5}, {0, 5}},
        SelectCase{"left_collapses_to_the_selection_start", {2, 0}, {0, 5}, Motion::PreviousChar,
                   false, {0, 5}, {0, 5}},
        SelectCase{"a_word_move_goes_on_from_the_caret", {0, 1}, {0, 3}, Motion::NextWord, false,
                   {0, 6}, {0, 6}},
        SelectCase{"down_drops_the_selection", {0, 3}, {0, 0}, Motion::LineDown, false, {1, 0},
                   {1, 0}}),
    NameOf());

// ---- What a double-click selects ------------------------------------------------------------

struct WordCase {
    const char* name;
    Position at;
    Position from;
    // One past the last unit, so from equal to to means that nothing is selected.
    Position to;
};

class CursorWordAt : public ::testing::TestWithParam<WordCase> {};

TEST_P(CursorWordAt, SelectsTheWordOrOneUnit) {
    const WordCase& c = GetParam();
    // The Editor is a temporary that is gone after this statement; auto without a reference keeps
    // the result itself for the checks below.
    const auto [from, to] = Editor(kText).cursor.wordAt(c.at);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
}

// At a line's end the word before it is taken: (3,10) gives 6 to 10. After the closing bracket at
// (0,24) there is no such word and the range is empty. Of the two spaces at 12 and 13 only the one
// asked for is selected, and a place inside a surrogate pair, (2,2), still gives the whole word 0
// to 4.
INSTANTIATE_TEST_SUITE_P(
    Places, CursorWordAt,
    ::testing::Values(
        WordCase{"inside_a_word", {0, 8}, {0, 6}, {0, 12}},
        WordCase{"at_a_word_start", {0, 6}, {0, 6}, {0, 12}},
        WordCase{"a_space_alone", {0, 12}, {0, 12}, {0, 13}},
        WordCase{"a_punctuation_unit_alone", {0, 19}, {0, 19}, {0, 20}},
        WordCase{"the_word_ending_at_the_line_end", {3, 10}, {3, 6}, {3, 10}},
        WordCase{"nothing_after_punctuation_at_the_line_end", {0, 24}, {0, 24}, {0, 24}},
        WordCase{"a_word_with_a_surrogate_pair", {2, 2}, {2, 0}, {2, 4}},
        WordCase{"a_word_with_a_combining_mark", {2, 9}, {2, 6}, {2, 9}},
        WordCase{"an_empty_line", {1, 0}, {1, 0}, {1, 0}}),
    NameOf());

}  // namespace

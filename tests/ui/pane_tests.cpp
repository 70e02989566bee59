// The editor pane, offscreen, driven as a user drives it: its lines, editing keys, undo, mouse
// and keyboard selection, the clipboard, the caret the run sets, its look and what screen
// readers see.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QAccessible>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/pane/Pane.h"

using twinlex::Caret;
using twinlex::ItemList;
using Lines = std::vector<std::u16string>;

namespace twinlex {
void PrintTo(const Caret& caret, std::ostream* os) {
    *os << "(column " << caret.column << ", line " << caret.line << ")";
}
}  // namespace twinlex

namespace {

// Exposes the clipboard hooks Ctrl+C and Ctrl+V go through.
class TestPane : public Pane {
public:
    using Pane::createMimeDataFromSelection;
    using Pane::insertFromMimeData;
};

ItemList listOf(const Lines& lines) { return ItemList::copyOf(lines); }

Lines numbered(std::size_t count) {
    Lines lines;
    lines.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string text = "line " + std::to_string(i) + std::string(i % 7, '.');
        // The text is plain ASCII, so widening it char by char to UTF-16 is exact.
        lines.emplace_back(text.begin(), text.end());
    }
    return lines;
}

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

// Lines as readable text, every unit outside printable ASCII as \uXXXX, so a failing
// comparison shows both sides.
std::string describe(const twinlex::Item& line) {
    std::string out = "\"";
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t unit = line[i];
        if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
            out += char(unit);
        } else {
            // Room for the longest escape: a backslash, the u, four hex digits for the largest
            // unit 0xFFFF, and the closing NUL make 7.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
            out += escape;
        }
    }
    return out + "\"";
}

// No lines gives [] while one empty line gives [""], so comparing two descriptions also tells
// those two states apart.
std::string describe(const ItemList& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.count(); ++i) out += (i ? ", " : "") + describe(lines.get(i));
    return out + "]";
}

// Goes through the ItemList overload, so the expected and the actual side of a comparison are
// formatted by the same code.
std::string describe(const Lines& lines) { return describe(listOf(lines)); }

// Names each row of a table after its `name`.
struct NameOf {
    // Works for any row type with a `name` member. GoogleTest accepts letters, digits and
    // underscores in these names and wants them unique within a suite, so a new row needs a name
    // of that kind.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

// Gives the widget a fixed size, on which the tests that count visible rows or click by pixel
// build, and waits until the window is really exposed. The ASSERT needs a void function, and when
// it fails it returns from this helper, not from the test that called it.
void show(QWidget& widget) {
    widget.resize(600, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// Key focus depends on the window being active, so the tests that send keys to a focused widget or
// check hasFocus() wait here for the activation as well as for the exposure.
void showActive(QWidget& window) {
    show(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A pane shown with the focus, holding `lines`.
void showFocused(Pane& pane, const Lines& lines) {
    // The lines go in before the window appears. setLines also empties the undo history, so a test
    // starts from an unmodified pane and what it then finds to undo comes from its own keys.
    pane.setLines(listOf(lines));
    showActive(pane);
    pane.setFocus();
}

// Kept as a fraction on purpose: rounded to whole pixels, the error would add up over the 80, 400
// or 15 million columns some tests multiply it by. One character stands for all because the pane's
// font has a fixed pitch, which PaneLook checks.
qreal charWidth(const Pane& pane) { return QFontMetricsF(pane.font()).horizontalAdvance(QChar(u'M')); }

// The viewport point between column `caret.column - 1` and `caret.column` of a row on screen
// (plain ASCII rows, no horizontal scroll).
QPoint pointOf(const Pane& pane, Caret caret) {
    // Caret lines count from 1 and rows from 0. The line must not lie above the first visible row,
    // or the row turns negative and the point falls outside the viewport.
    const int row = int(caret.line - 1 - pane.firstVisibleRow());
    // The 4 is the left margin before the first character, and 0.5 rounds to the nearest pixel.
    // With characters 8 pixels wide, column 8 gives 4 + 8 * 7 = 60. The y is the middle of the
    // row, as far as possible from its neighbours.
    return {int(4 + charWidth(pane) * qreal(caret.column - 1) + 0.5),
            row * pane.rowHeight() + pane.rowHeight() / 2};
}

// Selects as a user does: the plain click sets the anchor at `from` and the Shift+click moves the
// other end to `to`. `to` may come before `from`, which gives a backward selection with the caret
// at its start. Both places must be on screen, because pointOf does not scroll.
void select(Pane& pane, Caret from, Caret to) {
    pane.setCaret(from);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, pointOf(pane, from));
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf(pane, to));
}

// Copies unit by unit with the length of the QString, so NULs and lone surrogates reach the
// comparison unchanged.
std::u16string textOf(const QString& text) { return text.toStdU16String(); }

// ---- Lines come back exactly ----------------------------------------------------------------

struct RoundTrip {
    const char* name;
    Lines lines;
};

// Rows chosen for units that text widgets tend to change or split at: U+2029 is what Qt's own text
// documents put between paragraphs, and their plain text turns a no-break space into a space. Here
// each of them is ordinary content of one line and must come back as it went in.
std::vector<RoundTrip> roundTrips() {
    std::u16string longLine;
    // Every third unit is a paragraph separator and the rest run through the letters, so a line
    // cut or shifted somewhere in its 5000 units shows up in the comparison.
    for (int i = 0; i < 5000; ++i) longLine += char16_t(i % 3 == 0 ? 0x2029 : u'a' + i % 26);
    return {
        {"plain", {u"alpha", u"beta", u"gamma"}},
        {"empty_lines", {u"", u"a", u"", u""}},
        {"nul", {units({u'a', 0, u'b'}), units({0}), units({0, 0})}},
        {"lone_surrogates",
         {units({0xD800}), units({u'x', 0xDC00, u'y'}), units({0xDBFF, 0xDFFF}),
          units({0xDFFF, 0xDBFF})}},
        {"nbsp_and_line_separator", {u"a\u00A0b", u"c\u2028d", u"\u2028", u"\u00A0"}},
        {"paragraph_separator", {u"a\u2029b", u"\u2029", u"\u2029\u2029x\u2029", u"end\u2029"}},
        {"controls",
         {units({u'a', u'\r', u'b'}), units({u'c', u'\n', u'd'}), units({1, 7, 8, 0x1B, 0x7F}),
          units({0x85, 0x9F}), u"\uFDD0\uFDD1\uFEFF"}},
        {"tabs_and_spaces", {u"\tindent", u"  ", u" trailing "}},
        {"long_line", {longLine, u"after"}},
    };
}

class PaneRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The lines are read once before the window is shown and once after, so neither reading them nor
// laying them out for the screen may alter them.
TEST_P(PaneRoundTrip, SetLinesGivesThemBack) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
    EXPECT_EQ(pane.lineCount(), GetParam().lines.size());
    show(pane);
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
}

TEST_P(PaneRoundTrip, AnEditElsewhereKeepsEveryOtherLine) {
    Pane pane;
    showFocused(pane, GetParam().lines);
    // Ctrl+End and Return open a new last line whatever the row holds, even when the last line is
    // empty or ends in a separator. The "z" then stands alone on it, so the expected text is the
    // original plus one line.
    QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_Return);
    QTest::keyClicks(&pane, QStringLiteral("z"));
    Lines expected = GetParam().lines;
    expected.push_back(u"z");
    EXPECT_EQ(describe(pane.lines()), describe(expected));
    EXPECT_TRUE(pane.isModified());

    while (pane.isUndoAvailable()) pane.undo();
    // The loop above runs until nothing is left to undo, so this check does not depend on how many
    // steps Return and the typed letter make. Back at the start, the pane must also count as
    // unmodified again.
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
    EXPECT_FALSE(pane.isModified());
}

// Copies the whole text through the hook that builds the clipboard data. The break goes between
// lines and not after the last one: "a" and "b" give a, CR, LF, b. Separators and stray CR or LF
// units inside a line are copied as they are.
TEST_P(PaneRoundTrip, SelectAllAndCopyGivesTheLinesJoinedByCrLf) {
    TestPane pane;
    pane.setLines(listOf(GetParam().lines));
    pane.selectAllLines();
    std::u16string joined;
    for (std::size_t i = 0; i < GetParam().lines.size(); ++i)
        joined += (i ? u"\r\n" : u"") + GetParam().lines[i];
    // The hook returns a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(describe(textOf(mime->text())), describe(joined));
}

INSTANTIATE_TEST_SUITE_P(Lines, PaneRoundTrip, ::testing::ValuesIn(roundTrips()), NameOf());

// ---- No lines is not one empty line ---------------------------------------------------------

struct EmptyState {
    const char* name;
    Lines lines;
    // Written out by hand, not taken from `lines`, so lineCount() is checked against a number of
    // its own.
    std::size_t count;
};

class PaneEmptyStates : public ::testing::TestWithParam<EmptyState> {};

// A pane with no lines and a pane with one empty line look alike on screen but report 0 and 1. The
// count must be right before the pane has been shown and must survive the showing, with the caret
// at the start in each case.
TEST_P(PaneEmptyStates, KeepTheirLineCountHiddenAndShown) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    EXPECT_EQ(pane.lineCount(), GetParam().count);
    show(pane);
    EXPECT_EQ(pane.lineCount(), GetParam().count);
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
    EXPECT_EQ(pane.caret(), Caret{});
}

INSTANTIATE_TEST_SUITE_P(Lines, PaneEmptyStates,
                         ::testing::Values(EmptyState{"no_lines", {}, 0},
                                           EmptyState{"one_empty_line", {u""}, 1},
                                           EmptyState{"two_empty_lines", {u"", u""}, 2}),
                         NameOf());

// The pane starts with one empty line, and typing a character and deleting it does not lead back
// to that state but to no lines at all. The earlier state is reachable through undo, which
// restores the recorded lines instead of deriving them from the empty text.
TEST(PaneEmpty, TextTheUserLeftEmptyCountsAsNoLines) {
    Pane pane;
    showFocused(pane, {u""});
    QTest::keyClicks(&pane, QStringLiteral("x"));
    QTest::keyClick(&pane, Qt::Key_Backspace);
    EXPECT_EQ(pane.lineCount(), 0u);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{}));
    // Undo brings back exactly what was there: one empty line.
    pane.undo();
    // Two undos, because the typed character and the Backspace are different kinds of edit: the
    // first brings back "x", the second the single empty line.
    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u""}));
}

// ---- Editing keys ---------------------------------------------------------------------------

struct EditCase {
    // One edit and its full outcome. Carets are written {column, line}, both counted from 1, and a
    // column counts UTF-16 units. A selection runs from `from` to `to` in either direction.
    const char* name;
    Lines before;
    Caret from;  // the caret, or the selection's anchor
    Caret to;    // the selection's end; (0, 0): no selection
    // A plain function pointer, so `keys` is one of the helpers below and can carry no state of
    // its own.
    void (*keys)(QWidget*);
    Lines after;
    Caret caretAfter;
};

void typeX(QWidget* w) { QTest::keyClicks(w, QStringLiteral("X")); }
void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
void backspace(QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }
void del(QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }

class PaneEdit : public ::testing::TestWithParam<EditCase> {};

// Runs one row: place the caret or select, press the key, compare lines and caret, then undo once
// and redo once. One undo has to restore the text exactly and leave nothing more to undo, even
// where the key replaced a selection, which is a removal and an insertion together.
TEST_P(PaneEdit, ChangesTheLinesAndUndoesInOneStep) {
    const EditCase& c = GetParam();
    Pane pane;
    showFocused(pane, c.before);
    // Positions start at 1, so {0, 0} can never be a real end of a selection and serves as the
    // mark for none.
    if (c.to == Caret{0, 0})
        pane.setCaret(c.from);
    else
        select(pane, c.from, c.to);
    c.keys(&pane);
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
    EXPECT_EQ(pane.caret(), c.caretAfter);
    EXPECT_FALSE(pane.hasSelection());

    // Backspace at the very start and Delete at the very end change nothing, and then no undo step
    // may appear. Those rows stop here, since there is nothing to undo or redo.
    const bool changed = c.after != c.before;
    EXPECT_EQ(pane.isUndoAvailable(), changed);
    if (!changed) return;
    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(c.before));
    EXPECT_FALSE(pane.isUndoAvailable()) << "the edit took more than one undo";
    pane.redo();
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
    EXPECT_EQ(pane.caret(), c.caretAfter);
}

// Two rows traced. "a\U0001F600b" is four units, so column 4 lies before the b, and Backspace
// takes both halves of the pair, leaving "ab" with the caret at 2. Selecting {2, 1} to {2, 2} in
// "abc", "def" covers "bc", the break and "d", so typing X leaves "a" + "X" + "ef" with the caret
// at 3. Deleting the last character of the text leaves no lines, and Enter in a pane with no lines
// makes two.
INSTANTIATE_TEST_SUITE_P(
    Keys, PaneEdit,
    ::testing::Values(
        EditCase{"type_at_start", {u"abc"}, {1, 1}, {0, 0}, typeX, {u"Xabc"}, {2, 1}},
        EditCase{"type_in_middle", {u"abc"}, {2, 1}, {0, 0}, typeX, {u"aXbc"}, {3, 1}},
        EditCase{"type_at_end", {u"abc"}, {4, 1}, {0, 0}, typeX, {u"abcX"}, {5, 1}},
        EditCase{"type_into_no_lines", {}, {1, 1}, {0, 0}, typeX, {u"X"}, {2, 1}},
        EditCase{"enter_at_start", {u"abc", u"d"}, {1, 1}, {0, 0}, enter, {u"", u"abc", u"d"}, {1, 2}},
        EditCase{"enter_in_middle", {u"abc", u"d"}, {2, 1}, {0, 0}, enter, {u"a", u"bc", u"d"}, {1, 2}},
        EditCase{"enter_at_end", {u"abc", u"d"}, {4, 1}, {0, 0}, enter, {u"abc", u"", u"d"}, {1, 2}},
        EditCase{"enter_into_no_lines", {}, {1, 1}, {0, 0}, enter, {u"", u""}, {1, 2}},
        EditCase{"backspace_at_start_joins", {u"abc", u"def"}, {1, 2}, {0, 0}, backspace,
                 {u"abcdef"}, {4, 1}},
        EditCase{"backspace_in_middle", {u"abc", u"def"}, {3, 2}, {0, 0}, backspace, {u"abc", u"df"},
                 {2, 2}},
        EditCase{"backspace_at_end", {u"abc", u"def"}, {4, 2}, {0, 0}, backspace, {u"abc", u"de"},
                 {3, 2}},
        EditCase{"backspace_at_the_very_start", {u"abc"}, {1, 1}, {0, 0}, backspace, {u"abc"}, {1, 1}},
        EditCase{"backspace_removes_a_surrogate_pair", {u"a\U0001F600b"}, {4, 1}, {0, 0}, backspace,
                 {u"ab"}, {2, 1}},
        EditCase{"delete_at_start", {u"abc", u"def"}, {1, 2}, {0, 0}, del, {u"abc", u"ef"}, {1, 2}},
        EditCase{"delete_in_middle", {u"abc", u"def"}, {2, 1}, {0, 0}, del, {u"ac", u"def"}, {2, 1}},
        EditCase{"delete_at_end_joins", {u"abc", u"def"}, {4, 1}, {0, 0}, del, {u"abcdef"}, {4, 1}},
        EditCase{"delete_at_the_very_end", {u"abc"}, {4, 1}, {0, 0}, del, {u"abc"}, {4, 1}},
        EditCase{"delete_keeps_special_units", {units({0, 0x2029, 0xD800})}, {2, 1}, {0, 0}, del,
                 {units({0, 0xD800})}, {2, 1}},
        EditCase{"delete_the_only_character", {u"x"}, {1, 1}, {0, 0}, del, {}, {1, 1}},
        EditCase{"type_over_a_selection", {u"abc", u"def"}, {2, 1}, {2, 2}, typeX, {u"aXef"},
                 {3, 1}},
        EditCase{"enter_over_a_selection", {u"abc", u"def"}, {2, 1}, {2, 2}, enter,
                 {u"a", u"ef"}, {1, 2}},
        EditCase{"backspace_over_a_selection", {u"abc", u"def"}, {2, 1}, {2, 2}, backspace,
                 {u"aef"}, {2, 1}},
        EditCase{"delete_over_a_backward_selection", {u"abc", u"def"}, {2, 2}, {2, 1}, del,
                 {u"aef"}, {2, 1}}),
    NameOf());

// Builds three undo steps out of eleven edits. The typed " one two" is one step, spaces included.
// The two Backspaces form the second, as another kind of edit, and the ">" the third, because Home
// moved the caret in between.
TEST(PaneUndo, TypingIsOneStepUntilTheCaretMovesOrTheKindOfEditChanges) {
    Pane pane;
    showFocused(pane, {u"start"});
    QTest::keyClick(&pane, Qt::Key_End);
    QTest::keyClicks(&pane, QStringLiteral(" one two"));
    QTest::keyClick(&pane, Qt::Key_Backspace);
    QTest::keyClick(&pane, Qt::Key_Backspace);
    QTest::keyClick(&pane, Qt::Key_Home);
    QTest::keyClicks(&pane, QStringLiteral(">"));
    ASSERT_EQ(describe(pane.lines()), describe(Lines{u">start one t"}));

    // The text after each undo in turn: without the ">", then with both deleted letters back at
    // once, then as it was before any typing.
    const Lines steps[] = {{u"start one t"}, {u"start one two"}, {u"start"}};
    for (const Lines& expected : steps) {
        pane.undo();
        EXPECT_EQ(describe(pane.lines()), describe(expected));
    }
    EXPECT_FALSE(pane.isUndoAvailable());
    while (pane.isRedoAvailable()) pane.redo();
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u">start one t"}));
    // Redo puts the caret back too: after the ">" that was typed last.
    EXPECT_EQ(pane.caret(), (Caret{2, 1}));
}

// setLines leaves the caret at the start, so the typed b lands before the a and the redone text is
// "ba". Ctrl+Z undoes and Ctrl+Shift+Z redoes.
TEST(PaneUndo, KeysAndTheContextMenuReachUndoAndRedo) {
    Pane pane;
    showFocused(pane, {u"a"});
    QTest::keyClicks(&pane, QStringLiteral("b"));
    QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"a"}));
    QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"ba"}));
    EXPECT_TRUE(pane.isUndoAvailable());
    EXPECT_FALSE(pane.isRedoAvailable());
}

// Pastes 200000 lines into the middle of "second" and undoes them in one step. The size makes work
// done per line on paste, undo or redo show up as a slow test.
TEST(PaneUndo, ABigPasteIsOneStepAndItsUndoLeavesTheRestAsItWas) {
    const Lines big = numbered(200000);
    const Lines before = {u"first", u"second", u"third"};
    Pane pane;
    showFocused(pane, before);
    pane.setCaret({4, 2});
    pane.insertLinesAtCaret(listOf(big));

    // The caret {4, 2} stands after "sec". The first pasted line joins that beginning, the last
    // one takes over the rest "ond", and the lines between go in whole. That makes 2 + 199998 + 2
    // = 200002 lines.
    Lines after = {u"first", u"sec" + big.front()};
    after.insert(after.end(), big.begin() + 1, big.end() - 1);
    after.push_back(big.back() + u"ond");
    after.push_back(u"third");
    EXPECT_EQ(pane.lineCount(), after.size());
    // Compared with == and not through describe, which would build and print a text of 200002
    // lines.
    EXPECT_TRUE(pane.lines() == listOf(after));
    EXPECT_EQ(pane.caret(), (Caret{big.back().size() + 1, big.size() + 1}));

    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(before));
    EXPECT_EQ(pane.caret(), (Caret{4, 2}));
    EXPECT_FALSE(pane.isUndoAvailable());
    pane.redo();
    EXPECT_TRUE(pane.lines() == listOf(after));
    // Editing inside the pasted lines after a redo still edits the right line.
    pane.setCaret({1, 100000});
    QTest::keyClicks(&pane, QStringLiteral("#"));
    EXPECT_EQ(describe(pane.lines().get(99999)), describe(u"#" + after[99999]));
}

// ---- Paste ----------------------------------------------------------------------------------

struct PasteCase {
    // One paste and its outcome. `pasted` is the list of lines as given to the pane, so a trailing
    // empty string stands for a break at the end of the pasted text.
    const char* name;
    Lines before;
    Caret at;
    Lines pasted;
    Lines after;
    Caret caretAfter;
};

class PanePaste : public ::testing::TestWithParam<PasteCase> {};

// Calls the insertion directly, on a pane that is never shown, so it depends on neither focus nor
// clipboard. The undo must take out what was pasted and nothing next to it, in one step.
TEST_P(PanePaste, IsOneUndoableEditThatUndoRemovesExactly) {
    const PasteCase& c = GetParam();
    Pane pane;
    pane.setLines(listOf(c.before));
    pane.setCaret(c.at);

    pane.insertLinesAtCaret(listOf(c.pasted));
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
    EXPECT_EQ(pane.caret(), c.caretAfter);
    EXPECT_TRUE(pane.isModified());

    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(c.before));
    EXPECT_FALSE(pane.isUndoAvailable()) << "the paste took more than one undo";
    pane.redo();
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
}

// In "inside_a_line" the caret {3, 1} splits "abcd" into "ab" and "cd", which become "abX" and
// "Ycd", with the caret after the Y at {2, 2}. In "special_units_at_a_line_end" four units follow
// the b, so the caret goes from column 2 to 6. The CR among them does not split the line, because
// a list of lines has been split already.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanePaste,
    ::testing::Values(
        PasteCase{"into_an_emptied_pane", {}, {1, 1}, {u"a", u"b\u2029c", u""},
                  {u"a", u"b\u2029c", u""}, {1, 3}},
        PasteCase{"inside_a_line", {u"abcd"}, {3, 1}, {u"X", u"Y"}, {u"abX", u"Ycd"}, {2, 2}},
        PasteCase{"one_line_inside_a_line", {u"abcd"}, {3, 1}, {u"XY"}, {u"abXYcd"}, {5, 1}},
        PasteCase{"special_units_at_a_line_end",
                  {u"a", u"b"},
                  {2, 2},
                  {units({0, 0xD800, 0x2029, u'\r'})},
                  {u"a", units({u'b', 0, 0xD800, 0x2029, u'\r'})},
                  {6, 2}},
        PasteCase{"next_to_separators",
                  {u"\u2029\u2029"},
                  {2, 1},
                  {u"\uFFFD", u"\u00A0"},
                  {u"\u2029\uFFFD", u"\u00A0\u2029"},
                  {2, 2}}),
    NameOf());

// A paste into a pane without lines must go in as an edit. Replacing the text the way setLines
// does would drop the history, and the second undo could no longer bring back the deleted "abc".
TEST(PanePaste, IntoAPaneTheUserEmptiedKeepsTheEarlierHistory) {
    Pane pane;
    showFocused(pane, {u"abc"});
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_Delete);
    ASSERT_EQ(pane.lineCount(), 0u);

    pane.insertLinesAtCaret(listOf({u"x\u2029", u"y"}));
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"x\u2029", u"y"}));
    pane.undo();
    EXPECT_EQ(pane.lineCount(), 0u);
    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"abc"}));
}

// Nothing to insert comes in two forms, an empty list and a single empty line. Both must leave the
// pane at 0 lines, not 1, and add no undo step.
TEST(PanePaste, EmptyInsertionChangesNothing) {
    for (const Lines& nothing : {Lines{}, Lines{u""}}) {
        Pane pane;
        pane.clearAll();
        pane.insertLinesAtCaret(listOf(nothing));
        EXPECT_EQ(pane.lineCount(), 0u) << describe(nothing);
        EXPECT_FALSE(pane.isUndoAvailable()) << describe(nothing);
    }
}

TEST(PanePaste, SplitsAtLineBreaksOnlyStopsAtNulAndFollowsTheBlockMode) {
    // CR LF, a lone LF and a lone CR each end a line, while U+2029 and U+FDD0 stay inside one. The
    // NUL ends the text, so the e after it is dropped. The last CR LF stands right before the NUL,
    // which is why an empty fifth line follows "d".
    const std::u16string text = units(
        {u'a', u'\r', u'\n', u'b', 0x2029, u'c', u'\n', 0xFDD0, u'\r', u'd', u'\r', u'\n', 0, u'e'});
    struct Mode {
        const char* mode;  // nullptr: no private format
        Lines lines;
    };
    // The byte decides how the same text goes in. "\0" acts like no private format and keeps the
    // empty last line, "\1" drops it, and with "\3" nothing is pasted.
    const Mode modes[] = {
        {nullptr, {u"a", u"b\u2029c", u"\uFDD0", u"d", u""}},
        {"\0", {u"a", u"b\u2029c", u"\uFDD0", u"d", u""}},
        {"\1", {u"a", u"b\u2029c", u"\uFDD0", u"d"}},
        {"\3", {}},
    };
    for (const Mode& m : modes) {
        TestPane pane;
        pane.clearAll();
        QMimeData mime;
        mime.setText(QString::fromStdU16String(text));
        // The length 1 is spelled out because "\0" measured as a C string has length 0, and the
        // format would then carry no byte at all.
        if (m.mode) mime.setData(Clipboard::blockModeMimeType(), QByteArray(m.mode, 1));
        pane.insertFromMimeData(&mime);
        EXPECT_EQ(describe(pane.lines()), describe(m.lines)) << (m.mode ? int(*m.mode) : -1);
    }
}

// ---- Clear-all and setLines empty the undo history ------------------------------------------

struct ResetCase {
    const char* name;
    // Lambdas without captures convert to this pointer, so each row can hold its own call.
    void (*reset)(Pane&);
    Lines after;
};

class PaneReset : public ::testing::TestWithParam<ResetCase> {};

// Ctrl+End, the typing and the undo bring the pane away from its fresh state first. Without them
// the checks after the reset would hold for a reset that does nothing.
TEST_P(PaneReset, EmptiesUndoAndModifiedAndPutsTheCaretAtTheStart) {
    Pane pane;
    showFocused(pane, {u"a", u"b"});
    QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&pane, QStringLiteral("typed"));
    pane.undo();
    ASSERT_TRUE(pane.isRedoAvailable());
    QTest::keyClicks(&pane, QStringLiteral("typed"));
    ASSERT_TRUE(pane.isUndoAvailable());
    ASSERT_TRUE(pane.isModified());

    GetParam().reset(pane);
    EXPECT_FALSE(pane.isUndoAvailable());
    EXPECT_FALSE(pane.isRedoAvailable());
    EXPECT_FALSE(pane.isModified());
    EXPECT_EQ(pane.caret(), Caret{});
    EXPECT_FALSE(pane.hasSelection());
    EXPECT_EQ(pane.firstVisibleRow(), 0u);
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().after));
    // The history is emptied, not switched off: the next typed text can be undone again.
    QTest::keyClicks(&pane, QStringLiteral("again"));
    EXPECT_TRUE(pane.isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PaneReset,
    ::testing::Values(ResetCase{"clear_all", [](Pane& p) { p.clearAll(); }, {}},
                      ResetCase{"set_lines",
                                [](Pane& p) { p.setLines(listOf({u"n1", u"n2"})); },
                                {u"n1", u"n2"}}),
    NameOf());

// ---- The caret the run sets -----------------------------------------------------------------

struct CaretCase {
    const char* name;
    Caret requested;
    Caret expected;
};

class PaneCaret : public ::testing::TestWithParam<CaretCase> {};

// The lines are 5, 0 and 3 units long, so the last valid columns are 6, 1 and 4, one past the last
// character. A pane never shown must clamp the same way as a shown one.
TEST_P(PaneCaret, ClampsToTheLinesHiddenAndShown) {
    const Lines lines = {u"first", u"", u"x\u2029y"};
    Pane hidden;
    hidden.setLines(listOf(lines));
    hidden.setCaret(GetParam().requested);
    EXPECT_EQ(hidden.caret(), GetParam().expected);

    Pane shown;
    shown.setLines(listOf(lines));
    show(shown);
    shown.setCaret(GetParam().requested);
    EXPECT_EQ(shown.caret(), GetParam().expected);
    EXPECT_FALSE(shown.hasSelection());
}

// The line is brought into range on its own and the column then against that line: {2, 99} becomes
// {2, 3} and keeps its column, {4, 2} on the empty line becomes {1, 2}, and {0, 0} rises to {1,
// 1}.
INSTANTIATE_TEST_SUITE_P(
    Positions, PaneCaret,
    ::testing::Values(CaretCase{"start", {1, 1}, {1, 1}},
                      CaretCase{"inside", {3, 1}, {3, 1}},
                      CaretCase{"after_last_character", {6, 1}, {6, 1}},
                      CaretCase{"column_past_the_end", {100, 1}, {6, 1}},
                      CaretCase{"empty_line", {4, 2}, {1, 2}},
                      CaretCase{"line_with_separator", {4, 3}, {4, 3}},
                      CaretCase{"line_past_the_end", {2, 99}, {2, 3}},
                      CaretCase{"zeroes", {0, 0}, {1, 1}}),
    NameOf());

TEST(PaneCaret, NoLinesLeaveTheCaretAtTheStart) {
    Pane pane;
    pane.clearAll();
    pane.setCaret({5, 5});
    EXPECT_EQ(pane.caret(), Caret{});
}

// The caret is set before the window exists on screen, so the pane has to scroll by the size it
// was given or catch up when it is shown.
TEST(PaneCaret, ACaretFarDownIsScrolledIntoViewOnAHiddenPaneToo) {
    const Lines lines = numbered(100000);
    Pane pane;
    pane.resize(600, 300);
    pane.setLines(listOf(lines));
    pane.setCaret({3, 90000});
    show(pane);
    const std::size_t top = pane.firstVisibleRow();
    EXPECT_LE(top, 89999u);
    EXPECT_GT(top + std::size_t(pane.viewport()->height() / pane.rowHeight()), 89999u);
}

// ---- Moving and selecting -------------------------------------------------------------------

struct MoveCase {
    // One key press and its outcome. An empty `selected` means that nothing may be selected
    // afterwards.
    const char* name;
    Caret start;
    int key;
    Qt::KeyboardModifiers mods;
    Caret caretAfter;
    std::u16string selected;  // the selection as copied (lines joined by CR LF)
};

class PaneMove : public ::testing::TestWithParam<MoveCase> {};

// The first line has 18 characters and so ends at column 19. The third holds a surrogate pair at
// columns 2 and 3, which makes its y column 4.
TEST_P(PaneMove, KeysMoveTheCaretAndShiftSelects) {
    const MoveCase& c = GetParam();
    TestPane pane;
    showFocused(pane, {u"alpha beta_2 gamma", u"", u"x\U0001F600y", u"last line"});
    pane.setCaret(c.start);
    QTest::keyClick(&pane, Qt::Key(c.key), c.mods);
    EXPECT_EQ(pane.caret(), c.caretAfter);
    std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
    // With nothing selected the hook may return null, which counts as the empty text here, so
    // plain moves and selecting ones share one check.
    EXPECT_EQ(describe(mime ? textOf(mime->text()) : u""), describe(c.selected));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PaneMove,
    ::testing::Values(
        MoveCase{"right", {1, 1}, Qt::Key_Right, {}, {2, 1}, u""},
        MoveCase{"right_at_line_end_goes_down", {19, 1}, Qt::Key_Right, {}, {1, 2}, u""},
        MoveCase{"right_steps_over_a_surrogate_pair", {2, 3}, Qt::Key_Right, {}, {4, 3}, u""},
        MoveCase{"left_at_line_start_goes_up", {1, 2}, Qt::Key_Left, {}, {19, 1}, u""},
        MoveCase{"shift_right", {1, 1}, Qt::Key_Right, Qt::ShiftModifier, {2, 1}, u"a"},
        MoveCase{"shift_down", {3, 1}, Qt::Key_Down, Qt::ShiftModifier, {1, 2},
                 u"pha beta_2 gamma\r\n"},
        MoveCase{"shift_up", {2, 4}, Qt::Key_Up, Qt::ShiftModifier, {2, 3},
                 u"\U0001F600y\r\nl"},
        MoveCase{"down_keeps_the_column", {2, 3}, Qt::Key_Down, {}, {2, 4}, u""},
        MoveCase{"shift_end", {7, 1}, Qt::Key_End, Qt::ShiftModifier, {19, 1}, u"beta_2 gamma"},
        MoveCase{"shift_home", {7, 1}, Qt::Key_Home, Qt::ShiftModifier, {1, 1}, u"alpha "},
        MoveCase{"ctrl_right_to_the_next_word", {1, 1}, Qt::Key_Right, Qt::ControlModifier,
                 {7, 1}, u""},
        MoveCase{"ctrl_shift_right", {7, 1}, Qt::Key_Right,
                 Qt::ControlModifier | Qt::ShiftModifier, {14, 1}, u"beta_2 "},
        MoveCase{"ctrl_left", {14, 1}, Qt::Key_Left, Qt::ControlModifier, {7, 1}, u""},
        MoveCase{"ctrl_shift_end", {1, 3}, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier,
                 {10, 4}, u"x\U0001F600y\r\nlast line"},
        MoveCase{"ctrl_home", {5, 4}, Qt::Key_Home, Qt::ControlModifier, {1, 1}, u""},
        MoveCase{"page_down_at_the_end", {1, 4}, Qt::Key_PageDown, {}, {10, 4}, u""}),
    NameOf());

TEST(PaneSelect, CtrlASelectsEveryLineAndTheCaretEndsThere) {
    TestPane pane;
    showFocused(pane, {u"one", u"two"});
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pane.caret(), (Caret{4, 2}));
    std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
    EXPECT_EQ(describe(textOf(mime->text())), describe(u"one\r\ntwo"));
}

TEST(PaneSelect, ByMouseClickDragDoubleClickAndShiftClick) {
    TestPane pane;
    showFocused(pane, {u"alpha beta gamma", u"second line"});
    QWidget* view = pane.viewport();
    // Builds the copied text anew on each call, so it shows the selection at that moment.
    const auto selected = [&] {
        std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
        return describe(mime ? textOf(mime->text()) : u"");
    };

    QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(pane, {8, 1}));
    EXPECT_EQ(pane.caret(), (Caret{8, 1}));
    EXPECT_FALSE(pane.hasSelection());

    // The anchor stays where the plain click put it, before "eta" at column 8, and the selection
    // runs over the line break to the caret after "sec".
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, pointOf(pane, {4, 2}));
    EXPECT_EQ(pane.caret(), (Caret{4, 2}));
    EXPECT_EQ(selected(), describe(u"eta gamma\r\nsec"));

    QTest::mousePress(view, Qt::LeftButton, {}, pointOf(pane, {2, 1}));
    QTest::mouseMove(view, pointOf(pane, {6, 1}));
    // The drag event is built by hand so that it surely reports the left button as held. In a move
    // event the button that caused it is NoButton, and the held ones stand in the separate
    // `buttons` argument.
    QMouseEvent drag(QEvent::MouseMove, QPointF(pointOf(pane, {6, 1})),
                     view->mapToGlobal(QPointF(pointOf(pane, {6, 1}))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, pointOf(pane, {6, 1}));
    EXPECT_EQ(selected(), describe(u"lpha"));

    // Column 9 lies inside "beta", which covers columns 7 to 10. The double click selects the word
    // without the space after it and puts the caret behind it at 11.
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointOf(pane, {9, 1}));
    EXPECT_EQ(selected(), describe(u"beta"));
    EXPECT_EQ(pane.caret(), (Caret{11, 1}));

    // Below the last line: the end of the last line.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4, view->height() - 2));
    EXPECT_EQ(pane.caret().line, 2u);
}

// The view and the caret move apart with the wheel and come together again with the next key that
// moves the caret.
TEST(PaneScroll, TheWheelScrollsWithoutMovingTheCaretAndKeysBringItBack) {
    Pane pane;
    showFocused(pane, numbered(1000));
    pane.setCaret({2, 1});
    // Qt counts 120 units for one notch of a usual wheel, and a negative value scrolls down, so
    // this is five notches.
    QWheelEvent wheel(QPointF(50, 50), pane.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(pane.viewport(), &wheel);
    EXPECT_GT(pane.firstVisibleRow(), 0u);
    EXPECT_EQ(pane.caret(), (Caret{2, 1}));

    QTest::keyClick(&pane, Qt::Key_Down);
    EXPECT_EQ(pane.caret().line, 2u);
    EXPECT_LE(pane.firstVisibleRow(), 1u);

    QTest::keyClick(&pane, Qt::Key_PageDown);
    QTest::keyClick(&pane, Qt::Key_PageDown);
    const std::size_t line = pane.caret().line;
    EXPECT_GT(line, 10u);
    // line - 1 is the caret's row. This check and the next one hold it between the first visible
    // row and the last one that fits completely.
    EXPECT_LE(pane.firstVisibleRow(), line - 1);
    EXPECT_GT(pane.firstVisibleRow() + std::size_t(pane.viewport()->height() / pane.rowHeight()),
              line - 1);
}

// ---- The clipboard --------------------------------------------------------------------------

TEST(PaneClipboard, CopyCutAndPasteCarryTheBlockModeByte) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    Pane pane;
    showFocused(pane, {u"abc", u"def"});
    // Selects "bc", the line break and "d", the text that the copy, the cut and the paste below
    // all carry.
    select(pane, {2, 1}, {2, 2});

    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = clipboard->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(describe(textOf(copied->text())), describe(u"bc\r\nd"));
    // The private format holds a single byte of value 0 beside the plain text. The length is given
    // because a bare "\0" would make an empty array.
    EXPECT_EQ(copied->data(Clipboard::blockModeMimeType()), QByteArray(1, '\0'));
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"abc", u"def"}));

    QTest::keyClick(&pane, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"aef"}));
    // Asks the clipboard again instead of using `copied`: the cut has replaced the clipboard's
    // data, and the old object belonged to the clipboard.
    EXPECT_EQ(describe(textOf(clipboard->mimeData()->text())), describe(u"bc\r\nd"));
    EXPECT_EQ(clipboard->mimeData()->data(Clipboard::blockModeMimeType()), QByteArray(1, '\0'));

    QTest::keyClick(&pane, Qt::Key_End);
    QTest::keyClick(&pane, Qt::Key_V, Qt::ControlModifier);
    // The caret is behind "aef", so "bc" joins that line and "d" starts a new one, with the caret
    // after it at {2, 2}. One undo takes the whole paste back.
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"aefbc", u"d"}));
    EXPECT_EQ(pane.caret(), (Caret{2, 2}));
    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"aef"}));
}

// Copy and cut without a selection must neither empty the clipboard nor take the current line. The
// text put there first shows whether they did.
TEST(PaneClipboard, CopyWithNothingSelectedLeavesTheClipboardAlone) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Pane pane;
    showFocused(pane, {u"abc"});
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"abc"}));
}

// ---- Keys the pane takes and leaves ---------------------------------------------------------

// Counts the events of one type a watched object receives.
class EventCounter : public QObject {
public:
    // The counter becomes a child of the watched object and installs itself, so it needs no owner
    // and goes away together with what it watches.
    EventCounter(QObject* watched, QEvent::Type type) : QObject(watched), type_(type) {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        // Returning false lets the event go on to the watched object. True would swallow it and
        // change the behaviour being observed.
        return false;
    }

private:
    QEvent::Type type_;
};

// A window whose Esc does something, as the main window's Exit button does.
struct EscapeCase {
    const char* name;
    // Adds to `window` what Esc sets off; returns how many times it went off so far.
    std::function<int()> (*build)(QDialog& window);
};

class PaneEscape : public ::testing::TestWithParam<EscapeCase> {};

// Qt offers a key to the focused widget as a shortcut override before it fires a shortcut, and a
// key press nobody accepts travels up to the dialog, which rejects itself on Esc. The pane has to
// stop both ways. The three rows cover a button's shortcut, an action's shortcut and the dialog's
// own handling.
TEST_P(PaneEscape, IsTakenByThePaneAndReachesTheWindowFromElsewhere) {
    QDialog window;
    auto* pane = new Pane;
    auto* other = new QPushButton(QStringLiteral("Other"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    layout->addWidget(other);
    // Built before the window is shown, and declared after `window`, so the spies it holds are
    // destroyed before the objects they listen to.
    const std::function<int()> fired = GetParam().build(window);
    pane->setLines(listOf({u"text"}));
    showActive(window);

    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_EQ(fired(), 0);
    EXPECT_TRUE(window.isVisible());
    // Esc is taken by the pane but must not put a character into the text either.
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"text"}));

    // The same key with the focus elsewhere does reach the window, so the check above means it.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(fired(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PaneEscape,
    ::testing::Values(
        // The button clicks itself a moment after its shortcut event; count the event.
        EscapeCase{"button_shortcut",
                   [](QDialog& window) -> std::function<int()> {
                       auto* exit = new QPushButton(QStringLiteral("Exit"), &window);
                       exit->setShortcut(QKeySequence(Qt::Key_Escape));
                       auto* shortcuts = new EventCounter(exit, QEvent::Shortcut);
                       // A plain pointer is enough, as the counter lives as long as the button and
                       // the button as long as the window.
                       return [shortcuts] { return shortcuts->count; };
                   }},
        EscapeCase{"window_action",
                   [](QDialog& window) -> std::function<int()> {
                       auto* action = new QAction(&window);
                       action->setShortcut(QKeySequence(Qt::Key_Escape));
                       window.addAction(action);
                       // std::function needs something it can copy and a QSignalSpy cannot be
                       // copied, so the closure shares it. The spy lives as long as the returned
                       // function.
                       auto spy = std::make_shared<QSignalSpy>(action, &QAction::triggered);
                       return [spy] { return int(spy->count()); };
                   }},
        EscapeCase{"dialog_reject",
                   [](QDialog& window) -> std::function<int()> {
                       auto spy = std::make_shared<QSignalSpy>(&window, &QDialog::rejected);
                       return [spy] { return int(spy->count()); };
                   }}),
    NameOf());

// The line edit is added after the pane and so comes next in the tab order. Tab must leave the
// pane's text and its modified state alone.
TEST(PaneKeys, TabMovesTheFocusAndInsertsNothing) {
    QWidget window;
    auto* pane = new Pane;
    auto* next = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    layout->addWidget(next);
    pane->setLines(listOf({u"text"}));
    showActive(window);

    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"text"}));
    EXPECT_FALSE(pane->isModified());
}

TEST(PaneKeys, ShortcutsTypeNothingAndAltGrTypes) {
    Pane pane;
    showFocused(pane, {u"ab"});
    QTest::keyClick(&pane, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(&pane, Qt::Key_X, Qt::MetaModifier);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"ab"}));
    // Besides leaving the text alone, the three shortcuts must not record an empty undo step.
    EXPECT_FALSE(pane.isUndoAvailable());
    // Ctrl+Alt is how some systems send AltGr.
    QKeyEvent altGr(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier,
                    QStringLiteral("\u20AC"));
    QCoreApplication::sendEvent(&pane, &altGr);
    // The event carries the euro sign as its text, and the pane inserts it at the start in spite
    // of the Ctrl modifier. A rule that drops each key with Ctrl held would lose the characters
    // such keyboards type with AltGr.
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"\u20ACab"}));
}

// An input method first sends text still being composed, which may change or vanish, and later the
// final string. The first must not touch the lines. The second goes in at the caret.
TEST(PaneKeys, InputMethodCommitsComposedText) {
    Pane pane;
    showFocused(pane, {u"ab"});
    pane.setCaret({2, 1});
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(&pane, &composing);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"ab"}));  // not yet part of the line
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u304B"));
    QCoreApplication::sendEvent(&pane, &commit);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"a\u304Bb"}));
    EXPECT_EQ(pane.caret(), (Caret{3, 1}));
    EXPECT_EQ(pane.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a\u304Bb"));
    // Qt counts the cursor position from 0 within the surrounding text, so the caret's column 3 is
    // 2 here.
    EXPECT_EQ(pane.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
}

// ---- Look -----------------------------------------------------------------------------------

TEST(PaneLook, SettingsOfEveryPane) {
    Pane pane;
    EXPECT_EQ(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(pane.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(pane.font().pointSize(), 10);
    const QFontMetricsF metrics(pane.font());
    // A narrow and a wide letter of equal width show that the font has a fixed pitch, on which
    // pointOf and charWidth rely. On failure the message names the font family really in use.
    EXPECT_EQ(metrics.horizontalAdvance(QChar(u'i')), metrics.horizontalAdvance(QChar(u'M')))
        << QFontInfo(pane.font()).family().toStdString();
}

TEST(PaneLook, GutterInButtonFaceAndSilverEdgeAfterColumn80) {
    Pane pane;
    pane.setLines(listOf({u""}));
    show(pane);
    // Wide enough for column 80 to fall inside the text area, where the search below looks for the
    // edge.
    pane.resize(1000, 200);
    QCoreApplication::processEvents();

    auto* gutter = pane.findChild<QWidget*>(QStringLiteral("gutter"));
    ASSERT_NE(gutter, nullptr);
    // The gutter fills the space between the frame and the text area exactly, with neither a gap
    // nor an overlap.
    EXPECT_EQ(gutter->width(), pane.viewport()->x() - pane.contentsRect().left());
    const QImage numbers = gutter->grab().toImage();
    // Taken near the lower left corner, away from the one line number at the top, so the pixel is
    // background.
    EXPECT_EQ(numbers.pixelColor(1, numbers.height() - 2).name(),
              pane.palette().color(QPalette::Button).name());

    // Exactly one silver column in the empty text area, where 80 characters end.
    const QImage text = pane.viewport()->grab().toImage();
    std::vector<int> silver;
    for (int x = 0; x < text.width(); ++x)
        if (text.pixelColor(x, text.height() / 2) == QColor(192, 192, 192)) silver.push_back(x);
    ASSERT_EQ(silver.size(), 1u);
    // 4 pixels of margin and 80 character widths. The tolerance of 1 allows for rounding the
    // fraction to a whole pixel.
    EXPECT_NEAR(silver[0], 4 + 80 * charWidth(pane), 1.0);
}

TEST(PaneLook, GutterGrowsWithTheLineCount) {
    Pane pane;
    pane.setLines(listOf(numbered(9)));
    show(pane);
    auto* gutter = pane.findChild<QWidget*>(QStringLiteral("gutter"));
    // Read before the lines are replaced, since the same gutter widget is measured again below:
    // one digit here, six there.
    const int narrow = gutter->width();
    pane.setLines(listOf(numbered(100000)));
    EXPECT_GT(gutter->width(), narrow);
    EXPECT_EQ(gutter->width(), pane.viewport()->x() - pane.contentsRect().left());
}

TEST(PaneLook, TheHorizontalRangeReachesTheLongestLineOffScreen) {
    Lines lines = numbered(50000);
    // Index 40000 is far outside the first screen, so its width cannot become known just by
    // painting the visible rows.
    lines[40000] = std::u16string(300, u'w');
    Pane pane;
    pane.setLines(listOf(lines));
    show(pane);
    // The line lengths are read when the window is idle.
    QScrollBar* h = pane.horizontalScrollBar();
    const int wanted = int(300 * charWidth(pane)) - pane.viewport()->width();
    // Runs the event loop until the range is wide enough, but at most 100 times, so a range that
    // never grows ends in a failed check and not in a hang.
    for (int i = 0; i < 100 && h->maximum() < wanted; ++i) QCoreApplication::processEvents();
    EXPECT_GE(h->maximum(), wanted);
    // The upper bound keeps the range tight: at most four characters and 16 pixels beyond the
    // line, so the user cannot scroll far into empty space.
    EXPECT_LE(h->maximum(), wanted + int(4 * charWidth(pane)) + 16);
    // Typing a longer line widens it at once.
    pane.setFocus();
    pane.setCaret({1, 2});
    // 400 characters outgrow the longest line so far, which has 300. No events are processed
    // between the typing and the check.
    QTest::keyClicks(&pane, QString(400, QChar(u'x')));
    EXPECT_GE(h->maximum(), int(400 * charWidth(pane)) - pane.viewport()->width());
}

// Pixels of the first row's text, to compare how two lines look.
QImage firstRow(const Lines& lines) {
    Pane pane;
    pane.setLines(listOf(lines));
    pane.resize(400, 100);
    pane.show();
    QCoreApplication::processEvents();
    // The cut is 200 pixels wide and one row high whatever the lines hold, so images from two
    // different panes can be compared directly.
    return pane.viewport()->grab(QRect(0, 0, 200, pane.rowHeight())).toImage();
}

// Each unit between a and b must look different from a space there, so it cannot pass unnoticed.
// The exact symbol is left open.
TEST(PaneLook, ControlCharactersAndNulShowAsSymbols) {
    const QImage space = firstRow({u"a b"});
    for (const char16_t unit : {char16_t(0), char16_t(1), char16_t(0x1B), char16_t(0x7F),
                                char16_t(0x2028), char16_t(0x2029)}) {
        EXPECT_NE(firstRow({units({u'a', unit, u'b'})}), space) << std::hex << int(unit);
    }
    // A tab stops at column 8: what follows it lines up with column 8 of another line.
    EXPECT_EQ(firstRow({u"1234567\tx"}), firstRow({u"1234567 x"}));
    // At the start of a line the tab is a full eight columns wide. After the seven digits above it
    // fills just the one column left before the stop.
    EXPECT_EQ(firstRow({u"\tx"}), firstRow({u"        x"}));
}

TEST(PaneLook, AHugeLineIsPaintedWhereverItIsScrolledTo) {
    // 20 million units with two landmarks, the tab at index 10,000,000 and "MIDDLE" at 15,000,000,
    // to check painting and clicking far into a line without relying on its beginning.
    std::u16string huge(20'000'000, u'a');
    huge[10'000'000] = u'\t';
    huge.replace(15'000'000, 6, u"MIDDLE");
    Pane pane;
    showFocused(pane, {huge, u"short"});
    QTest::keyClick(&pane, Qt::Key_End);
    // Behind the last unit, at column 20,000,001. The view must have followed the caret to the
    // right, within the range of the scroll bar.
    EXPECT_EQ(pane.caret(), (Caret{huge.size() + 1, 1}));
    QScrollBar* h = pane.horizontalScrollBar();
    EXPECT_GT(h->value(), 0);
    EXPECT_LE(h->value(), h->maximum());

    // Shown at 15M columns (a tab before them adds up to 7): the text there, not a blank.
    h->setValue(int((15'000'000 + 4) * charWidth(pane)) - 20);
    const QImage shown = pane.viewport()->grab().toImage();
    int inked = 0;
    // Counts dark pixels along the middle of the first row. More than 20 across the view mean that
    // letters were drawn there.
    for (int x = 0; x < shown.width(); ++x)
        if (shown.pixelColor(x, pane.rowHeight() / 2).lightness() < 128) ++inked;
    EXPECT_GT(inked, 20);
    // A click there lands near that column.
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(24, pane.rowHeight() / 2));
    const std::size_t column = pane.caret().column;
    // The click is 20 pixels right of the margin, which undoes the 20 subtracted above and hits
    // display column 15,000,004. The tab stands on a tab stop, takes eight columns and so adds 7,
    // which makes this index 14,999,997. The 16 columns of tolerance cover rounding.
    EXPECT_NEAR(double(column), 15'000'000.0 - 4 + 1, 16.0);
}

// ---- What screen readers see ----------------------------------------------------------------

TEST(PaneAccessibility, ReadsAndEditsTheTextAndIsNamedAfterItsBox) {
    QGroupBox box(QStringLiteral(" Source File 1: "));
    auto* pane = new Pane(&box);
    (new QVBoxLayout(&box))->addWidget(pane);
    pane->setLines(listOf({u"one", u"", u"three"}));
    showActive(box);
    pane->setFocus();

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
    ASSERT_NE(accessible, nullptr);
    // The name is the title of the surrounding box without the spaces at its ends.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Source File 1:"));
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_TRUE(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // Each line break counts as one character: 3 + 1 + 0 + 1 + 5 = 10. So "one" starts at offset
    // 0, the empty line at 4 and "three" at 5.
    EXPECT_EQ(text->characterCount(), 10);
    EXPECT_EQ(text->text(0, 10), QStringLiteral("one\n\nthree"));
    EXPECT_EQ(text->text(2, 7), QStringLiteral("e\n\nth"));

    pane->setCaret({2, 3});
    EXPECT_EQ(text->cursorPosition(), 6);
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(6, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("three"));
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("one"));

    // The first argument is the index of the selection, the others are offsets with the end not
    // included. The caret goes to the end: offset 7 is two past the start of "three", so column 3.
    text->setSelection(0, 1, 7);
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(pane->caret(), (Caret{3, 3}));

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // Offset 4 is the empty second line, so "two" fills it without adding a line.
    editable->insertText(4, QStringLiteral("two"));
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"one", u"two", u"three"}));
    // Removes offsets 0 to 3, "one" and its break, so the first line disappears completely and
    // leaves no empty one.
    editable->deleteText(0, 4);
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"two", u"three"}));
    // "three" now covers offsets 4 to 9, with 9 not included. The line feed in the new text splits
    // the line, and the single undo below takes back the removal and the insertion together.
    editable->replaceText(4, 9, QStringLiteral("3\n4"));
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"two", u"3", u"4"}));
    pane->undo();
    EXPECT_EQ(describe(pane->lines()), describe(Lines{u"two", u"three"}));
}

// Offsets are found through a table of every 256th line's start: lines on both sides of its
// steps, and after an edit, must give the offsets a plain count gives.
TEST(PaneAccessibility, OffsetsHoldAcrossALongPaneAndItsEdits) {
    QGroupBox box(QStringLiteral(" Source File 1: "));
    auto* pane = new Pane(&box);
    (new QVBoxLayout(&box))->addWidget(pane);
    Lines lines;
    // Lengths run from 0 to 6, so empty lines occur all through the text, and an offset cannot be
    // had by multiplying the row by a fixed length.
    for (int i = 0; i < 1000; ++i) lines.push_back(std::u16string(std::size_t(i % 7), char16_t(u'a' + i % 26)));
    pane->setLines(listOf(lines));
    showActive(box);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(pane)->textInterface();
    ASSERT_NE(text, nullptr);

    // The plain count the pane is held against: the offset at which each line starts, plus one
    // entry past the end. "ab" and "c" give 0, 3, 5. The last entry counts a break that the last
    // line does not have, so the text has 5 - 1 = 4 characters.
    const auto startsOf = [](const Lines& all) {
        std::vector<int> starts{0};
        for (const auto& line : all) starts.push_back(starts.back() + int(line.size()) + 1);
        return starts;
    };
    const auto check = [&](const Lines& all) {
        const std::vector<int> starts = startsOf(all);
        EXPECT_EQ(text->characterCount(), starts.back() - 1);
        // The rows just before, on and after a multiple of 256, one between two multiples, and
        // both ends of the original text.
        for (const std::size_t row : {0u, 1u, 255u, 256u, 257u, 511u, 512u, 700u, 998u, 999u}) {
            SCOPED_TRACE(row);
            const std::size_t column = all[row].size();
            // Checks both directions on each row: the caret at the line's end must give the right
            // offset, and the offset of the line's start must give column 1 of that row. On an
            // empty line both are the same place.
            pane->setCaret({column + 1, row + 1});
            EXPECT_EQ(text->cursorPosition(), starts[row] + int(column));
            text->setCursorPosition(starts[row]);
            EXPECT_EQ(pane->caret(), (Caret{1, row + 1}));
        }
    };
    // The first pass, before any edit, also makes the pane look up offsets for the old text, which
    // the checks after the edits could then trip over.
    check(lines);
    // An edit far down, then one before it: what was found for the old text is not reused.
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(pane)->editableTextInterface();
    // The offset comes from `lines` while it still matches the pane, so the copy is updated after
    // the insertion and not before. This edit shifts the offsets of the lines after row 600 and
    // leaves the rows before it alone.
    editable->insertText(startsOf(lines)[600], QStringLiteral("longer text "));
    lines[600] = u"longer text " + lines[600];
    check(lines);
    editable->insertText(startsOf(lines)[3], QStringLiteral("x\ny"));
    // The break splits row 3 into "x" and "y" followed by the old text. The new row has to be
    // built first, because the next line overwrites the old text it is made from. Now all later
    // lines move by one row as well as by three characters.
    lines.insert(lines.begin() + 4, u"y" + lines[3]);
    lines[3] = u"x";
    check(lines);
}

}  // namespace

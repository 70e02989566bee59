// The editor pane, offscreen: its lines, lazy and incremental fill, paste and undo, keys, copy,
// and that a width change does not lay out every line again.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Pane.h"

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
        lines.emplace_back(text.begin(), text.end());
    }
    return lines;
}

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

// Lines as readable text, every unit outside printable ASCII as \uXXXX, so a failing
// comparison shows both sides.
std::string describe(std::u16string_view line) {
    std::string out = "\"";
    for (const char16_t unit : line) {
        if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
            out += char(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
            out += escape;
        }
    }
    return out + "\"";
}

std::string describe(const ItemList& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.count(); ++i) out += (i ? ", " : "") + describe(lines.get(i));
    return out + "]";
}

std::string describe(const Lines& lines) { return describe(listOf(lines)); }

std::string documentBlocks(const QTextDocument& doc) {
    std::string out = "[";
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        out += (block == doc.begin() ? "" : ", ") +
               describe(std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                            std::size_t(text.size())));
    }
    return out + "]";
}

// Names each row of a table after its `name`.
struct NameOf {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

int gutterWidth(const Pane& pane) {
    const auto* gutter = pane.findChild<QWidget*>(QStringLiteral("gutter"));
    return gutter ? gutter->width() : -1;
}

void show(QWidget& widget) {
    widget.resize(600, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

void showActive(QWidget& window) {
    show(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void waitFilled(const Pane& pane) {
    for (int i = 0; i < 100000 && !pane.isFilled(); ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(pane.isFilled());
}

// One more slice of a running fill.
void nextSlice(const Pane& pane) {
    const int before = pane.document()->blockCount();
    for (int i = 0; i < 1000 && pane.document()->blockCount() == before; ++i)
        QCoreApplication::processEvents();
    ASSERT_NE(pane.document()->blockCount(), before);
}

// The user types at the end of the last line: a line break, then `text`.
void typeNewLastLine(Pane& pane, const QString& text) {
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_Return);
    QTest::keyClicks(&pane, text);
}

// ---- Lines come back exactly ----------------------------------------------------------------

struct RoundTrip {
    const char* name;
    Lines lines;
};

std::vector<RoundTrip> roundTrips() {
    std::u16string longLine;
    for (int i = 0; i < 5000; ++i) longLine += char16_t(i % 3 == 0 ? 0x2029 : u'a' + i % 26);
    return {
        {"plain", {u"alpha", u"beta", u"gamma"}},
        {"empty_lines", {u"", u"a", u"", u""}},
        {"nul", {units({u'a', 0, u'b'}), units({0}), units({0, 0})}},
        {"lone_surrogates",
         {units({0xD800}), units({u'x', 0xDC00, u'y'}), units({0xDBFF, 0xDFFF}),
          units({0xDFFF, 0xDBFF})}},
        {"nbsp_and_line_separator", {u"a\u00A0b", u"c\u2028d", u"\u2028", u"\u00A0"}},
        {"paragraph_separator",
         {u"a\u2029b", u"\u2029", u"\u2029\u2029x\u2029", u"end\u2029"}},
        {"other_block_breakers",
         {units({u'a', u'\r', u'b'}), units({u'c', u'\n', u'd'}), units({u'e', u'\r', u'\n', u'f'}),
          u"\uFDD0\uFDD1"}},
        {"stand_in_itself", {u"\uFFFD", u"\uFFFD\u2029\uFFFD", u"x\u2029\uFFFDy"}},
        {"tabs_and_spaces", {u"\tindent", u"  ", u" trailing "}},
        {"long_line", {longLine, u"after"}},
    };
}

class PaneRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PaneRoundTrip, ListIsTheTruthBeforeAnyFill) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
    EXPECT_EQ(pane.lineCount(), GetParam().lines.size());
}

TEST_P(PaneRoundTrip, FilledDocumentHoldsOneBlockPerLine) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    show(pane);
    waitFilled(pane);
    EXPECT_EQ(pane.document()->blockCount(), int(GetParam().lines.size()))
        << documentBlocks(*pane.document());
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
}

TEST_P(PaneRoundTrip, ReadBackFromTheDocumentAfterAnEditElsewhere) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    show(pane);
    waitFilled(pane);
    typeNewLastLine(pane, QStringLiteral("z"));
    ASSERT_TRUE(pane.document()->isModified());
    Lines expected = GetParam().lines;
    expected.push_back(u"z");
    EXPECT_EQ(describe(pane.lines()), describe(expected));
    EXPECT_EQ(pane.lineCount(), expected.size());
}

TEST_P(PaneRoundTrip, SurvivesAnEditAndItsUndo) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    show(pane);
    waitFilled(pane);
    typeNewLastLine(pane, QStringLiteral("z"));
    while (pane.document()->isUndoAvailable()) pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(Lines, PaneRoundTrip, ::testing::ValuesIn(roundTrips()),
                         NameOf());

// ---- No lines is not one empty line ---------------------------------------------------------

struct EmptyState {
    const char* name;
    Lines lines;
    std::size_t count;
    bool emptyDocument;
};

class PaneEmptyStates : public ::testing::TestWithParam<EmptyState> {};

TEST_P(PaneEmptyStates, KeepTheirLineCountHiddenAndShown) {
    Pane pane;
    pane.setLines(listOf(GetParam().lines));
    EXPECT_EQ(pane.lineCount(), GetParam().count);
    show(pane);
    waitFilled(pane);
    EXPECT_EQ(pane.document()->isEmpty(), GetParam().emptyDocument);
    EXPECT_EQ(pane.lineCount(), GetParam().count);
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().lines));
    EXPECT_EQ(pane.caret(), Caret{});
}

INSTANTIATE_TEST_SUITE_P(Lines, PaneEmptyStates,
                         ::testing::Values(EmptyState{"no_lines", {}, 0, true},
                                           EmptyState{"one_empty_line", {u""}, 1, true},
                                           EmptyState{"two_empty_lines", {u"", u""}, 2, false}),
                         NameOf());

TEST(PaneEmpty, DocumentTheUserLeftEmptyCountsAsNoLines) {
    Pane pane;
    pane.setLines(listOf({u""}));
    show(pane);
    pane.setFocus();
    QTest::keyClicks(&pane, QStringLiteral("x"));
    QTest::keyClick(&pane, Qt::Key_Backspace);
    EXPECT_EQ(pane.lineCount(), 0u);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{}));
}

// ---- Lazy fill ------------------------------------------------------------------------------

TEST(PaneLazyFill, HiddenPaneHoldsNoBlocksUntilShown) {
    const Lines lines = numbered(5000);
    Pane pane;
    pane.setLines(listOf(lines));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.document()->isEmpty());
    EXPECT_FALSE(pane.isFilled());
    EXPECT_EQ(describe(pane.lines()), describe(lines));
    EXPECT_EQ(pane.lineCount(), lines.size());

    show(pane);
    waitFilled(pane);
    EXPECT_EQ(pane.document()->blockCount(), int(lines.size()));
    EXPECT_EQ(describe(pane.lines()), describe(lines));
}

TEST(PaneLazyFill, CaretSetBeforeTheFillIsPlacedWhenItsLineIsFilled) {
    const Lines lines = numbered(5000);
    Pane pane;
    pane.setFillStepLimit(500);
    pane.setLines(listOf(lines));
    pane.setCaret({3, 4000});
    EXPECT_EQ(pane.caret(), (Caret{3, 4000}));
    EXPECT_EQ(pane.textCursor().position(), 0);

    show(pane);
    EXPECT_EQ(pane.caret(), (Caret{3, 4000}));
    waitFilled(pane);
    EXPECT_EQ(pane.textCursor().blockNumber(), 3999);
    EXPECT_EQ(pane.textCursor().positionInBlock(), 2);
    EXPECT_EQ(pane.caret(), (Caret{3, 4000}));
    // Scrolled to show it.
    EXPECT_GE(pane.verticalScrollBar()->value(), 3900);
}

struct CaretCase {
    const char* name;
    Caret requested;
    Caret expected;
};

class PaneCaret : public ::testing::TestWithParam<CaretCase> {};

TEST_P(PaneCaret, ClampsToTheLinesHiddenAndFilled) {
    const Lines lines = {u"first", u"", u"x\u2029y"};
    Pane hidden;
    hidden.setLines(listOf(lines));
    hidden.setCaret(GetParam().requested);
    EXPECT_EQ(hidden.caret(), GetParam().expected);

    Pane shown;
    shown.setLines(listOf(lines));
    show(shown);
    waitFilled(shown);
    shown.setCaret(GetParam().requested);
    EXPECT_EQ(shown.caret(), GetParam().expected);
}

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

// ---- Incremental fill -----------------------------------------------------------------------

// The part of a widget painted since it was watched.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QRect painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted |= static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

TEST(PaneIncrementalFill, ShowsFirstLinesThenCompletesReadOnlyMeanwhile) {
    const Lines lines = numbered(5000);
    Pane pane;
    pane.setFillStepLimit(500);
    QSignalSpy filled(&pane, &Pane::filled);
    show(pane);
    auto* watcher = new PaintWatcher(pane.viewport());
    pane.setLines(listOf(lines));

    EXPECT_LE(pane.document()->blockCount(), 500);
    EXPECT_FALSE(pane.isFilled());
    EXPECT_TRUE(pane.isReadOnly());
    EXPECT_EQ(describe(pane.lines()), describe(lines));
    EXPECT_EQ(pane.lineCount(), lines.size());
    // The scroll bar and the view take in each slice.
    const int firstMaximum = pane.verticalScrollBar()->maximum();
    EXPECT_GT(firstMaximum, 0);
    nextSlice(pane);
    EXPECT_EQ(watcher->painted.intersected(pane.viewport()->rect()), pane.viewport()->rect());
    EXPECT_GT(pane.verticalScrollBar()->maximum(), firstMaximum);

    waitFilled(pane);
    EXPECT_EQ(filled.count(), 1);
    EXPECT_EQ(pane.verticalScrollBar()->maximum() + pane.verticalScrollBar()->pageStep(),
              int(lines.size()));
    EXPECT_FALSE(pane.isReadOnly());
    EXPECT_EQ(pane.document()->blockCount(), int(lines.size()));
    bool same = true;
    int i = 0;
    for (QTextBlock b = pane.document()->begin(); b.isValid() && same; b = b.next(), ++i)
        same = b.text() == QString::fromStdU16String(lines[std::size_t(i)]);
    EXPECT_TRUE(same) << "block " << i - 1 << " differs";
    // The fill is no edit: nothing to undo, nothing modified.
    EXPECT_FALSE(pane.document()->isUndoAvailable());
    EXPECT_FALSE(pane.document()->isModified());
}

TEST(PaneIncrementalFill, AppendingLeavesCaretSelectionAndScrollAlone) {
    Pane pane;
    pane.setFillStepLimit(500);
    show(pane);
    pane.setLines(listOf(numbered(5000)));
    nextSlice(pane);

    // The user selects from line 5 to the very end of what is filled so far, and scrolls.
    QTextCursor user(pane.document());
    user.setPosition(pane.document()->findBlockByNumber(4).position() + 2);
    user.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    pane.setTextCursor(user);
    pane.verticalScrollBar()->setValue(40);
    const int anchor = pane.textCursor().anchor();
    const int position = pane.textCursor().position();

    nextSlice(pane);
    EXPECT_EQ(pane.textCursor().anchor(), anchor);
    EXPECT_EQ(pane.textCursor().position(), position);
    EXPECT_EQ(pane.verticalScrollBar()->value(), 40);
    waitFilled(pane);
    EXPECT_EQ(pane.textCursor().position(), position);
    EXPECT_EQ(pane.verticalScrollBar()->value(), 40);
}

TEST(PaneIncrementalFill, GutterFitsTheFinalLineCountFromTheStart) {
    Pane small;
    small.setLines(listOf(numbered(5)));
    show(small);

    Pane big;
    big.setFillStepLimit(500);
    show(big);
    big.setLines(listOf(numbered(20000)));
    const int during = gutterWidth(big);
    waitFilled(big);
    EXPECT_EQ(gutterWidth(big), during);
    EXPECT_GT(during, gutterWidth(small));
    EXPECT_EQ(gutterWidth(small), qRound(30 * small.logicalDpiX() / 96.0));
}

TEST(PaneIncrementalFill, SelectAllDuringTheFillCoversEverythingOnceDone) {
    const Lines lines = numbered(5000);
    TestPane pane;
    pane.setFillStepLimit(500);
    show(pane);
    pane.setLines(listOf(lines));
    pane.selectAllLines();
    const Caret end{lines.back().size() + 1, lines.size()};
    EXPECT_EQ(pane.caret(), end);
    // Copying now already gives every line.
    std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
    EXPECT_EQ(mime->text().count(QStringLiteral("\r\n")), int(lines.size()) - 1);

    waitFilled(pane);
    EXPECT_EQ(pane.textCursor().selectionStart(), 0);
    EXPECT_EQ(pane.textCursor().selectionEnd(), pane.document()->characterCount() - 1);
    EXPECT_EQ(pane.caret(), end);
}

TEST(PaneIncrementalFill, StockClearDuringTheFillLeavesAnEmptyEditablePane) {
    Pane pane;
    pane.setFillStepLimit(500);
    show(pane);
    pane.setLines(listOf(numbered(5000)));
    pane.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.isFilled());
    EXPECT_EQ(pane.lineCount(), 0u);
    EXPECT_FALSE(pane.isReadOnly());
    EXPECT_TRUE(pane.document()->isUndoRedoEnabled());
}

// ---- Paste and undo -------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    Lines before;
    Caret at;
    Lines pasted;
    Lines after;
    Caret caretAfter;
};

class PanePaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PanePaste, IsOneUndoableEditThatUndoRemovesExactly) {
    const PasteCase& c = GetParam();
    Pane pane;
    pane.setLines(listOf(c.before));
    show(pane);
    waitFilled(pane);
    pane.setCaret(c.at);

    pane.insertLinesAtCaret(listOf(c.pasted));
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
    EXPECT_EQ(pane.caret(), c.caretAfter);

    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(c.before));
    EXPECT_FALSE(pane.document()->isUndoAvailable()) << "the paste took more than one undo";
    pane.redo();
    EXPECT_EQ(describe(pane.lines()), describe(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanePaste,
    ::testing::Values(
        PasteCase{"into_an_emptied_pane", {}, {1, 1}, {u"a", u"b\u2029c", u""},
                  {u"a", u"b\u2029c", u""}, {1, 3}},
        PasteCase{"inside_a_line", {u"abcd"}, {3, 1}, {u"X", u"Y"}, {u"abX", u"Ycd"}, {2, 2}},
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

TEST(PanePaste, IntoAHiddenUnfilledPaneFillsItFirst) {
    const Lines lines = numbered(3000);
    Pane pane;
    pane.setLines(listOf(lines));
    pane.setCaret({1, 3000});
    pane.insertLinesAtCaret(listOf({u"new"}));
    Lines expected = lines;
    expected.back() = u"new" + expected.back();
    EXPECT_EQ(describe(pane.lines()), describe(expected));
    pane.undo();
    EXPECT_EQ(describe(pane.lines()), describe(lines));
}

TEST(PanePaste, BigPasteIntoAnEmptiedPaneFillsLazilyAndIsOneUndoStep) {
    const Lines lines = numbered(5000);
    Pane pane;
    pane.setFillStepLimit(500);
    show(pane);
    pane.clearAll();
    pane.insertLinesAtCaret(listOf(lines));
    const Caret end{lines.back().size() + 1, lines.size()};

    EXPECT_LE(pane.document()->blockCount(), 500);
    EXPECT_TRUE(pane.isReadOnly());
    EXPECT_EQ(describe(pane.lines()), describe(lines));
    EXPECT_EQ(pane.caret(), end);
    EXPECT_FALSE(pane.document()->isUndoAvailable());

    waitFilled(pane);
    EXPECT_EQ(pane.caret(), end);
    EXPECT_EQ(pane.textCursor().position(), pane.document()->characterCount() - 1);
    EXPECT_TRUE(pane.document()->isModified());
    ASSERT_TRUE(pane.document()->isUndoAvailable());
    pane.undo();
    EXPECT_EQ(pane.lineCount(), 0u);
    EXPECT_EQ(pane.caret(), Caret{});
    EXPECT_FALSE(pane.document()->isUndoAvailable());
    pane.redo();
    EXPECT_EQ(describe(pane.lines()), describe(lines));
    EXPECT_EQ(pane.caret(), end);
}

TEST(PanePaste, IntoAPaneTheUserEmptiedKeepsTheEarlierHistory) {
    Pane pane;
    pane.setLines(listOf({u"abc"}));
    show(pane);
    waitFilled(pane);
    pane.setFocus();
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

TEST(PanePaste, EmptyInsertionChangesNothing) {
    for (const Lines& nothing : {Lines{}, Lines{u""}}) {
        Pane pane;
        pane.clearAll();
        pane.insertLinesAtCaret(listOf(nothing));
        EXPECT_EQ(pane.lineCount(), 0u) << describe(nothing);
        EXPECT_FALSE(pane.document()->isUndoAvailable()) << describe(nothing);
    }
}

TEST(PanePaste, CtrlVSplitsAtLineBreaksOnlyAndStopsAtNul) {
    TestPane pane;
    pane.clearAll();
    show(pane);
    QMimeData mime;
    mime.setText(QString::fromStdU16String(units(
        {u'a', u'\r', u'\n', u'b', 0x2029, u'c', u'\n', 0xFDD0, u'\r', u'd', 0, u'e'})));
    pane.insertFromMimeData(&mime);
    EXPECT_EQ(describe(pane.lines()), describe(Lines{u"a", u"b\u2029c", u"\uFDD0", u"d"}));
}

// ---- Clear-all and setLines empty the undo history ------------------------------------------

struct ResetCase {
    const char* name;
    void (*reset)(Pane&);
    Lines after;
};

class PaneReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(PaneReset, EmptiesUndoAndModifiedAndPutsTheCaretAtTheStart) {
    Pane pane;
    pane.setLines(listOf({u"a", u"b"}));
    show(pane);
    waitFilled(pane);
    typeNewLastLine(pane, QStringLiteral("typed"));
    ASSERT_TRUE(pane.document()->isUndoAvailable());
    ASSERT_TRUE(pane.document()->isModified());

    GetParam().reset(pane);
    waitFilled(pane);
    EXPECT_FALSE(pane.document()->isUndoAvailable());
    EXPECT_FALSE(pane.document()->isRedoAvailable());
    EXPECT_FALSE(pane.document()->isModified());
    EXPECT_EQ(pane.caret(), Caret{});
    EXPECT_EQ(describe(pane.lines()), describe(GetParam().after));
    // Undo is on again for the user's next edit.
    typeNewLastLine(pane, QStringLiteral("again"));
    EXPECT_TRUE(pane.document()->isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PaneReset,
    ::testing::Values(ResetCase{"clear_all", [](Pane& p) { p.clearAll(); }, {}},
                      ResetCase{"set_lines",
                                [](Pane& p) { p.setLines(listOf({u"n1", u"n2"})); },
                                {u"n1", u"n2"}}),
    NameOf());

// ---- Keys -----------------------------------------------------------------------------------

// Counts the events of one type a watched object receives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type) : QObject(watched), type_(type) {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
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

TEST_P(PaneEscape, IsTakenByThePaneAndReachesTheWindowFromElsewhere) {
    QDialog window;
    auto* pane = new Pane;
    auto* other = new QPushButton(QStringLiteral("Other"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    layout->addWidget(other);
    const std::function<int()> fired = GetParam().build(window);
    pane->setLines(listOf({u"text"}));
    showActive(window);

    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_EQ(fired(), 0);
    EXPECT_TRUE(window.isVisible());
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
                       return [shortcuts] { return shortcuts->count; };
                   }},
        EscapeCase{"window_action",
                   [](QDialog& window) -> std::function<int()> {
                       auto* action = new QAction(&window);
                       action->setShortcut(QKeySequence(Qt::Key_Escape));
                       window.addAction(action);
                       auto spy = std::make_shared<QSignalSpy>(action, &QAction::triggered);
                       return [spy] { return int(spy->count()); };
                   }},
        EscapeCase{"dialog_reject",
                   [](QDialog& window) -> std::function<int()> {
                       auto spy = std::make_shared<QSignalSpy>(&window, &QDialog::rejected);
                       return [spy] { return int(spy->count()); };
                   }}),
    NameOf());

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
    EXPECT_FALSE(pane->document()->isModified());
}

TEST(PaneKeys, CtrlASelectsEveryLine) {
    Pane pane;
    pane.setLines(listOf({u"one", u"two"}));
    show(pane);
    waitFilled(pane);
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pane.textCursor().selectionStart(), 0);
    EXPECT_EQ(pane.textCursor().selectionEnd(), 7);
    EXPECT_EQ(pane.caret(), (Caret{4, 2}));
}

// ---- Copy -----------------------------------------------------------------------------------

struct CopyCase {
    const char* name;
    Lines lines;
    // Selection from one caret to another; both (0, 0) selects everything with selectAllLines.
    Caret from;
    Caret to;
    std::u16string text;
};

class PaneCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(PaneCopy, GivesPlainTextOnlyWithCrLfBetweenLines) {
    const CopyCase& c = GetParam();
    TestPane pane;
    pane.setLines(listOf(c.lines));
    show(pane);
    waitFilled(pane);
    if (c.from == Caret{0, 0}) {
        pane.selectAllLines();
    } else {
        pane.setCaret(c.from);
        const int anchor = pane.textCursor().position();
        pane.setCaret(c.to);
        QTextCursor cursor = pane.textCursor();
        const int position = cursor.position();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        pane.setTextCursor(cursor);
    }
    // Also after an edit that leaves the text as it was, when the text comes from the document.
    for (const bool edited : {false, true}) {
        if (edited) {
            const QTextCursor selection = pane.textCursor();
            pane.setFocus();
            QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(&pane, QStringLiteral("x"));
            QTest::keyClick(&pane, Qt::Key_Backspace);
            ASSERT_TRUE(pane.document()->isUndoAvailable());
            pane.setTextCursor(selection);
        }
        std::unique_ptr<QMimeData> mime(pane.createMimeDataFromSelection());
        EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("text/plain")});
        const QString text = mime->text();
        EXPECT_EQ(describe(std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                               std::size_t(text.size()))),
                  describe(c.text))
            << (edited ? "after an edit" : "from the list");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PaneCopy,
    ::testing::Values(
        CopyCase{"select_all",
                 {u"a", u"b\u2029c", units({0}), u"\u00A0\u2028"},
                 {0, 0},
                 {0, 0},
                 units({u'a', u'\r', u'\n', u'b', 0x2029, u'c', u'\r', u'\n', 0, u'\r', u'\n',
                        0xA0, 0x2028})},
        CopyCase{"across_two_lines", {u"abc", u"def"}, {2, 1}, {2, 2}, u"bc\r\nd"},
        CopyCase{"within_a_line", {u"x\u2029y\u2029z"}, {2, 1}, {5, 1}, u"\u2029y\u2029"}),
    NameOf());

// ---- Look -----------------------------------------------------------------------------------

TEST(PaneLook, SettingsOfEveryPane) {
    Pane pane;
    EXPECT_EQ(pane.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane.frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(pane.tabChangesFocus());
    EXPECT_FALSE(pane.isReadOnly());
    EXPECT_EQ(pane.font().pointSize(), 10);
    const QFontMetricsF metrics(pane.font());
    EXPECT_EQ(metrics.horizontalAdvance(QChar(u'i')), metrics.horizontalAdvance(QChar(u'M')))
        << QFontInfo(pane.font()).family().toStdString();
    EXPECT_TRUE(pane.document()->isUndoRedoEnabled());
}

TEST(PaneLook, GutterInButtonFaceAndSilverEdgeAfterColumn80) {
    Pane pane;
    pane.setLines(listOf({u""}));
    pane.resize(1000, 200);
    show(pane);
    pane.resize(1000, 200);
    QCoreApplication::processEvents();

    auto* gutter = pane.findChild<QWidget*>(QStringLiteral("gutter"));
    ASSERT_NE(gutter, nullptr);
    EXPECT_EQ(gutter->width(), pane.viewport()->x() - pane.contentsRect().left());
    const QImage numbers = gutter->grab().toImage();
    EXPECT_EQ(numbers.pixelColor(1, numbers.height() - 2).name(),
              pane.palette().color(QPalette::Button).name());

    // Exactly one silver column in the empty text area, where 80 characters end.
    const QImage text = pane.viewport()->grab().toImage();
    std::vector<int> silver;
    for (int x = 0; x < text.width(); ++x)
        if (text.pixelColor(x, text.height() / 2) == QColor(192, 192, 192)) silver.push_back(x);
    ASSERT_EQ(silver.size(), 1u);
    const qreal expected =
        pane.document()->documentMargin() +
        QFontMetricsF(pane.font()).horizontalAdvance(QString(80, QChar(u'0')));
    EXPECT_NEAR(silver[0], expected, 1.0);
}

// ---- A width change lays out no line again ----------------------------------------------------

// A relayout clears every block's layout; a block laid out far below the view keeps its lines
// only if none happened. The stock widget shows the check catches one.
template <class Editor>
int farBlockLinesAfterWidthChanges(Editor& editor, const Lines& lines) {
    editor.resize(600, 300);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QCoreApplication::processEvents();
    // Far from both ends: the view lays out the first lines, the scroll bars the last.
    const QTextBlock far = editor.document()->findBlockByNumber(int(lines.size()) * 2 / 3);
    editor.document()->documentLayout()->blockBoundingRect(far);
    EXPECT_EQ(far.layout()->lineCount(), 1);
    const int top = editor.verticalScrollBar()->value();
    for (const int width : {800, 450, 451}) {
        editor.resize(width, 300);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(editor.verticalScrollBar()->value(), top);
    return far.layout()->lineCount();
}

TEST(PaneWidthChange, KeepsEveryLaidOutLine) {
    const Lines lines = numbered(3000);
    Pane pane;
    pane.setLines(listOf(lines));
    pane.show();
    waitFilled(pane);
    pane.hide();
    EXPECT_EQ(farBlockLinesAfterWidthChanges(pane, lines), 1);
    // A block never shown was not laid out either.
    EXPECT_EQ(pane.document()->findBlockByNumber(500).layout()->lineCount(), 0);

    QPlainTextEdit stock;
    stock.setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList text;
    for (const auto& line : lines) text << QString::fromStdU16String(line);
    stock.setPlainText(text.join(QChar(u'\n')));
    EXPECT_EQ(farBlockLinesAfterWidthChanges(stock, lines), 0);
}

TEST(PaneWidthChange, ScrollBarsStillFollowTheLongestLine) {
    Pane pane;
    pane.setLines(listOf({std::u16string(300, u'w'), u"short"}));
    show(pane);
    waitFilled(pane);
    const int before = pane.horizontalScrollBar()->maximum();
    EXPECT_GT(before, 0);
    pane.resize(pane.width() + 100, pane.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.horizontalScrollBar()->maximum(), before - 100);
}

}  // namespace

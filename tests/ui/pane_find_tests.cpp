// Find in a pane: the matcher and the searches over lines, then the find bar and Go to Line
// driven offscreen as a user drives them.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/pane/Pane.h"
#include "ui/pane/PaneFindBar.h"
#include "ui/pane/PaneSearch.h"
#include "ui/pane/PaneView.h"

using pane::Position;
using pane_search::npos;
using twinlex::Item;
using twinlex::ItemList;
using Lines = std::vector<std::u16string>;

namespace pane {
// Has to be in pane for gtest to find it by the argument's namespace. The optional positions of
// the locate table print through it too.
void PrintTo(const Position& p, std::ostream* os) {
    *os << "(line " << p.line << ", column " << p.column << ")";
}
}  // namespace pane

namespace {

// Names each test after its row, so names must be unique in a table and hold only letters, digits
// and underscores.
struct NameOf {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

// The first flag is match case, the second whole line; both are off by default.
constexpr pane_search::Options kAnyCase{};
constexpr pane_search::Options kCase{true, false};
constexpr pane_search::Options kLine{false, true};
constexpr pane_search::Options kCaseLine{true, true};

// ---- The matcher ----------------------------------------------------------------------------

struct MatchCase {
    const char* name;
    std::u16string text;
    pane_search::Options options;
    std::u16string line;
    // The lowest column at which find may report a match; a match that starts exactly here counts.
    std::size_t from;  // find from here
    std::size_t find;
    // Bounds findLast on the right: with 7, the match at column 7 is left out and the one at 4 is
    // given. 99 lies past the end of every line in the table, so it stands for no bound.
    std::size_t before;  // findLast before here
    std::size_t findLast;
    // Matches in the whole line, whatever from and before say.
    std::size_t count;
};

class PaneMatcher : public ::testing::TestWithParam<MatchCase> {};

// Only the count avoids overlaps. In "aaaa" the text "aa" is counted at 0 and 2, yet find from 1
// gives 1, since a search may start inside a counted match.
TEST_P(PaneMatcher, FindsFirstLastAndCountsWithoutOverlap) {
    const MatchCase& c = GetParam();
    const pane_search::Matcher matcher(c.text, c.options);
    EXPECT_EQ(matcher.find(c.line, c.from), c.find);
    EXPECT_EQ(matcher.findLast(c.line, c.before), c.findLast);
    EXPECT_EQ(matcher.count(c.line), c.count);
}

// Deseret capital and small long I: a pair that folds to another pair.
const std::u16string kDeseretCapital = u"\U00010400";
// Both letters are two UTF-16 units with the same first unit, and differ in the second. Folding
// unit by unit would leave them different; the pair has to be folded as one character.
const std::u16string kDeseretSmall = u"\U00010428";

// Columns are UTF-16 units, so in the emoji row the matches are at 1 and 4, each pair taking two.
// A whole-line match can start only at column 0, so find from 1 misses it while findLast and count
// still see it. An empty text matches nothing, not every place.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneMatcher,
    ::testing::Values(
        MatchCase{"any_case", u"abc", kAnyCase, u"xABCabcAbC", 0, 1, 99, 7, 3},
        MatchCase{"any_case_from", u"abc", kAnyCase, u"xABCabcAbC", 2, 4, 7, 4, 3},
        MatchCase{"match_case", u"abc", kCase, u"xABCabcAbC", 0, 4, 99, 4, 1},
        MatchCase{"match_case_none", u"ABc", kCase, u"xABCabcAbC", 0, npos, 99, npos, 0},
        MatchCase{"no_overlap", u"aa", kAnyCase, u"aaaa", 1, 1, 99, 2, 2},
        MatchCase{"whole_line", u"apple", kLine, u"APPLE", 0, 0, 99, 0, 1},
        MatchCase{"whole_line_longer", u"apple", kLine, u"apples", 0, npos, 99, npos, 0},
        MatchCase{"whole_line_from_inside", u"apple", kLine, u"apple", 1, npos, 99, 0, 1},
        MatchCase{"whole_line_case", u"apple", kCaseLine, u"APPLE", 0, npos, 99, npos, 0},
        MatchCase{"empty_text", u"", kAnyCase, u"abc", 0, npos, 99, npos, 0},
        MatchCase{"empty_line", u"a", kAnyCase, u"", 0, npos, 99, npos, 0},
        MatchCase{"from_past_end", u"a", kAnyCase, u"aa", 5, npos, 0, npos, 2},
        // Kelvin sign folds to k; sharp s has no simple fold to "ss".
        MatchCase{"kelvin_sign", u"k", kAnyCase, u"\u212Aelvin", 0, 0, 99, 0, 1},
        MatchCase{"sharp_s", u"ss", kAnyCase, u"stra\u00DFe", 0, npos, 99, npos, 0},
        MatchCase{"greek", u"\u03C3", kAnyCase, u"\u03A3\u03C3", 0, 0, 99, 1, 2},
        MatchCase{"pair_folds", kDeseretSmall, kAnyCase, u"x" + kDeseretCapital, 0, 1, 99, 1, 1},
        MatchCase{"pair_case", kDeseretSmall, kCase, u"x" + kDeseretCapital, 0, npos, 99, npos, 0},
        MatchCase{"emoji", u"\U0001F600", kAnyCase, u"a\U0001F600b\U0001F600", 0, 1, 99, 4, 2},
        MatchCase{"lone_surrogate", std::u16string(1, char16_t(0xD800)), kAnyCase,
                  u"a" + std::u16string(1, char16_t(0xD800)), 0, 1, 99, 1, 1}),
    NameOf());

// ---- The nearest match, round the ends ------------------------------------------------------

struct LocateCase {
    const char* name;
    std::u16string text;
    pane_search::Options options;
    // Forward, a match that starts here is taken; backward, only one that starts before it.
    Position from;
    bool backward;
    std::optional<Position> found;
    // Tells whether the search went round an end of the text, found or not: "delta" is nowhere and
    // still reports true. An empty text gives false, as there is nothing to go round for.
    bool wrapped;
};

class PaneLocate : public ::testing::TestWithParam<LocateCase> {};

// Read one line at a time: the result must not depend on where a step stops.
TEST_P(PaneLocate, FindsTheNearestAndSaysWhenItWrapped) {
    const LocateCase& c = GetParam();
    pane::PaneText text;
    text.reset(ItemList::copyOf(Lines{u"alpha", u"beta", u"Alpha beta alpha", u"gamma"}));
    const pane_search::Matcher matcher(c.text, c.options);
    pane_search::Locator locator;
    locator.start(c.from, c.backward);
    // step returns true when the search is over, with or without a match. The 1 is the number of
    // lines it may read in one call.
    while (!locator.step(text, matcher, 1)) {}
    EXPECT_FALSE(locator.active());
    EXPECT_EQ(locator.found(), c.found);
    EXPECT_EQ(locator.wrapped(), c.wrapped);
}

// Backward from (2,11) passes over the match at that very place and gives (2,0). Forward from
// (1,1) the whole-line match "beta" starts behind the place, at (1,0), so it is reached only after
// a full round and counts as wrapped.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneLocate,
    ::testing::Values(
        LocateCase{"at_the_place", u"alpha", kAnyCase, {0, 0}, false, Position{0, 0}, false},
        LocateCase{"next_line", u"alpha", kAnyCase, {0, 1}, false, Position{2, 0}, false},
        LocateCase{"same_line_later", u"alpha", kAnyCase, {2, 1}, false, Position{2, 11}, false},
        LocateCase{"round_the_end", u"alpha", kAnyCase, {2, 12}, false, Position{0, 0}, true},
        LocateCase{"match_case", u"Alpha", kCase, {0, 0}, false, Position{2, 0}, false},
        LocateCase{"back", u"alpha", kAnyCase, {2, 11}, true, Position{2, 0}, false},
        LocateCase{"back_round_the_start", u"alpha", kAnyCase, {0, 0}, true, Position{2, 11}, true},
        LocateCase{"only_itself", u"gamma", kAnyCase, {3, 1}, false, Position{3, 0}, true},
        LocateCase{"whole_line", u"beta", kLine, {1, 1}, false, Position{1, 0}, true},
        LocateCase{"none", u"delta", kAnyCase, {1, 0}, false, std::nullopt, true},
        LocateCase{"empty_text", u"", kAnyCase, {1, 0}, false, std::nullopt, false}),
    NameOf());

// Blocks the count knows to be empty are passed over: the matches beside them, at the ends of
// blocks and of the text, are still found.
TEST(PaneLocate, SkipsCountedEmptyBlocksWithoutMissingTheirNeighbours) {
    // Three full blocks and a last one of only 100 lines, so a short final block is covered too.
    constexpr std::size_t kLines = 3 * pane_search::Counter::kBlock + 100;
    // The first and last lines of block 0, the first line of block 2 and the last line of the
    // text. Block 1 is left without a match and has one right beside it on either side, where a
    // skip that is off by one line would show.
    const std::size_t hits[] = {0, pane_search::Counter::kBlock - 1, 2 * pane_search::Counter::kBlock,
                                kLines - 1};
    Lines lines(kLines, u"hay");
    for (const std::size_t hit : hits) lines[hit] = u"needle";
    pane::PaneText text;
    text.reset(ItemList::copyOf(lines));
    const pane_search::Matcher matcher(u"needle", kAnyCase);
    pane_search::Counter counter;
    while (!counter.step(text, matcher, 1000)) {}
    // The locator below relies on this counter for which blocks are empty, so a wrong total makes
    // the rest meaningless and stops the test.
    ASSERT_EQ(counter.total(), std::size(hits));

    // As many searches as there are hits, each going on from the last match, must go round the
    // text and meet every hit once in either direction.
    for (const bool backward : {false, true}) {
        std::vector<std::size_t> visited;
        Position at{kLines / 2, 0};
        for (std::size_t i = 0; i < std::size(hits); ++i) {
            pane_search::Locator locator;
            locator.start(at, backward);
            while (!locator.step(text, matcher, 1000, &counter)) {}
            // Stops the test before the empty optional is read on the next line.
            ASSERT_TRUE(locator.found().has_value());
            at = *locator.found();
            visited.push_back(at.line);
            // A forward search takes a match at its starting place, so without this step it would
            // find the same one again. A backward search leaves that place out and needs no step.
            if (!backward) at.column += matcher.length();
        }
        // The order depends on the start and the direction, so it is sorted away. A hit found
        // twice still fails, as another would then be absent.
        std::sort(visited.begin(), visited.end());
        EXPECT_EQ(visited, std::vector<std::size_t>(std::begin(hits), std::end(hits)))
            << (backward ? "backward" : "forward");
    }
}

// ---- The find bar, driven -------------------------------------------------------------------

const Lines kFruit = {u"Apple pie", u"banana", u"apple", u"APPLE", u"pineapple"};

// A pane in a dialog and not in a plain widget, because a dialog closes on Esc: a key that slips
// past the bar or the pane becomes visible as a rejection.
struct Window {
    QDialog window;
    // Made without a parent; adding it to the window's layout gives it one, and the window then
    // deletes it.
    Pane* pane = new Pane;
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(640, 320);
    }
    // Null is possible until the bar has been opened, so the helpers built on it are for use after
    // Ctrl+F.
    PaneFindBar* bar() const { return pane->findBar(); }
    template <class W>
    W* control(const QString& name) const {
        // Check boxes and push buttons are found by their text, the field and the arrow buttons by
        // their accessible name. The first that fits wins.
        for (W* w : bar()->findChildren<W*>())
            if (w->accessibleName() == name || w->property("text").toString() == name) return w;
        return nullptr;
    }
    QLineEdit* field() const { return control<QLineEdit>(QStringLiteral("Find")); }
    // The labels: the count, then the status.
    QString label(int i) const { return bar()->findChildren<QLabel*>().at(i)->text(); }
    // Goes by the order in which the bar's labels are found as children, so a label added before
    // these two shifts both numbers.
    QString count() const { return label(0); }
    QString status() const { return label(1); }
    // The caret can be at either end of the selection, so the smaller of the two places is its
    // start.
    Position selectionStart() const { return std::min(pane->view().caret(), pane->view().anchor()); }
    Position selectionEnd() const { return std::max(pane->view().caret(), pane->view().anchor()); }
};

// The order matters: focus is real only in an active window, and the tests check hasFocus(). So
// the window is shown and activated, the wait confirms it, and the pane gets the focus last.
void showWithLines(Window& w, const Lines& lines) {
    w.pane->setLines(ItemList::copyOf(lines));
    w.window.show();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.pane->setFocus();
}

// The count goes on from the event loop, which this macro keeps running while it waits. The long
// limit is there for the ten million lines below.
void waitUntilCounted(Window& w) {
    QTRY_VERIFY_WITH_TIMEOUT(!w.bar()->isCounting(), 60000);
}

// No modifiers by default, so a table can write {Qt::Key_F3} alone.
struct Key {
    int key;
    Qt::KeyboardModifiers mods = {};
};

// QTest has no text for F3; a key sent as the window system sends it, press and release.
void press(QWidget* to, Key key) {
    // sendEvent delivers at once and does not take the event over, so it can live on the stack,
    // and the key has been handled when press returns.
    QKeyEvent down(QEvent::KeyPress, key.key, key.mods);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key.key, key.mods);
    QApplication::sendEvent(to, &up);
}

struct FindCase {
    const char* name;
    // Plain ASCII in the table: its length in bytes is used below as the number of columns
    // selected.
    const char* text;
    bool matchCase;
    bool wholeLine;
    std::vector<Key> keys;  // in the field, after the text
    std::optional<Position> selected;  // start of the selected match; nullopt: the caret stays
    const char* count;
    const char* status;
};

class PaneFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(PaneFind, SelectsTheMatchCountsAndWraps) {
    const FindCase& c = GetParam();
    Window w;
    showWithLines(w, kFruit);
    // setCaret counts from 1 and takes the column first, while a Position counts from 0 with the
    // line first. {2, 2} is thus Position{1, 1}, the place expected below when nothing is found.
    w.pane->setCaret({2, 2});  // inside "banana": the search starts there
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(w.bar(), nullptr);
    ASSERT_TRUE(w.field()->hasFocus());
    // The options are set before any text is typed, so every search made while typing already uses
    // them. click() leaves the focus in the field.
    if (c.matchCase) w.control<QCheckBox>(QStringLiteral("Match case"))->click();
    if (c.wholeLine) w.control<QCheckBox>(QStringLiteral("Whole line"))->click();
    QTest::keyClicks(w.field(), QString::fromUtf8(c.text));
    for (const Key& key : c.keys) press(w.field(), key);
    // Until the count is complete the total is provisional and the status shows that it is
    // counting, so neither label can be compared earlier.
    waitUntilCounted(w);

    if (c.selected) {
        EXPECT_EQ(w.selectionStart(), *c.selected);
        EXPECT_EQ(w.selectionEnd(), (Position{c.selected->line, c.selected->column + std::strlen(c.text)}));
    } else {
        // A search without a match must leave both the caret and the lack of a selection as they
        // were.
        EXPECT_EQ(w.pane->view().caret(), (Position{1, 1}));
        EXPECT_FALSE(w.pane->hasSelection());
    }
    EXPECT_EQ(w.count().toStdString(), c.count);
    EXPECT_EQ(w.status().toStdString(), c.status);
    EXPECT_TRUE(w.field()->hasFocus());
    EXPECT_EQ(w.pane->lines(), ItemList::copyOf(kFruit)) << "keys in the bar never edit the pane";
}

// Matches of "apple", any case: (0,0) (2,0) (3,0) (4,4). The search starts in line 2.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneFind,
    ::testing::Values(
        FindCase{"typed", "apple", false, false, {}, Position{2, 0}, "2 of 4", ""},
        FindCase{"match_case", "apple", true, false, {}, Position{2, 0}, "1 of 2", ""},
        FindCase{"whole_line", "apple", false, true, {}, Position{2, 0}, "1 of 2", ""},
        FindCase{"whole_line_match_case", "APPLE", true, true, {}, Position{3, 0}, "1 of 1", ""},
        FindCase{"enter", "apple", false, false, {{Qt::Key_Return}}, Position{3, 0}, "3 of 4", ""},
        FindCase{"f3_twice", "apple", false, false, {{Qt::Key_F3}, {Qt::Key_F3}}, Position{4, 4},
                 "4 of 4", ""},
        FindCase{"enter_wraps", "apple", false, false,
                 {{Qt::Key_Return}, {Qt::Key_Return}, {Qt::Key_Return}}, Position{0, 0}, "1 of 4",
                 "Wrapped"},
        FindCase{"shift_enter", "apple", false, false, {{Qt::Key_Return, Qt::ShiftModifier}},
                 Position{0, 0}, "1 of 4", ""},
        FindCase{"shift_f3_wraps", "apple", false, false,
                 {{Qt::Key_F3, Qt::ShiftModifier}, {Qt::Key_F3, Qt::ShiftModifier}},
                 Position{4, 4}, "4 of 4", "Wrapped"},
        FindCase{"wrap_is_forgotten", "apple", false, false,
                 {{Qt::Key_Return}, {Qt::Key_Return}, {Qt::Key_Return}, {Qt::Key_Return}},
                 Position{2, 0}, "2 of 4", ""},
        FindCase{"single_match_wraps_to_itself", "pie", false, false, {{Qt::Key_F3}},
                 Position{0, 6}, "1 of 1", "Wrapped"},
        FindCase{"no_matches", "kiwi", false, false, {{Qt::Key_Return}}, std::nullopt,
                 "No matches", ""}),
    NameOf());

// The buttons go the same ways as the keys, and the labels tell screen readers what they show.
TEST(PaneFindBar, ArrowButtonsAndAccessibleNames) {
    Window w;
    showWithLines(w, kFruit);
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.field(), QStringLiteral("apple"));
    waitUntilCounted(w);
    EXPECT_EQ(w.selectionStart(), (Position{0, 0}));
    w.control<QToolButton>(QStringLiteral("Next match"))->click();
    EXPECT_EQ(w.selectionStart(), (Position{2, 0}));
    w.control<QToolButton>(QStringLiteral("Previous match"))->click();
    // Two steps back from (2,0): the first gives (0,0), the second goes round the start to the
    // last match, (4,4).
    w.control<QToolButton>(QStringLiteral("Previous match"))->click();
    EXPECT_EQ(w.selectionStart(), (Position{4, 4}));
    EXPECT_EQ(w.status(), QStringLiteral("Wrapped"));

    EXPECT_EQ(w.field()->accessibleName(), QStringLiteral("Find"));
    const QLabel* count = w.bar()->findChildren<QLabel*>().at(0);
    EXPECT_EQ(count->text(), QStringLiteral("4 of 4"));
    // The name is set along with the text; a name left from an earlier count would be read out
    // wrongly.
    EXPECT_EQ(count->accessibleName(), count->text());
}

// Ctrl+F takes the selection's first line; Esc in the bar closes it and gives the pane the
// focus, and neither reaches the window; Esc in the pane leaves the bar open.
TEST(PaneFindBar, SeedFromSelectionAndEscape) {
    Window w;
    int rejected = 0;
    // A dialog answers Esc by rejecting, so this number grows if the key gets through to the
    // window.
    QObject::connect(&w.window, &QDialog::rejected, [&] { ++rejected; });
    showWithLines(w, kFruit);
    w.pane->select({2, 1}, {4, 3});  // "pple" to "pin"
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w.field()->text(), QStringLiteral("pple"));
    // The text is also selected in the field, so the next key typed replaces it.
    EXPECT_EQ(w.field()->selectedText(), QStringLiteral("pple"));
    waitUntilCounted(w);
    EXPECT_EQ(w.selectionStart(), (Position{2, 1})) << "the selection is its own first match";
    EXPECT_EQ(w.count(), QStringLiteral("2 of 4"));

    w.pane->setFocus();
    QTest::keyClick(w.pane, Qt::Key_Escape);
    EXPECT_TRUE(w.bar()->isVisible());
    EXPECT_TRUE(w.window.isVisible());

    w.field()->setFocus();
    QTest::keyClick(w.field(), Qt::Key_Escape);
    EXPECT_FALSE(w.bar()->isVisible());
    EXPECT_TRUE(w.pane->hasFocus());
    EXPECT_EQ(rejected, 0);
    EXPECT_TRUE(w.window.isVisible());

    // Opened again without a selection, it keeps its text, selected for typing over.
    w.pane->setCaret({1, 1});
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w.bar()->isVisible());
    EXPECT_EQ(w.field()->selectedText(), QStringLiteral("pple"));
}

// Rows with a match on screen are marked in the match colour; none once the bar is closed.
TEST(PaneFindBar, HighlightsMatchesOnScreenOnly) {
    Window w;
    showWithLines(w, {u"one fig", u"two", u"fig three fig", u"four"});
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.field(), QStringLiteral("fig"));
    waitUntilCounted(w);
    w.pane->setCaret({1, 2});  // no selection over the rows looked at
    QTest::qWait(20);
    // Paints the viewport into an image and asks of each of the first four rows whether any pixel
    // has exactly the match colour. It takes row 0 to begin at the top edge, so the pane must not
    // be scrolled.
    const auto markedRows = [&] {
        const QImage image = w.pane->viewport()->grab().toImage();
        const int height = w.pane->rowHeight();
        std::vector<bool> rows;
        for (int row = 0; row < 4; ++row) {
            bool marked = false;
            // Leaves out two pixels at the top and bottom of each row, so that paint at the edge
            // of a neighbour is not taken for a mark. Both loops end at the first marked pixel.
            for (int y = row * height + 2; y < (row + 1) * height - 2 && !marked; ++y)
                for (int x = 0; x < image.width() && !marked; ++x)
                    marked = image.pixelColor(x, y) == QColor(255, 220, 80);
            rows.push_back(marked);
        }
        return rows;
    };
    // A row with two matches, like row 2, is still one entry.
    EXPECT_EQ(markedRows(), (std::vector<bool>{true, false, true, false}));
    QTest::keyClick(w.field(), Qt::Key_Escape);
    EXPECT_EQ(markedRows(), (std::vector<bool>{false, false, false, false}));
}

// ---- Ten million lines ----------------------------------------------------------------------

// One shared text, and views into it: every 1000th line holds the needle.
ItemList tenMillionLines() {
    auto text = std::make_shared<const std::u16string>(u"hay stack|a needle here");
    const Item hay(text->data(), 9);
    // Begins after the bar at index 9, so the view is "a needle here" and the match in it is at
    // column 2.
    const Item needle(text->data() + 10, 13);
    // Each item is a view, not a string: ten million lines share 23 characters.
    std::vector<Item> items(10'000'000, hay);
    for (std::size_t i = 500; i < items.size(); i += 1000) items[i] = needle;
    // The items only point into the text, so its shared pointer goes along with them; otherwise
    // the characters would be gone when this function returns.
    return ItemList::adopt(text, std::move(items));
}

// The first match is selected while the count is still being read; the count then completes.
TEST(PaneFindHuge, AnswersBeforeTheCountCompletesThenCompletes) {
    Window w;
    showWithLines(w, {});
    w.pane->setLines(tenMillionLines());
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.field(), QStringLiteral("needle"));
    // Read straight after typing, with no wait, so it holds only if the first match does not
    // depend on the count.
    EXPECT_EQ(w.selectionStart(), (Position{500, 2}));
    EXPECT_TRUE(w.bar()->isCounting());
    EXPECT_EQ(w.status(), QStringLiteral("Counting\u2026"));
    EXPECT_TRUE(w.count().startsWith(QStringLiteral("1 of "))) << w.count().toStdString();
    // Together with the line above: a total is shown already, but it is the number found so far
    // and not yet the final one.
    EXPECT_NE(w.count(), QStringLiteral("1 of 10000"));

    waitUntilCounted(w);
    EXPECT_EQ(w.count(), QStringLiteral("1 of 10000"));
    EXPECT_EQ(w.status(), QString());
    // Back from the first match goes round the start to the last line with the needle, which is
    // match 10000 of 10000.
    press(w.field(), {Qt::Key_F3, Qt::ShiftModifier});
    EXPECT_EQ(w.selectionStart(), (Position{9'999'500, 2}));
    EXPECT_EQ(w.count(), QStringLiteral("10000 of 10000"));
    EXPECT_EQ(w.status(), QStringLiteral("Wrapped"));
    // Typing in the pane starts the count again.
    w.pane->setCaret({1, 1});
    w.pane->setFocus();
    QTest::keyClicks(w.pane, QStringLiteral("needle "));
    EXPECT_TRUE(w.bar()->isCounting());
    waitUntilCounted(w);
    EXPECT_EQ(w.count(), QStringLiteral("10001 matches"));
}

// ---- Copy Matching Lines --------------------------------------------------------------------

struct CopyCase {
    const char* name;
    const char* text;
    bool matchCase;
    bool wholeLine;
    const char* copied;  // nullptr: the clipboard is left alone
};

class PaneFindCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(PaneFindCopy, PutsEveryMatchingLineOnTheClipboardAsCopyDoes) {
    const CopyCase& c = GetParam();
    Window w;
    showWithLines(w, kFruit);
    // A known text to begin with, so that a case without matches can show that the clipboard was
    // left alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(w.pane, Qt::Key_F, Qt::ControlModifier);
    if (c.matchCase) w.control<QCheckBox>(QStringLiteral("Match case"))->click();
    if (c.wholeLine) w.control<QCheckBox>(QStringLiteral("Whole line"))->click();
    QTest::keyClicks(w.field(), QString::fromUtf8(c.text));
    // Clicked without waiting for the count, so the copied lines may not depend on how far it has
    // come.
    w.control<QPushButton>(QStringLiteral("Copy Matching Lines"))->click();

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), c.copied ? c.copied : "before");
    if (c.copied) {
        // Besides the text, the copy must carry this one zero byte under the block mode type, the
        // mark that goes with an ordinary copy of lines.
        EXPECT_EQ(data->data(Clipboard::blockModeMimeType()), QByteArray(1, '\0'));
    }
}

// Whole lines are copied in the order of the pane, whatever part of them matched, joined by CR LF
// with none after the last.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneFindCopy,
    ::testing::Values(
        CopyCase{"any_case", "apple", false, false, "Apple pie\r\napple\r\nAPPLE\r\npineapple"},
        CopyCase{"match_case", "apple", true, false, "apple\r\npineapple"},
        CopyCase{"whole_line", "apple", false, true, "apple\r\nAPPLE"},
        CopyCase{"none", "kiwi", false, false, nullptr}),
    NameOf());

// ---- Go to Line -----------------------------------------------------------------------------

struct GoToCase {
    const char* name;
    const char* typed;  // into the dialog's number, over its text
    // True ends the dialog with Return, false with Esc.
    bool accept;
    Position caret;  // after, from 0; it starts at line 6, column 2
};

class PaneGoToLine : public ::testing::TestWithParam<GoToCase> {};

TEST_P(PaneGoToLine, MovesTheCaretToTheLineStartInViewAndRefusesOtherNumbers) {
    const GoToCase& c = GetParam();
    Window w;
    Lines lines;
    for (int i = 1; i <= 1000; ++i) lines.push_back(u"line " + QString::number(i).toStdU16String());
    showWithLines(w, lines);
    w.pane->setCaret({3, 7});
    ASSERT_EQ(w.pane->firstVisibleRow(), 0u);
    int maximum = 0;
    // Queued before the key is sent: Ctrl+G opens a modal dialog with an event loop of its own,
    // and keyClick does not return until it is closed. The timer fires inside that loop and works
    // the dialog from there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        maximum = dialog->intMaximum();
        auto* spin = dialog->findChild<QSpinBox*>();
        // Selects the number already shown, so that the typed one replaces it and is not added to
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromUtf8(c.typed));
        if (c.accept)
            QTest::keyClick(spin, Qt::Key_Return);
        else
            QTest::keyClick(spin, Qt::Key_Escape);
    });
    QTest::keyClick(w.pane, Qt::Key_G, Qt::ControlModifier);
    // The limit is the number of lines, as the dialog counts from 1. It stays 0 if the dialog was
    // not found.
    EXPECT_EQ(maximum, 1000);
    EXPECT_EQ(w.pane->view().caret(), c.caret);
    EXPECT_FALSE(w.pane->hasSelection());
    const std::size_t top = w.pane->firstVisibleRow();
    // Whole rows only, by integer division: a caret in a row cut off at the bottom does not count
    // as in view.
    const auto rows = std::size_t(w.pane->viewport()->height() / w.pane->rowHeight());
    EXPECT_TRUE(c.caret.line >= top && c.caret.line < top + rows) << "top row " << top;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaneGoToLine,
    ::testing::Values(GoToCase{"first", "1", true, {0, 0}}, GoToCase{"far", "900", true, {899, 0}},
                      GoToCase{"last", "1000", true, {999, 0}},
                      // The last digit of 10000 is refused as it is typed.
                      GoToCase{"too_big", "10000", true, {999, 0}},
                      GoToCase{"cancelled", "900", false, {6, 2}}),
    NameOf());

}  // namespace

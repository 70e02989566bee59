// The pane's piece table against a plain vector of lines: random edits, undo and redo, with
// the lines compared after every step. Covers splitting and joining pieces, the empty pane,
// and steps that continue one another.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/pane/PaneText.h"

namespace {

using pane::EditKind;
using pane::PaneText;
using pane::Position;
using twinlex::Item;
using twinlex::ItemList;
using Lines = std::vector<std::u16string>;

// Drives PaneText through edits and checks it against lines kept as ordinary strings. Random
// rounds compute each expected state with `replaced`, apply the same edit to the table, and move
// an index through a history vector as undo and redo run. `linesOf` turns the table's lines into
// owned strings so both sides compare by value. The remaining tests use fixed inputs to pin down
// step grouping, selection and how long pasted storage stays alive.
Lines linesOf(const ItemList& list) {
    Lines out;
    for (const Item item : list.items()) out.push_back(item.toU16());
    return out;
}

// The same edit on plain lines; no lines count as one empty row.
Lines replaced(Lines lines, Position from, Position to, const Lines& insert) {
    if (lines.empty()) lines.emplace_back();
    const std::u16string head = lines[from.line].substr(0, from.column);
    const std::u16string tail = lines[to.line].substr(to.column);
    // A deletion still needs one row, on which head and tail join.
    Lines with = insert.empty() ? Lines{u""} : insert;
    // With a single inserted row, front and back are the same string, so it ends up as head,
    // insert, tail.
    with.front() = head + with.front();
    with.back() += tail;
    lines.erase(lines.begin() + std::ptrdiff_t(from.line), lines.begin() + std::ptrdiff_t(to.line) + 1);
    lines.insert(lines.begin() + std::ptrdiff_t(from.line), with.begin(), with.end());
    // A lone empty row becomes no lines, the form the table must report after an edit empties it.
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
}

struct Model {
    std::mt19937 random{7};
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

    Position somewhere(const Lines& lines) {
        if (lines.empty()) return {};
        const std::size_t line = below(lines.size());
        // The extra one lets the column fall just after the last character.
        return {line, below(lines[line].size() + 1)};
    }
    Lines someLines() {
        // The separator and the NUL must survive as ordinary characters within a line. The NUL is
        // built by count because a literal would be read as an empty string.
        static const std::u16string pieces[] = {u"", u"a", u"bc", u"\u2029", std::u16string(1, u'\0'), u"xyz"};
        Lines out(1 + below(4));
        for (auto& line : out) line = pieces[below(std::size(pieces))];
        return out;
    }
};

TEST(PaneTextModel, RandomEditsUndoAndRedoMatchPlainLines) {
    for (int round = 0; round < 40; ++round) {
        Model m;
        // Seeding by round makes a failure repeatable from the round number it prints.
        m.random.seed(unsigned(round));
        PaneText text;
        Lines start;
        for (std::size_t i = 0, n = m.below(6); i < n; ++i) start.push_back(m.someLines()[0]);
        text.reset(ItemList::copyOf(start));
        std::vector<Lines> history{start};  // states reachable by undo, oldest first
        std::size_t at = 0;                  // the state shown
        Position caret;
        for (int step = 0; step < 60; ++step) {
            const Lines& now = history[at];
            // 0-1 insert at a caret, 2-4 replace a range, 5 deletes one, 6-7 undo, 8-9 redo.
            const int what = int(m.below(10));
            if (what < 6) {
                Position from = m.somewhere(now);
                Position to = what < 2 ? from : m.somewhere(now);
                if (to < from) std::swap(from, to);
                Lines insert = what == 5 ? Lines{} : m.someLines();
                std::vector<Item> views(insert.begin(), insert.end());
                const ItemList owner = ItemList::copyOf(insert);
                // Both ways of passing the rows must give the same text. The rows and their owner
                // die with this step, yet later steps still compare the text.
                const bool shared = m.below(2) == 0;
                // Typing continues a step only when it goes on from where that one ended.
                const EditKind kind = insert.size() == 1 && from == to ? EditKind::Typing : EditKind::Other;
                // Computed before `history` changes, since growing it can invalidate `now`.
                const Lines after = replaced(now, from, to, insert);
                caret = text.replace(from, to, shared ? owner.items() : std::span<const Item>(views),
                                     shared ? &owner : nullptr, kind, caret);
                // A new edit drops the undone states: at 2 of 5 states, three stay and the new one
                // becomes index 3. An edit that changes nothing is also pushed, so it must count
                // as an undo step.
                history.resize(at + 1);
                history.push_back(after);
                ++at;
                // Each edit its own step here; continued steps have their own test.
                text.closeStep();
            } else if (what < 8) {
                if (at == 0) {
                    EXPECT_FALSE(text.isUndoAvailable());
                    continue;
                }
                text.undo();
                --at;
            } else {
                if (at + 1 == history.size()) {
                    EXPECT_FALSE(text.isRedoAvailable());
                    continue;
                }
                text.redo();
                ++at;
            }
            ASSERT_EQ(linesOf(text.lines()), history[at]) << "round " << round << " step " << step;
            ASSERT_EQ(text.count(), history[at].size());
            for (std::size_t i = 0; i < history[at].size(); ++i)
                ASSERT_EQ(text.line(i).toU16(), history[at][i]);
        }
    }
}

// Four edits make three steps: the first two x's join, closing separates the third, and the
// backspace stands alone because its kind differs and it lies away from the caret.
TEST(PaneTextModel, TypingAndDeletingContinueOneStepUntilClosed) {
    PaneText text;
    text.reset(ItemList::copyOf(Lines{u"ab"}));
    const Item x[] = {u"x"};
    Position caret{0, 1};
    caret = text.replace(caret, caret, x, nullptr, EditKind::Typing, caret);
    caret = text.replace(caret, caret, x, nullptr, EditKind::Typing, caret);
    EXPECT_EQ(linesOf(text.lines()), (Lines{u"axxb"}));
    text.closeStep();
    caret = text.replace(caret, caret, x, nullptr, EditKind::Typing, caret);
    caret = text.replace({0, 0}, {0, 1}, {}, nullptr, EditKind::Backspace, caret);
    EXPECT_EQ(linesOf(text.lines()), (Lines{u"xxxb"}));
    const Lines undone[] = {{u"axxxb"}, {u"axxb"}, {u"ab"}};
    for (const Lines& expected : undone) {
        text.undo();
        EXPECT_EQ(linesOf(text.lines()), expected);
    }
    EXPECT_FALSE(text.isUndoAvailable());
}

TEST(PaneTextModel, SelectedTextSharesTheLinesAndKeepsPartsOfTheEnds) {
    PaneText text;
    text.reset(ItemList::copyOf(Lines{u"first", u"second", u"third"}));
    EXPECT_EQ(linesOf(text.linesBetween({0, 2}, {2, 3})), (Lines{u"rst", u"second", u"thi"}));
    // Ends given in reverse order are accepted and select columns 1 up to 4.
    EXPECT_EQ(linesOf(text.linesBetween({1, 4}, {1, 1})), (Lines{u"eco"}));
    // An empty selection is one empty row, not an empty list.
    EXPECT_EQ(linesOf(text.linesBetween({1, 1}, {1, 1})), (Lines{u""}));
    EXPECT_EQ(linesOf(text.linesBetween({0, 0}, text.end())), (Lines{u"first", u"second", u"third"}));
}

TEST(PaneTextModel, APasteThatCanNoLongerBeRedoneIsReleased) {
    auto owner = std::make_shared<const std::u16string>(u"abc");
    // The view stays valid after `owner` is moved, because the string itself does not move.
    const std::u16string_view whole = *owner;
    std::weak_ptr<const std::u16string> watch = owner;
    {
        const ItemList pasted = ItemList::adopt(std::move(owner), {whole, whole, whole, whole});
        PaneText text;
        text.reset(ItemList::copyOf(Lines{u"x"}));
        text.replace({}, {}, pasted.items(), &pasted, EditKind::Other, {});
        text.undo();
        text.redo();
        // Leaves the paste reachable only through redo.
        text.undo();
        // Stays alive through the count below, so a snapshot taken after the undo must not hold
        // the pasted storage either.
        const ItemList keep = text.lines();
        (void)keep;
        const Item y[] = {u"y"};
        // Typing discards the redo step, which must let go of the paste.
        text.replace({}, {}, y, nullptr, EditKind::Typing, {});
        EXPECT_EQ(linesOf(text.lines()), (Lines{u"yx"}));
        EXPECT_FALSE(text.isRedoAvailable());
        // Only the caller's own list still holds it.
        EXPECT_EQ(watch.use_count(), 1);
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace

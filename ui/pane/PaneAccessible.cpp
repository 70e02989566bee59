/*
 * Presents an editor pane to Qt's accessibility layer as one text addressed by flat offsets, and
 * turns a reader's requests back into caret moves, selections and edits. Reads go from an offset
 * to a line and column and back, through a table of block starts shared by these conversions and
 * tied to the text's revision. In the other direction, the pane reports changes through
 * textChanged() and caretMoved(), which trim that table and send events to an active reader.
 * install() has to run before Qt can build these interfaces for panes. Running out of memory
 * yields an empty answer or an error box.
 */
#include "ui/pane/PaneAccessible.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QTextBoundaryFinder>

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/ClipboardText.h"
#include "ui/Dialogs.h"
#include "ui/ItemText.h"
#include "ui/pane/Pane.h"
#include "ui/pane/PaneView.h"

using pane::Position;
using twinlex::Item;
using twinlex::ItemList;

namespace {

// A reader's question that cannot get its memory (the offsets of ten million lines, say) gets
// an empty answer: a screen reader must never end the program, nor change the pane half-way.
template <class Answer, class Work>
Answer orEmpty(Work&& work, Answer empty = Answer{}) noexcept {
    // Work may throw nothing but std::bad_alloc: noexcept turns any other exception into
    // std::terminate.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return empty;
    }
}

// An edit asked by a reader fails as a command does, with the error box, shown once the call
// has returned.
template <class Work>
void edit(QWidget* pane, Work&& work) noexcept {
    try {
        work();
    } catch (const std::bad_alloc&) {
        // The pane is the timer's context object, so the box is not shown if the pane is destroyed
        // before the event loop gets to it.
        QTimer::singleShot(0, pane, [pane] { showErrorBox(pane->window(), QStringLiteral("Out of memory")); });
    }
}

}  // namespace

// The accessible text is the lines joined by "\n"; offsets count UTF-16 code units.
class PaneAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit PaneAccessible(Pane* pane)
        : QAccessibleWidget(pane, QAccessible::EditableText), key_(pane) {
        // A later interface for the same pane overwrites the entry, which is why the destructor
        // checks that the entry is still its own before erasing it.
        made()[key_] = this;
    }
    // By the key kept: the pane may be gone by now.
    ~PaneAccessible() override {
        const auto it = made().find(key_);
        if (it != made().end() && it->second == this) made().erase(it);
    }
    // The interface made for `pane`, without making one.
    static PaneAccessible* existing(const Pane* pane) {
        const auto it = made().find(pane);
        // object() is null once the widget has been destroyed, although the interface may still be
        // registered under the old address.
        return it == made().end() || it->second->object() == nullptr ? nullptr : it->second;
    }

    Pane* pane() const { return static_cast<Pane*>(widget()); }
    const PaneView& view() const { return pane()->view(); }
    // The interface Qt keeps for `pane`, if it is this one.
    static PaneAccessible* of(Pane* pane) {
        // Unlike existing(), this makes the interface through the factory when Qt has none yet.
        return dynamic_cast<PaneAccessible*>(QAccessible::queryAccessibleInterface(pane));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Each base sits at its own address within the object, so the cast must be done here,
        // before the type is lost in void*.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        return orEmpty<QString>([&] {
            // A pane placed directly in a group box is announced by the box's title; otherwise the
            // name comes from QAccessibleWidget.
            if (kind == QAccessible::Name) {
                if (auto* box = qobject_cast<QGroupBox*>(widget()->parentWidget()))
                    return box->title().trimmed();
            }
            if (kind == QAccessible::Value) return text(0, characterCount());
            return QAccessibleWidget::text(kind);
        });
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    // Offsets. Where every kBlock-th line starts, found as far down as a question needs: a
    // table of every line's start would cost 8 bytes a line in each pane a reader sees (80 MB
    // for a 10M-line list), rebuilt on every change.
    static constexpr std::size_t kBlock = 256;
    // Returns the offset of row block * kBlock, extending the table as needed. That row must
    // exist, because the lengths of all rows before it are read.
    qsizetype blockStart(std::size_t block) const {
        const pane::PaneText& text = view().text();
        if (blocksRevision_ != text.revision()) {
            // The revision is recorded only after the table has been reset: if the reset throws,
            // the stale revision makes the next call start again.
            blockStarts_.assign(1, 0);
            blocksRevision_ = text.revision();
        }
        // Each entry adds 256 line lengths plus one "\n" per line: with lines of 9 units, block 1
        // starts at 2560 and block 2 at 5120. If push_back runs out of memory, the entries already
        // found stay valid.
        while (blockStarts_.size() <= block) {
            const std::size_t first = (blockStarts_.size() - 1) * kBlock;
            qsizetype offset = blockStarts_.back();
            for (std::size_t row = first; row < first + kBlock; ++row)
                offset += qsizetype(text.lineLength(row)) + 1;
            blockStarts_.push_back(offset);
        }
        return blockStarts_[block];
    }
    // Told of every change to the pane's text, from its first changed row: the blocks before
    // that row keep their starts, so an edit far down a long pane is not paid for again.
    void keepBlocksUpTo(std::size_t row) noexcept {
        const std::uint64_t revision = view().text().revision();
        // The table can be carried over only if it matched the text just before this change, that
        // is, at the last revision told. Otherwise it keeps its old revision and blockStart()
        // rebuilds it.
        if (!blockStarts_.empty() && blocksRevision_ == toldRevision_) {
            // A change in row 700 keeps three entries, for rows 0, 256 and 512, since 700 / 256 +
            // 1 is 3. The start of row 512 depends only on the rows above it. The resize only
            // shrinks, so it does not allocate.
            if (blockStarts_.size() > row / kBlock + 1) blockStarts_.resize(row / kBlock + 1);
            blocksRevision_ = revision;
        }
        toldRevision_ = revision;
    }
    int offsetOf(Position at) const {
        const pane::PaneText& text = view().text();
        qsizetype offset = blockStart(at.line / kBlock);
        for (std::size_t row = at.line / kBlock * kBlock; row < at.line; ++row)
            offset += qsizetype(text.lineLength(row)) + 1;
        // Qt's interface takes int offsets, so places further into a huge text all report INT_MAX.
        return int(std::min<qsizetype>(INT_MAX, offset + qsizetype(at.column)));
    }
    Position positionOf(int offset) const {
        const pane::PaneText& text = view().text();
        const qsizetype wanted = std::max(0, offset);
        // Relies on the text having at least one row, as rows() - 1 would wrap round at zero.
        const std::size_t lastBlock = (text.rows() - 1) / kBlock;
        std::size_t block = 0;
        while (block < lastBlock && blockStart(block + 1) <= wanted) ++block;
        // From the block found, the walk goes line by line; the + 1 in its condition keeps an
        // offset on the "\n" in the current row.
        std::size_t row = block * kBlock;
        qsizetype start = blockStart(block);
        while (row + 1 < text.rows() && start + qsizetype(text.lineLength(row)) + 1 <= wanted) {
            start += qsizetype(text.lineLength(row)) + 1;
            ++row;
        }
        return text.clamp({row, std::size_t(wanted - start)});
    }
    // A Position is line then column from 0, a Caret is column then line from 1, hence the swap
    // and the + 1. setCaret() also drops any selection.
    void moveCaret(Position to) { pane()->setCaret({to.column + 1, to.line + 1}); }

    // Text.
    int characterCount() const override {
        // The end of the last line is the total length, as no "\n" follows that line.
        return orEmpty<int>([&] { return offsetOf(view().text().end()); });
    }
    QString text(int startOffset, int endOffset) const override {
        return orEmpty<QString>([&] {
            const ItemList part =
                view().text().linesBetween(positionOf(startOffset), positionOf(endOffset));
            QString out;
            for (std::size_t i = 0; i < part.count(); ++i) {
                if (i > 0) out.append(QChar(u'\n'));
                const Item line = part.get(i);
                out.append(toQString(line));
            }
            return out;
        });
    }
    int cursorPosition() const override {
        return orEmpty<int>([&] { return offsetOf(view().caret()); });
    }
    void setCursorPosition(int position) override {
        edit(pane(), [&] { moveCaret(positionOf(position)); });
    }
    int selectionCount() const override { return pane()->hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || !pane()->hasSelection()) return;
        // The caret may stand before the anchor when the selection was made backwards, so the two
        // are ordered before they are reported.
        const PaneView& v = view();
        *startOffset = orEmpty<int>([&] { return offsetOf(std::min(v.caret(), v.anchor())); });
        *endOffset = orEmpty<int>([&] { return offsetOf(std::max(v.caret(), v.anchor())); });
    }
    // The pane holds one selection at most, so adding one replaces the current one.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    // Setting the caret to where it already is drops the selection without moving anything.
    void removeSelection(int) override { moveCaret(view().caret()); }
    void setSelection(int, int startOffset, int endOffset) override {
        // The start offset becomes the anchor and the end offset the caret, so a start greater
        // than the end selects backwards.
        edit(pane(), [&] { pane()->select(positionOf(startOffset), positionOf(endOffset)); });
    }
    QRect characterRect(int offset) const override {
        return orEmpty<QRect>([&] { return characterRectAt(offset); });
    }
    // The view answers in viewport coordinates while accessibility wants screen coordinates.
    // offsetAtPoint() maps the other way, and gives -1 when memory runs out, as 0 would be a real
    // offset.
    QRect characterRectAt(int offset) const {
        const QRect local = view().characterRect(positionOf(offset));
        return QRect(pane()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return orEmpty<int>([&] {
            return offsetOf(view().positionAt(pane()->viewport()->mapFromGlobal(point)));
        }, -1);
    }
    void scrollToSubstring(int startIndex, int) override {
        // Scrolling is done by moving the caret, since setCaret() brings it into view; the
        // reader's request therefore also drops the selection.
        edit(pane(), [&] { moveCaret(positionOf(startIndex)); });
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Boundaries are looked for in the offset's line only: the whole text may be huge.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return aroundOrEmpty(offset, type, startOffset, endOffset, 0);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return aroundOrEmpty(offset, type, startOffset, endOffset, -1);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return aroundOrEmpty(offset, type, startOffset, endOffset, 1);
    }

    // Editing.
    void deleteText(int startOffset, int endOffset) override {
        // Deleting is replacing by an empty string, and inserting is replacing an empty range, so
        // all three requests share one path.
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        edit(pane(), [&] {
            // Both offsets are resolved before the edit, while they still refer to the text the
            // reader saw.
            const Position from = positionOf(startOffset);
            const Position to = positionOf(endOffset);
            // QChar and char16_t have the same 16-bit form, so the string is viewed without a
            // copy; the view is used only while `text` is alive.
            const std::u16string_view units(reinterpret_cast<const char16_t*>(text.constData()),
                                            std::size_t(text.size()));
            pane()->replaceRange(from, to, twinlex::documents::splitPasted(units, 0));
        });
    }

    // A reader that cannot be told, for want of memory, asks again when it next reads.
    static void notifyText(Pane* pane, std::size_t fromRow) noexcept {
        orEmpty<bool>([&] {
            const PaneAccessible* self = of(pane);
            if (!self) return false;
            // The first changed row may no longer exist after lines were removed, so it is clamped
            // to the text.
            const Position at = self->view().text().clamp({fromRow, 0});
            // Old and new text are left empty: the event says where the text changed, and the
            // reader fetches what it wants.
            QAccessibleTextUpdateEvent event(pane, self->offsetOf(at), QString(), QString());
            QAccessible::updateAccessibility(&event);
            return true;
        });
    }
    static void notifyCaret(Pane* pane) noexcept {
        orEmpty<bool>([&] {
            const PaneAccessible* self = of(pane);
            if (!self) return false;
            const Position at = self->view().caret();
            const Position anchor = self->view().anchor();
            const int caret = self->offsetOf(at);
            // With a selection, one event carries both the range and the caret; without one, a
            // plain cursor event is enough.
            if (at != anchor) {
                QAccessibleTextSelectionEvent event(pane, self->offsetOf(std::min(at, anchor)),
                                                    self->offsetOf(std::max(at, anchor)));
                // The caret may be at either end of the selection, so it is set explicitly.
                event.setCursorPosition(caret);
                QAccessible::updateAccessibility(&event);
                return true;
            }
            QAccessibleTextCursorEvent event(pane, caret);
            QAccessible::updateAccessibility(&event);
            return true;
        });
    }

private:
    // Direction -1, 0 or 1 asks for the piece before, at or after the offset. Offsets of -1 with
    // an empty string mean there is no such piece, and a lack of memory is reported the same way.
    QString aroundOrEmpty(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset, int direction) const {
        try {
            return around(offset, type, startOffset, endOffset, direction);
        } catch (const std::bad_alloc&) {
            *startOffset = *endOffset = -1;
            return {};
        }
    }

    QString around(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                   int* endOffset, int direction) const {
        *startOffset = *endOffset = -1;
        const int count = characterCount();
        // An offset equal to the count is accepted: it is where the caret stands at the end of the
        // text.
        if (offset < 0 || offset > count) return {};
        if (type == QAccessible::NoBoundary) {
            if (direction != 0) return {};
            *startOffset = 0;
            *endOffset = count;
            return text(0, count);
        }
        const Position at = positionOf(offset);
        const pane::PaneText& all = view().text();
        const Item line = all.line(at.line);
        const int lineStart = offsetOf({at.line, 0});
        const bool lines = type == QAccessible::LineBoundary ||
                           type == QAccessible::ParagraphBoundary ||
                           type == QAccessible::SentenceBoundary;
        if (lines) {
            // A line with its break.
            long long row = (long long)at.line + direction;
            if (row < 0 || row >= (long long)all.rows()) return {};
            const auto r = std::size_t(row);
            *startOffset = offsetOf({r, 0});
            const bool last = r + 1 == all.rows();
            *endOffset = *startOffset + int(all.lineLength(r)) + (last ? 0 : 1);
            return text(*startOffset, *endOffset);
        }
        const QString shown = toQString(line);
        qsizetype a = qsizetype(at.column);
        qsizetype b = a;
        if (type == QAccessible::CharBoundary) {
            a = qsizetype(at.column) + direction;
            b = a + 1;
            // In "ab\ncd", offset 1 with direction 1 asks for column 2, past the end of "ab", and
            // so returns the "\n" at offset 2. From offset 2 the same request returns "c" at
            // offset 3.
            if (a < 0 || b > shown.size()) {
                // Across the line break: that is the "\n" character.
                if (direction == 0 || offset + direction < 0 || offset + direction >= count)
                    return {};
                *startOffset = offset + direction;
                *endOffset = *startOffset + 1;
                return text(*startOffset, *endOffset);
            }
        } else {
            // Word pieces include the gaps between words: "foo bar" has boundaries 0, 3, 4 and 7.
            // Column 5 gives "bar" for direction 0 and the space from 3 to 4 for direction -1.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, shown);
            finder.setPosition(a);
            if (direction < 0) {
                b = finder.isAtBoundary() ? a : finder.toPreviousBoundary();
                // toPreviousBoundary() returns -1 when there is none, which is no position to
                // restart from.
                finder.setPosition(std::max<qsizetype>(0, b));
                a = finder.toPreviousBoundary();
            } else {
                if (!finder.isAtBoundary()) finder.toPreviousBoundary();
                a = finder.position();
                b = finder.toNextBoundary();
                if (direction > 0) {
                    a = b;
                    b = finder.toNextBoundary();
                }
            }
            // No boundary was found on that side, as before the first word of a line or after its
            // last: the search does not go on into the neighbouring line.
            if (a < 0 || b < 0) return {};
        }
        *startOffset = lineStart + int(a);
        *endOffset = lineStart + int(b);
        return shown.mid(a, b - a);
    }

    // Where each kBlock-th line starts in the accessible text, as far as a reader has asked.
    mutable std::vector<qsizetype> blockStarts_;
    // The two revisions start out different, so that keepBlocksUpTo() does not take a table that
    // was never filled for a current one.
    mutable std::uint64_t blocksRevision_ = ~std::uint64_t(0);
    std::uint64_t toldRevision_ = ~std::uint64_t(0) - 1;
    // Used only as a map key and never dereferenced, because it can outlive the pane.
    const QObject* key_;

    // The map does not own the interfaces; their destructor removes them.
    static std::unordered_map<const QObject*, PaneAccessible*>& made() {
        static std::unordered_map<const QObject*, PaneAccessible*> interfaces;
        return interfaces;
    }
};

namespace pane_accessible {

namespace {
QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Returning null tells Qt that this factory does not handle the class. An interface that is
    // returned belongs to Qt's cache.
    if (className == QLatin1String("Pane") && object && object->isWidgetType())
        return new PaneAccessible(static_cast<Pane*>(object));
    return nullptr;
}
}  // namespace

void install() {
    // The static's initialiser runs once, so repeated calls register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void textChanged(Pane* pane, std::size_t fromRow) {
    // Runs even when no reader is active: a missed change would let a later one keep block starts
    // that are out of date. It must also come before notifyText(), whose offset lookup would
    // otherwise find a new revision and discard the whole table.
    if (PaneAccessible* made = PaneAccessible::existing(pane)) made->keepBlocksUpTo(fromRow);
    if (QAccessible::isActive()) PaneAccessible::notifyText(pane, fromRow);
}

void caretMoved(Pane* pane) {
    if (QAccessible::isActive()) PaneAccessible::notifyCaret(pane);
}

}  // namespace pane_accessible

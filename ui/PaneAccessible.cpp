/*
 * Presents the pane to assistive technology as one flat string, so a screen reader can read,
 * select and edit it by character offset. Qt gets the adapter from a factory that install()
 * registers; the adapter turns offsets into line and column positions, reads the pane's state
 * directly and sends changes through the pane's own caret and replace methods. Both directions of
 * the conversion rest on a table of line starts kept in the pane's state and rebuilt when the
 * text's revision differs. In the other direction, textChanged() and caretMoved() send events to
 * readers once the pane has changed.
 */
#include "ui/PaneAccessible.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <QTimer>

#include <algorithm>
#include <climits>
#include <new>
#include <string_view>

#include "documents/ClipboardText.h"
#include "ui/Dialogs.h"
#include "ui/Pane.h"
#include "ui/PaneRows.h"
#include "ui/PaneState.h"

using pane::Position;
using twinlex::Item;
using twinlex::ItemList;

namespace {

// A reader's question that cannot get its memory (the offsets of ten million lines, say) gets
// an empty answer: a screen reader must never end the program, nor change the pane half-way.
template <class Answer, class Work>
Answer orEmpty(Work&& work, Answer empty = Answer{}) noexcept {
    // Only a failed allocation is turned into the fallback. Any other exception that leaves work
    // meets noexcept and ends the program, so work must not let one out.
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
        // The pane is the timer's context object, so the box is dropped if the pane is destroyed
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
    explicit PaneAccessible(Pane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    Pane* pane() const { return static_cast<Pane*>(widget()); }

    // The casts matter: with several bases, each interface sits at its own address inside the
    // object, and a plain this returned as void* would point at the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        return orEmpty<QString>([&] {
            // A pane inside a group box is named by the box's title. Without such a parent, or
            // without a parent at all, the cast gives null and the base class answers.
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

    // Offsets.
    static const std::vector<qsizetype>& starts(const Pane* p) {
        auto& s = *p->d_;
        // Row r starts after the lengths of the rows before it plus one break for each: "ab", "",
        // "cde" start at 0, 3 and 4. The table is built once per revision, since a reader may ask
        // for many offsets between two edits.
        if (s.accessibleRevision != s.text.revision()) {
            s.accessibleStarts.resize(s.text.rows());
            qsizetype offset = 0;
            for (std::size_t row = 0; row < s.text.rows(); ++row) {
                s.accessibleStarts[row] = offset;
                offset += qsizetype(s.text.lineLength(row)) + 1;
            }
            // Stored last: if resize() runs out of memory, the old revision stays and the next
            // call builds the table again.
            s.accessibleRevision = s.text.revision();
        }
        return s.accessibleStarts;
    }
    // The line must be a valid row, as it indexes the table unchecked. Qt's interface takes int
    // offsets, so positions beyond INT_MAX are all reported as INT_MAX.
    static int offsetOf(const Pane* p, Position at) {
        const auto& rows = starts(p);
        return int(std::min<qsizetype>(INT_MAX, rows[at.line] + qsizetype(at.column)));
    }
    Position positionOf(int offset) const {
        const auto& rows = starts(pane());
        // Finds the first row that starts after the offset, then steps back one. With starts 0, 3,
        // 4, offset 2 gives row 0, column 2 (just before the break) and offset 3 gives row 1,
        // column 0. Negative offsets count as 0, so with at least one row the step back cannot
        // pass the first. An offset beyond the end lands in the last row with too large a column,
        // which is left to clamp().
        const auto it = std::upper_bound(rows.begin(), rows.end(), qsizetype(std::max(0, offset)));
        const auto row = std::size_t(it - rows.begin()) - 1;
        return pane()->d_->text.clamp({row, std::size_t(std::max(0, offset) - rows[row])});
    }

    // Text.
    int characterCount() const override {
        // The end of the last line is the length, because no break follows that line: "ab", "",
        // "cde" count 7.
        return orEmpty<int>([&] {
            const auto& s = *pane()->d_;
            return offsetOf(pane(), {s.text.rows() - 1, s.text.lineLength(s.text.rows() - 1)});
        });
    }
    QString text(int startOffset, int endOffset) const override {
        return orEmpty<QString>([&] {
            const ItemList part = pane()->d_->text.linesBetween(positionOf(startOffset),
                                                                 positionOf(endOffset));
            QString out;
            // The break goes before each piece except the first, so n pieces get n - 1 breaks and
            // none trails.
            for (std::size_t i = 0; i < part.count(); ++i) {
                if (i > 0) out.append(QChar(u'\n'));
                const Item line = part.get(i);
                out.append(QStringView(line.data(), qsizetype(line.size())));
            }
            return out;
        });
    }
    int cursorPosition() const override {
        return orEmpty<int>([&] { return offsetOf(pane(), pane()->d_->cursor.caret()); });
    }
    void setCursorPosition(int position) override {
        edit(pane(), [&] { pane()->moveCaret(positionOf(position), false); });
    }
    int selectionCount() const override { return pane()->hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // A pane has at most one selection, so any index but 0 leaves both offsets at 0.
        if (index != 0 || !pane()->hasSelection()) return;
        const auto& s = *pane()->d_;
        *startOffset = orEmpty<int>([&] { return offsetOf(pane(), s.cursor.selectionStart()); });
        *endOffset = orEmpty<int>([&] { return offsetOf(pane(), s.cursor.selectionEnd()); });
    }
    void addSelection(int startOffset, int endOffset) override {
        // With room for one selection only, adding one replaces what was selected.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override { pane()->moveCaret(pane()->d_->cursor.caret(), false); }
    void setSelection(int, int startOffset, int endOffset) override {
        edit(pane(), [&] {
            // The caret goes to the end offset and the other end of the selection to the start
            // offset. An end smaller than the start thus gives a selection with the caret at its
            // front.
            pane()->placeCaret(positionOf(endOffset), positionOf(startOffset));
            pane()->ensureCaretVisible();
        });
    }
    QRect characterRect(int offset) const override {
        return orEmpty<QRect>([&] { return characterRectAt(offset); });
    }
    QRect characterRectAt(int offset) const {
        Pane* p = pane();
        const Position at = positionOf(offset);
        auto& s = *p->d_;
        // Signed arithmetic, since a line scrolled off above the viewport has a negative row;
        // unsigned subtraction would wrap round.
        const long long row = (long long)at.line - (long long)p->firstVisibleRow();
        const int left = p->horizontalScrollBar()->value();
        s.rows.setView(left, p->viewport()->width());
        const qreal x0 = s.rows.xOf(at.line, at.column);
        // After the last code unit there is no next column to measure to, so the rectangle gets
        // the width of one character.
        const qreal x1 = at.column < s.text.lineLength(at.line) ? s.rows.xOf(at.line, at.column + 1)
                                                                 : x0 + s.rows.charWidth();
        const QRect local(int(x0) - left + 4, int(row * s.rows.height()), int(x1 - x0),
                          s.rows.height());
        return QRect(p->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return orEmpty<int>([&] {
            Pane* p = pane();
            // Readers speak in screen coordinates, hence the mapping to the viewport first. The
            // fallback is -1 because 0 is a real offset.
            return offsetOf(p, p->positionAt(p->viewport()->mapFromGlobal(point)));
        }, -1);
    }
    void scrollToSubstring(int startIndex, int) override {
        // Scrolling is done by moving the caret to the start index; the end index is not used.
        edit(pane(), [&] { pane()->moveCaret(positionOf(startIndex), false); });
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Boundaries are looked for in the offset's line only: the whole text may be huge.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        // The last argument picks the unit relative to the one at the offset: 0 for that unit, -1
        // for the one before, 1 for the one after.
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
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        edit(pane(), [&] {
            Pane* p = pane();
            // Both offsets refer to the text before the edit, so they are converted before
            // anything changes. The new lines are also split before the caret moves: running out
            // of memory up to there leaves the pane as it was.
            const Position from = positionOf(startOffset);
            const Position to = positionOf(endOffset);
            const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()),
                                           std::size_t(text.size()));
            const auto lines = twinlex::documents::splitPasted(view, 0);
            p->placeCaret(to, from);
            p->replaceSelection(lines, nullptr, pane::EditKind::Other);
        });
    }

    // A reader that cannot be told, for want of memory, asks again when it next reads.
    static void notifyText(Pane* pane, std::size_t fromRow) noexcept {
        orEmpty<bool>([&] {
            // The row may be gone by now, for instance when the last lines were deleted, so it is
            // clamped. The event carries a place but no old or new text.
            const Position at = pane->d_->text.clamp({fromRow, 0});
            QAccessibleTextUpdateEvent event(pane, offsetOf(pane, at), QString(), QString());
            QAccessible::updateAccessibility(&event);
            return true;
        });
    }
    static void notifyCaret(Pane* pane) noexcept {
        orEmpty<bool>([&] {
            const auto& s = *pane->d_;
            const int caret = offsetOf(pane, s.cursor.caret());
            if (s.cursor.hasSelection()) {
                QAccessibleTextSelectionEvent event(pane, offsetOf(pane, s.cursor.selectionStart()),
                                                    offsetOf(pane, s.cursor.selectionEnd()));
                // The event's constructor takes the selection's end as the caret. A selection
                // dragged from 5 back to 2 has its caret at 2, so it is set explicitly.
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
        // An offset equal to the count is valid: it is the caret's place after the last character.
        if (offset < 0 || offset > count) return {};
        if (type == QAccessible::NoBoundary) {
            if (direction != 0) return {};
            *startOffset = 0;
            *endOffset = count;
            return text(0, count);
        }
        const Position at = positionOf(offset);
        const auto& s = *pane()->d_;
        const Item line = s.text.line(at.line);
        const int lineStart = offsetOf(pane(), {at.line, 0});
        // A line is also the paragraph and the sentence here. In "ab", "", "cde", offset 3 lies in
        // the empty row 1, which runs from 3 to 4 and reads as its break alone.
        const bool lines = type == QAccessible::LineBoundary ||
                           type == QAccessible::ParagraphBoundary ||
                           type == QAccessible::SentenceBoundary;
        if (lines) {
            // A line with its break.
            long long row = (long long)at.line + direction;
            // The signed row makes the line before row 0 come out as -1 and be refused, like the
            // one after the last row.
            if (row < 0 || row >= (long long)s.text.rows()) return {};
            const auto r = std::size_t(row);
            *startOffset = offsetOf(pane(), {r, 0});
            const bool last = r + 1 == s.text.rows();
            *endOffset = *startOffset + int(s.text.lineLength(r)) + (last ? 0 : 1);
            return text(*startOffset, *endOffset);
        }
        const QString shown(reinterpret_cast<const QChar*>(line.data()), qsizetype(line.size()));
        qsizetype a = qsizetype(at.column);
        qsizetype b = a;
        if (type == QAccessible::CharBoundary) {
            // Works in the line first and falls back to whole-text offsets at its edges. In "ab",
            // "", "cde", the character before offset 3 has a = -1, so it is taken from offset 2,
            // the break after "ab".
            a = qsizetype(at.column) + direction;
            b = a + 1;
            if (a < 0 || b > shown.size()) {
                // Across the line break: that is the "\n" character.
                if (direction == 0 || offset + direction < 0 || offset + direction >= count)
                    return {};
                *startOffset = offset + direction;
                *endOffset = *startOffset + 1;
                return text(*startOffset, *endOffset);
            }
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, shown);
            finder.setPosition(a);
            if (direction < 0) {
                // First finds where the current unit starts, then goes one boundary further back.
                // Spaces are units too: in "foo bar" with boundaries 0, 3, 4, 7, column 5 gives b
                // = 4 and a = 3, the space.
                b = finder.isAtBoundary() ? a : finder.toPreviousBoundary();
                finder.setPosition(std::max<qsizetype>(0, b));
                a = finder.toPreviousBoundary();
            } else {
                // Goes back to the start of the unit holding the column, then on to its end:
                // column 5 of "foo bar" gives 4 to 7, "bar". For the unit after, that end becomes
                // the new start.
                if (!finder.isAtBoundary()) finder.toPreviousBoundary();
                a = finder.position();
                b = finder.toNextBoundary();
                if (direction > 0) {
                    a = b;
                    b = finder.toNextBoundary();
                }
            }
            // The finder answers -1 when no boundary is left, so a word search stops at the line's
            // edge and the offsets stay -1.
            if (a < 0 || b < 0) return {};
        }
        *startOffset = lineStart + int(a);
        *endOffset = lineStart + int(b);
        return shown.mid(a, b - a);
    }
};

namespace pane_accessible {

namespace {
QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Qt also asks with the names of base classes, so a subclass of the pane gets this adapter as
    // well. Null lets Qt look further. Qt owns the returned object.
    if (className == QLatin1String("Pane") && object && object->isWidgetType())
        return new PaneAccessible(static_cast<Pane*>(object));
    return nullptr;
}
}  // namespace

void install() {
    // The static initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void textChanged(Pane* pane, std::size_t fromRow) {
    // Call after the text has its new revision, or the offsets come from the old table. Without an
    // active reader nothing is computed, which spares building the table on each edit.
    if (QAccessible::isActive()) PaneAccessible::notifyText(pane, fromRow);
}

void caretMoved(Pane* pane) {
    if (QAccessible::isActive()) PaneAccessible::notifyCaret(pane);
}

}  // namespace pane_accessible

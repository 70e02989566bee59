/*
 * Shows and edits a list of text lines in a scroll area, with a line gutter at the left and a find
 * bar below that is made on first use. Mouse, key and input method events become caret moves or
 * edits on the text and cursor held in State; edits end in replaceSelection and textWasChanged,
 * caret moves in caretWasMoved. Those two repaint, tell the input method and accessibility, and
 * emit the signal, so a change that bypasses them goes unseen. Vertical scrolling counts rows and
 * horizontal scrolling counts pixels, up to the widest line known so far. That width is learnt
 * gradually, from edits, painting and an idle timer.
 */
#include "ui/pane/Pane.h"

#include <QAccessible>
#include <QBasicTimer>
#include <QClipboard>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QInputDialog>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/ItemText.h"
#include "ui/pane/PaneAccessible.h"
#include "ui/pane/PaneCharClasses.h"
#include "ui/pane/PaneCursor.h"
#include "ui/pane/PaneFindBar.h"
#include "ui/pane/PaneGutter.h"
#include "ui/pane/PaneKeys.h"
#include "ui/pane/PaneRenderer.h"
#include "ui/pane/PaneRows.h"
#include "ui/pane/PaneView.h"

using pane::EditKind;
using pane::Position;
using pane_keys::Edit;
using twinlex::Caret;
using twinlex::Item;
using twinlex::ItemList;

namespace {

constexpr int kTextPoints = 10;
constexpr int kGutterPoints = 8;
constexpr int kTextMargin = PaneRows::kMargin;
// Line lengths measured per idle turn for the horizontal range: about a millisecond's worth.
constexpr std::size_t kMeasureStep = 1 << 19;
// A drag held outside the viewport scrolls one step per tick, so about 25 steps a second.
constexpr int kDragScrollMs = 40;

// Measured, not QFontInfo::fixedPitch(), which some monospace fonts deny.
bool isMonospaced(const QFont& font) {
    // A narrow and a wide letter are compared; in a proportional font their advances differ.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QChar(u'i')) == metrics.horizontalAdvance(QChar(u'M'));
}

// The system's fixed font is kept if it measures as monospaced; otherwise Courier New is asked for
// at the same size.
QFont paneFont(int points) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(points);
    if (isMonospaced(font)) return font;
    font = QFont(QStringLiteral("Courier New"));
    font.setPointSize(points);
    return font;
}

// QChar and char16_t are both 16-bit units, so the length counts UTF-16 units: a character outside
// the basic plane counts as two.
Item viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())};
}

}  // namespace

// What the gutter and accessibility may read: a window on the pane's state.
class Pane::Reader final : public PaneView {
public:
    // Stores the reference and reads nothing through it: the reader is built inside State, while
    // the pane's d_ is still being initialised.
    explicit Reader(const Pane& pane) : pane_(pane) {}
    const pane::PaneText& text() const override;
    Position caret() const override;
    Position anchor() const override;
    std::size_t firstVisibleRow() const override { return pane_.firstVisibleRow(); }
    int rowHeight() const override { return pane_.rowHeight(); }
    int baseline() const override;
    QRect characterRect(Position at) const override;
    Position positionAt(QPoint point) const override { return pane_.positionAt(point); }

private:
    const Pane& pane_;
};

// Members are initialised in the order declared, so text must stay above rows, cursor and
// renderer, which are built from it, and rows above renderer.
struct Pane::State {
    explicit State(const Pane& pane) : reader(pane) {}
    pane::PaneText text;
    PaneRows rows{text};
    pane::PaneCursor cursor{text, pane::unicodeCharClasses()};
    PaneRenderer renderer{rows, text};
    Reader reader;
    QBasicTimer blink;
    // The phase of the blink. paintEvent also asks for focus, so true does not by itself mean a
    // visible caret.
    bool caretShown = true;
    QBasicTimer dragScroll;
    // The last mouse position of a drag, in viewport coordinates; the dragScroll timer reuses it
    // while the mouse is held still.
    QPoint dragPoint;
    bool selecting = false;
    bool byWords = false;  // a double-click drag extends by words
    Position wordFrom;  // the word a double-click selected
    Position wordTo;
    // The input method's unfinished text. It is drawn at the caret but is not part of the text
    // until committed.
    QString composition;
    qreal maxWidth = 0;  // widest line known, for the horizontal range
    std::vector<ItemList> toMeasure;  // lists whose line lengths are still to read
    // How many items of the first list in toMeasure have been read; it goes back to 0 when that
    // list is dropped.
    std::size_t measured = 0;
    QBasicTimer measureTimer;
    // The width last applied as the viewport's left margin, kept so that an unchanged width costs
    // no new layout.
    int gutterWidth = 0;
};

// These readers stand below State because they need its full definition.
const pane::PaneText& Pane::Reader::text() const { return pane_.d_->text; }
Position Pane::Reader::caret() const { return pane_.d_->cursor.caret(); }
Position Pane::Reader::anchor() const { return pane_.d_->cursor.anchor(); }
int Pane::Reader::baseline() const { return pane_.d_->rows.ascent(); }

QRect Pane::Reader::characterRect(Position at) const {
    State& s = *pane_.d_;
    const long long row = (long long)at.line - (long long)pane_.firstVisibleRow();
    const int left = pane_.horizontalScrollBar()->value();
    s.rows.setView(left, pane_.viewport()->width());
    const qreal x0 = s.rows.xOf(at.line, at.column);
    const qreal x1 = at.column < s.text.lineLength(at.line) ? s.rows.xOf(at.line, at.column + 1)
                                                             : x0 + s.rows.charWidth();
    return QRect(int(x0) - left + kTextMargin, int(row * s.rows.height()), int(x1 - x0),
                 s.rows.height());
}

// The rows must have their font before the gutter and scroll bars are set up, since the page size
// is the viewport height divided by the row height.
Pane::Pane(QWidget* parent) : QAbstractScrollArea(parent), d_(std::make_unique<State>(*this)) {
    pane_accessible::install();
    setFont(paneFont(kTextPoints));
    d_->rows.setFont(font());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent has the renderer paint the background, so Qt need not fill it first.
    viewport()->setAutoFillBackground(false);
    gutter_ = new PaneGutter(this, paneFont(kGutterPoints));
    updateGutterWidth();
    updateScrollBars();
}

// The bar goes first: it reads the pane's state, which goes before the children do.
Pane::~Pane() { delete findBar_; }

ItemList Pane::lines() const { return d_->text.lines(); }
std::size_t Pane::lineCount() const { return d_->text.count(); }

// Replaces the whole text and returns the caret, scroll position and known width to their starting
// state. Setting maxWidth to 0 is what lets the horizontal range shrink again.
void Pane::setLines(ItemList lines) {
    State& s = *d_;
    // Made before anything changes: a failure leaves the pane as it was.
    std::vector<ItemList> toMeasure;
    // Copied here because `lines` is moved from on the next step.
    if (!lines.empty()) toMeasure.push_back(lines);
    s.text.reset(std::move(lines));
    s.toMeasure.swap(toMeasure);
    s.measured = 0;
    s.maxWidth = 0;
    s.cursor.reset();
    s.composition.clear();
    s.rows.setComposition({}, {});
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    textWasChanged(0);
    // A zero interval fires whenever the event loop has nothing else to do. If an earlier scan is
    // still running when an empty list is set, scanWidths finds nothing to read and stops the
    // timer.
    if (!s.toMeasure.empty()) s.measureTimer.start(0, this);
}

void Pane::clearAll() { setLines(ItemList{}); }

// An empty list, or a single empty line, changes nothing: even a selection stays as it is.
void Pane::insertLinesAtCaret(const ItemList& lines) {
    if (lines.empty() || (lines.count() == 1 && lines.get(0).empty())) return;
    replaceSelection(lines.items(), &lines, EditKind::Other);
    // replaceSelection measures the first and last rows it touched. Of five inserted lines, the
    // three between are left for the idle scan. The list is appended, so `measured` still refers
    // to the list at the front.
    if (lines.count() > 2) {
        d_->toMeasure.push_back(lines);
        d_->measureTimer.start(0, this);
    }
}

// Caret counts from 1 and holds the column first, while Position counts from 0 and holds the line
// first: Position {4, 0} becomes Caret {1, 5}.
Caret Pane::caret() const {
    const Position p = d_->cursor.caret();
    return {p.column + 1, p.line + 1};
}

// A zero line or column is raised to 1 before subtracting, as the unsigned value would otherwise
// wrap round; clamp then brings the position into the text.
void Pane::setCaret(Caret caret) {
    const Position p = d_->text.clamp(
        {std::max<std::size_t>(caret.line, 1) - 1, std::max<std::size_t>(caret.column, 1) - 1});
    moveCaret(p, false);
}

// The caret goes to the end and the anchor to the start, so the view scrolls to the end of the
// text.
void Pane::selectAllLines() {
    d_->cursor.forgetGoal();
    placeCaret(d_->text.end(), {});
    ensureCaretVisible();
}

ItemList Pane::selectedLines() const {
    return d_->text.linesBetween(d_->cursor.anchor(), d_->cursor.caret());
}
bool Pane::hasSelection() const { return d_->cursor.hasSelection(); }

bool Pane::isUndoAvailable() const { return d_->text.isUndoAvailable(); }
bool Pane::isRedoAvailable() const { return d_->text.isRedoAvailable(); }
bool Pane::isModified() const { return d_->text.isModified(); }

// The vertical bar counts in rows, so its value is the index of the top row.
std::size_t Pane::firstVisibleRow() const { return std::size_t(verticalScrollBar()->value()); }
int Pane::rowHeight() const { return d_->rows.height(); }

const PaneView& Pane::view() const { return d_->reader; }

void Pane::select(Position anchor, Position caret) {
    placeCaret(caret, anchor);
    ensureCaretVisible();
}

// Works by selecting the range and replacing the selection, so caretMoved is emitted before
// textChanged and the old selection is lost.
void Pane::replaceRange(Position from, Position to, std::span<const Item> lines) {
    placeCaret(to, from);
    replaceSelection(lines, nullptr, EditKind::Other);
}

void Pane::undo() {
    if (d_->text.isUndoAvailable()) showRestored(d_->text.undo());
}

void Pane::redo() {
    if (d_->text.isRedoAvailable()) showRestored(d_->text.redo());
}

// Sets the cursor directly instead of through placeCaret, so undo and redo emit textChanged but
// not caretMoved, and leave nothing selected.
void Pane::showRestored(const pane::PaneText::Restored& restored) {
    d_->cursor.set(restored.caret, restored.caret);
    textWasChanged(restored.firstLine);
    ensureCaretVisible();
}

// Without a selection the clipboard keeps what it holds.
void Pane::copy() {
    if (hasSelection()) Clipboard::copyLines(selectedLines());
}

void Pane::cut() {
    if (!hasSelection()) return;
    Clipboard::copyLines(selectedLines());
    deleteSelection();
}

void Pane::paste() { insertFromMimeData(QGuiApplication::clipboard()->mimeData()); }

void Pane::deleteSelection() {
    if (hasSelection()) replaceSelection({}, nullptr, EditKind::Other);
}

QMimeData* Pane::createMimeDataFromSelection() const {
    return Clipboard::mimeDataForLines(selectedLines());
}

void Pane::insertFromMimeData(const QMimeData* source) {
    insertLinesAtCaret(Clipboard::linesFromMimeData(source));
}

void Pane::openFind() {
    // Once made, the bar stays, so Find Next and Find Previous can use it even after it is hidden.
    if (findBar_ == nullptr) findBar_ = new PaneFindBar(this);
    QString seed;
    if (hasSelection()) {
        // Only the first line is wanted: a selection may span millions.
        const Position from = d_->cursor.selectionStart();
        const Position to = std::min(d_->cursor.selectionEnd(),
                                     Position{from.line, d_->text.lineLength(from.line)});
        const Item first = d_->text.linesBetween(from, to).get(0);
        seed = toQString(first);
    }
    findBar_->open(seed);
}

void Pane::goToLine() {
    const int last = int(std::clamp<std::size_t>(lineCount(), 1, INT_MAX));
    // exec runs its own event loop, in which the pane and this child dialog may be destroyed. The
    // QPointer then turns null, and no member may be touched after that.
    QPointer<QInputDialog> dialog = new QInputDialog(this);
    dialog->setWindowTitle(tr("Go to Line"));
    dialog->setLabelText(tr("Line number (1 - %1):").arg(last));
    dialog->setInputMode(QInputDialog::IntInput);
    // The spin box refuses a number outside the range as it is typed.
    dialog->setIntRange(1, last);
    dialog->setIntValue(int(std::min<std::size_t>(caret().line, std::size_t(last))));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (dialog == nullptr) return;  // the pane went while the dialog was open
    const int line = dialog->intValue();
    delete dialog;
    if (accepted) setCaret({1, std::size_t(line)});
}

// Typing, deleting, pasting and replaceRange all end here. An empty `insert` just deletes, and
// without a selection the lines go in at the caret.
void Pane::replaceSelection(std::span<const Item> insert, const ItemList* owner, EditKind kind) {
    State& s = *d_;
    const Position from = s.cursor.selectionStart();
    const Position after =
        s.text.replace(from, s.cursor.selectionEnd(), insert, owner, kind, s.cursor.caret());
    // Set directly, since placeCaret would also call closeStep on the text and emit caretMoved for
    // every edit. It comes before textWasChanged, whose listeners may read the caret.
    s.cursor.set(after, after);
    s.cursor.forgetGoal();
    textWasChanged(from.line);
    // The edited rows may be the widest; pasted lists are measured when idle.
    for (std::size_t row : {from.line, s.cursor.caret().line})
        if (row < s.text.rows()) growWidth(s.rows.widthOf(row));
    ensureCaretVisible();
}

// The gutter goes first: a change in its width moves the viewport's margin, and updateScrollBars
// reads the viewport's width. The signal goes last, when ranges and repaints are already arranged.
void Pane::textWasChanged(std::size_t fromRow) {
    updateGutterWidth();
    updateScrollBars();
    viewport()->update();
    gutter_->update();
    restartBlink();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    pane_accessible::textChanged(this, fromRow);
    emit textChanged();
}

// Moves the caret without scrolling to it or forgetting the cursor's goal; callers that want
// either do it themselves.
void Pane::placeCaret(Position position, Position anchor) {
    d_->cursor.set(position, anchor);
    caretWasMoved();
}

void Pane::caretWasMoved() {
    d_->text.closeStep();
    restartBlink();
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    pane_accessible::caretMoved(this);
    emit caretMoved();
}

// With keepAnchor the selection stretches from the old anchor to the new caret; without it both
// ends meet and nothing is selected.
void Pane::moveCaret(Position to, bool keepAnchor) {
    d_->cursor.forgetGoal();
    placeCaret(to, keepAnchor ? d_->cursor.anchor() : to);
    ensureCaretVisible();
}

// Keys.

bool Pane::handleFind(const QKeyEvent* event) {
    // Returning false leaves the key for handleMove and then handleEdit.
    const std::optional<pane_keys::Find> find = pane_keys::findFor(event);
    if (!find) return false;
    switch (*find) {
    case pane_keys::Find::Open: openFind(); break;
    case pane_keys::Find::GoToLine: goToLine(); break;
    case pane_keys::Find::Next:
        // Until the bar has been made there is no search to repeat, so the key opens it instead.
        if (findBar_ != nullptr) findBar_->findNext(); else openFind();
        break;
    case pane_keys::Find::Previous:
        if (findBar_ != nullptr) findBar_->findPrevious(); else openFind();
        break;
    }
    return true;
}

bool Pane::handleMove(const QKeyEvent* event) {
    const std::optional<pane_keys::Move> move = pane_keys::moveFor(event);
    if (!move) return false;
    State& s = *d_;
    const int page = visibleRows();
    // The view moves by a page, then the caret is kept in it.
    if (move->motion == pane::Motion::PageDown || move->motion == pane::Motion::PageUp) {
        const int rows = move->motion == pane::Motion::PageDown ? page : -page;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
    }
    // Moved through the cursor itself, because moveCaret would call forgetGoal and so drop the
    // goal between one move and the next.
    s.cursor.move(move->motion, move->select, s.rows, std::size_t(page));
    caretWasMoved();
    ensureCaretVisible();
    return true;
}

bool Pane::handleEdit(const QKeyEvent* event) {
    const std::optional<Edit> edit = pane_keys::editFor(event);
    if (!edit) return false;
    pane::PaneCursor& cursor = d_->cursor;
    const Position caret = cursor.caret();
    switch (*edit) {
    case Edit::SelectAll: selectAllLines(); break;
    case Edit::Copy: copy(); break;
    case Edit::Cut: cut(); break;
    case Edit::Paste: paste(); break;
    case Edit::Undo: undo(); break;
    case Edit::Redo: redo(); break;
    case Edit::NewLine: {
        // Two empty lines stand for one line break: what lies before the caret joins the first,
        // what lies after it joins the second.
        const Item breakLines[] = {Item{}, Item{}};
        replaceSelection(breakLines, nullptr, EditKind::Other);
        break;
    }
    // Without a selection, the stretch from the caret to the word's edge is selected first, then
    // removed like any selection.
    case Edit::DeleteWordBefore:
    case Edit::DeleteWordAfter:
        if (!hasSelection())
            cursor.set(caret, *edit == Edit::DeleteWordBefore ? cursor.wordStart(caret)
                                                              : cursor.wordEnd(caret));
        replaceSelection({}, nullptr, EditKind::Other);
        break;
    case Edit::DeleteBefore:
    case Edit::DeleteAfter: {
        const bool back = *edit == Edit::DeleteBefore;
        EditKind kind = EditKind::Other;
        // Removing an existing selection stays EditKind::Other; the Backspace and Delete kinds
        // mark the removal of a single character beside the caret.
        if (!hasSelection()) {
            cursor.set(caret, back ? cursor.previousChar(caret) : cursor.nextChar(caret));
            kind = back ? EditKind::Backspace : EditKind::Delete;
        }
        // If there is no character on that side, the selection is still empty here and no change
        // is made or reported.
        if (hasSelection()) replaceSelection({}, nullptr, kind);
        break;
    }
    case Edit::Type: typeText(event->text()); break;
    }
    return true;
}

// Serves both typed keys and text committed by an input method. The kind is chosen before the
// edit, as replaceSelection clears the selection: typing over one counts as Other.
void Pane::typeText(const QString& text) {
    const Item typed[] = {viewOf(text)};
    replaceSelection(typed, nullptr, hasSelection() ? EditKind::Other : EditKind::Typing);
}

// Events.

bool Pane::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Esc belongs to the pane: no shortcut of the window (its cancel button) may take it;
        // nor may a window shortcut take the editing keys.
        if (pane_keys::isKeptFromShortcuts(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::FontChange:
        d_->rows.setFont(font());
        updateScrollBars();
        viewport()->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void Pane::keyPressEvent(QKeyEvent* event) {
    // Accepted without doing anything, so that the key does not travel on to the parent widget.
    if (pane_keys::isPlainEscape(event)) {
        event->accept();
        return;
    }
    if (handleFind(event) || handleMove(event) || handleEdit(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Counts whole rows, so 100 px with 16 px rows gives 6. It never falls below 1, so a page key
// still moves in a very low pane.
int Pane::visibleRows() const { return std::max(1, viewport()->height() / d_->rows.height()); }

Position Pane::positionAt(QPoint point) const {
    State& s = *d_;
    // Floor rather than truncation: 5 px above the viewport must give the row above the top one
    // (-1), not the top row itself. This lets a drag beyond the edge reach rows out of view.
    const long long row =
        (long long)firstVisibleRow() + (long long)std::floor(double(point.y()) / s.rows.height());
    // Points above or below the text land on its first or last row. The clamp needs rows() to be
    // at least 1.
    const auto r = std::size_t(std::clamp(row, 0LL, (long long)s.text.rows() - 1));
    s.rows.setView(horizontalScrollBar()->value(), viewport()->width());
    // Undoes the margin and scroll offset that characterRect applies, giving an x within the whole
    // line.
    const qreal x = point.x() - kTextMargin + horizontalScrollBar()->value();
    return {r, s.rows.columnAt(r, x)};
}

void Pane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    State& s = *d_;
    // A click ends a composition where it was typed.
    if (!s.composition.isEmpty()) QGuiApplication::inputMethod()->commit();
    // Looked up after the commit, which may change the text under the mouse.
    const Position p = positionAt(event->position().toPoint());
    s.selecting = true;
    s.byWords = false;
    moveCaret(p, event->modifiers() & Qt::ShiftModifier);
}

void Pane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    State& s = *d_;
    // The word is remembered so that a drag that follows can keep it selected in either direction.
    std::tie(s.wordFrom, s.wordTo) = s.cursor.wordAt(positionAt(event->position().toPoint()));
    s.selecting = true;
    s.byWords = true;
    placeCaret(s.wordTo, s.wordFrom);
    ensureCaretVisible();
}

void Pane::mouseMoveEvent(QMouseEvent* event) {
    State& s = *d_;
    if (!s.selecting || !(event->buttons() & Qt::LeftButton)) return;
    s.dragPoint = event->position().toPoint();
    if (viewport()->rect().contains(s.dragPoint))
        s.dragScroll.stop();
    else if (!s.dragScroll.isActive())
        s.dragScroll.start(kDragScrollMs, this);
    const Position p = positionAt(s.dragPoint);
    // The double-clicked word stays selected whichever way the drag goes. For a word at columns 5
    // to 9, dragging back to column 2 anchors at 9 and puts the caret at the start of the word
    // there. Dragging to 7 leaves the caret at 9, and dragging to 14 puts it at 14, anchored at 5.
    if (s.byWords) {
        if (p < s.wordFrom)
            placeCaret(s.cursor.wordStart(p), s.wordTo);
        else
            placeCaret(std::max(p, s.wordTo), s.wordFrom);
        ensureCaretVisible();
    } else {
        moveCaret(p, true);
    }
}

void Pane::mouseReleaseEvent(QMouseEvent* event) {
    d_->selecting = false;
    d_->dragScroll.stop();
    event->accept();
}

QMenu* Pane::createContextMenu() {
    auto* menu = new QMenu(this);
    auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled,
                   void (Pane::*slot)()) {
        QAction* action = menu->addAction(text, this, slot);
        action->setShortcut(key);
        action->setEnabled(enabled);
    };
    const bool selected = hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), &Pane::undo);
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), &Pane::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selected, &Pane::cut);
    add(tr("&Copy"), QKeySequence::Copy, selected, &Pane::copy);
    // The clipboard may have no data to offer, so the pointer is tested before it is asked for
    // text.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste"), QKeySequence::Paste, clip && clip->hasText(), &Pane::paste);
    add(tr("Delete"), QKeySequence::Delete, selected, &Pane::deleteSelection);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, true, &Pane::selectAllLines);
    return menu;
}

void Pane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    // popup returns at once, so the menu must delete itself on closing; otherwise each one would
    // live on as a child until the pane goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void Pane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void Pane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    d_->blink.stop();
    viewport()->update();
}

// Shows the caret at once after a move, an edit or gaining focus. A flash time of 1000 ms gives
// 500 ms shown and 500 ms hidden; a time of 0 or less stops the timer with the caret shown, so it
// stays steady.
void Pane::restartBlink() {
    State& s = *d_;
    s.caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        s.blink.start(flash / 2, this);
    else
        s.blink.stop();
}

void Pane::timerEvent(QTimerEvent* event) {
    State& s = *d_;
    if (event->timerId() == s.blink.timerId()) {
        s.caretShown = !s.caretShown;
        // A blink repaints just the caret's small rectangle, which is empty when the caret is out
        // of view.
        viewport()->update(caretRect());
    } else if (event->timerId() == s.dragScroll.timerId()) {
        const QRect area = viewport()->rect();
        const QPoint p = s.dragPoint;
        if (p.y() < area.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (p.y() > area.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (p.x() < area.left()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (p.x() > area.right()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Placed after the scroll steps, so that the selection reaches the rows and columns they
        // have just uncovered.
        placeCaret(positionAt(p), s.cursor.anchor());
    } else if (event->timerId() == s.measureTimer.timerId()) {
        scanWidths();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// One event may both commit text and carry a new composition, so the commit goes in first and the
// composition is then placed at the caret it left. An empty preedit string clears the old
// composition.
void Pane::inputMethodEvent(QInputMethodEvent* event) {
    State& s = *d_;
    if (!event->commitString().isEmpty()) {
        typeText(event->commitString());
    } else if (!event->preeditString().isEmpty() && hasSelection()) {
        // A composition that starts over a selection removes it first, as typing would.
        deleteSelection();
    }
    s.composition = event->preeditString();
    s.rows.setComposition(s.cursor.caret(), s.composition);
    viewport()->update();
    event->accept();
}

QVariant Pane::inputMethodQuery(Qt::InputMethodQuery query) const {
    const Position caret = d_->cursor.caret();
    const Position anchor = d_->cursor.anchor();
    // Around the caret only: a line may hold millions of units.
    constexpr std::size_t kAround = 512;
    const Item line = d_->text.line(caret.line);
    // With the caret at column 2000 of a 10,000-unit line, the window runs from 1488 to 2512 and
    // the cursor is reported at 512. The test keeps the unsigned subtraction from wrapping near
    // the start of the line. Every position reported below must be relative to `from`.
    const std::size_t from = caret.column > kAround ? caret.column - kAround : 0;
    const std::size_t to = std::min(line.size(), caret.column + kAround);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect();
    case Qt::ImFont: return font();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
        return toQString(line.substr(from, to - from));
    case Qt::ImCursorPosition: return int(caret.column - from);
    case Qt::ImAnchorPosition:
        // An anchor on another line or outside the window cannot be expressed within it, so the
        // caret's position is given, which reads as no selection.
        if (anchor.line == caret.line && anchor.column >= from && anchor.column <= to)
            return int(anchor.column - from);
        return int(caret.column - from);
    case Qt::ImCurrentSelection: {
        if (!hasSelection() || anchor.line != caret.line) return QString();
        const std::size_t a = std::min(anchor.column, caret.column);
        const std::size_t b = std::max(anchor.column, caret.column);
        return toQString(line.substr(a, b - a));
    }
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Geometry and painting.

QRect Pane::caretRect() const {
    State& s = *d_;
    const Position caret = s.cursor.caret();
    const long long row = (long long)caret.line - (long long)firstVisibleRow();
    s.rows.setView(horizontalScrollBar()->value(), viewport()->width());
    const qreal x = kTextMargin - horizontalScrollBar()->value() + s.rows.xOf(caret.line, caret.column);
    const long long y = row * s.rows.height();
    // Tested while y is still a long long: a caret millions of rows away would not fit the int
    // that QRect takes.
    if (y < -s.rows.height() || y > viewport()->height()) return {};
    return QRect(int(std::floor(x)) - 1, int(y), 3, s.rows.height());
}

void Pane::ensureCaretVisible() {
    State& s = *d_;
    QScrollBar* v = verticalScrollBar();
    const int page = visibleRows();
    const Position caret = s.cursor.caret();
    const auto line = (long long)caret.line;
    if (line < v->value())
        v->setValue(int(line));
    else if (line >= (long long)v->value() + page)
        v->setValue(int(line - page + 1));

    QScrollBar* h = horizontalScrollBar();
    const int width = std::max(1, viewport()->width() - 2 * kTextMargin);
    s.rows.setView(h->value(), viewport()->width());
    const qreal x = s.rows.xOf(caret.line, caret.column);
    // The range has to grow before the bar is set, as a scroll bar cuts a value down to its
    // maximum.
    growWidth(x + s.rows.charWidth());
    // Sideways the view jumps further, to leave room around the caret. With a width of 400 and
    // characters of 8, a caret at x = 1000 scrolls to 708, about three quarters across; going
    // left, it lands a quarter of the way in.
    const qreal cw = s.rows.charWidth();
    if (x < h->value())
        h->setValue(int(std::max<qreal>(0, x - width / 4.0)));
    else if (x + cw > h->value() + width)
        h->setValue(int(std::min<qreal>(INT_MAX / 2, x + cw - width * 3 / 4.0)));
    viewport()->update();
}

void Pane::updateScrollBars() {
    State& s = *d_;
    QScrollBar* v = verticalScrollBar();
    const int page = visibleRows();
    const auto rows = (long long)s.text.rows();
    // The maximum is one page short of the row count, so the last row stops at the bottom: 100
    // rows with 20 in view give 0 to 80. Text shorter than a page gives 0.
    v->setRange(0, int(std::clamp(rows - page, 0LL, (long long)INT_MAX)));
    v->setPageStep(page);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    // One character more than the widest line and its margins, so that the caret fits after the
    // last character.
    const qreal content = s.maxWidth + 2 * kTextMargin + s.rows.charWidth();
    h->setRange(0, int(std::clamp<qreal>(content - width, 0, INT_MAX / 2)));
    h->setPageStep(std::max(1, width));
    h->setSingleStep(std::max(1, int(s.rows.charWidth())));
}

// The known width grows and does not shrink here; setLines is what resets it. Widths already
// covered return early, without touching the scroll bars.
void Pane::growWidth(qreal width) {
    if (width <= d_->maxWidth) return;
    d_->maxWidth = width;
    updateScrollBars();
}

// Reads line lengths in slices, so that a huge list does not block the window. With 700,000 lines,
// the first turn stops at 524,288; the next reads the remaining 175,712 and spends what is left of
// its budget on the following list.
void Pane::scanWidths() {
    State& s = *d_;
    std::size_t budget = kMeasureStep;
    std::size_t longest = 0;
    while (budget > 0 && !s.toMeasure.empty()) {
        const auto items = s.toMeasure.front().items();
        const std::size_t end = std::min(items.size(), s.measured + budget);
        for (std::size_t i = s.measured; i < end; ++i) longest = std::max(longest, items[i].size());
        budget -= end - s.measured;
        s.measured = end;
        if (s.measured == items.size()) {
            s.toMeasure.erase(s.toMeasure.begin());
            s.measured = 0;
        }
    }
    if (s.toMeasure.empty()) s.measureTimer.stop();
    // An estimate, one charWidth per UTF-16 unit. Rows that turn out wider when painted raise it
    // from paintEvent.
    growWidth(qreal(longest) * s.rows.charWidth());
}

void Pane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeGutter();
    placeFindBar();
}

// The rows are drawn afresh at the new offset instead of having their pixels shifted, and the
// gutter must follow them.
void Pane::scrollContentsBy(int, int) {
    viewport()->update();
    gutter_->update();
}

void Pane::paintEvent(QPaintEvent* event) {
    State& s = *d_;
    QPainter painter(viewport());
    const QRect clip = event->rect();
    PaneRenderer::Frame frame(palette());
    frame.left = horizontalScrollBar()->value();
    frame.selectionStart = s.cursor.selectionStart();
    frame.selectionEnd = s.cursor.selectionEnd();
    frame.caret = s.cursor.caret();
    frame.caretShown = s.caretShown && hasFocus();
    frame.found = findBar_ != nullptr ? findBar_->highlighted() : nullptr;
    s.rows.setView(frame.left, viewport()->width());
    s.renderer.paintBackground(painter, clip, frame);

    const int height = s.rows.height();
    // Painting starts at the first row the clip touches: a clip from y = 40 with 16 px rows skips
    // two rows below the top one.
    const std::size_t top = firstVisibleRow();
    qreal widest = 0;
    for (std::size_t row = top + std::size_t(std::max(0, clip.top()) / height);
         row < s.text.rows(); ++row) {
        const int y = int(row - top) * height;
        if (y > clip.bottom()) break;
        widest = std::max(widest, s.renderer.paintRow(painter, row, y, frame));
    }
    // Queued because growWidth changes the scroll bars, which should not happen in the middle of
    // painting. With the pane as context, the call is dropped if the pane goes first.
    if (widest > s.maxWidth)
        QMetaObject::invokeMethod(this, [this, widest] { growWidth(widest); }, Qt::QueuedConnection);
}

void Pane::updateGutterWidth() {
    const int width = gutter_->widthFor(d_->text.rows());
    if (width == d_->gutterWidth) return;
    d_->gutterWidth = width;
    updateMargins();
}

void Pane::updateMargins() {
    // isHidden rather than !isVisible: a bar that is open on a tab not currently shown still keeps
    // its space.
    const bool bar = findBar_ != nullptr && !findBar_->isHidden();
    setViewportMargins(d_->gutterWidth, 0, 0, bar ? findBar_->sizeHint().height() : 0);
    placeGutter();
    placeFindBar();
}

void Pane::placeFindBar() {
    if (findBar_ == nullptr) return;
    const QRect area = viewport()->geometry();
    const int left = contentsRect().left();
    // The bar fills the margin reserved by updateMargins, starting under the gutter. QRect's
    // bottom and right are the last pixels inside, hence the + 1.
    findBar_->setGeometry(left, area.bottom() + 1, area.right() + 1 - left,
                          findBar_->sizeHint().height());
}

void Pane::placeGutter() {
    const QRect area = viewport()->geometry();
    gutter_->setGeometry(contentsRect().left(), area.top(), d_->gutterWidth, area.height());
}

#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <memory>

#include "engine/ItemList.h"
#include "ui/pane/PaneText.h"
#include "engine/Workspace.h"

class PaneFindBar;
class PaneGutter;
class PaneView;
class QMenu;
class QMimeData;

// The editor pane: a line-based editor whose content is its list of lines, shared with the
// run's lists, plus the user's edits (PaneText). It paints only the rows on screen, and of a
// long line only the part on screen, so a pane of ten million lines costs what its list costs.
// Line-number gutter, no wrap, an edge line after column 80, monospace 10 pt, scroll bars
// always shown; editable, with undo. Tab moves the focus; Esc is taken by the pane.
//
// Copy, cut and paste go through the program's clipboard (lines joined by CR LF, with the
// block-mode byte). Ctrl+F opens a find bar at the pane's foot; Ctrl+G goes to a line.
class Pane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit Pane(QWidget* parent = nullptr);
    ~Pane() override;

    // The lines as they are now: exactly those given to setLines() until the user edits; an
    // edit that leaves one empty line leaves no lines.
    twinlex::ItemList lines() const;
    std::size_t lineCount() const;

    // Clear-all, then the given lines; the undo history is emptied.
    void setLines(twinlex::ItemList lines);
    // Empties the lines and the undo history; the caret goes to (1, 1).
    void clearAll();
    // Inserts lines at the caret as one undoable edit (a paste into the pane). The lines are
    // joined by line breaks, the first continuing the caret's line; the caret ends after the
    // last inserted code unit. An empty insertion (no lines, or one empty line) does nothing.
    void insertLinesAtCaret(const twinlex::ItemList& lines);

    // Column and line count from 1; columns count UTF-16 code units. setCaret() clamps to the
    // lines, drops the selection and scrolls the caret into view.
    twinlex::Caret caret() const;
    void setCaret(twinlex::Caret caret);
    // Selects from line 1, column 1 to the end of the last line; the caret ends there.
    void selectAllLines();
    // The selected text as lines (one empty line when nothing is selected).
    twinlex::ItemList selectedLines() const;
    bool hasSelection() const;

    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    // Edited since the last setLines()/clearAll(), and not undone back to it.
    bool isModified() const;

    // The row shown at the top, from 0, and the height of a row in pixels.
    std::size_t firstVisibleRow() const;
    int rowHeight() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // What the pane's gutter and accessibility read of it.
    const PaneView& view() const;
    // For accessibility, positions from 0 and clamped: selects from `anchor` to `caret` and
    // scrolls the caret into view; replaces the text from `from` to `to` by `lines`, as a paste
    // over a selection does.
    void select(pane::Position anchor, pane::Position caret);
    void replaceRange(pane::Position from, pane::Position to, std::span<const twinlex::Item> lines);

public slots:
    void undo();
    void redo();
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    // Opens the find bar, seeded with the first line of the selection if there is one.
    void openFind();
    // Asks for a line number (1 to the line count) and puts the caret at that line's start.
    void goToLine();

public:
    // The find bar once Ctrl+F opened it, else nullptr.
    PaneFindBar* findBar() const { return findBar_; }

signals:
    // The text changed (an edit, undo, redo, or new lines).
    void textChanged();
    void caretMoved();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // The clipboard data for the selection, and the paste of clipboard data.
    virtual QMimeData* createMimeDataFromSelection() const;
    virtual void insertFromMimeData(const QMimeData* source);

private:
    friend class PaneFindBar;  // shows and hides itself, and the viewport makes room for it
    struct State;
    class Reader;

    using Position = pane::Position;

    // Every change of the text goes through here; the caret ends after the inserted text.
    void replaceSelection(std::span<const twinlex::Item> insert, const twinlex::ItemList* owner,
                          pane::EditKind kind);
    void textWasChanged(std::size_t fromRow);
    void showRestored(const pane::PaneText::Restored& restored);
    // Puts the caret and the anchor and tells who follows them; the goal x of Up and Down stays.
    void placeCaret(Position position, Position anchor);
    void caretWasMoved();
    // Moves the caret as a click does: the goal x is dropped and the caret scrolled into view.
    void moveCaret(Position to, bool keepAnchor);
    Position positionAt(QPoint viewportPoint) const;
    bool handleMove(const QKeyEvent* event);
    bool handleEdit(const QKeyEvent* event);
    void typeText(const QString& text);
    void ensureCaretVisible();
    void updateScrollBars();
    void updateGutterWidth();
    void placeGutter();
    void restartBlink();
    void growWidth(qreal width);
    void scanWidths();
    int visibleRows() const;
    QRect caretRect() const;
    QMenu* createContextMenu();
    bool handleFind(const QKeyEvent* event);
    void updateMargins();
    void placeFindBar();

    std::unique_ptr<State> d_;
    PaneGutter* gutter_ = nullptr;
    PaneFindBar* findBar_ = nullptr;
};

#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <memory>

#include "ItemList.h"
#include "Workspace.h"

class PaneGutter;

// The editor pane: a plain-text editor with a line-number gutter, no wrap, an edge line after
// column 80. Its list of lines is its truth until the user edits it; the widget is filled from
// the list lazily, when the pane is first shown, so hidden panes cost nothing.
//
// Filling a shown pane takes a first slice at once and appends the rest from the event loop in
// slices of about 15 ms; meanwhile the pane is read-only and lines() still answers from the
// list. Any change to the document that the pane did not make itself (the user's typing, undo,
// or a stock setter such as QPlainTextEdit::clear()) makes the document the truth from then on:
// block i is line i, and a document left totally empty counts as no lines. Lines that were not
// yet filled when that happens are dropped, so use setLines()/clearAll()/insertLinesAtCaret(),
// not the stock setters.
//
// Ctrl+C/Ctrl+X/drag give text/plain only, lines joined by CR LF (as every copy of the program).
class Pane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Pane(QWidget* parent = nullptr);
    ~Pane() override;

    // The lines as they are now: exactly those given to setLines() until the user edits.
    twinlex::ItemList lines() const;
    std::size_t lineCount() const;

    // Clear-all, then the given lines; the undo history is emptied.
    void setLines(twinlex::ItemList lines);
    // Empties the lines and the undo history; the caret goes to (1, 1).
    void clearAll();
    // Inserts lines at the caret as one undoable edit (a paste into the pane). The lines are
    // joined by line breaks, the first continuing the caret's line; the caret ends after the
    // last inserted code unit. An empty insertion (no lines, or one empty line) does nothing.
    // Into an emptied pane with no undo history (as after clearAll()) the lines are filled like
    // setLines() and the paste joins the undo history once they are all in.
    void insertLinesAtCaret(const twinlex::ItemList& lines);

    // Column and line count from 1; columns count UTF-16 code units. setCaret() clamps to the
    // lines; on a pane not filled yet it takes effect when its line is filled, and caret()
    // reports it at once.
    twinlex::Caret caret() const;
    void setCaret(twinlex::Caret caret);
    // Selects from line 1, column 1 to the end of the last line; the caret ends there. During a
    // fill the selection grows with the fill and covers everything once it is done.
    void selectAllLines();

    // Whether the widget holds every line of the list (always so once the document is the truth).
    bool isFilled() const;
    // Caps how many lines one fill slice appends (0: only the time budget limits a slice).
    void setFillStepLimit(std::size_t lines);

signals:
    // The fill has completed: the document holds every line.
    void filled();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class PaneGutter;
    struct State;

    void fillFrom(twinlex::ItemList lines, bool asPaste);
    void resetDocument();
    void startFill();
    void fillSlice(std::size_t minLines, bool toTheEnd);
    void completeFill();
    void finishFill();
    void keepCaretWhereItWas(int position, int anchor);
    void applyPendingCaret();
    void placeCaret(twinlex::Caret caret, bool selectFromStart);
    void documentChanged(int charsRemoved, int charsAdded);
    twinlex::Caret clamp(twinlex::Caret caret) const;
    twinlex::Caret endCaret() const;
    std::size_t linesForGutter() const;
    void updateGutterWidth();
    void placeGutter();

    std::unique_ptr<State> d_;
    PaneGutter* gutter_ = nullptr;
};

#pragma once

#include <QPlainTextEdit>

#include "ItemList.h"
#include "Workspace.h"

class PaneGutter;

// The editor pane: a plain-text editor with a line-number gutter, no wrap, an edge line after
// column 80. Its list of lines is its truth until the user edits it; the widget is filled from
// the list lazily, when the pane is first shown, so hidden panes cost nothing.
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
    // Inserts lines at the caret as one undoable edit (a paste into the pane).
    void insertLinesAtCaret(const twinlex::ItemList& lines);

    twinlex::Caret caret() const;
    void setCaret(twinlex::Caret caret);
    // Selects from line 1, column 1 to the end of the last line; the caret ends there.
    void selectAllLines();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class PaneGutter;
    struct State;
    std::unique_ptr<State> d_;
    PaneGutter* gutter_ = nullptr;
};

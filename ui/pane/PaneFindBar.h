#pragma once

#include <QWidget>

#include <optional>

#include "ui/pane/PaneSearch.h"

class Pane;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// The find bar at a pane's foot. It searches as the user types, selects the nearest match
// and counts every match; both read the lines in slices between events, so a pane of ten
// million lines never holds up the typing. The pane paints the matches on screen.
class PaneFindBar : public QWidget {
    Q_OBJECT
public:
    explicit PaneFindBar(Pane* pane);

    // Shows the bar with the focus in its field; a non-empty `seed` replaces the field's text.
    void open(const QString& seed);
    // Hides the bar and gives the focus back to the pane.
    void close();

    // What the pane highlights: nothing while the bar is hidden.
    const pane_search::Matcher* highlighted() const;
    // The count is still being read.
    bool isCounting() const;

public slots:
    void findNext();
    void findPrevious();
    void copyMatchingLines();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void searchAgain();
    void paneTextChanged();
    void locate(pane::Position from, bool backward);
    void slice();
    void showState();
    // The next match from a later search starts at the current one (the caret if none).
    pane::Position origin() const;

    Pane* pane_;
    QLineEdit* field_;
    QCheckBox* matchCase_;
    QCheckBox* wholeLine_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* count_;
    QLabel* status_;
    QPushButton* copy_;
    QTimer* slices_;
    pane_search::Matcher matcher_;
    pane_search::Counter counter_;
    pane_search::Locator locator_;
    std::optional<pane::Position> current_;  // the match the bar selected, while the text stays
    bool wrapped_ = false;
    bool none_ = false;  // a search read every line and found nothing
};

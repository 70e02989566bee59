#pragma once

#include <QFont>
#include <QWidget>

#include <cstddef>

class Pane;

// The strip left of a pane's text that shows its line numbers, from 1, on button face.
class PaneGutter : public QWidget {
public:
    PaneGutter(Pane* pane, const QFont& font);
    // The width that fits the numbers of `lines` lines (and never less than 30 pixels at 96 dpi).
    int widthFor(std::size_t lines) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Pane* pane_;
};

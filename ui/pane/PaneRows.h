#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/pane/PaneCursor.h"
#include "ui/pane/PaneText.h"

// How a pane's rows look: each row on screen shaped with Qt's text layout, cached until the
// text changes. A short line is shaped whole; of a long one only the columns around the view
// are shaped, placed where a fixed-width estimate puts them (tabs included), so a line of
// millions of characters costs no more than a screenful.
//
// Tabs stop every 8 columns. Control characters, U+0000, lone surrogates and the line and
// paragraph separators are shown as visible symbols in the same column; the line keeps them.
class PaneRows final : public pane::RowGeometry {
public:
    // Pixels between the gutter and the text.
    static constexpr int kMargin = 4;

    // The part of a row that is shaped.
    struct Row {
        QTextLayout layout;
        std::size_t first = 0;  // code unit of the line where the layout starts
        std::size_t units = 0;  // code units laid out (the composition not counted)
        qreal x = 0;            // where the layout starts, from the line's start
        bool whole = true;      // the layout holds the whole line
        std::size_t composeAt = 0;  // where an input method's composition was put in, if any
        int composeLength = 0;
    };

    explicit PaneRows(const pane::PaneText& text);
    ~PaneRows();

    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    qreal charWidth() const { return charWidth_; }
    int height() const { return height_; }
    int ascent() const { return ascent_; }

    // The view: what part of a long line to shape, in pixels from the lines' start.
    void setView(qreal left, qreal width);
    // An input method's composition, shown at the caret without being part of the line.
    void setComposition(pane::Position at, const QString& text);

    const Row& row(std::size_t row);
    // Where column `column` of `row` starts, from the line's start.
    qreal xOf(std::size_t row, std::size_t column) override;
    // The column nearest to `x` (from the line's start) in `row`.
    std::size_t columnAt(std::size_t row, qreal x) override;
    // The width of a row as far as it is known: exact for a short line, estimated for a long.
    qreal widthOf(std::size_t row);

    // Lines up to this many code units are shaped whole.
    static constexpr std::size_t kWholeLine = 2000;

private:
    struct Tabs;
    struct Entry;
    Entry& entry(std::size_t row);
    const Tabs& tabsOf(std::size_t row, twinlex::Item line);
    void shape(Entry& e, std::size_t row, twinlex::Item line);
    void dropStale();

    const pane::PaneText& text_;
    QFont font_;
    qreal charWidth_ = 8;
    int height_ = 16;
    int ascent_ = 12;
    qreal left_ = 0;
    qreal width_ = 0;
    pane::Position composeAt_;
    QString composition_;
    std::uint64_t generation_ = ~std::uint64_t(0);
    std::unordered_map<std::size_t, std::unique_ptr<Entry>> cache_;
    std::unordered_map<std::size_t, std::unique_ptr<Tabs>> tabs_;
};

#include "Pane.h"

// Placeholder: the real pane is being written.
struct Pane::State {
    twinlex::ItemList lines;
    twinlex::Caret caret;
};

Pane::Pane(QWidget* parent) : QPlainTextEdit(parent), d_(std::make_unique<State>()) {}
Pane::~Pane() = default;
twinlex::ItemList Pane::lines() const { return d_->lines; }
std::size_t Pane::lineCount() const { return d_->lines.count(); }
void Pane::setLines(twinlex::ItemList lines) { d_->lines = std::move(lines); }
void Pane::clearAll() { d_->lines.clear(); }
void Pane::insertLinesAtCaret(const twinlex::ItemList& lines) { d_->lines.assign(lines); }
twinlex::Caret Pane::caret() const { return d_->caret; }
void Pane::setCaret(twinlex::Caret caret) { d_->caret = caret; }
void Pane::selectAllLines() {}
void Pane::showEvent(QShowEvent* e) { QPlainTextEdit::showEvent(e); }
void Pane::resizeEvent(QResizeEvent* e) { QPlainTextEdit::resizeEvent(e); }
void Pane::paintEvent(QPaintEvent* e) { QPlainTextEdit::paintEvent(e); }
void Pane::keyPressEvent(QKeyEvent* e) { QPlainTextEdit::keyPressEvent(e); }
QMimeData* Pane::createMimeDataFromSelection() const {
    return QPlainTextEdit::createMimeDataFromSelection();
}

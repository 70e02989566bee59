#include "Pane.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "ClipboardText.h"
#include "PaneGutter.h"
#include "PaneText.h"

using twinlex::Caret;
using twinlex::ItemList;

namespace {

constexpr int kEdgeColumn = 80;
constexpr int kTextPoints = 10;
constexpr int kGutterPoints = 8;
// One fill slice: long enough to append thousands of lines, short enough to stay responsive.
constexpr qint64 kSliceNs = 15'000'000;

// Measured, not QFontInfo::fixedPitch(), which some monospace fonts deny.
bool isMonospaced(const QFont& font) {
    // A narrow and a wide letter have the same advance only when the font gives its letters one
    // width.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QChar(u'i')) == metrics.horizontalAdvance(QChar(u'M'));
}

// The system's fixed font is kept only if it measures as monospaced; the fallback is returned
// without being measured.
QFont paneFont(int points) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(points);
    if (isMonospaced(font)) return font;
    font = QFont(QStringLiteral("Courier New"));
    font.setPointSize(points);
    return font;
}

bool isPlainEscape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A list whose fill inserts nothing: the empty document already shows it.
bool showsAsEmptyDocument(const ItemList& lines) {
    return lines.empty() || (lines.count() == 1 && lines.get(0).empty());
}

QString joinedForCopy(const ItemList& lines) {
    QString text;
    qsizetype size = 0;
    for (const twinlex::Item line : lines.items()) size += qsizetype(line.size()) + 2;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.count(); ++i) {
        if (i > 0) text.append(u"\r\n");
        text.append(QStringView(lines.get(i).data(), qsizetype(lines.get(i).size())));
    }
    return text;
}

// The undo step of a paste into an emptied pane, which was filled without recording. Undo and
// redo run with recording off, so they may edit the document directly.
class PasteUndo : public QAbstractUndoItem {
public:
    PasteUndo(QTextDocument* doc, ItemList lines) : doc_(doc), lines_(std::move(lines)) {}
    void undo() override {
        QTextCursor all(doc_);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
    }
    void redo() override {
        QTextCursor start(doc_);
        pane_text::joinLines(lines_).insertAt(start);
    }

private:
    QTextDocument* doc_;
    ItemList lines_;
};

}  // namespace

struct Pane::State {
    ItemList list;              // the truth while listIsTruth
    bool listIsTruth = true;
    std::size_t filled = 0;     // lines of the list already in the document
    bool filling = false;       // a fill has started and not finished
    bool madeReadOnly = false;  // the fill made the pane read-only
    bool pasteToRecord = false; // the list is a paste, to put in the undo history once filled
    std::size_t stepLines = 1024;  // lines per insert, adapted to the measured cost
    std::size_t stepLimit = 0;
    unsigned generation = 0;    // counts resets, so a queued clean-up can tell it is stale
    struct Pending {
        Caret caret;
        bool selectFromStart = false;
    };
    std::optional<Pending> pending;  // to place once its line is in the document
    int internal = 0;                // depth of the pane's own document changes
    mutable std::optional<ItemList> documentLines;  // lines read from the document
    QTimer fillTimer;
    int gutterWidth = 0;
};

Pane::Pane(QWidget* parent) : QPlainTextEdit(parent), d_(std::make_unique<State>()) {
    setLineWrapMode(NoWrap);
    // Lines keep their x whatever the layout's width, so a width change never needs a relayout.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    document()->setDefaultTextOption(option);
    setFont(paneFont(kTextPoints));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setTabChangesFocus(true);

    d_->fillTimer.setSingleShot(true);
    d_->fillTimer.setInterval(0);
    connect(&d_->fillTimer, &QTimer::timeout, this, [this] { fillSlice(0, false); });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) { documentChanged(removed, added); });
    // The user placing the caret overrides a caret still waiting for its line.
    const auto userMoved = [this] {
        if (d_->internal == 0) d_->pending.reset();
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, userMoved);
    connect(this, &QPlainTextEdit::selectionChanged, this, userMoved);

    gutter_ = new PaneGutter(this, paneFont(kGutterPoints));
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    updateGutterWidth();
}

Pane::~Pane() {
    d_->fillTimer.stop();
    // The base class still emits while it tears the document down; d_ is gone by then.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

ItemList Pane::lines() const {
    const State& s = *d_;
    if (s.listIsTruth) return s.list;
    if (!s.documentLines) s.documentLines = pane_text::documentLines(*document());
    return *s.documentLines;
}

std::size_t Pane::lineCount() const {
    if (d_->listIsTruth) return d_->list.count();
    return document()->isEmpty() ? 0 : std::size_t(blockCount());
}

bool Pane::isFilled() const { return !d_->listIsTruth || d_->filled >= d_->list.count(); }

void Pane::setFillStepLimit(std::size_t lines) { d_->stepLimit = lines; }

void Pane::setLines(ItemList lines) { fillFrom(std::move(lines), false); }

void Pane::fillFrom(ItemList lines, bool asPaste) {
    resetDocument();
    State& s = *d_;
    s.pasteToRecord = asPaste;
    s.list = std::move(lines);
    s.listIsTruth = true;
    s.filled = 0;
    updateGutterWidth();
    if (showsAsEmptyDocument(s.list)) {
        s.filled = s.list.count();
        finishFill();
    } else if (isVisible()) {
        startFill();
    }
}

void Pane::clearAll() { setLines(ItemList{}); }

void Pane::resetDocument() {
    State& s = *d_;
    ++s.generation;
    s.fillTimer.stop();
    s.filling = false;
    s.pending.reset();
    if (s.madeReadOnly) {
        setReadOnly(false);
        s.madeReadOnly = false;
    }
    ++s.internal;
    // Off until the fill has finished: filling is no edit the user could undo.
    document()->setUndoRedoEnabled(false);
    clear();
    document()->setModified(false);
    --s.internal;
    s.documentLines.reset();
}

void Pane::startFill() {
    State& s = *d_;
    if (s.filling || isFilled()) return;
    s.filling = true;
    // At least a screenful at once, so the first paint shows text.
    const int rows = viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    fillSlice(std::size_t(rows), false);
}

void Pane::fillSlice(std::size_t minLines, bool toTheEnd) {
    State& s = *d_;
    if (!s.filling) return;
    const std::size_t count = s.list.count();
    const QTextCursor user = textCursor();
    const int userPosition = user.position();
    const int userAnchor = user.anchor();
    const int userTop = verticalScrollBar()->value();
    const int userLeft = horizontalScrollBar()->value();
    QElapsedTimer clock;
    clock.start();
    std::size_t sliceLines = 0;

    // Only if the old end shows do the new lines need painting.
    const QRectF lastLine = blockBoundingGeometry(document()->lastBlock());
    const bool endShows = lastLine.top() + contentOffset().y() <= viewport()->rect().bottom();

    ++s.internal;
    // Unheard by the view while appending: it would repaint everything and lay out the last
    // screenful again after every insert, which costs more than the inserts themselves.
    std::optional<QSignalBlocker> quiet(document()->documentLayout());
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    while (s.filled < count) {
        std::size_t n = std::min(s.stepLines, count - s.filled);
        if (s.stepLimit != 0 && !toTheEnd) n = std::min(n, s.stepLimit - sliceLines);
        pane_text::Insertion insertion;
        for (std::size_t i = s.filled; i < s.filled + n; ++i) {
            if (i > 0) insertion.appendBreak();
            insertion.appendLine(s.list.get(i));
        }
        const qint64 before = clock.nsecsElapsed();
        insertion.insertAt(end);
        const qint64 took = std::max<qint64>(clock.nsecsElapsed() - before, 1);
        s.filled += n;
        sliceLines += n;
        // Aim each insert at a quarter of a slice, whatever a line costs on this machine.
        const double perLine = double(took) / double(n);
        s.stepLines = std::clamp<std::size_t>(std::size_t(double(kSliceNs) / 4 / perLine), 64,
                                              65536);
        if (toTheEnd) continue;
        if (s.stepLimit != 0 && sliceLines >= s.stepLimit) break;
        if (sliceLines >= minLines && clock.nsecsElapsed() >= kSliceNs) break;
    }
    quiet.reset();
    --s.internal;
    // Once per slice: the scroll bars take in the new lines (QPlainTextEdit adjusts them on any
    // resize; the width is the same, so nothing is laid out again), and the view repaints if
    // they show.
    QResizeEvent sameSize(viewport()->size(), viewport()->size());
    QPlainTextEdit::resizeEvent(&sameSize);
    if (endShows) {
        viewport()->update();
        gutter_->update();
    }

    keepCaretWhereItWas(userPosition, userAnchor);
    verticalScrollBar()->setValue(userTop);
    horizontalScrollBar()->setValue(userLeft);
    if (s.filled >= count) {
        finishFill();
        return;
    }
    if (!isReadOnly()) {
        setReadOnly(true);
        s.madeReadOnly = true;
    }
    applyPendingCaret();
    s.fillTimer.start();
}

void Pane::completeFill() {
    if (isFilled()) return;
    d_->filling = true;
    fillSlice(0, true);
}

void Pane::finishFill() {
    State& s = *d_;
    s.filling = false;
    s.fillTimer.stop();
    // On again with an empty history, or with the paste that was filled as its one step.
    document()->setUndoRedoEnabled(true);
    if (s.pasteToRecord) {
        s.pasteToRecord = false;
        document()->appendUndoItem(new PasteUndo(document(), s.list));
        document()->setModified(true);
    } else {
        document()->setModified(false);
    }
    if (s.madeReadOnly) {
        setReadOnly(false);
        s.madeReadOnly = false;
    }
    applyPendingCaret();
    emit filled();
}

// Appending at the end moves a cursor that stands there; put the user's caret back.
void Pane::keepCaretWhereItWas(int position, int anchor) {
    const QTextCursor now = textCursor();
    if (now.position() == position && now.anchor() == anchor) return;
    QTextCursor cursor(document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    ++d_->internal;
    setTextCursor(cursor);
    --d_->internal;
}

void Pane::applyPendingCaret() {
    State& s = *d_;
    if (!s.pending) return;
    const State::Pending pending = *s.pending;
    if (!isFilled()) {
        if (pending.selectFromStart) {
            // Select what is there so far; the selection grows with the fill.
            QTextCursor cursor(document());
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            ++s.internal;
            setTextCursor(cursor);
            --s.internal;
            return;
        }
        if (pending.caret.line > s.filled) return;
    }
    s.pending.reset();
    placeCaret(pending.caret, pending.selectFromStart);
}

void Pane::placeCaret(Caret caret, bool selectFromStart) {
    QTextBlock block = document()->findBlockByNumber(int(caret.line) - 1);
    if (!block.isValid()) block = document()->lastBlock();
    const int column = std::min(int(caret.column) - 1, block.length() - 1);
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + column,
                       selectFromStart ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    ++d_->internal;
    setTextCursor(cursor);
    --d_->internal;
    ensureCursorVisible();
}

void Pane::documentChanged(int charsRemoved, int charsAdded) {
    State& s = *d_;
    s.documentLines.reset();
    if (s.internal != 0 || (charsRemoved == 0 && charsAdded == 0) || !s.listIsTruth) return;
    // Someone else changed the document: from now on it is the truth.
    const bool wasFilling = !isFilled();
    s.listIsTruth = false;
    s.list = ItemList{};
    s.pending.reset();
    s.pasteToRecord = false;
    if (!wasFilling) return;
    s.filling = false;
    s.fillTimer.stop();
    // The document is still inside its change; switch undo and editing back on afterwards.
    const unsigned generation = s.generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (d_->generation == generation && !d_->listIsTruth) finishFill();
        },
        Qt::QueuedConnection);
}

Caret Pane::clamp(Caret caret) const {
    Caret clamped{std::max<std::size_t>(caret.column, 1), std::max<std::size_t>(caret.line, 1)};
    std::size_t lineLength = 0;
    if (d_->listIsTruth) {
        if (d_->list.empty()) return {};
        clamped.line = std::min(clamped.line, d_->list.count());
        lineLength = d_->list.get(clamped.line - 1).size();
    } else {
        clamped.line = std::min(clamped.line, std::size_t(blockCount()));
        lineLength = std::size_t(document()->findBlockByNumber(int(clamped.line) - 1).length() - 1);
    }
    clamped.column = std::min(clamped.column, lineLength + 1);
    return clamped;
}

Caret Pane::endCaret() const {
    const std::size_t lines = lineCount();
    if (lines == 0) return {};
    return clamp({std::size_t(-1), lines});
}

Caret Pane::caret() const {
    if (d_->pending) return d_->pending->caret;
    const QTextCursor cursor = textCursor();
    return {std::size_t(cursor.positionInBlock()) + 1, std::size_t(cursor.blockNumber()) + 1};
}

void Pane::setCaret(Caret caret) {
    State& s = *d_;
    const Caret clamped = clamp(caret);
    if (!isFilled() && clamped.line > s.filled) {
        s.pending = State::Pending{clamped, false};
        return;
    }
    s.pending.reset();
    placeCaret(clamped, false);
}

void Pane::selectAllLines() {
    State& s = *d_;
    if (!isFilled()) {
        s.pending = State::Pending{endCaret(), true};
        applyPendingCaret();
        return;
    }
    s.pending.reset();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    ++s.internal;
    setTextCursor(cursor);
    --s.internal;
    ensureCursorVisible();
}

void Pane::insertLinesAtCaret(const ItemList& lines) {
    if (showsAsEmptyDocument(lines)) return;
    completeFill();
    QTextDocument& doc = *document();
    if (doc.isEmpty() && !doc.isUndoAvailable() && !doc.isRedoAvailable()) {
        // Into an emptied pane, the program's paste: filled lazily like setLines(), so a big
        // paste does not freeze the window, and recorded as one undo step once filled.
        fillFrom(lines, true);
        setCaret({lines.get(lines.count() - 1).size() + 1, lines.count()});
        return;
    }
    State& s = *d_;
    const pane_text::Insertion insertion = pane_text::joinLines(lines);
    QTextCursor cursor = textCursor();
    ++s.internal;
    cursor.beginEditBlock();  // one undo step, stand-in formats included
    insertion.insertAt(cursor);
    cursor.endEditBlock();
    setTextCursor(cursor);
    --s.internal;
    s.listIsTruth = false;
    s.list = ItemList{};
    s.pending.reset();
    s.documentLines.reset();
    ensureCursorVisible();
    updateGutterWidth();
}

bool Pane::event(QEvent* event) {
    // Esc belongs to the pane: no shortcut of the window (its cancel button) may take it.
    if (event->type() == QEvent::ShortcutOverride &&
        isPlainEscape(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void Pane::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    startFill();
}

void Pane::resizeEvent(QResizeEvent* event) {
    // Without wrap a width never changes how a line is laid out, yet Qt lays out every line
    // again when the width changes (seconds at a million lines); pass the old width on as the
    // new one so only the scroll bars adjust.
    const QSize size = event->size();
    QResizeEvent sameWidth(size, QSize(size.width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&sameWidth);
    placeGutter();
}

void Pane::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // The edge after column 80, measured on 80 characters as the layout places them.
    const QString columns(kEdgeColumn, QChar(u'M'));
    const qreal width = QFontMetricsF(font()).horizontalAdvance(columns);
    const int x = qRound(contentOffset().x() + document()->documentMargin() + width);
    const QRect rect = event->rect();
    if (x < rect.left() || x > rect.right()) return;
    QPainter painter(viewport());
    painter.setPen(QColor(192, 192, 192));
    painter.drawLine(x, rect.top(), x, rect.bottom());
}

void Pane::keyPressEvent(QKeyEvent* event) {
    if (isPlainEscape(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllLines();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* Pane::createMimeDataFromSelection() const {
    // Plain text only: the stock rich-text export takes seconds on big panes.
    const State& s = *d_;
    const QTextCursor cursor = textCursor();
    const bool wholeList = s.listIsTruth &&
                           ((s.pending && s.pending->selectFromStart) ||
                            (isFilled() && cursor.selectionStart() == 0 &&
                             cursor.selectionEnd() == document()->characterCount() - 1));
    auto* mime = new QMimeData;
    mime->setText(wholeList ? joinedForCopy(s.list)
                            : pane_text::textBetween(*document(), cursor.selectionStart(),
                                                     cursor.selectionEnd(), u"\r\n"));
    return mime;
}

void Pane::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) return;
    // A paste into the pane splits as the program's paste does and keeps every other unit.
    const QString text = source->text();
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()),
                                   std::size_t(text.size()));
    ItemList lines;
    for (const std::u16string_view line : twinlex::documents::splitPasted(view, 0))
        lines.append(line);
    insertLinesAtCaret(lines);
}

std::size_t Pane::linesForGutter() const {
    const auto blocks = std::size_t(blockCount());
    return d_->listIsTruth ? std::max(d_->list.count(), blocks) : blocks;
}

void Pane::updateGutterWidth() {
    const int width = gutter_->widthFor(linesForGutter());
    if (width == d_->gutterWidth) return;
    d_->gutterWidth = width;
    setViewportMargins(width, 0, 0, 0);
    placeGutter();
}

void Pane::placeGutter() {
    const QRect area = viewport()->geometry();
    // As high as the viewport and not the whole pane, so the gutter ends where the find bar
    // begins.
    gutter_->setGeometry(contentsRect().left(), area.top(), d_->gutterWidth, area.height());
}

/*
 * Searches the pane's text in short slices between events, so that typing and painting go on
 * meanwhile. A change of the field or a checkbox builds a new matcher_, restarts counter_ and
 * calls locate(), which starts locator_ at a place in the text. slice() steps the locator until it
 * is through, then the counter, and keeps the timer slices_ running while either has work left.
 * Each slice ends in showState(), which fills the labels from what is known so far.
 */
#include "ui/pane/PaneFindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ui/Clipboard.h"
#include "ui/pane/Pane.h"
#include "ui/pane/PaneKeys.h"
#include "ui/pane/PaneView.h"

using pane::Position;
using twinlex::ItemList;

namespace {
// A slice of reading between events, and the units read between looks at the clock.
constexpr qint64 kSliceNs = 5'000'000;
constexpr std::size_t kWork = 1 << 15;
}  // namespace

PaneFindBar::PaneFindBar(Pane* pane)
    : QWidget(pane),
      pane_(pane),
      field_(new QLineEdit(this)),
      matchCase_(new QCheckBox(tr("Match case"), this)),
      wholeLine_(new QCheckBox(tr("Whole line"), this)),
      previous_(new QToolButton(this)),
      next_(new QToolButton(this)),
      count_(new QLabel(this)),
      status_(new QLabel(this)),
      copy_(new QPushButton(tr("Copy Matching Lines"), this)),
      slices_(new QTimer(this)) {
    // The pane's monospace font is for its text; the bar looks like the window's controls.
    setFont(QApplication::font());
    // A child widget paints no background by default, and the pane's text would show through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    field_->setAccessibleName(tr("Find"));
    field_->setClearButtonEnabled(true);
    previous_->setArrowType(Qt::UpArrow);
    previous_->setAccessibleName(tr("Previous match"));
    previous_->setToolTip(tr("Previous match (Shift+F3)"));
    next_->setArrowType(Qt::DownArrow);
    next_->setAccessibleName(tr("Next match"));
    next_->setToolTip(tr("Next match (F3)"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u00D7"));
    close->setAccessibleName(tr("Close"));
    close->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(field_, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{matchCase_, wholeLine_, previous_, next_,
                                                      count_, status_, copy_, close})
        layout->addWidget(w);

    // An interval of 0 fires once pending window events are handled, so slices take turns with
    // keys and paints.
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &PaneFindBar::slice);
    connect(field_, &QLineEdit::textChanged, this, &PaneFindBar::searchAgain);
    connect(matchCase_, &QCheckBox::toggled, this, &PaneFindBar::searchAgain);
    connect(wholeLine_, &QCheckBox::toggled, this, &PaneFindBar::searchAgain);
    connect(previous_, &QToolButton::clicked, this, &PaneFindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &PaneFindBar::findNext);
    connect(copy_, &QPushButton::clicked, this, &PaneFindBar::copyMatchingLines);
    connect(close, &QToolButton::clicked, this, &PaneFindBar::close);
    connect(pane, &Pane::textChanged, this, &PaneFindBar::paneTextChanged);
    // Hidden explicitly, or the bar would appear together with the pane.
    hide();
    // This reads the pane's text, so the pane must have its view before it makes the bar.
    showState();
}

void PaneFindBar::open(const QString& seed) {
    // Read before show(), which makes it false.
    const bool wasHidden = isHidden();
    show();
    pane_->updateMargins();
    // Setting a different text fires textChanged and so searchAgain(). A reopened bar whose text
    // stays the same gets no such signal and must search by itself; in a bar already open, the
    // results stand.
    if (!seed.isEmpty() && seed != field_->text())
        field_->setText(seed);
    else if (wasHidden)
        searchAgain();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void PaneFindBar::close() {
    slices_->stop();
    locator_.stop();
    hide();
    pane_->updateMargins();
    // Repainted after hide(), because highlighted() returns null only from then on.
    pane_->viewport()->update();
    pane_->setFocus(Qt::OtherFocusReason);
}

// The pointer is to a member that the next searchAgain() overwrites, so it should not be kept.
const pane_search::Matcher* PaneFindBar::highlighted() const {
    return isVisible() && !matcher_.empty() ? &matcher_ : nullptr;
}

bool PaneFindBar::isCounting() const { return !counter_.done(pane_->view().text()); }

// The start of the selection, whichever end the caret is at. With a match selected from column 4
// to 7, searchAgain() starts at 4, so typing on can refine that match, while findNext() starts at
// 7.
Position PaneFindBar::origin() const {
    const PaneView& view = pane_->view();
    return std::min(view.caret(), view.anchor());
}

void PaneFindBar::searchAgain() {
    const QString text = field_->text();
    // The view borrows the buffer of `text`, which must stay alive while the matcher is built. The
    // cast works because a QChar holds one UTF-16 unit.
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.constData()),
                                    std::size_t(text.size()));
    matcher_ = pane_search::Matcher(
        units, {matchCase_->isChecked(), wholeLine_->isChecked()});
    // Counts made with the old matcher are void, and this must come before locate(), whose first
    // slice already hands the counter to the locator.
    counter_.restart();
    pane_->viewport()->update();
    locate(origin(), false);
}

void PaneFindBar::paneTextChanged() {
    // Places read so far may have moved: count again, and leave the caret where the user is.
    counter_.restart();
    locator_.stop();
    current_.reset();
    wrapped_ = false;
    none_ = false;
    // A hidden bar does no work here; open() searches again when it is shown.
    if (isVisible()) slice();
}

// Replaces a search still under way but leaves the counter alone: for an unchanged matcher, what
// is counted so far still holds.
void PaneFindBar::locate(Position from, bool backward) {
    current_.reset();
    wrapped_ = false;
    none_ = false;
    locator_.start(from, backward);
    // The first slice now: a match near the place shows before the next event.
    slice();
}

void PaneFindBar::findNext() {
    // open() searches at once and may move the selection, so caret and anchor are read only after
    // it.
    if (isHidden()) open({});
    const PaneView& view = pane_->view();
    locate(std::max(view.caret(), view.anchor()), false);
}

void PaneFindBar::findPrevious() {
    if (isHidden()) open({});
    locate(origin(), true);
}

void PaneFindBar::slice() {
    const pane::PaneText& text = pane_->view().text();
    QElapsedTimer clock;
    clock.start();
    // The time is checked after a step, so even a slow step makes progress in each call.
    do {
        if (locator_.active()) {
            // False means the locator has more to read; `continue` goes to the loop's condition,
            // so the time limit still applies.
            if (!locator_.step(text, matcher_, kWork, &counter_)) continue;
            if (const std::optional<Position> at = locator_.found()) {
                current_ = *at;
                wrapped_ = locator_.wrapped();
                // A match lies within one row: at column 4 with length 3 it selects 4 to 7. The
                // find methods take the min or max of both ends, so it does not matter which is
                // the caret.
                pane_->select(*at, {at->line, at->column + matcher_.length()});
            } else {
                // An empty matcher finds nothing either, but that is no failed search.
                none_ = !matcher_.empty();
            }
        } else if (!counter_.done(text)) {
            counter_.step(text, matcher_, kWork);
        } else {
            break;
        }
    } while (clock.nsecsElapsed() < kSliceNs);
    // slice() is called directly as well as by the timer, so it sets the timer's state itself each
    // time.
    if (locator_.active() || !counter_.done(text))
        slices_->start();
    else
        slices_->stop();
    showState();
}

void PaneFindBar::showState() {
    const pane::PaneText& text = pane_->view().text();
    const bool counted = counter_.done(text);
    QString count;
    // The order counts: an empty search shows nothing, and none_ can report no matches before the
    // count is complete.
    if (matcher_.empty()) {
        count.clear();
    } else if (none_ || (counted && counter_.total() == 0)) {
        count = tr("No matches");
    } else if (current_) {
        // With 4 matches before this one and 9 counted, the label reads "5 of 9". The place shows
        // as "?" while before() has no answer, and the total grows until counting ends.
        const std::optional<std::size_t> before = counter_.before(text, matcher_, *current_);
        count = tr("%1 of %2").arg(before ? QString::number(*before + 1) : QStringLiteral("?"))
                    .arg(counter_.total());
    } else {
        count = counter_.total() == 1 ? tr("1 match") : tr("%1 matches").arg(counter_.total());
    }
    count_->setText(count);
    count_->setAccessibleName(count);
    // "Wrapped" takes precedence over the counting notice when both apply.
    status_->setText(wrapped_ ? tr("Wrapped") : counted ? QString() : tr("Counting\u2026"));
    copy_->setEnabled(!matcher_.empty());
}

void PaneFindBar::copyMatchingLines() {
    if (matcher_.empty()) return;
    const ItemList all = pane_->view().text().lines();
    ItemList matching;
    // Reads all rows in one go, without waiting for the count; a row with several matches is
    // copied once.
    for (std::size_t i = 0; i < all.count(); ++i)
        if (matcher_.find(all.get(i)) != pane_search::npos) matching.appendFrom(all, i);
    Clipboard::copyLines(matching);
}

// Qt passes a key on to the bar when the focused control ignores it.
void PaneFindBar::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (pane_keys::isPlainEscape(event)) {
        close();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        shift ? findPrevious() : findNext();
    } else if (const std::optional<pane_keys::Find> find = pane_keys::findFor(event)) {
        switch (*find) {
        case pane_keys::Find::Open: field_->setFocus(); field_->selectAll(); break;
        case pane_keys::Find::GoToLine: pane_->goToLine(); break;
        case pane_keys::Find::Next: findNext(); break;
        case pane_keys::Find::Previous: findPrevious(); break;
        }
    }
    // Keys the bar's controls leave stay in the bar: none may edit the pane behind it.
    event->accept();
}

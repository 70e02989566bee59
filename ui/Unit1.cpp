#include "ui/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "ui/CompactCount.h"
#include "ui/DataFiles.h"
#include "ui/Dialogs.h"
#include "ui/PaneList.h"

using twinlex::RunOutcome;

namespace {

const QColor kGray(128, 128, 128);
const QColor kLogText(255, 255, 255);
constexpr QSize kPictureSize(24, 24);
constexpr int kBarScale = 1000;

QString cancelCaption() { return QStringLiteral("Cancel"); }
QString okCaption() { return QStringLiteral("OK"); }
QString closeCaption() { return QStringLiteral("Close"); }

QFont windowFont() {
    QFont font;
    // Tahoma where installed; otherwise a sans of similar metrics.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Verdana"), QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    return font;
}

// The log: the usual margins of a text view on the sides, and above only what the longest log
// (ten lines) leaves of its 131 px, so that it never scrolls. With 8 pt text that is little.
constexpr int kLogHeight = 131;
constexpr int kLongestLog = 10;
constexpr int kMargin = 8;

class LogView : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent) : QPlainTextEdit(parent) {
        document()->setDocumentMargin(0);
        // One pixel more than the lines: the view scrolls once they fill it exactly.
        const int room = kLogHeight - kLongestLog * fontMetrics().lineSpacing() - 1;
        setViewportMargins(kMargin, std::clamp(room, 0, kMargin / 2), kMargin, 0);
    }
};

}  // namespace

TForm1::TForm1(QWidget* owner)
    // A tool window with only a title in its caption: no system menu, so no close box either.
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Processing Files..."));
    // Closing it while the main window is hidden must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(423, 180);
    setFont(windowFont());
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kGray);
    setPalette(windowPalette);

    Memo1 = new LogView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 423, kLogHeight);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette logPalette = Memo1->palette();
    logPalette.setColor(QPalette::Base, kGray);
    logPalette.setColor(QPalette::Text, kLogText);
    Memo1->setPalette(logPalette);
    Memo1->viewport()->setCursor(Qt::ArrowCursor);
    Memo1->installEventFilter(this);

    // The strip between the log and the button: the step's progress during a run, the result
    // counts after it.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 137, 407, 6);
    ProgressBar1->setRange(0, kBarScale);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Inset like the log's text: long counts are shortened before they come near the edges.
    Label1->setGeometry(kMargin + 4, kLogHeight, 423 - 2 * (kMargin + 4), 18);
    Label1->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::WindowText, kLogText);
    Label1->setPalette(labelPalette);
    Label1->hide();

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(160, 149, 107, 25);
    setButtonCaption(cancelCaption());
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(399, 156), kPictureSize));

    setTabOrder(Memo1, BitBtn1);

    clock_.start();
    loadWaitingPicture(dataFilePath(QStringLiteral("wait.gif")));
}

TForm1::~TForm1() = default;

void TForm1::loadWaitingPicture(const QString& path) {
    Image1->clear();
    delete movie_;
    movie_ = nullptr;
    auto* movie = new QMovie(path, QByteArray(), this);
    if (!movie->isValid()) {  // missing or no picture: silently without one
        delete movie;
        return;
    }
    movie->setScaledSize(kPictureSize);
    movie->setCacheMode(QMovie::CacheAll);
    movie_ = movie;
    Image1->setMovie(movie_);
}

RunOutcome TForm1::runModal(RunSession& session) {
    session_ = &session;
    outcome_ = RunOutcome::Cancelled;
    runPending_ = true;
    centreOverOwner();
    exec();
    runPending_ = false;
    session_ = nullptr;
    return outcome_;
}

void TForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (runPending_) {
        runPending_ = false;
        // The log is first in the tab order: it has the focus whenever the window opens.
        Memo1->setFocus(Qt::ActiveWindowFocusReason);
        // The run starts from the next event-loop turn, once the window is on screen.
        QTimer::singleShot(0, this, &TForm1::FormShow);
    }
}

void TForm1::FormShow() {
    if (!session_ || !session_->prepared() || running_ || !isVisible()) return;
    emit aboutToRun();
    showWaitingPicture();
    setButtonCaption(cancelCaption());
    Memo1->viewport()->setCursor(Qt::WaitCursor);
    cancelRequested_ = false;
    closeWhenReturned_ = false;
    session_->clearResults();
    Memo1->clear();
    Label1->hide();
    barStep_.reset();
    ProgressBar1->reset();
    ProgressBar1->show();
    raise();
    activateWindow();

    outcome_ = performRun();

    ProgressBar1->hide();
    if (outcome_ == RunOutcome::Completed) {
        // Counts of results a cancel cut short would read as findings.
        showResultCounts();
        setButtonCaption(okCaption());
        hideWaitingPicture();
        Memo1->viewport()->setCursor(Qt::ArrowCursor);
    }
    emit runEnded();
    if (std::exchange(closeWhenReturned_, false)) close();
}

RunOutcome TForm1::performRun() {
    running_ = true;
    restartEventClock();
    try {
        // The session hands the run's lists to the panes as it returns, while the owner is
        // still hidden.
        const RunOutcome outcome = session_->execute(*this);
        running_ = false;
        return outcome;
    } catch (const std::bad_alloc&) {
        // Nothing may escape into the event loop; the error box reports it like any command's.
        running_ = false;
        endedWithError(QStringLiteral("Out of memory"));
        return RunOutcome::Cancelled;
    } catch (const std::exception& error) {
        running_ = false;
        endedWithError(QString::fromUtf8(error.what()));
        return RunOutcome::Cancelled;
    }
}

void TForm1::endedWithError(const QString& message) {
    cancelRequested_ = true;
    hideWaitingPicture();
    Memo1->viewport()->setCursor(Qt::ArrowCursor);
    setButtonCaption(closeCaption());
    showErrorBox(this, message);
}

void TForm1::BitBtn1Click() {
    cancelRequested_ = true;
    hideWaitingPicture();
    const bool cancelling = BitBtn1->text() == cancelCaption();
    if (cancelling) {
        Memo1->appendPlainText(QStringLiteral("Operation Canceled."));
        Memo1->viewport()->setCursor(Qt::ArrowCursor);
        setButtonCaption(closeCaption());
    }
    if (running_) {
        // The Cancel click only stops the run, which leaves the window open in the cancelled
        // state. A click on "Close" while the run still winds down closes it once it has.
        if (!cancelling) closeWhenReturned_ = true;
        return;
    }
    close();
}

// Every way of ending the dialog (Esc, close(), accept/reject, the window manager) takes the
// button's path: while the run works it cancels, afterwards it closes.
void TForm1::reject() { BitBtn1->click(); }

void TForm1::done(int result) {
    if (running_) {
        BitBtn1->click();
        return;
    }
    FormClose();
    QDialog::done(result);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        BitBtn1->click();
        return;
    }
    // The close query always allows it.
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    // Sent before this window hides, so the application never sees its last window close.
    emit closed();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The log takes Esc and Enter itself (and does nothing with them), so they never reach the
    // dialog's cancel and default button handling while it has the focus.
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm1::setButtonCaption(const QString& caption) {
    BitBtn1->setText(caption);
    const QStyle::StandardPixmap picture = caption == okCaption()      ? QStyle::SP_DialogOkButton
                                           : caption == closeCaption() ? QStyle::SP_DialogCloseButton
                                                                       : QStyle::SP_DialogCancelButton;
    BitBtn1->setIcon(style()->standardIcon(picture, nullptr, BitBtn1));
}

void TForm1::showWaitingPicture() {
    Image1->resize(kPictureSize);
    Image1->show();
    if (movie_) movie_->start();
}

void TForm1::hideWaitingPicture() {
    if (movie_) movie_->stop();
    Image1->hide();
    Image1->resize(0, 0);
}

void TForm1::centreOverOwner() {
    QRect area;
    if (const QWidget* owner = parentWidget()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // The frame's size is known once the native window exists (on X11 only once it is mapped).
    if (!testAttribute(Qt::WA_WState_Created)) create();
    const QSize outer = frameGeometry().size();
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

void TForm1::showResultCounts() {
    using twinlex::kResults;
    const RunSession::Counts& counts = session_->counts();
    const twinlex::RunOptions& options = session_->options();
    const auto built = [&](std::size_t i) { return twinlex::isBuilt(options, kResults[i].page); };
    // The strip is one line, a group per page: big counts are shortened to fit it, the tooltip
    // has them exactly.
    auto line = [&](auto number) {
        QStringList parts;
        for (std::size_t i = 0; i < kResults.size(); ++i) {
            if (!built(i)) continue;
            if (i > 0 && kResults[i - 1].page == kResults[i].page) {
                parts.last() += QStringLiteral(", ") + number(counts[i]);
            } else {
                parts << QString::fromUtf16(pageCountLabel(kResults[i].page)) + QStringLiteral(": ") +
                             number(counts[i]);
            }
        }
        return parts.join(QStringLiteral(" \u00B7 "));
    };
    const auto exact = [](std::size_t count) { return QString::number(count); };
    QString text = line(exact);
    if (Label1->fontMetrics().horizontalAdvance(text) > Label1->contentsRect().width()) {
        text = line(compactCount);
    }

    QStringList details;
    for (std::size_t i = 0; i < kResults.size(); ++i) {
        if (built(i)) {
            details << QString::fromUtf16(kResultPanes[i].countLabel) + QStringLiteral(": ") +
                           QString::number(counts[i]);
        }
    }
    Label1->setText(text);
    Label1->setToolTip(details.join(QLatin1Char('\n')));
    Label1->show();
}

void TForm1::appendLog(std::string_view line) {
    Memo1->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

bool TForm1::cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) {
    if (eventsDue()) {
        // The bar only changes when it can be painted, so items cost no widget updates.
        if (barStep_ != step) {
            barStep_ = step;
            ProgressBar1->reset();
        }
        const std::size_t shown = total == 0 ? 0 : std::min(done, total) * kBarScale / total;
        ProgressBar1->setValue(static_cast<int>(shown));
        processPendingEvents();
    }
    return cancelRequested_;
}

bool TForm1::keepAlive() {
    // Called only every few thousand items, so always worth a clock read: the stride learnt from
    // fast cancellation points would put the next read off by up to kMaxClockStride of these.
    callsToClockRead_ = 1;
    if (eventsDue()) processPendingEvents();
    return cancelRequested_;
}

void TForm1::setEventPump(EventPump pump) {
    pump_ = std::move(pump);
    restartEventClock();
}

std::int64_t TForm1::nowMs() const { return pump_.clockMs ? pump_.clockMs() : clock_.elapsed(); }

void TForm1::restartEventClock() {
    lastEventsMs_ = lastReadMs_ = nowMs();
    clockStride_ = callsToClockRead_ = 1;
}

bool TForm1::eventsDue() {
    if (--callsToClockRead_ > 0) return false;
    const std::int64_t now = nowMs();
    const std::int64_t sinceRead = now - lastReadMs_;
    lastReadMs_ = now;
    if (sinceRead < 1) {
        clockStride_ = std::min(clockStride_ * 2, kMaxClockStride);
    } else if (sinceRead > 4) {
        clockStride_ = 1;
    }
    callsToClockRead_ = clockStride_;
    if (now - lastEventsMs_ < kEventIntervalMs) return false;
    lastEventsMs_ = now;
    return true;
}

void TForm1::processPendingEvents() {
    if (pump_.processEvents) {
        pump_.processEvents();
    } else {
        QCoreApplication::processEvents();
    }
}

#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/RunSession.h"

class QLabel;
class QMovie;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The progress window: runs a comparison inside its modal event loop, shows the log, the
// waiting picture and one button (Cancel / OK / Close). It knows its owner only as a widget to
// centre over; the owner hides and shows itself on aboutToRun() and closed(). Its components are
// its own; each carries its name as objectName, so tests find it.
class TForm1 : public QDialog, public RunProgressView {
    Q_OBJECT
public:
    // Events are processed at most this often during a run: processEvents() costs far more than
    // an item's work even with nothing to do, and a run has a cancellation point per item. The
    // call after the interval can come late (a fresh page can take long to fault in), so the
    // interval sits a little under the longest pause the window may show; bench_gui reports
    // every gap between turns over that goal.
    static constexpr std::int64_t kEventIntervalMs = 12;
    // Reading the clock can cost as much as an item's work on some machines: while reads come
    // less than 1 ms apart, only every second, fourth, ... up to every kMaxClockStride-th call
    // reads it; a gap over 4 ms goes back to reading every call.
    static constexpr int kMaxClockStride = 64;

    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    // Shows the window modally and executes the prepared `session` from its first event-loop
    // turn. Returns once the user has closed the window.
    twinlex::RunOutcome runModal(RunSession& session);
    bool cancelRequested() const { return cancelRequested_; }
    bool running() const { return running_; }

    // Loads the waiting picture; a missing or invalid file leaves the window without one.
    void loadWaitingPicture(const QString& path);

    // RunProgressView
    void appendLog(std::string_view line) override;
    bool cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) override;
    bool keepAlive() override;

    // Test seam: the clock (milliseconds) and event processing behind the cancellation points
    // (empty: QElapsedTimer, processEvents()).
    struct EventPump {
        std::function<std::int64_t()> clockMs;
        std::function<void()> processEvents;
    };
    void setEventPump(EventPump pump);

signals:
    // The window is activated and its run is about to start: the owner hides now.
    void aboutToRun();
    // After the run has returned and the window shows its end state (still open).
    void runEnded();
    // The window is closing: the owner shows itself again, before this window hides.
    void closed();

public slots:
    void done(int result) override;
    void reject() override;

private slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    twinlex::RunOutcome performRun();
    void endedWithError(const QString& message);
    void setButtonCaption(const QString& caption);
    void showWaitingPicture();
    void hideWaitingPicture();
    void centreOverOwner();
    void showResultCounts();
    std::int64_t nowMs() const;
    void restartEventClock();
    bool eventsDue();
    void processPendingEvents();

    QPlainTextEdit* Memo1 = nullptr;  // the log
    QPushButton* BitBtn1 = nullptr;
    QLabel* Image1 = nullptr;         // the waiting picture
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;         // the result counts, once a run has ended

    QMovie* movie_ = nullptr;
    bool cancelRequested_ = false;
    bool running_ = false;
    bool runPending_ = false;
    bool closeWhenReturned_ = false;  // "Close" was clicked while the run returned
    RunSession* session_ = nullptr;  // during runModal() only
    twinlex::RunOutcome outcome_ = twinlex::RunOutcome::Cancelled;
    EventPump pump_;
    QElapsedTimer clock_;
    std::int64_t lastEventsMs_ = 0;
    std::int64_t lastReadMs_ = 0;
    int clockStride_ = 1;
    int callsToClockRead_ = 1;
    std::optional<twinlex::RunStep> barStep_;
};

#pragma once

#include <QDialog>

#include "ProcessingRun.h"

class QLabel;
class QMovie;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TpairSift;

// The progress window: runs a comparison inside its modal event loop, shows the log, the
// waiting picture and one button (Cancel / OK / Close).
class TForm1 : public QDialog, public twinlex::RunHost {
    Q_OBJECT
public:
    explicit TForm1(TpairSift* mainWindow);
    ~TForm1() override;

    // Shows the window modally and runs the comparison over `ws` from its first event-loop turn.
    // Returns once the user has closed the window.
    twinlex::RunOutcome runModal(twinlex::Workspace& ws, const twinlex::RunOptions& options);
    bool cancelRequested() const { return cancelRequested_; }

    // RunHost
    void appendLog(std::string_view line) override;
    bool cancellationPoint(twinlex::RunStep step, std::size_t done, std::size_t total) override;
    void setSourceVisible(int source, bool visible) override;
    void setSourceCaret(int source, twinlex::Caret caret) override;
    void selectPage(int index) override;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

private slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TpairSift* mainWindow_;
    bool cancelRequested_ = false;
    struct State;
    std::unique_ptr<State> d_;
};

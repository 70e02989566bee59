#include "Unit1.h"

#include "Unit2.h"

// Placeholder: the real progress window is being written.
struct TForm1::State {};

TForm1::TForm1(TpairSift* mainWindow)
    : QDialog(mainWindow), mainWindow_(mainWindow), d_(std::make_unique<State>()) {
    setObjectName(QStringLiteral("TForm1"));
}
TForm1::~TForm1() = default;
twinlex::RunOutcome TForm1::runModal(twinlex::Workspace& ws, const twinlex::RunOptions& options) {
    twinlex::ProcessingRun run(ws, options, *this);
    return run.execute();
}
void TForm1::appendLog(std::string_view) {}
bool TForm1::cancellationPoint(twinlex::RunStep, std::size_t, std::size_t) { return false; }
void TForm1::setSourceVisible(int, bool) {}
void TForm1::setSourceCaret(int, twinlex::Caret) {}
void TForm1::selectPage(int) {}
void TForm1::FormShow() {}
void TForm1::BitBtn1Click() {}
void TForm1::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }
void TForm1::reject() {}

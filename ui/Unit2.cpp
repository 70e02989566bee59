#include "Unit2.h"

#include "Pane.h"
#include "Unit1.h"

// Placeholder: the real main window is being written.
TpairSift::TpairSift(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pairSift"));
    Form1 = new TForm1(this);
}
TpairSift::~TpairSift() = default;
twinlex::RunOptions TpairSift::runOptions() const { return {}; }
twinlex::Workspace TpairSift::workspace() const { return {}; }
void TpairSift::showWorkspace(const twinlex::Workspace&) {}
void TpairSift::clearResultPanes() {}
Pane* TpairSift::sourcePane(int source) const { return source == 1 ? SynEdit1 : SynEdit2; }
void TpairSift::BitBtn3Click() {}
void TpairSift::RadioButton1Click() {}
void TpairSift::RadioButton2Click() {}
void TpairSift::CheckBox1Click() {}
void TpairSift::About1Click() {}
void TpairSift::BitBtn10Click() {}
void TpairSift::BitBtn11Click() {}
void TpairSift::heckBox1Click() {}
void TpairSift::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
bool TpairSift::event(QEvent* e) { return QWidget::event(e); }
void TpairSift::buildLayout() {}

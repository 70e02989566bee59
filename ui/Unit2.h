#pragma once

#include <QStringView>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/RunSession.h"

class QGroupBox;
class QUrl;
class Pane;
class TForm1;
struct PairSiftForm;

// The maker's web site: the text shown on Label1 and BitBtn11, its home page, its help page.
inline constexpr QStringView WebSiteCaption = u"twinlex.example";
inline constexpr QStringView HomePageUrl = u"https://twinlex.example/";
inline constexpr QStringView HelpPageUrl = u"https://twinlex.example/help/";

// Opens a web address in the default browser. Tests install their own so no browser starts;
// an empty opener restores the desktop's.
using UrlOpener = std::function<void(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// The main window. Its components are its own (Unit2Form.h); each carries its name as objectName,
// so tests find it. It owns the process button's run session and takes the run's pane effects.
class TpairSift : public QWidget, public RunPanes {
    Q_OBJECT
public:
    explicit TpairSift(QWidget* parent = nullptr);  // FormCreate
    ~TpairSift() override;

    // The settings as the run reads them, taken when the process button is clicked.
    twinlex::RunOptions runOptions() const;
    Pane* sourcePane(twinlex::Source source) const;
    TForm1* progressWindow() const { return Form1; }

    // RunPanes
    void setSourceVisible(twinlex::Source source, bool visible) override;
    void setSourceCaret(twinlex::Source source, twinlex::Caret caret) override;
    void selectPage(twinlex::Page page) override;
    void clearResults() override;
    // Fills the seven panes a run writes; never the source panes, whose undo history a refill
    // would drop.
    void takeResults(twinlex::Workspace&& ws) override;
    // Shown beside the Duplicates pane; none hides it.
    void showOverlap(const std::optional<OverlapCounts>& counts) override;

public slots:
    // Settings, About, links, Exit, processing (Unit2.cpp).
    void BitBtn3Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void CheckBox1Click();
    void About1Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void heckBox1Click();

    // Source pane commands (Unit2Commands.cpp).
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn12Click();
    void BitBtn13Click();
    void BitBtn20Click();
    void BitBtn21Click();
    // Result pane commands (Unit2Commands.cpp).
    void BitBtn2Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn14Click();
    void BitBtn15Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn18Click();

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    bool event(QEvent* event) override;

private:
    void connectSettings();
    // The record key's controls offered as the mode and the key allow; their values stay.
    void updateRecordKeyControls();
    bool byField() const;
    // Why the key cannot be used (an Other separator that is not one character), or empty.
    QString recordKeyError() const;
    void progressWindowClosed();
    Pane* paneOf(twinlex::Result result) const;
    void saveResult(twinlex::Result result);
    void copyResult(twinlex::Result result);
    // Wires the command buttons and drop targets (Unit2Commands.cpp).
    void connectCommands();

    std::unique_ptr<PairSiftForm> f_;
    TForm1* Form1 = nullptr;
    RunSession session_{*this};
    bool activatedOnce_ = false;
};

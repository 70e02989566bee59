#pragma once

#include <QStringView>
#include <QWidget>

#include <functional>
#include <memory>

#include "RunSession.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QUrl;
class Pane;
class TForm1;
class FileDialog;

// The maker's web site: the text shown on Label1 and BitBtn11, its home page, its help page.
inline constexpr QStringView WebSiteCaption = u"twinlex.example";
inline constexpr QStringView HomePageUrl = u"https://twinlex.example/";
inline constexpr QStringView HelpPageUrl = u"https://twinlex.example/help/";

// Opens a web address in the default browser. Tests install their own so no browser starts;
// an empty opener restores the desktop's.
using UrlOpener = std::function<void(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// The main window. Every component carries its name as objectName, so tests find it. It owns the
// process button's run session and takes the run's pane effects.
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

    // Header and footer strips.
    QWidget* Panel7 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn19 = nullptr;  // Exit
    QTabWidget* PageControl1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* BitBtn9 = nullptr;   // About
    QPushButton* BitBtn10 = nullptr;  // Help (online)
    QPushButton* BitBtn11 = nullptr;  // web site

    // Page 0: Select Files.
    QWidget* TabSheet1 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel2 = nullptr;
    QGroupBox* SourceFile1 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // Open File
    QPushButton* BitBtn12 = nullptr;  // Paste from Clipboard
    QPushButton* BitBtn20 = nullptr;  // Clear
    Pane* SynEdit1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QGroupBox* SourceFile2 = nullptr;
    QWidget* Panel4 = nullptr;
    QPushButton* BitBtn4 = nullptr;   // Open
    QPushButton* BitBtn13 = nullptr;  // Paste from Clipboard
    QPushButton* BitBtn21 = nullptr;  // Clear
    Pane* SynEdit2 = nullptr;
    // Settings panel.
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QPushButton* BitBtn3 = nullptr;   // Process Files  >>

    // Page 1: Duplicates.
    QWidget* TabSheet2 = nullptr;
    QGroupBox* Duplicates = nullptr;
    Pane* SynEditDuplicates = nullptr;
    QWidget* Panel5 = nullptr;
    QGroupBox* ItemsFrom1in2 = nullptr;
    Pane* SynEditTemp1 = nullptr;
    QGroupBox* ItemsFrom2in1 = nullptr;
    Pane* SynEditTemp2 = nullptr;
    QWidget* Panel6 = nullptr;
    QPushButton* BitBtn2 = nullptr;   // Save
    QPushButton* BitBtn14 = nullptr;  // Copy to Clipboard

    // Page 2: Excluded.
    QWidget* TabSheet3 = nullptr;
    QGroupBox* file1noDuplicates = nullptr;
    Pane* SynEditfile1noDuplicates = nullptr;
    QWidget* Panel8 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn15 = nullptr;
    QGroupBox* file2noDuplicates = nullptr;
    Pane* SynEditfile2noDuplicates = nullptr;
    QWidget* Panel9 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QPushButton* BitBtn16 = nullptr;

    // Page 3: Joined.
    QWidget* TabSheet4 = nullptr;
    QGroupBox* JoinedWithDupes = nullptr;
    Pane* SynEditJoinedWithDupes = nullptr;
    QWidget* Panel11 = nullptr;
    QPushButton* BitBtn7 = nullptr;
    QPushButton* BitBtn17 = nullptr;
    QGroupBox* JoinedWithNoDupes = nullptr;
    Pane* SynEditJoinedWithNoDupes = nullptr;
    QWidget* Panel10 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QPushButton* BitBtn18 = nullptr;

    // The shared file dialogs (a seam tests can preload).
    FileDialog* OpenDialog1 = nullptr;
    FileDialog* SaveDialog1 = nullptr;

public slots:
    // Settings, About, links, Exit, processing (Unit2.cpp).
    void BitBtn3Click();
    void RadioButton1Click();
    void RadioButton2Click();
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
    void buildLayout();
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildSelectFilesPage();
    QGroupBox* buildSettings();
    QWidget* buildDuplicatesPage();
    QWidget* buildExcludedPage();
    QWidget* buildJoinedPage();
    void createPanes();
    void setTabOrders();
    void connectSettings();
    void progressWindowClosed();
    // Wires the command buttons and drop targets (Unit2Commands.cpp).
    void connectCommands();

    TForm1* Form1 = nullptr;
    RunSession session_{*this};
    bool activatedOnce_ = false;
};

#pragma once
// The main window's components by their designed names, and the captions of the source boxes
// that both building the window and its commands set. Only the main window's own files see
// them; everything else finds a component by its object name or asks the window.
#include <QString>

#include <array>
#include <cstddef>

#include "ui/PaneList.h"

class FileDialog;
class TpairSift;
class OverlapPicture;
class Pane;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QWidget;

struct PairSiftForm {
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
    QSplitter* Splitter2 = nullptr;
    QGroupBox* SourceFile2 = nullptr;
    QWidget* Panel4 = nullptr;
    QPushButton* BitBtn4 = nullptr;   // Open
    QPushButton* BitBtn13 = nullptr;  // Paste from Clipboard
    QPushButton* BitBtn21 = nullptr;  // Clear
    // The record key, at the foot of Source File 2 (lines mode only).
    QWidget* Panel12 = nullptr;
    QCheckBox* CheckBox9 = nullptr;   // Compare by field; else whole lines
    QSpinBox* SpinEdit1 = nullptr;    // the field of source 1, from 1
    QLabel* Label3 = nullptr;         // "/" between the two
    QSpinBox* SpinEdit2 = nullptr;    // the field of source 2
    QLabel* Label2 = nullptr;         // "Separator:"
    QComboBox* ComboBox2 = nullptr;   // the separator, in the order of kFieldSeparators
    QLineEdit* Edit1 = nullptr;       // the Other separator character
    QCheckBox* CheckBox10 = nullptr;  // First line is a header
    // The opened file's name of each source, as its Excluded caption shows it; the run's log names
    // the source by it. Empty after paste or clear.
    std::array<QString, 2> sourceNames;
    // Settings panel.
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;  // Unicode Case, with Ignore Case only
    QCheckBox* CheckBox7 = nullptr;  // Normal Form, the one ComboBox1 names
    QComboBox* ComboBox1 = nullptr;  // NFC or NFKC, with Normal Form only
    QCheckBox* CheckBox8 = nullptr;  // Ignore Space Changes
    QPushButton* BitBtn3 = nullptr;   // Process Files  >>

    // Page 1: Duplicates.
    QWidget* TabSheet2 = nullptr;
    QGroupBox* Duplicates = nullptr;
    OverlapPicture* OverlapPicture1 = nullptr;  // beside the box, after a completed run
    QWidget* Panel5 = nullptr;
    QGroupBox* ItemsFrom1in2 = nullptr;
    QGroupBox* ItemsFrom2in1 = nullptr;
    QWidget* Panel6 = nullptr;
    QPushButton* BitBtn2 = nullptr;   // Save
    QPushButton* BitBtn14 = nullptr;  // Copy to Clipboard

    // Page 2: Excluded.
    QWidget* TabSheet3 = nullptr;
    QGroupBox* file1noDuplicates = nullptr;
    QWidget* Panel8 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn15 = nullptr;
    QGroupBox* file2noDuplicates = nullptr;
    QWidget* Panel9 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QPushButton* BitBtn16 = nullptr;

    // Page 3: Joined.
    QWidget* TabSheet4 = nullptr;
    QGroupBox* JoinedWithDupes = nullptr;
    QWidget* Panel11 = nullptr;
    QPushButton* BitBtn7 = nullptr;
    QPushButton* BitBtn17 = nullptr;
    QGroupBox* JoinedWithNoDupes = nullptr;
    QWidget* Panel10 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QPushButton* BitBtn18 = nullptr;

    // The nine panes, in the order of kPanes.
    std::array<Pane*, kPanes.size()> panes{};
    Pane* pane(PaneId id) const { return panes[static_cast<std::size_t>(id)]; }

    // The shared file dialogs (a seam tests can preload).
    FileDialog* OpenDialog1 = nullptr;
    FileDialog* SaveDialog1 = nullptr;

    // Makes every component above, as designed, in `window` (Unit2Layout.cpp).
    void setupUi(TpairSift& window);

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
    void buildRecordKeyStrip();
    void setTabOrders();

    TpairSift* window_ = nullptr;
};

// The field separators offered, in ComboBox2's order. Semicolons part CSV as commas do, with
// quoted fields (a spreadsheet's CSV where the comma is the decimal mark); a tab or another
// character parts fields as they stand. `delimiter` 0: the character typed beside it.
struct FieldSeparator {
    const char* caption;
    char32_t delimiter;
    bool csv;
};
inline constexpr FieldSeparator kFieldSeparators[] = {
    {"Tab", U'\t', false},
    {"Comma (CSV)", U',', true},
    {"Semicolon (CSV)", U';', true},
    {"Other:", 0, false},
};

// The save dialog's file-type choices: the window's own format first, as the default, then the
// UTF-8 lines that shell tools read.
inline QString utf16SaveFilter() { return QStringLiteral("UTF-16 text (*.txt)"); }
inline QString utf8SaveFilter() { return QStringLiteral("UTF-8 text (*.txt)"); }

// The captions of source box `file` (1 or 2) and of its box on the Excluded page. As designed,
// the source box's first caption has a leading space that open, paste and clear drop.
inline QString initialSourceCaption(int file) {
    return QStringLiteral(" Source File %1: ").arg(file);
}
// After an open, with the file's full path; after paste or clear, without.
inline QString sourceCaption(int file, const QString& path = {}) {
    return QStringLiteral("Source File %1: ").arg(file) + path;
}
// As designed, and after paste or clear.
inline QString excludedCaption(int file) {
    return QStringLiteral("File %1 without duplicates ").arg(file);
}
// After an open, with the file's name.
inline QString excludedCaption(int file, const QString& fileName) {
    return QStringLiteral("File %1 (").arg(file) + fileName + QStringLiteral(") without duplicates ");
}

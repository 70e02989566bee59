#include "ui/Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>

#include <initializer_list>

#include "engine/RecordKey.h"
#include "ui/Dialogs.h"
#include "ui/OverlapPicture.h"
#include "ui/pane/Pane.h"
#include "ui/Unit1.h"
#include "ui/Unit2Form.h"

namespace {

// The window's designed client size, in device-independent pixels.
constexpr QSize kWindowSize{856, 567};

UrlOpener& urlOpener() {
    static UrlOpener opener;
    return opener;
}

// The shell's "open" on an address; a failure is not reported.
void openUrl(QStringView address) {
    const QUrl url(address.toString());
    if (urlOpener()) {
        urlOpener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void setPreprocessedCaption(QGroupBox* box, int file, bool stripped) {
    box->setTitle(QStringLiteral(" File %1 - Preprocessed (internal duplicates %2): ")
                      .arg(file)
                      .arg(stripped ? QStringLiteral("stripped") : QStringLiteral("not removed")));
}

}  // namespace

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

TpairSift::TpairSift(QWidget* parent) : QWidget(parent), f_(std::make_unique<PairSiftForm>()) {
    setObjectName(QStringLiteral("pairSift"));
    setWindowTitle(QStringLiteral("Twinlex"));
    f_->setupUi(*this);
    resize(kWindowSize);

    // The documents folder only if it exists; otherwise the dialogs choose their own.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) {
        f_->OpenDialog1->setInitialFolder(documents);
        f_->SaveDialog1->setInitialFolder(documents);
    }

    f_->PageControl1->setCurrentIndex(0);
    connectSettings();
    CheckBox1Click();

    // Exit is the cancel button: Esc acts on it unless the focused control takes Esc itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("ExitShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TpairSift::heckBox1Click);

    connectCommands();
    Form1 = new TForm1(this);
    // Hidden while the progress window is open, shown again as it closes.
    connect(Form1, &TForm1::aboutToRun, this, &QWidget::hide);
    connect(Form1, &TForm1::closed, this, &TpairSift::progressWindowClosed);
}

TpairSift::~TpairSift() = default;

void TpairSift::connectSettings() {
    // A mode's handler runs when it becomes selected, not when it is clicked again.
    connect(f_->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton1Click();
    });
    connect(f_->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton2Click();
    });
    connect(f_->RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton3Click();
    });
    connect(f_->CheckBox1, &QCheckBox::toggled, this, &TpairSift::CheckBox1Click);
    // Unicode Case refines Ignore Case, so it is offered only with it (and keeps its tick).
    connect(f_->CheckBox4, &QCheckBox::toggled, f_->CheckBox6, &QCheckBox::setEnabled);
    // Likewise the form is chosen only with Normal Form ticked.
    connect(f_->CheckBox7, &QCheckBox::toggled, f_->ComboBox1, &QComboBox::setEnabled);
    connect(f_->CheckBox9, &QCheckBox::toggled, this, &TpairSift::updateRecordKeyControls);
    connect(f_->ComboBox2, &QComboBox::currentIndexChanged, this,
            &TpairSift::updateRecordKeyControls);
    // Choosing Other is choosing to type the character: take the user there.
    connect(f_->ComboBox2, &QComboBox::activated, this, [this](int index) {
        if (kFieldSeparators[index].delimiter == 0) {
            f_->Edit1->setFocus();
            f_->Edit1->selectAll();
        }
    });
    updateRecordKeyControls();
    connect(f_->BitBtn3, &QPushButton::clicked, this, &TpairSift::BitBtn3Click);
    connect(f_->BitBtn9, &QPushButton::clicked, this, &TpairSift::About1Click);
    connect(f_->BitBtn10, &QPushButton::clicked, this, &TpairSift::BitBtn10Click);
    connect(f_->BitBtn11, &QPushButton::clicked, this, &TpairSift::BitBtn11Click);
    connect(f_->BitBtn19, &QPushButton::clicked, this, &TpairSift::heckBox1Click);
}

twinlex::RunOptions TpairSift::runOptions() const {
    twinlex::RunOptions options;
    options.mode = f_->RadioButton2->isChecked()   ? twinlex::ItemMode::Words
                   : f_->RadioButton3->isChecked() ? twinlex::ItemMode::CommaItems
                                                   : twinlex::ItemMode::Lines;
    options.trim = f_->CheckBox5->isChecked();
    options.stripInternalDuplicates = f_->CheckBox1->isChecked();
    options.buildExcluded = f_->CheckBox2->isChecked();
    options.buildJoined = f_->CheckBox3->isChecked();
    options.ignoreCase = f_->CheckBox4->isChecked();
    options.unicodeCase = f_->CheckBox6->isChecked();
    if (f_->CheckBox7->isChecked()) {
        options.normalForm = f_->ComboBox1->currentIndex() == 1 ? twinlex::NormalForm::Nfkc
                                                                : twinlex::NormalForm::Nfc;
    }
    options.ignoreSpaceChanges = f_->CheckBox8->isChecked();
    for (const QString& name : f_->sourceNames) options.sourceNames.push_back(name.toStdString());
    // Records and their headers are lines: words and comma items leave the key settings aside.
    if (options.mode == twinlex::ItemMode::Lines) {
        options.header = f_->CheckBox10->isChecked();
        if (byField()) {
            const FieldSeparator& separator = kFieldSeparators[f_->ComboBox2->currentIndex()];
            twinlex::RecordKeySpec& key = options.recordKey;
            key.kind = twinlex::RecordKeyKind::Fields;
            const auto field = [](const QSpinBox* box) {
                const auto n = static_cast<std::size_t>(box->value());
                return twinlex::FieldList{twinlex::FieldRange{n, n}};
            };
            key.lists = {field(f_->SpinEdit1), field(f_->SpinEdit2)};
            key.csv = separator.csv;
            key.delimiter = separator.delimiter;
            if (key.delimiter == 0) {
                const twinlex::Parsed<char32_t> typed =
                    twinlex::parseDelimiter(f_->Edit1->text().toStdString(), false);
                // A bad character stops the process button (recordKeyError); this stays a tab.
                key.delimiter = typed.ok() && !f_->Edit1->text().isEmpty() ? typed.value : U'\t';
            }
        }
    }
    return options;
}

bool TpairSift::byField() const {
    return f_->RadioButton1->isChecked() && f_->CheckBox9->isChecked();
}

QString TpairSift::recordKeyError() const {
    if (!byField() || kFieldSeparators[f_->ComboBox2->currentIndex()].delimiter != 0) return {};
    const QString text = f_->Edit1->text();
    const QString fix = QStringLiteral(": type one character in the box beside \"Other:\".");
    if (text.isEmpty()) return QStringLiteral("No field separator") + fix;
    if (twinlex::parseDelimiter(text.toStdString(), false).ok()) return {};
    const QList<uint> points = text.toUcs4();
    if (points.size() != 1) {
        return QStringLiteral("The field separator \"%1\" is not one character").arg(text) + fix;
    }
    // A line break shown as its code, so the message keeps to its lines.
    return QStringLiteral("The field separator U+%1 is a line break")
               .arg(QString::number(points[0], 16).toUpper().rightJustified(4, u'0')) +
           fix;
}

void TpairSift::updateRecordKeyControls() {
    const bool lines = f_->RadioButton1->isChecked();
    f_->CheckBox9->setEnabled(lines);
    f_->CheckBox10->setEnabled(lines);
    const bool fields = byField();
    for (QWidget* w : std::initializer_list<QWidget*>{f_->SpinEdit1, f_->Label3, f_->SpinEdit2,
                                                      f_->Label2, f_->ComboBox2}) {
        w->setEnabled(fields);
    }
    f_->Edit1->setEnabled(fields && kFieldSeparators[f_->ComboBox2->currentIndex()].delimiter == 0);
}

void TpairSift::takeResults(twinlex::Workspace&& ws) {
    for (const PaneInfo& info : kPanes) {
        if (info.runWrites) f_->pane(info.id)->setLines(std::move(ws.*info.list));
    }
}

void TpairSift::clearResults() {
    // Every list a run writes, its hidden stripped sources too: the run's lists replace them
    // as it returns, and kept through it they would add to its peak.
    for (const PaneInfo& info : kPanes) {
        if (info.runWrites) f_->pane(info.id)->clearAll();
    }
    // A new run's picture waits for its end.
    f_->OverlapPicture1->clearCounts();
}

void TpairSift::showOverlap(const std::optional<OverlapCounts>& counts) {
    if (counts) {
        f_->OverlapPicture1->showCounts(*counts);
    } else {
        f_->OverlapPicture1->clearCounts();
    }
}

Pane* TpairSift::paneOf(twinlex::Result result) const {
    return f_->pane(resultPane(result).pane);
}

Pane* TpairSift::sourcePane(twinlex::Source source) const {
    return source == twinlex::Source::One ? f_->pane(PaneId::SynEdit1) : f_->pane(PaneId::SynEdit2);
}

void TpairSift::setSourceVisible(twinlex::Source source, bool visible) {
    sourcePane(source)->setVisible(visible);
}

void TpairSift::setSourceCaret(twinlex::Source source, twinlex::Caret caret) {
    sourcePane(source)->setCaret(caret);
}

void TpairSift::selectPage(twinlex::Page page) { f_->PageControl1->setCurrentIndex(static_cast<int>(page)); }

void TpairSift::BitBtn3Click() {
    runGuarded(this, [this] {
        if (!f_->RadioButton1->isChecked() && !f_->RadioButton2->isChecked() &&
            !f_->RadioButton3->isChecked()) {
            return;
        }
        if (const QString error = recordKeyError(); !error.isEmpty()) {
            showErrorBox(this, error);
            f_->Edit1->setFocus();
            f_->Edit1->selectAll();
            return;
        }
        // Only the sources: the run clears the five results first, so copying what the panes
        // hold now (millions of items after a big run) would be waste.
        twinlex::Workspace sources;
        sources.SynEdit1 = f_->pane(PaneId::SynEdit1)->lines();
        sources.SynEdit2 = f_->pane(PaneId::SynEdit2)->lines();
        session_.prepare(std::move(sources), runOptions());
        Form1->runModal(session_);
        f_->PageControl1->setCurrentIndex(1);
    });
}

void TpairSift::progressWindowClosed() {
    // Open straight on the Duplicates page, which the process button selects next anyway, so the
    // page the run left behind never paints its panes.
    if (isHidden()) f_->PageControl1->setCurrentIndex(1);
    show();
}

void TpairSift::RadioButton1Click() {
    f_->CheckBox5->setEnabled(true);
    updateRecordKeyControls();
}

// The tick stays: a words run ignores it. So do the record key's settings.
void TpairSift::RadioButton2Click() {
    f_->CheckBox5->setEnabled(false);
    updateRecordKeyControls();
}

// Likewise: comma items are trimmed as they are read.
void TpairSift::RadioButton3Click() {
    f_->CheckBox5->setEnabled(false);
    updateRecordKeyControls();
}

void TpairSift::CheckBox1Click() {
    const bool stripped = f_->CheckBox1->isChecked();
    setPreprocessedCaption(f_->ItemsFrom1in2, 1, stripped);
    setPreprocessedCaption(f_->ItemsFrom2in1, 2, stripped);
}

void TpairSift::About1Click() {
    const QStringList lines{
        QStringLiteral("Twinlex (Version " TWINLEX_VERSION ")"),
        QString(),
        QStringLiteral("Copyright (c) 2026 The Twinlex developers"),
        QString(),
        QStringLiteral("[DISCLAIMER OF WARRANTIES] This software is provided \"as is\", without "
                       "warranty of any kind, express or implied. In no event shall the "
                       "authors or copyright holders be liable for any claim, damages or other "
                       "liability arising from the software or its use."),
        QStringLiteral("[RESTRICTIONS] Twinlex is under the MIT License: anyone may use, copy, "
                       "modify, merge, publish, distribute, sublicense and sell copies of it, "
                       "provided that the copyright notice and the permission notice are "
                       "included in all copies or substantial portions of it."),
    };
    showMessage(this, MessageKind::Information, QStringLiteral("Information"),
                lines.join(QStringLiteral("\r\n")));
}

void TpairSift::BitBtn10Click() { openUrl(HelpPageUrl); }

void TpairSift::BitBtn11Click() { openUrl(HomePageUrl); }

// Exit: closing the main window ends the application; nothing is asked or saved.
void TpairSift::heckBox1Click() { close(); }

void TpairSift::showEvent(QShowEvent* e) {
    if (!activatedOnce_) {
        activatedOnce_ = true;
        // Fixed from the first showing on: the frame cannot resize it.
        setFixedSize(kWindowSize);
        if (const QScreen* s = screen()) {
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kWindowSize,
                                     s->availableGeometry())
                     .topLeft());
        }
    }
    QWidget::showEvent(e);
    if (Form1 && Form1->isVisible()) Form1->raise();
}

bool TpairSift::event(QEvent* e) {
    // Activating the main window while a run's window is open brings that window forward.
    if (e->type() == QEvent::WindowActivate && Form1 && Form1->isVisible()) {
        Form1->raise();
        Form1->activateWindow();
    }
    return QWidget::event(e);
}

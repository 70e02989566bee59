#include "ui/Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Dialogs.h"
#include "ui/OverlapPicture.h"
#include "ui/pane/Pane.h"
#include "ui/Unit1.h"
#include "ui/Unit2Form.h"

namespace {

// The window's designed client size, in device-independent pixels.
constexpr QSize kWindowSize{856, 567};
// Keeps the group box captions off the page frame.
constexpr int kPageMargin = 3;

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

template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A panel: a plain strip taking the window's colour.
QWidget* makePanel(QWidget* parent, const char* name) {
    return named(new QWidget(parent), name);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int width,
                        int height) {
    auto* button = named(new QPushButton(caption, parent), name);
    // At least the designed width; wider if a font needs it, so no caption is cut.
    button->setMinimumWidth(width);
    button->setFixedHeight(height);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

QGroupBox* makeGroupBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = named(new QGroupBox(caption, parent), name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(0);
    return box;
}

// A strip of buttons at the designed left offset, left-aligned.
QHBoxLayout* stripLayout(QWidget* strip, int left, int top) {
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(left, top, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

// The two source boxes differ only in their names, the Open button's caption and the height of
// their button strip.
struct SourceBoxDesign {
    int file;
    const char* box;
    const char* strip;
    int stripHeight;
    const char* open;
    const char* openCaption;
    const char* paste;
    const char* clear;
};

constexpr SourceBoxDesign kSourceBoxes[] = {
    {1, "SourceFile1", "Panel3", 31, "BitBtn1", "Open File", "BitBtn12", "BitBtn20"},
    {2, "SourceFile2", "Panel4", 34, "BitBtn4", "Open", "BitBtn13", "BitBtn21"},
};

// A source box with its strip of Open, Paste from Clipboard and Clear; its pane comes later, below
// the strip.
QGroupBox* makeSourceBox(QWidget* parent, const SourceBoxDesign& design, QWidget*& strip,
                         QPushButton*& open, QPushButton*& paste, QPushButton*& clear) {
    QGroupBox* box = makeGroupBox(parent, design.box, initialSourceCaption(design.file));
    strip = makePanel(box, design.strip);
    strip->setFixedHeight(design.stripHeight);
    auto* layout = stripLayout(strip, 7, 0);
    open = makeButton(strip, design.open, QString::fromLatin1(design.openCaption), 131, 25);
    paste = makeButton(strip, design.paste, QStringLiteral("Paste from Clipboard"), 131, 25);
    clear = makeButton(strip, design.clear, QStringLiteral("Clear"), 96, 25);
    layout->addWidget(open);
    layout->addWidget(paste);
    layout->addWidget(clear);
    box->layout()->addWidget(strip);
    return box;
}

// Save / Copy to Clipboard under a result pane.
QWidget* makeResultStrip(QWidget* parent, const char* name, QPushButton*& save,
                         const char* saveName, QPushButton*& copy, const char* copyName) {
    QWidget* strip = makePanel(parent, name);
    strip->setFixedHeight(42);
    auto* layout = stripLayout(strip, 8, 8);
    save = makeButton(strip, saveName, QStringLiteral("Save"), 131, 25);
    copy = makeButton(strip, copyName, QStringLiteral("Copy to Clipboard"), 123, 25);
    layout->addWidget(save);
    layout->addWidget(copy);
    return strip;
}

// An 18 x 18 grey cross, drawn so it stays sharp at any scale.
QPixmap crossPixmap(const QColor& colour, qreal scale) {
    const int side = qRound(18 * scale);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(scale);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5, 5), QPointF(13, 13));
    painter.drawLine(QPointF(13, 5), QPointF(5, 13));
    return pixmap;
}

QIcon exitIcon() {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        icon.addPixmap(crossPixmap(QColor(128, 128, 128), scale), QIcon::Normal);
        icon.addPixmap(crossPixmap(QColor(200, 200, 200), scale), QIcon::Disabled);
    }
    return icon;
}

// Tahoma where installed, otherwise the desktop's own face, at the given size.
QFont tahoma(const QFont& base, int points) {
    QFont font(base);
    font.setFamilies({QStringLiteral("Tahoma"), base.family()});
    font.setPointSize(points);
    return font;
}

QString fixedCaption(twinlex::Result result) {
    return QString::fromUtf16(resultPane(result).boxCaption);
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
    setFont(tahoma(font(), 8));
    buildLayout();
    createPanes();
    setTabOrders();
    resize(kWindowSize);

    f_->OpenDialog1 = named(new FileDialog(FileDialog::Mode::Open, this), "OpenDialog1");
    f_->SaveDialog1 = named(new FileDialog(FileDialog::Mode::Save, this), "SaveDialog1");
    f_->SaveDialog1->setNameFilters({utf16SaveFilter(), utf8SaveFilter()});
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

void TpairSift::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    f_->PageControl1 = named(new QTabWidget(this), "PageControl1");
    f_->PageControl1->setDocumentMode(false);
    f_->PageControl1->addTab(buildSelectFilesPage(), QStringLiteral("Select Files"));
    f_->PageControl1->addTab(buildDuplicatesPage(), QStringLiteral("Duplicates"));
    f_->PageControl1->addTab(buildExcludedPage(), QStringLiteral(" Excluded "));
    f_->PageControl1->addTab(buildJoinedPage(), QStringLiteral("   Joined   "));
    f_->PageControl1->tabBar()->setMinimumHeight(26);

    layout->addWidget(buildHeader());
    layout->addWidget(f_->PageControl1, 1);
    layout->addWidget(buildFooter());
}

QWidget* TpairSift::buildHeader() {
    f_->Panel7 = makePanel(this, "Panel7");
    f_->Panel7->setFixedHeight(41);
    auto* layout = new QHBoxLayout(f_->Panel7);
    layout->setContentsMargins(10, 6, 11, 6);

    f_->Label1 = named(new QLabel(WebSiteCaption.toString(), f_->Panel7), "Label1");
    QPalette grey = f_->Label1->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    f_->Label1->setPalette(grey);
    f_->BitBtn19 = makeButton(f_->Panel7, "BitBtn19", QStringLiteral("Exit"), 125, 29);
    f_->BitBtn19->setIcon(exitIcon());
    f_->BitBtn19->setIconSize(QSize(18, 18));

    layout->addWidget(f_->Label1);
    layout->addStretch(1);
    layout->addWidget(f_->BitBtn19);
    return f_->Panel7;
}

QWidget* TpairSift::buildFooter() {
    f_->Panel1 = makePanel(this, "Panel1");
    f_->Panel1->setFixedHeight(41);
    auto* layout = new QHBoxLayout(f_->Panel1);
    layout->setContentsMargins(10, 6, 11, 8);
    layout->setSpacing(6);

    f_->BitBtn10 = makeButton(f_->Panel1, "BitBtn10", QStringLiteral("Help (online)"), 131, 27);
    f_->BitBtn11 = makeButton(f_->Panel1, "BitBtn11", WebSiteCaption.toString(), 222, 27);
    f_->BitBtn9 = makeButton(f_->Panel1, "BitBtn9", QStringLiteral("About"), 125, 27);

    layout->addWidget(f_->BitBtn10);
    layout->addWidget(f_->BitBtn11);
    layout->addStretch(1);
    layout->addWidget(f_->BitBtn9);
    return f_->Panel1;
}

QWidget* TpairSift::buildSelectFilesPage() {
    f_->TabSheet1 = named(new QWidget, "TabSheet1");
    auto* layout = new QHBoxLayout(f_->TabSheet1);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);

    f_->Splitter1 = named(new QSplitter(Qt::Horizontal, f_->TabSheet1), "Splitter1");
    f_->Splitter1->setHandleWidth(3);
    f_->Splitter1->setOpaqueResize(false);

    auto* panel2 = named(new QFrame(f_->Splitter1), "Panel2");
    panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel2->setLineWidth(1);
    f_->Panel2 = panel2;
    auto* panelLayout = new QVBoxLayout(f_->Panel2);
    panelLayout->setContentsMargins(1, 1, 1, 1);

    f_->Splitter2 = named(new QSplitter(Qt::Vertical, f_->Panel2), "Splitter2");
    f_->Splitter2->setHandleWidth(9);
    f_->Splitter2->setOpaqueResize(false);
    panelLayout->addWidget(f_->Splitter2);

    f_->SourceFile1 = makeSourceBox(f_->Splitter2, kSourceBoxes[0], f_->Panel3, f_->BitBtn1,
                                    f_->BitBtn12, f_->BitBtn20);
    f_->SourceFile2 = makeSourceBox(f_->Splitter2, kSourceBoxes[1], f_->Panel4, f_->BitBtn4,
                                    f_->BitBtn13, f_->BitBtn21);

    // Source box 1 keeps its height when the window grows; box 2 takes the rest.
    f_->Splitter2->setStretchFactor(0, 0);
    f_->Splitter2->setStretchFactor(1, 1);
    f_->Splitter2->setSizes({200, 240});

    f_->Splitter1->addWidget(f_->Panel2);
    f_->Splitter1->addWidget(buildSettings());
    f_->Splitter1->setStretchFactor(0, 1);
    f_->Splitter1->setStretchFactor(1, 0);
    f_->Splitter1->setSizes({669, 176});
    layout->addWidget(f_->Splitter1);
    return f_->TabSheet1;
}

QGroupBox* TpairSift::buildSettings() {
    f_->GroupBox7 = named(new QGroupBox(QStringLiteral(" Settings: ")), "GroupBox7");
    // The designed width; the splitter may change it.
    f_->GroupBox7->resize(176, f_->GroupBox7->height());
    auto* layout = new QVBoxLayout(f_->GroupBox7);
    layout->setContentsMargins(14, 12, 6, 8);
    layout->setSpacing(0);

    auto add = [&](auto* control, int gapAbove) {
        layout->addSpacing(gapAbove);
        layout->addWidget(control);
        return control;
    };
    f_->RadioButton1 = named(new QRadioButton(QStringLiteral("Duplicate Lines")), "RadioButton1");
    f_->RadioButton2 = named(new QRadioButton(QStringLiteral("Duplicate Words")), "RadioButton2");
    f_->RadioButton3 = named(new QRadioButton(QStringLiteral("Comma Separated Items")), "RadioButton3");
    f_->CheckBox1 = named(new QCheckBox(QStringLiteral("Strip Internal Duplicates")), "CheckBox1");
    f_->CheckBox2 = named(new QCheckBox(QStringLiteral("Build Excluded Versions")), "CheckBox2");
    f_->CheckBox3 = named(new QCheckBox(QStringLiteral("Build Joined Versions")), "CheckBox3");
    f_->CheckBox4 = named(new QCheckBox(QStringLiteral("Ignore Case")), "CheckBox4");
    f_->CheckBox5 = named(new QCheckBox(QStringLiteral("Trim leading/end spaces")), "CheckBox5");
    f_->CheckBox6 = named(new QCheckBox(QStringLiteral("Unicode Case")), "CheckBox6");
    f_->CheckBox7 = named(new QCheckBox(QStringLiteral("Normal Form")), "CheckBox7");
    f_->ComboBox1 = named(new QComboBox, "ComboBox1");
    f_->ComboBox1->addItems({QStringLiteral("NFC"), QStringLiteral("NFKC")});
    f_->CheckBox8 = named(new QCheckBox(QStringLiteral("Ignore Space Changes")), "CheckBox8");
    f_->BitBtn3 = named(new QPushButton(QStringLiteral("Process Files  >>")), "BitBtn3");

    // Gaps follow the designed rows (16 px for the two modes, 24 px between options); the
    // never-shown third mode keeps its row free as designed.
    add(f_->RadioButton1, 0);
    add(f_->RadioButton2, 2);
    add(f_->RadioButton3, 0)->hide();
    add(f_->CheckBox1, 31);
    add(f_->CheckBox2, 7);
    add(f_->CheckBox3, 7);
    add(f_->CheckBox4, 8);
    add(f_->CheckBox5, 7);
    // The settings column keeps its designed width: a longer caption than it takes does not
    // widen it (and so move every control in it), and shows whole in its tool tip.
    // The form's list is taller than a box: the gaps around its row give that back, so the rows
    // below keep their places.
    const int taller = std::max(0, f_->ComboBox1->sizeHint().height() -
                                       f_->CheckBox7->sizeHint().height());
    for (QCheckBox* box : {f_->CheckBox6, f_->CheckBox7, f_->CheckBox8}) {
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setToolTip(box->text());
        if (box != f_->CheckBox7) {
            add(box, box == f_->CheckBox8 ? 7 - (taller - taller / 2) : 7);
            continue;
        }
        // The form's name beside its box: a caption naming it would not fit the column.
        layout->addSpacing(7 - taller / 2);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(box, 1);
        row->addWidget(f_->ComboBox1, 0);
        layout->addLayout(row);
    }
    f_->CheckBox7->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    f_->CheckBox7->setToolTip(QStringLiteral("Compare in a Unicode normal form"));
    f_->ComboBox1->setToolTip(QStringLiteral("NFC: canonical forms; NFKC: compatibility forms too"));
    f_->ComboBox1->setAccessibleName(QStringLiteral("Unicode normal form"));
    f_->ComboBox1->setEnabled(false);
    layout->addSpacing(35);
    layout->addWidget(f_->BitBtn3, 0, Qt::AlignLeft);
    layout->addStretch(1);

    f_->RadioButton1->setChecked(true);
    f_->CheckBox1->setChecked(true);
    f_->CheckBox2->setChecked(true);
    f_->CheckBox3->setChecked(true);
    f_->CheckBox6->setEnabled(false);
    f_->BitBtn3->setFont(tahoma(font(), 10));
    f_->BitBtn3->setMinimumSize(146, 36);
    f_->BitBtn3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return f_->GroupBox7;
}

QWidget* TpairSift::buildDuplicatesPage() {
    f_->TabSheet2 = named(new QWidget, "TabSheet2");
    auto* layout = new QVBoxLayout(f_->TabSheet2);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    f_->Duplicates = makeGroupBox(f_->TabSheet2, "Duplicates",
                                  fixedCaption(twinlex::Result::Duplicates));
    // The overlap picture beside the pane, at the top: the page opens on it after a run, and
    // the box keeps its caption where it was, only narrower while the picture shows.
    f_->OverlapPicture1 = named(new OverlapPicture(f_->TabSheet2), "OverlapPicture1");
    auto* row = new QHBoxLayout;
    row->setSpacing(kPageMargin);
    row->addWidget(f_->Duplicates, 1);
    row->addWidget(f_->OverlapPicture1, 0, Qt::AlignTop);
    layout->addLayout(row, 1);

    // The two item lists live here, never shown, so a run's intermediate lists have panes.
    f_->Panel5 = makePanel(f_->TabSheet2, "Panel5");
    f_->Panel5->setGeometry(0, 215, 633, 225);
    f_->ItemsFrom1in2 = makeGroupBox(f_->Panel5, "ItemsFrom1in2",
                                 QStringLiteral(" File 1 - Preprocessed: "));
    f_->ItemsFrom1in2->setGeometry(0, 2, 403, 193);
    f_->ItemsFrom2in1 = makeGroupBox(f_->Panel5, "ItemsFrom2in1",
                                 QStringLiteral(" File 2 - Preprocessed: "));
    f_->ItemsFrom2in1->setGeometry(210, 0, 422, 193);
    f_->Panel5->hide();

    f_->Panel6 = makeResultStrip(f_->TabSheet2, "Panel6", f_->BitBtn2, "BitBtn2", f_->BitBtn14, "BitBtn14");
    layout->addWidget(f_->Panel6);
    return f_->TabSheet2;
}

QWidget* TpairSift::buildExcludedPage() {
    f_->TabSheet3 = named(new QWidget, "TabSheet3");
    auto* layout = new QVBoxLayout(f_->TabSheet3);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    f_->file1noDuplicates = makeGroupBox(f_->TabSheet3, "file1noDuplicates", excludedCaption(1));
    f_->file1noDuplicates->setFixedHeight(176);
    f_->Panel8 = makeResultStrip(f_->TabSheet3, "Panel8", f_->BitBtn5, "BitBtn5", f_->BitBtn15, "BitBtn15");
    f_->file2noDuplicates = makeGroupBox(f_->TabSheet3, "file2noDuplicates", excludedCaption(2));
    f_->Panel9 = makeResultStrip(f_->TabSheet3, "Panel9", f_->BitBtn6, "BitBtn6", f_->BitBtn16, "BitBtn16");

    layout->addWidget(f_->file1noDuplicates);
    layout->addWidget(f_->Panel8);
    layout->addWidget(f_->file2noDuplicates, 1);
    layout->addWidget(f_->Panel9);
    return f_->TabSheet3;
}

QWidget* TpairSift::buildJoinedPage() {
    f_->TabSheet4 = named(new QWidget, "TabSheet4");
    auto* layout = new QVBoxLayout(f_->TabSheet4);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    f_->JoinedWithDupes =
        makeGroupBox(f_->TabSheet4, "JoinedWithDupes", fixedCaption(twinlex::Result::Joined));
    f_->JoinedWithDupes->setFixedHeight(178);
    f_->Panel11 = makeResultStrip(f_->TabSheet4, "Panel11", f_->BitBtn7, "BitBtn7", f_->BitBtn17, "BitBtn17");
    f_->JoinedWithNoDupes = makeGroupBox(f_->TabSheet4, "JoinedWithNoDupes",
                                         fixedCaption(twinlex::Result::JoinedWithoutDuplicates));
    f_->Panel10 = makeResultStrip(f_->TabSheet4, "Panel10", f_->BitBtn8, "BitBtn8", f_->BitBtn18, "BitBtn18");

    layout->addWidget(f_->JoinedWithDupes);
    layout->addWidget(f_->Panel11);
    layout->addWidget(f_->JoinedWithNoDupes, 1);
    layout->addWidget(f_->Panel10);
    return f_->TabSheet4;
}

void TpairSift::createPanes() {
    // In the designed order; each fills its box below the box's button strip.
    for (const PaneInfo& info : kPanes) {
        auto* box = findChild<QGroupBox*>(QString::fromLatin1(info.box));
        auto* pane = named(new Pane(box), info.name);
        box->layout()->addWidget(pane);
        f_->panes[static_cast<std::size_t>(info.id)] = pane;
    }
}

void TpairSift::setTabOrders() {
    const PairSiftForm& f = *f_;
    const auto pane = [&f](PaneId id) { return f.pane(id); };
    // Window: pages, footer, header. Settings: modes, process button, then the options. A source
    // box: its buttons, then its pane. A result page: its panes, then its button strips.
    QWidget* const order[] = {
        f.PageControl1,
        f.RadioButton1, f.RadioButton2, f.RadioButton3, f.BitBtn3,
        f.CheckBox2, f.CheckBox3, f.CheckBox1, f.CheckBox4, f.CheckBox5,
        f.CheckBox6, f.CheckBox7, f.ComboBox1, f.CheckBox8,
        f.BitBtn1, f.BitBtn12, f.BitBtn20, pane(PaneId::SynEdit1),
        f.BitBtn4, f.BitBtn13, f.BitBtn21, pane(PaneId::SynEdit2),
        pane(PaneId::SynEditDuplicates), pane(PaneId::SynEditTemp1), pane(PaneId::SynEditTemp2),
        f.BitBtn2, f.BitBtn14,
        pane(PaneId::SynEditfile1noDuplicates), pane(PaneId::SynEditfile2noDuplicates),
        f.BitBtn5, f.BitBtn15, f.BitBtn6, f.BitBtn16,
        pane(PaneId::SynEditJoinedWithDupes), pane(PaneId::SynEditJoinedWithNoDupes),
        f.BitBtn8, f.BitBtn18, f.BitBtn7, f.BitBtn17,
        f.BitBtn10, f.BitBtn11, f.BitBtn9,
        f.BitBtn19,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TpairSift::connectSettings() {
    // A mode's handler runs when it becomes selected, not when it is clicked again.
    connect(f_->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton1Click();
    });
    connect(f_->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton2Click();
    });
    connect(f_->CheckBox1, &QCheckBox::toggled, this, &TpairSift::CheckBox1Click);
    // Unicode Case refines Ignore Case, so it is offered only with it (and keeps its tick).
    connect(f_->CheckBox4, &QCheckBox::toggled, f_->CheckBox6, &QCheckBox::setEnabled);
    // Likewise the form is chosen only with Normal Form ticked.
    connect(f_->CheckBox7, &QCheckBox::toggled, f_->ComboBox1, &QComboBox::setEnabled);
    connect(f_->BitBtn3, &QPushButton::clicked, this, &TpairSift::BitBtn3Click);
    connect(f_->BitBtn9, &QPushButton::clicked, this, &TpairSift::About1Click);
    connect(f_->BitBtn10, &QPushButton::clicked, this, &TpairSift::BitBtn10Click);
    connect(f_->BitBtn11, &QPushButton::clicked, this, &TpairSift::BitBtn11Click);
    connect(f_->BitBtn19, &QPushButton::clicked, this, &TpairSift::heckBox1Click);
}

twinlex::RunOptions TpairSift::runOptions() const {
    twinlex::RunOptions options;
    options.mode = f_->RadioButton2->isChecked() ? twinlex::ItemMode::Words : twinlex::ItemMode::Lines;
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
    return options;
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
        if (!f_->RadioButton1->isChecked() && !f_->RadioButton2->isChecked()) return;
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

void TpairSift::RadioButton1Click() { f_->CheckBox5->setEnabled(true); }

// The tick stays: a words run ignores it.
void TpairSift::RadioButton2Click() { f_->CheckBox5->setEnabled(false); }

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

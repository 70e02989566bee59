#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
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
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "Pane.h"
#include "Unit1.h"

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

void setPreprocessedCaption(QGroupBox* box, int file, bool stripped) {
    box->setTitle(QStringLiteral(" File %1 - Preprocessed (internal duplicates %2): ")
                      .arg(file)
                      .arg(stripped ? QStringLiteral("stripped") : QStringLiteral("not removed")));
}

}  // namespace

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

TpairSift::TpairSift(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pairSift"));
    setWindowTitle(QStringLiteral("Twinlex"));
    setFont(tahoma(font(), 8));
    buildLayout();
    createPanes();
    setTabOrders();
    resize(kWindowSize);

    OpenDialog1 = named(new FileDialog(FileDialog::Mode::Open, this), "OpenDialog1");
    SaveDialog1 = named(new FileDialog(FileDialog::Mode::Save, this), "SaveDialog1");
    // The documents folder only if it exists; otherwise the dialogs choose their own.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) {
        OpenDialog1->setInitialFolder(documents);
        SaveDialog1->setInitialFolder(documents);
    }

    PageControl1->setCurrentIndex(0);
    connectSettings();
    CheckBox1Click();

    // Exit is the cancel button: Esc acts on it unless the focused control takes Esc itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("ExitShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TpairSift::heckBox1Click);

    connectCommands();
    Form1 = new TForm1(this);
    // The progress window has read the run's workspace for the last time.
    connect(Form1, &TForm1::runEnded, this, &TpairSift::takeRunResults);
}

TpairSift::~TpairSift() = default;

void TpairSift::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setDocumentMode(false);
    PageControl1->addTab(buildSelectFilesPage(), QStringLiteral("Select Files"));
    PageControl1->addTab(buildDuplicatesPage(), QStringLiteral("Duplicates"));
    PageControl1->addTab(buildExcludedPage(), QStringLiteral(" Excluded "));
    PageControl1->addTab(buildJoinedPage(), QStringLiteral("   Joined   "));
    PageControl1->tabBar()->setMinimumHeight(26);

    layout->addWidget(buildHeader());
    layout->addWidget(PageControl1, 1);
    layout->addWidget(buildFooter());
}

QWidget* TpairSift::buildHeader() {
    Panel7 = makePanel(this, "Panel7");
    Panel7->setFixedHeight(41);
    auto* layout = new QHBoxLayout(Panel7);
    layout->setContentsMargins(10, 6, 11, 6);

    Label1 = named(new QLabel(WebSiteCaption.toString(), Panel7), "Label1");
    QPalette grey = Label1->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label1->setPalette(grey);
    BitBtn19 = makeButton(Panel7, "BitBtn19", QStringLiteral("Exit"), 125, 29);
    BitBtn19->setIcon(exitIcon());
    BitBtn19->setIconSize(QSize(18, 18));

    layout->addWidget(Label1);
    layout->addStretch(1);
    layout->addWidget(BitBtn19);
    return Panel7;
}

QWidget* TpairSift::buildFooter() {
    Panel1 = makePanel(this, "Panel1");
    Panel1->setFixedHeight(41);
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(10, 6, 11, 8);
    layout->setSpacing(6);

    BitBtn10 = makeButton(Panel1, "BitBtn10", QStringLiteral("Help (online)"), 131, 27);
    BitBtn11 = makeButton(Panel1, "BitBtn11", WebSiteCaption.toString(), 222, 27);
    BitBtn9 = makeButton(Panel1, "BitBtn9", QStringLiteral("About"), 125, 27);

    layout->addWidget(BitBtn10);
    layout->addWidget(BitBtn11);
    layout->addStretch(1);
    layout->addWidget(BitBtn9);
    return Panel1;
}

QWidget* TpairSift::buildSelectFilesPage() {
    TabSheet1 = named(new QWidget, "TabSheet1");
    auto* layout = new QHBoxLayout(TabSheet1);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);

    Splitter1 = named(new QSplitter(Qt::Horizontal, TabSheet1), "Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setOpaqueResize(false);

    auto* panel2 = named(new QFrame(Splitter1), "Panel2");
    panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel2->setLineWidth(1);
    Panel2 = panel2;
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(1, 1, 1, 1);

    Splitter2 = named(new QSplitter(Qt::Vertical, Panel2), "Splitter2");
    Splitter2->setHandleWidth(9);
    Splitter2->setOpaqueResize(false);
    panelLayout->addWidget(Splitter2);

    SourceFile1 = makeGroupBox(Splitter2, "SourceFile1", QStringLiteral(" Source File 1: "));
    Panel3 = makePanel(SourceFile1, "Panel3");
    Panel3->setFixedHeight(31);
    auto* strip3 = stripLayout(Panel3, 7, 0);
    BitBtn1 = makeButton(Panel3, "BitBtn1", QStringLiteral("Open File"), 131, 25);
    BitBtn12 = makeButton(Panel3, "BitBtn12", QStringLiteral("Paste from Clipboard"), 131, 25);
    BitBtn20 = makeButton(Panel3, "BitBtn20", QStringLiteral("Clear"), 96, 25);
    strip3->addWidget(BitBtn1);
    strip3->addWidget(BitBtn12);
    strip3->addWidget(BitBtn20);
    SourceFile1->layout()->addWidget(Panel3);

    SourceFile2 = makeGroupBox(Splitter2, "SourceFile2", QStringLiteral(" Source File 2: "));
    Panel4 = makePanel(SourceFile2, "Panel4");
    Panel4->setFixedHeight(34);
    auto* strip4 = stripLayout(Panel4, 7, 0);
    BitBtn4 = makeButton(Panel4, "BitBtn4", QStringLiteral("Open"), 131, 25);
    BitBtn13 = makeButton(Panel4, "BitBtn13", QStringLiteral("Paste from Clipboard"), 131, 25);
    BitBtn21 = makeButton(Panel4, "BitBtn21", QStringLiteral("Clear"), 96, 25);
    strip4->addWidget(BitBtn4);
    strip4->addWidget(BitBtn13);
    strip4->addWidget(BitBtn21);
    SourceFile2->layout()->addWidget(Panel4);

    // Source box 1 keeps its height when the window grows; box 2 takes the rest.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({200, 240});

    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(buildSettings());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({669, 176});
    layout->addWidget(Splitter1);
    return TabSheet1;
}

QGroupBox* TpairSift::buildSettings() {
    GroupBox7 = named(new QGroupBox(QStringLiteral(" Settings: ")), "GroupBox7");
    // The designed width; the splitter may change it.
    GroupBox7->resize(176, GroupBox7->height());
    auto* layout = new QVBoxLayout(GroupBox7);
    layout->setContentsMargins(14, 12, 6, 8);
    layout->setSpacing(0);

    auto add = [&](auto* control, int gapAbove) {
        layout->addSpacing(gapAbove);
        layout->addWidget(control);
        return control;
    };
    RadioButton1 = named(new QRadioButton(QStringLiteral("Duplicate Lines")), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("Duplicate Words")), "RadioButton2");
    RadioButton3 = named(new QRadioButton(QStringLiteral("Comma Separated Items")), "RadioButton3");
    CheckBox1 = named(new QCheckBox(QStringLiteral("Strip Internal Duplicates")), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Build Excluded Versions")), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Build Joined Versions")), "CheckBox3");
    CheckBox4 = named(new QCheckBox(QStringLiteral("Ignore Case")), "CheckBox4");
    CheckBox5 = named(new QCheckBox(QStringLiteral("Trim leading/end spaces")), "CheckBox5");
    BitBtn3 = named(new QPushButton(QStringLiteral("Process Files  >>")), "BitBtn3");

    // Gaps follow the designed rows (16 px for the two modes, 24 px between options); the
    // never-shown third mode keeps its row free as designed.
    add(RadioButton1, 0);
    add(RadioButton2, 2);
    add(RadioButton3, 0)->hide();
    add(CheckBox1, 31);
    add(CheckBox2, 7);
    add(CheckBox3, 7);
    add(CheckBox4, 8);
    add(CheckBox5, 7);
    layout->addSpacing(35);
    layout->addWidget(BitBtn3, 0, Qt::AlignLeft);
    layout->addStretch(1);

    RadioButton1->setChecked(true);
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    CheckBox3->setChecked(true);
    BitBtn3->setFont(tahoma(font(), 10));
    BitBtn3->setMinimumSize(146, 36);
    BitBtn3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return GroupBox7;
}

QWidget* TpairSift::buildDuplicatesPage() {
    TabSheet2 = named(new QWidget, "TabSheet2");
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    Duplicates = makeGroupBox(TabSheet2, "Duplicates",
                              QStringLiteral("Duplicates ( Found in Both Files): "));
    layout->addWidget(Duplicates, 1);

    // The two item lists live here, never shown, so a run's intermediate lists have panes.
    Panel5 = makePanel(TabSheet2, "Panel5");
    Panel5->setGeometry(0, 215, 633, 225);
    ItemsFrom1in2 = makeGroupBox(Panel5, "ItemsFrom1in2",
                                 QStringLiteral(" File 1 - Preprocessed: "));
    ItemsFrom1in2->setGeometry(0, 2, 403, 193);
    ItemsFrom2in1 = makeGroupBox(Panel5, "ItemsFrom2in1",
                                 QStringLiteral(" File 2 - Preprocessed: "));
    ItemsFrom2in1->setGeometry(210, 0, 422, 193);
    Panel5->hide();

    Panel6 = makeResultStrip(TabSheet2, "Panel6", BitBtn2, "BitBtn2", BitBtn14, "BitBtn14");
    layout->addWidget(Panel6);
    return TabSheet2;
}

QWidget* TpairSift::buildExcludedPage() {
    TabSheet3 = named(new QWidget, "TabSheet3");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    file1noDuplicates = makeGroupBox(TabSheet3, "file1noDuplicates",
                                     QStringLiteral("File 1 without duplicates "));
    file1noDuplicates->setFixedHeight(176);
    Panel8 = makeResultStrip(TabSheet3, "Panel8", BitBtn5, "BitBtn5", BitBtn15, "BitBtn15");
    file2noDuplicates = makeGroupBox(TabSheet3, "file2noDuplicates",
                                     QStringLiteral("File 2 without duplicates "));
    Panel9 = makeResultStrip(TabSheet3, "Panel9", BitBtn6, "BitBtn6", BitBtn16, "BitBtn16");

    layout->addWidget(file1noDuplicates);
    layout->addWidget(Panel8);
    layout->addWidget(file2noDuplicates, 1);
    layout->addWidget(Panel9);
    return TabSheet3;
}

QWidget* TpairSift::buildJoinedPage() {
    TabSheet4 = named(new QWidget, "TabSheet4");
    auto* layout = new QVBoxLayout(TabSheet4);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    JoinedWithDupes = makeGroupBox(
        TabSheet4, "JoinedWithDupes",
        QStringLiteral("Joined files with duplicates included once (in the firstfile = first "
                       "part of the joined file): "));
    JoinedWithDupes->setFixedHeight(178);
    Panel11 = makeResultStrip(TabSheet4, "Panel11", BitBtn7, "BitBtn7", BitBtn17, "BitBtn17");
    JoinedWithNoDupes = makeGroupBox(
        TabSheet4, "JoinedWithNoDupes",
        QStringLiteral(" Joined files without duplicates (only items found in both 2 files are "
                       "removed): "));
    Panel10 = makeResultStrip(TabSheet4, "Panel10", BitBtn8, "BitBtn8", BitBtn18, "BitBtn18");

    layout->addWidget(JoinedWithDupes);
    layout->addWidget(Panel11);
    layout->addWidget(JoinedWithNoDupes, 1);
    layout->addWidget(Panel10);
    return TabSheet4;
}

void TpairSift::createPanes() {
    // In the designed order; each fills its box below the box's button strip.
    auto make = [](QGroupBox* box, const char* name) {
        auto* pane = named(new Pane(box), name);
        box->layout()->addWidget(pane);
        return pane;
    };
    SynEdit1 = make(SourceFile1, "SynEdit1");
    SynEdit2 = make(SourceFile2, "SynEdit2");
    SynEditDuplicates = make(Duplicates, "SynEditDuplicates");
    SynEditTemp1 = make(ItemsFrom1in2, "SynEditTemp1");
    SynEditTemp2 = make(ItemsFrom2in1, "SynEditTemp2");
    SynEditfile1noDuplicates = make(file1noDuplicates, "SynEditfile1noDuplicates");
    SynEditfile2noDuplicates = make(file2noDuplicates, "SynEditfile2noDuplicates");
    SynEditJoinedWithNoDupes = make(JoinedWithNoDupes, "SynEditJoinedWithNoDupes");
    SynEditJoinedWithDupes = make(JoinedWithDupes, "SynEditJoinedWithDupes");
}

void TpairSift::setTabOrders() {
    // Window: pages, footer, header. Settings: modes, process button, then the options.
    QWidget* const order[] = {
        PageControl1,
        RadioButton1, RadioButton2, RadioButton3, BitBtn3,
        CheckBox2, CheckBox3, CheckBox1, CheckBox4, CheckBox5,
        BitBtn1, BitBtn12, BitBtn20, SynEdit1,
        BitBtn4, BitBtn13, BitBtn21, SynEdit2,
        SynEditDuplicates, SynEditTemp1, SynEditTemp2, BitBtn2, BitBtn14,
        SynEditfile1noDuplicates, SynEditfile2noDuplicates, BitBtn5, BitBtn15, BitBtn6, BitBtn16,
        SynEditJoinedWithDupes, SynEditJoinedWithNoDupes, BitBtn8, BitBtn18, BitBtn7, BitBtn17,
        BitBtn10, BitBtn11, BitBtn9,
        BitBtn19,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TpairSift::connectSettings() {
    // A mode's handler runs when it becomes selected, not when it is clicked again.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButton2Click();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, &TpairSift::CheckBox1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TpairSift::BitBtn3Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TpairSift::About1Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TpairSift::BitBtn10Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TpairSift::BitBtn11Click);
    connect(BitBtn19, &QPushButton::clicked, this, &TpairSift::heckBox1Click);
}

twinlex::RunOptions TpairSift::runOptions() const {
    twinlex::RunOptions options;
    options.mode = RadioButton2->isChecked() ? twinlex::ItemMode::Words : twinlex::ItemMode::Lines;
    options.trim = CheckBox5->isChecked();
    options.stripInternalDuplicates = CheckBox1->isChecked();
    options.buildExcluded = CheckBox2->isChecked();
    options.buildJoined = CheckBox3->isChecked();
    options.ignoreCase = CheckBox4->isChecked();
    return options;
}

twinlex::Workspace TpairSift::workspace() const {
    twinlex::Workspace ws;
    ws.SynEdit1 = SynEdit1->lines();
    ws.SynEdit2 = SynEdit2->lines();
    ws.SynEditDuplicates = SynEditDuplicates->lines();
    ws.SynEditTemp1 = SynEditTemp1->lines();
    ws.SynEditTemp2 = SynEditTemp2->lines();
    ws.SynEditfile1noDuplicates = SynEditfile1noDuplicates->lines();
    ws.SynEditfile2noDuplicates = SynEditfile2noDuplicates->lines();
    ws.SynEditJoinedWithNoDupes = SynEditJoinedWithNoDupes->lines();
    ws.SynEditJoinedWithDupes = SynEditJoinedWithDupes->lines();
    return ws;
}

// Fills the seven panes a run writes; never the source panes, whose undo history a refill
// would drop. An rvalue workspace gives its lists away instead of copying them.
template <class Ws>
void TpairSift::fillRunPanes(Ws&& ws) {
    SynEditTemp1->setLines(std::forward<Ws>(ws).SynEditTemp1);
    SynEditTemp2->setLines(std::forward<Ws>(ws).SynEditTemp2);
    SynEditDuplicates->setLines(std::forward<Ws>(ws).SynEditDuplicates);
    SynEditfile1noDuplicates->setLines(std::forward<Ws>(ws).SynEditfile1noDuplicates);
    SynEditfile2noDuplicates->setLines(std::forward<Ws>(ws).SynEditfile2noDuplicates);
    SynEditJoinedWithNoDupes->setLines(std::forward<Ws>(ws).SynEditJoinedWithNoDupes);
    SynEditJoinedWithDupes->setLines(std::forward<Ws>(ws).SynEditJoinedWithDupes);
}

void TpairSift::showWorkspace(const twinlex::Workspace& ws) {
    if (runWorkspace_ && &ws == runWorkspace_) {
        // The process button's own workspace: once the progress window is done with it (it
        // still reads the counts), its lists move into the panes. Copying millions of items
        // here would freeze the window for a noticeable time.
        runResultsPending_ = true;
        return;
    }
    fillRunPanes(ws);
}

void TpairSift::takeRunResults() {
    if (!runResultsPending_ || !runWorkspace_) return;
    runResultsPending_ = false;
    fillRunPanes(std::move(*runWorkspace_));
}

void TpairSift::clearResultPanes() {
    SynEditDuplicates->clearAll();
    SynEditfile1noDuplicates->clearAll();
    SynEditfile2noDuplicates->clearAll();
    SynEditJoinedWithNoDupes->clearAll();
    SynEditJoinedWithDupes->clearAll();
}

Pane* TpairSift::sourcePane(int source) const { return source == 1 ? SynEdit1 : SynEdit2; }

void TpairSift::BitBtn3Click() {
    runGuarded(this, [this] {
        if (!RadioButton1->isChecked() && !RadioButton2->isChecked()) return;
        const twinlex::RunOptions options = runOptions();
        // Only the sources: the lists are rebuilt here and the run clears the five results
        // first, so copying what the panes hold now (millions of items after a big run) is waste.
        twinlex::Workspace ws;
        ws.SynEdit1 = SynEdit1->lines();
        ws.SynEdit2 = SynEdit2->lines();
        twinlex::prepareLists(ws, options);
        runWorkspace_ = &ws;
        const auto forget = qScopeGuard([this] {
            takeRunResults();
            runWorkspace_ = nullptr;
        });
        Form1->runModal(ws, options);
        takeRunResults();
        PageControl1->setCurrentIndex(1);
    });
}

void TpairSift::RadioButton1Click() { CheckBox5->setEnabled(true); }

// The tick stays: a words run ignores it.
void TpairSift::RadioButton2Click() { CheckBox5->setEnabled(false); }

void TpairSift::CheckBox1Click() {
    const bool stripped = CheckBox1->isChecked();
    setPreprocessedCaption(ItemsFrom1in2, 1, stripped);
    setPreprocessedCaption(ItemsFrom2in1, 2, stripped);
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

void TpairSift::setVisible(bool visible) {
    // Shown again as a run's window closes: open straight on the Duplicates page, which the
    // process button selects next anyway, so the page the run left behind never fills its panes.
    if (visible && runWorkspace_ && isHidden()) {
        takeRunResults();
        PageControl1->setCurrentIndex(1);
    }
    QWidget::setVisible(visible);
}

bool TpairSift::event(QEvent* e) {
    // Activating the main window while a run's window is open brings that window forward.
    if (e->type() == QEvent::WindowActivate && Form1 && Form1->isVisible()) {
        Form1->raise();
        Form1->activateWindow();
    }
    return QWidget::event(e);
}

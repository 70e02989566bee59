// The main window's layout: every component by its designed name, in its designed place, as a
// form's setupUi builds it. The window's behaviour lives in Unit2.cpp and Unit2Commands.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Dialogs.h"
#include "ui/OverlapPicture.h"
#include "ui/Unit2.h"
#include "ui/Unit2Form.h"
#include "ui/pane/Pane.h"

namespace {

// Keeps the group box captions off the page frame.
constexpr int kPageMargin = 3;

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

}  // namespace

void PairSiftForm::setupUi(TpairSift& window) {
    window_ = &window;
    window.setFont(tahoma(window.font(), 8));
    buildLayout();
    createPanes();
    buildRecordKeyStrip();
    setTabOrders();
    OpenDialog1 = named(new FileDialog(FileDialog::Mode::Open, &window), "OpenDialog1");
    SaveDialog1 = named(new FileDialog(FileDialog::Mode::Save, &window), "SaveDialog1");
    SaveDialog1->setNameFilters({utf16SaveFilter(), utf8SaveFilter()});
}

void PairSiftForm::buildLayout() {
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl1 = named(new QTabWidget(window_), "PageControl1");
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

QWidget* PairSiftForm::buildHeader() {
    Panel7 = makePanel(window_, "Panel7");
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

QWidget* PairSiftForm::buildFooter() {
    Panel1 = makePanel(window_, "Panel1");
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

QWidget* PairSiftForm::buildSelectFilesPage() {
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

    SourceFile1 = makeSourceBox(Splitter2, kSourceBoxes[0], Panel3, BitBtn1,
                                    BitBtn12, BitBtn20);
    SourceFile2 = makeSourceBox(Splitter2, kSourceBoxes[1], Panel4, BitBtn4,
                                    BitBtn13, BitBtn21);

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

QGroupBox* PairSiftForm::buildSettings() {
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
    CheckBox6 = named(new QCheckBox(QStringLiteral("Unicode Case")), "CheckBox6");
    CheckBox7 = named(new QCheckBox(QStringLiteral("Normal Form")), "CheckBox7");
    ComboBox1 = named(new QComboBox, "ComboBox1");
    ComboBox1->addItems({QStringLiteral("NFC"), QStringLiteral("NFKC")});
    CheckBox8 = named(new QCheckBox(QStringLiteral("Ignore Space Changes")), "CheckBox8");
    BitBtn3 = named(new QPushButton(QStringLiteral("Process Files  >>")), "BitBtn3");

    // Gaps follow the designed rows (16 px between the first two modes, 24 px from there on).
    add(RadioButton1, 0);
    add(RadioButton2, 2);
    add(RadioButton3, 7);
    add(CheckBox1, 7);
    add(CheckBox2, 7);
    add(CheckBox3, 7);
    add(CheckBox4, 8);
    add(CheckBox5, 7);
    // The settings column keeps its designed width: a longer caption than it takes does not
    // widen it (and so move every control in it), and shows whole in its tool tip.
    // The form's list is taller than a box: the gaps around its row give that back, so the rows
    // below keep their places.
    const int taller = std::max(0, ComboBox1->sizeHint().height() -
                                       CheckBox7->sizeHint().height());
    for (QCheckBox* box : {CheckBox6, CheckBox7, CheckBox8}) {
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setToolTip(box->text());
        if (box != CheckBox7) {
            add(box, box == CheckBox8 ? 7 - (taller - taller / 2) : 7);
            continue;
        }
        // The form's name beside its box: a caption naming it would not fit the column.
        layout->addSpacing(7 - taller / 2);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(box, 1);
        row->addWidget(ComboBox1, 0);
        layout->addLayout(row);
    }
    CheckBox7->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    CheckBox7->setToolTip(QStringLiteral("Compare in a Unicode normal form"));
    ComboBox1->setToolTip(QStringLiteral("NFC: canonical forms; NFKC: compatibility forms too"));
    ComboBox1->setAccessibleName(QStringLiteral("Unicode normal form"));
    ComboBox1->setEnabled(false);
    layout->addSpacing(35);
    layout->addWidget(BitBtn3, 0, Qt::AlignLeft);
    layout->addStretch(1);

    RadioButton1->setChecked(true);
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    CheckBox3->setChecked(true);
    CheckBox6->setEnabled(false);
    BitBtn3->setFont(tahoma(window_->font(), 10));
    BitBtn3->setMinimumSize(146, 36);
    BitBtn3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return GroupBox7;
}

QWidget* PairSiftForm::buildDuplicatesPage() {
    TabSheet2 = named(new QWidget, "TabSheet2");
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    Duplicates = makeGroupBox(TabSheet2, "Duplicates",
                                  fixedCaption(twinlex::Result::Duplicates));
    // The overlap picture beside the pane, at the top: the page opens on it after a run, and
    // the box keeps its caption where it was, only narrower while the picture shows.
    OverlapPicture1 = named(new OverlapPicture(TabSheet2), "OverlapPicture1");
    auto* row = new QHBoxLayout;
    row->setSpacing(kPageMargin);
    row->addWidget(Duplicates, 1);
    row->addWidget(OverlapPicture1, 0, Qt::AlignTop);
    layout->addLayout(row, 1);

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

QWidget* PairSiftForm::buildExcludedPage() {
    TabSheet3 = named(new QWidget, "TabSheet3");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    file1noDuplicates = makeGroupBox(TabSheet3, "file1noDuplicates", excludedCaption(1));
    file1noDuplicates->setFixedHeight(176);
    Panel8 = makeResultStrip(TabSheet3, "Panel8", BitBtn5, "BitBtn5", BitBtn15, "BitBtn15");
    file2noDuplicates = makeGroupBox(TabSheet3, "file2noDuplicates", excludedCaption(2));
    Panel9 = makeResultStrip(TabSheet3, "Panel9", BitBtn6, "BitBtn6", BitBtn16, "BitBtn16");

    layout->addWidget(file1noDuplicates);
    layout->addWidget(Panel8);
    layout->addWidget(file2noDuplicates, 1);
    layout->addWidget(Panel9);
    return TabSheet3;
}

QWidget* PairSiftForm::buildJoinedPage() {
    TabSheet4 = named(new QWidget, "TabSheet4");
    auto* layout = new QVBoxLayout(TabSheet4);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
    layout->setSpacing(0);

    JoinedWithDupes =
        makeGroupBox(TabSheet4, "JoinedWithDupes", fixedCaption(twinlex::Result::Joined));
    JoinedWithDupes->setFixedHeight(178);
    Panel11 = makeResultStrip(TabSheet4, "Panel11", BitBtn7, "BitBtn7", BitBtn17, "BitBtn17");
    JoinedWithNoDupes = makeGroupBox(TabSheet4, "JoinedWithNoDupes",
                                         fixedCaption(twinlex::Result::JoinedWithoutDuplicates));
    Panel10 = makeResultStrip(TabSheet4, "Panel10", BitBtn8, "BitBtn8", BitBtn18, "BitBtn18");

    layout->addWidget(JoinedWithDupes);
    layout->addWidget(Panel11);
    layout->addWidget(JoinedWithNoDupes, 1);
    layout->addWidget(Panel10);
    return TabSheet4;
}

void PairSiftForm::createPanes() {
    // In the designed order; each fills its box below the box's button strip.
    for (const PaneInfo& info : kPanes) {
        auto* box = window_->findChild<QGroupBox*>(QString::fromLatin1(info.box));
        auto* pane = named(new Pane(box), info.name);
        box->layout()->addWidget(pane);
        panes[static_cast<std::size_t>(info.id)] = pane;
    }
}

void PairSiftForm::buildRecordKeyStrip() {
    // One row under the second source pane: what a line is compared by, for both sources.
    Panel12 = makePanel(SourceFile2, "Panel12");
    Panel12->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(Panel12);
    layout->setContentsMargins(3, 4, 0, 0);
    layout->setSpacing(4);

    CheckBox9 = named(new QCheckBox(QStringLiteral("Compare by field"), Panel12), "CheckBox9");
    const auto fieldBox = [this](const char* name, int file) {
        auto* spin = named(new QSpinBox(Panel12), name);
        spin->setRange(1, 999);
        spin->setAccessibleName(QStringLiteral("Field of Source File %1").arg(file));
        spin->setToolTip(QStringLiteral("The field of each line of Source File %1, from 1").arg(file));
        return spin;
    };
    SpinEdit1 = fieldBox("SpinEdit1", 1);
    SpinEdit2 = fieldBox("SpinEdit2", 2);
    Label3 = named(new QLabel(QStringLiteral("/"), Panel12), "Label3");
    Label2 = named(new QLabel(QStringLiteral("Separator:"), Panel12), "Label2");
    ComboBox2 = named(new QComboBox(Panel12), "ComboBox2");
    for (const FieldSeparator& separator : kFieldSeparators) {
        ComboBox2->addItem(QString::fromLatin1(separator.caption));
    }
    ComboBox2->setAccessibleName(QStringLiteral("Field separator"));
    Label2->setBuddy(ComboBox2);
    Edit1 = named(new QLineEdit(Panel12), "Edit1");
    Edit1->setAccessibleName(QStringLiteral("Other separator character"));
    Edit1->setToolTip(QStringLiteral("The one character that parts the fields"));
    // Room for one wide character and the frame, whatever the font.
    Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(u'W') + 14);
    Edit1->setAlignment(Qt::AlignCenter);
    CheckBox10 =
        named(new QCheckBox(QStringLiteral("First line is a header"), Panel12), "CheckBox10");

    layout->addWidget(CheckBox9);
    layout->addWidget(SpinEdit1);
    layout->addWidget(Label3);
    layout->addWidget(SpinEdit2);
    layout->addSpacing(4);
    layout->addWidget(Label2);
    layout->addWidget(ComboBox2);
    layout->addWidget(Edit1);
    layout->addSpacing(4);
    layout->addWidget(CheckBox10);
    layout->addStretch(1);
    SourceFile2->layout()->addWidget(Panel12);
}

void PairSiftForm::setTabOrders() {
    const PairSiftForm& f = *this;
    const auto pane = [&f](PaneId id) { return f.pane(id); };
    // Window: pages, footer, header. Settings: modes, process button, then the options. A source
    // box: its buttons, then its pane (the second's record key after it). A result page: its panes, then its button strips.
    QWidget* const order[] = {
        f.PageControl1,
        f.RadioButton1, f.RadioButton2, f.RadioButton3, f.BitBtn3,
        f.CheckBox2, f.CheckBox3, f.CheckBox1, f.CheckBox4, f.CheckBox5,
        f.CheckBox6, f.CheckBox7, f.ComboBox1, f.CheckBox8,
        f.BitBtn1, f.BitBtn12, f.BitBtn20, pane(PaneId::SynEdit1),
        f.BitBtn4, f.BitBtn13, f.BitBtn21, pane(PaneId::SynEdit2),
        f.CheckBox9, f.SpinEdit1, f.SpinEdit2, f.ComboBox2, f.Edit1, f.CheckBox10,
        pane(PaneId::SynEditDuplicates), pane(PaneId::SynEditTemp1), pane(PaneId::SynEditTemp2),
        f.BitBtn2, f.BitBtn14,
        pane(PaneId::SynEditfile1noDuplicates), pane(PaneId::SynEditfile2noDuplicates),
        f.BitBtn5, f.BitBtn15, f.BitBtn6, f.BitBtn16,
        pane(PaneId::SynEditJoinedWithDupes), pane(PaneId::SynEditJoinedWithNoDupes),
        f.BitBtn8, f.BitBtn18, f.BitBtn7, f.BitBtn17,
        f.BitBtn10, f.BitBtn11, f.BitBtn9,
        f.BitBtn19,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

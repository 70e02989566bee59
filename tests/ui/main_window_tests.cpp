// The main window driven by object name, offscreen: components and captions, settings, runs with
// each option through the real progress window, About, the web links, Esc and Exit.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/pane/Pane.h"
#include "ui/PaneList.h"
#include "ui/RunSession.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui_test_support.h"

namespace {

using namespace twinlex::uitest;

// Gives each test a window of its own, with dialogs recorded instead of shown. Recording is on
// before the window is built and goes off only after it is destroyed, so a message raised while
// the window is constructed or torn down is recorded too. Tests reach the controls by object name
// through child(), start a whole run through process() and compare panes through pane().
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogSeam::setRecording(true);
        window_ = std::make_unique<TpairSift>();
    }
    void TearDown() override {
        // The link test installs an opener whose lambda refers to a local of the test body, and
        // that local is gone by the time TearDown runs. Putting an empty function in its place
        // keeps the stale reference from being called by a later test.
        setUrlOpener({});
        window_.reset();
        DialogSeam::setRecording(false);
    }

    // Finds a descendant by type and object name; a base class matches too, so
    // child<QWidget>("SpinEdit1") finds the spin box. A miss is recorded as a failure and returned
    // as null: an ASSERT cannot be used here because it returns without a value. A test that wants
    // to stop cleanly on a missing control must therefore assert on the returned pointer before
    // using it.
    template <class T>
    T* child(const char* name) const {
        auto* found = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << T::staticMetaObject.className() << " named " << name;
        return found;
    }

    // Needed before anything that depends on focus, key presses or isVisible(): a control of a
    // window that was never shown is not visible, and focus is settled only in an active window.
    // The ASSERT ends this helper alone, so after a failed activation the calling test still goes
    // on, with the failure recorded.
    void showAndActivate() {
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // Clicks "Process Files  >>" and, from inside the progress window's own event loop, clicks
    // its button once it reads "OK" (calling atOk first). Returns the log the run left.
    QStringList process(const std::function<void()>& atOk = {}) {
        // The click near the end of this function does not return while the progress window is
        // open, so everything that has to happen during the run is done from the timer. When the
        // window refuses to start a run, the progress window never becomes visible, the timer does
        // nothing and the returned log is empty; the test of bad separators relies on that.
        TForm1* progress = window_->progressWindow();
        QStringList log;
        int ticks = 0;
        QTimer driver;
        driver.setInterval(5);
        // The lambda holds references to log, ticks and atOk. The timer is declared after the two
        // locals and so is destroyed before them, which ends the connection while they still
        // exist.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!progress->isVisible()) return;
            auto* button = progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
            // A run that never finishes is cancelled so the test fails instead of hanging.
            if (button->text() == QStringLiteral("OK") || ++ticks > 6000) {
                // The log is read before atOk and before the click, while the window is still
                // open. The give-up limit counts only ticks at which the button does not read
                // "OK": 6000 ticks of 5 ms are at least 30 seconds. After such a cancel the timer
                // goes on, so a later tick can read the log again and press the button once more.
                log = progress->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                          ->toPlainText()
                          .split(u'\n');
                if (atOk) atOk();
                button->click();
            }
        });
        driver.start();
        QTest::mouseClick(child<QPushButton>("BitBtn3"), Qt::LeftButton);
        driver.stop();
        return log;
    }

    // Returns a marker line for a pane that is not found, so a comparison with an expected empty
    // list still fails instead of passing or crashing.
    Lines pane(const char* name) const {
        Pane* found = child<Pane>(name);
        return found ? linesOf(found->lines()) : Lines{"<missing pane>"};
    }

    // Sole owner of the window under test. Some tests assign a new window in the middle of their
    // loop; the new one is then built before the old one is destroyed, so for a moment both exist.
    std::unique_ptr<TpairSift> window_;
};

// ---- Components and captions --------------------------------------------------------------

enum class Kind { Widget, Label, Button, Radio, Check, GroupBox, Tabs, Splitter, Page, Pane };

// One expected control: the object name it is looked up by, the kind its class is checked against,
// and its exact caption.
struct Component {
    const char* name;
    Kind kind;
    const char* caption;  // nullptr: the component shows no caption
};

// Captions are compared character by character, so the leading and trailing spaces here are part
// of what is expected. The controls of the record key row are not listed; their captions and
// defaults are checked by the tests of that row. A control added to the window needs a row here to
// be covered, except that an extra pane or page changes the totals checked after the loop.
const Component kComponents[] = {
    {"Panel7", Kind::Widget, nullptr},
    {"Label1", Kind::Label, "twinlex.example"},
    {"BitBtn19", Kind::Button, "Exit"},
    {"PageControl1", Kind::Tabs, nullptr},
    {"Panel1", Kind::Widget, nullptr},
    {"BitBtn9", Kind::Button, "About"},
    {"BitBtn10", Kind::Button, "Help (online)"},
    {"BitBtn11", Kind::Button, "twinlex.example"},
    {"TabSheet1", Kind::Page, "Select Files"},
    {"GroupBox7", Kind::GroupBox, " Settings: "},
    {"Splitter1", Kind::Splitter, nullptr},
    {"Panel2", Kind::Widget, nullptr},
    {"SourceFile1", Kind::GroupBox, " Source File 1: "},
    {"Panel3", Kind::Widget, nullptr},
    {"BitBtn1", Kind::Button, "Open File"},
    {"BitBtn12", Kind::Button, "Paste from Clipboard"},
    {"BitBtn20", Kind::Button, "Clear"},
    {"SynEdit1", Kind::Pane, nullptr},
    {"Splitter2", Kind::Splitter, nullptr},
    {"SourceFile2", Kind::GroupBox, " Source File 2: "},
    {"Panel4", Kind::Widget, nullptr},
    {"BitBtn4", Kind::Button, "Open"},
    {"BitBtn13", Kind::Button, "Paste from Clipboard"},
    {"BitBtn21", Kind::Button, "Clear"},
    {"SynEdit2", Kind::Pane, nullptr},
    {"RadioButton1", Kind::Radio, "Duplicate Lines"},
    {"RadioButton2", Kind::Radio, "Duplicate Words"},
    {"RadioButton3", Kind::Radio, "Comma Separated Items"},
    {"CheckBox1", Kind::Check, "Strip Internal Duplicates"},
    {"CheckBox2", Kind::Check, "Build Excluded Versions"},
    {"CheckBox3", Kind::Check, "Build Joined Versions"},
    {"CheckBox4", Kind::Check, "Ignore Case"},
    {"CheckBox5", Kind::Check, "Trim leading/end spaces"},
    {"CheckBox6", Kind::Check, "Unicode Case"},
    {"CheckBox7", Kind::Check, "Normal Form"},
    {"CheckBox8", Kind::Check, "Ignore Space Changes"},
    {"BitBtn3", Kind::Button, "Process Files  >>"},
    {"TabSheet2", Kind::Page, "Duplicates"},
    {"Duplicates", Kind::GroupBox, "Duplicates ( Found in Both Files): "},
    {"SynEditDuplicates", Kind::Pane, nullptr},
    {"Panel5", Kind::Widget, nullptr},
    {"ItemsFrom1in2", Kind::GroupBox, " File 1 - Preprocessed (internal duplicates stripped): "},
    {"SynEditTemp1", Kind::Pane, nullptr},
    {"ItemsFrom2in1", Kind::GroupBox, " File 2 - Preprocessed (internal duplicates stripped): "},
    {"SynEditTemp2", Kind::Pane, nullptr},
    {"Panel6", Kind::Widget, nullptr},
    {"BitBtn2", Kind::Button, "Save"},
    {"BitBtn14", Kind::Button, "Copy to Clipboard"},
    {"TabSheet3", Kind::Page, " Excluded "},
    {"file1noDuplicates", Kind::GroupBox, "File 1 without duplicates "},
    {"SynEditfile1noDuplicates", Kind::Pane, nullptr},
    {"Panel8", Kind::Widget, nullptr},
    {"BitBtn5", Kind::Button, "Save"},
    {"BitBtn15", Kind::Button, "Copy to Clipboard"},
    {"file2noDuplicates", Kind::GroupBox, "File 2 without duplicates "},
    {"SynEditfile2noDuplicates", Kind::Pane, nullptr},
    {"Panel9", Kind::Widget, nullptr},
    {"BitBtn6", Kind::Button, "Save"},
    {"BitBtn16", Kind::Button, "Copy to Clipboard"},
    {"TabSheet4", Kind::Page, "   Joined   "},
    {"JoinedWithDupes", Kind::GroupBox,
     "Joined files with duplicates included once (in the firstfile = first part of the joined "
     "file): "},
    {"SynEditJoinedWithDupes", Kind::Pane, nullptr},
    {"Panel11", Kind::Widget, nullptr},
    {"BitBtn7", Kind::Button, "Save"},
    {"BitBtn17", Kind::Button, "Copy to Clipboard"},
    {"JoinedWithNoDupes", Kind::GroupBox,
     " Joined files without duplicates (only items found in both 2 files are removed): "},
    {"SynEditJoinedWithNoDupes", Kind::Pane, nullptr},
    {"Panel10", Kind::Widget, nullptr},
    {"BitBtn8", Kind::Button, "Save"},
    {"BitBtn18", Kind::Button, "Copy to Clipboard"},
};

// The caption a component shows, or nullopt when it is of the wrong kind.
std::optional<QString> captionOf(QWidget* w, Kind kind, QTabWidget* pages) {
    // Has three outcomes, which the caller tells apart: a caption for the kinds that show one, an
    // empty string for the kinds that have none but passed the class check, and nullopt when the
    // cast fails and the case breaks out of the switch.
    switch (kind) {
        case Kind::Label:
            if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
            break;
        case Kind::Button:
            if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
            break;
        case Kind::Radio:
            if (auto* r = qobject_cast<QRadioButton*>(w)) return r->text();
            break;
        case Kind::Check:
            if (auto* c = qobject_cast<QCheckBox*>(w)) return c->text();
            break;
        case Kind::GroupBox:
            if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
            break;
        case Kind::Page:
            // A page does not carry its own caption: the text belongs to the tab widget and is
            // looked up by the page's index. indexOf gives -1 for a widget that is not one of its
            // pages, which ends as the wrong kind.
            if (pages->indexOf(w) >= 0) return pages->tabText(pages->indexOf(w));
            break;
        case Kind::Tabs:
            if (qobject_cast<QTabWidget*>(w)) return QString();
            break;
        case Kind::Splitter:
            if (qobject_cast<QSplitter*>(w)) return QString();
            break;
        case Kind::Pane:
            if (qobject_cast<Pane*>(w)) return QString();
            break;
        case Kind::Widget:
            // The lookup already proved that this is a QWidget, so there is nothing more to check
            // and the kind cannot be wrong.
            return QString();
    }
    return std::nullopt;
}

TEST_F(MainWindowTest, EveryComponentExistsWithItsCaption) {
    auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    // The lookup asks for a plain QWidget rather than the exact class, so a control that is absent
    // and one that has changed its class fail with different messages. SCOPED_TRACE adds the
    // control's name to either.
    for (const Component& c : kComponents) {
        SCOPED_TRACE(c.name);
        QWidget* w = window_->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << "missing";
        const std::optional<QString> caption = captionOf(w, c.kind, pages);
        ASSERT_TRUE(caption.has_value()) << "wrong kind: " << w->metaObject()->className();
        if (c.caption) {
            EXPECT_EQ(str(*caption), c.caption);
        }
    }
    // Nine is the number of Pane rows in the table. The loop can only show that the listed panes
    // exist; this total also catches one that was added without a row.
    EXPECT_EQ(window_->findChildren<Pane*>().size(), 9);
    EXPECT_EQ(pages->count(), 4);
    EXPECT_EQ(str(window_->windowTitle()), "Twinlex");
    EXPECT_NE(window_->findChild<FileDialog*>(QStringLiteral("OpenDialog1")), nullptr);
    EXPECT_NE(window_->findChild<FileDialog*>(QStringLiteral("SaveDialog1")), nullptr);
}

TEST_F(MainWindowTest, PanesLiveInTheirBoxes) {
    const std::pair<const char*, const char*> placement[] = {
        {"SynEdit1", "SourceFile1"},
        {"SynEdit2", "SourceFile2"},
        {"SynEditDuplicates", "Duplicates"},
        {"SynEditTemp1", "ItemsFrom1in2"},
        {"SynEditTemp2", "ItemsFrom2in1"},
        {"SynEditfile1noDuplicates", "file1noDuplicates"},
        {"SynEditfile2noDuplicates", "file2noDuplicates"},
        {"SynEditJoinedWithNoDupes", "JoinedWithNoDupes"},
        {"SynEditJoinedWithDupes", "JoinedWithDupes"},
    };
    for (const auto& [paneName, boxName] : placement) {
        Pane* p = child<Pane>(paneName);
        ASSERT_NE(p, nullptr);
        // parentWidget() is the direct parent, so the pane has to sit in the group box itself; a
        // panel slipped in between would fail here.
        EXPECT_EQ(str(p->parentWidget()->objectName()), boxName) << paneName;
        EXPECT_EQ(p->lineCount(), 0u) << paneName;
    }
    // The pane accessors hand out the same panes.
    EXPECT_EQ(window_->sourcePane(twinlex::Source::One), child<Pane>("SynEdit1"));
    EXPECT_EQ(window_->sourcePane(twinlex::Source::Two), child<Pane>("SynEdit2"));
}

TEST_F(MainWindowTest, StartsOnSelectFilesWithDefaultSettings) {
    showAndActivate();
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_TRUE(child<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("RadioButton3")->isChecked());
    // isVisible() is true only if every ancestor is visible as well, so this holds both for a
    // hidden panel and for one on a page that is not in front.
    EXPECT_FALSE(child<QWidget>("Panel5")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox4")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("CheckBox5")->isEnabled());

    // The same defaults once more, as a run would receive them. Checking the boxes alone would not
    // notice a control that is read into the wrong option.
    const twinlex::RunOptions o = window_->runOptions();
    EXPECT_EQ(o.mode, twinlex::ItemMode::Lines);
    EXPECT_FALSE(o.trim);
    EXPECT_TRUE(o.stripInternalDuplicates);
    EXPECT_TRUE(o.buildExcluded);
    EXPECT_TRUE(o.buildJoined);
    EXPECT_FALSE(o.ignoreCase);

    // Fixed at the designed size; the frame cannot resize it.
    EXPECT_EQ(window_->size(), QSize(856, 567));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    // The window's background has to be the application's own colour, whatever theme is active, so
    // the expected value is read from the application palette and not written as a number.
    EXPECT_EQ(window_->palette().color(QPalette::Active, QPalette::Window),
              QApplication::palette().color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(child<QLabel>("Label1")->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(child<QPushButton>("BitBtn3")->font().pointSize(), 10);
    EXPECT_FALSE(child<QPushButton>("BitBtn19")->icon().isNull());
    // Nothing may have been reported while the window was built and shown, since recording began
    // before its construction.
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
}

TEST_F(MainWindowTest, ControlsFollowTheDesignedTabOrder) {
    const char* const expected[] = {
        "RadioButton1", "RadioButton2", "RadioButton3", "BitBtn3", "CheckBox2", "CheckBox3",
        "CheckBox1", "CheckBox4", "CheckBox5",
        "BitBtn1", "BitBtn12", "BitBtn20", "SynEdit1", "BitBtn4", "BitBtn13", "BitBtn21", "SynEdit2",
        "CheckBox9", "SpinEdit1", "SpinEdit2", "ComboBox2", "Edit1", "CheckBox10",
        "SynEditDuplicates", "SynEditTemp1", "SynEditTemp2", "BitBtn2", "BitBtn14",
        "SynEditfile1noDuplicates", "SynEditfile2noDuplicates", "BitBtn5", "BitBtn15", "BitBtn6",
        "BitBtn16",
        "SynEditJoinedWithDupes", "SynEditJoinedWithNoDupes", "BitBtn8", "BitBtn18", "BitBtn7",
        "BitBtn17",
        "BitBtn10", "BitBtn11", "BitBtn9", "BitBtn19",
    };
    // The list does double duty: it is the expected order and also the filter for the walk below.
    // Controls left out of it, such as CheckBox6 to CheckBox8 and ComboBox1, may stand anywhere in
    // the chain without failing the test.
    std::vector<std::string> wanted(std::begin(expected), std::end(expected));
    // The focus chain, reduced to the named controls.
    std::vector<std::string> chain;
    QWidget* start = child<QWidget>("RadioButton1");
    QWidget* w = start;
    // Qt's focus chain is a ring that also holds widgets which take no focus, such as labels and
    // panels, so names outside the list are skipped. The walk stops on coming back to the start,
    // or as soon as as many names were collected as are wanted. A control missing from the chain
    // leaves the result short, and one out of place leaves it in another order; both fail the
    // comparison.
    do {
        const std::string name = str(w->objectName());
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) chain.push_back(name);
        w = w->nextInFocusChain();
    } while (w != start && chain.size() < wanted.size());
    EXPECT_EQ(chain, wanted);
}

// ---- Settings panel --------------------------------------------------------------------------

TEST_F(MainWindowTest, PreprocessedCaptionsFollowStripInternalDuplicates) {
    struct Row {
        bool ticked;
        const char* caption1;
        const char* caption2;
    };
    // The order matters: the box starts ticked, so the first click unticks it and the second ticks
    // it again. The second row thus also proves that the first captions come back.
    const Row rows[] = {
        {false, " File 1 - Preprocessed (internal duplicates not removed): ",
         " File 2 - Preprocessed (internal duplicates not removed): "},
        {true, " File 1 - Preprocessed (internal duplicates stripped): ",
         " File 2 - Preprocessed (internal duplicates stripped): "},
    };
    showAndActivate();
    auto* strip = child<QCheckBox>("CheckBox1");
    for (const Row& row : rows) {
        QTest::mouseClick(strip, Qt::LeftButton);
        ASSERT_EQ(strip->isChecked(), row.ticked);
        EXPECT_EQ(str(child<QGroupBox>("ItemsFrom1in2")->title()), row.caption1);
        EXPECT_EQ(str(child<QGroupBox>("ItemsFrom2in1")->title()), row.caption2);
        EXPECT_EQ(window_->runOptions().stripInternalDuplicates, row.ticked);
    }
}

// The three modes stand one below the other on their designed rows: the first two closer, then
// rows as the options' rows.
TEST_F(MainWindowTest, CommaItemsStandBelowWordsOnTheirDesignedRow) {
    showAndActivate();
    auto* lines = child<QRadioButton>("RadioButton1");
    auto* words = child<QRadioButton>("RadioButton2");
    auto* comma = child<QRadioButton>("RadioButton3");
    ASSERT_TRUE(comma->isVisible());
    EXPECT_EQ(str(comma->text()), "Comma Separated Items");
    EXPECT_EQ(comma->parentWidget(), words->parentWidget());
    EXPECT_EQ(comma->x(), words->x());
    // The rows' heights follow the font: compared with the options' rows, not in pixels.
    const int optionRow = child<QCheckBox>("CheckBox2")->y() - child<QCheckBox>("CheckBox1")->y();
    // With an option row of r and the second mode at y, the checks put the third mode at y + r,
    // CheckBox1 at y + 2r and CheckBox2 at y + 3r, while the first mode lies less than r above y.
    // A change to one row's spacing has to keep these sums.
    EXPECT_LT(words->y() - lines->y(), optionRow);
    EXPECT_EQ(comma->y() - words->y(), optionRow);
    EXPECT_EQ(child<QCheckBox>("CheckBox1")->y() - comma->y(), optionRow);
}

TEST_F(MainWindowTest, TrimFollowsTheModeAndKeepsItsTick) {
    showAndActivate();
    auto* lines = child<QRadioButton>("RadioButton1");
    auto* words = child<QRadioButton>("RadioButton2");
    auto* comma = child<QRadioButton>("RadioButton3");
    auto* trim = child<QCheckBox>("CheckBox5");
    // Ticked first, while lines mode still enables the box: a disabled box would ignore the click,
    // and there would be no tick to keep.
    QTest::mouseClick(trim, Qt::LeftButton);
    ASSERT_TRUE(trim->isChecked());

    struct Step {
        QRadioButton* click;
        bool enabled;
        twinlex::ItemMode mode;
    };
    // The steps cover all six changes between two different modes, and for each mode a click on
    // the one already selected. A handler that toggled instead of following the selected state
    // would fail on the repeated clicks.
    const Step steps[] = {
        {words, false, twinlex::ItemMode::Words},
        {words, false, twinlex::ItemMode::Words},  // clicking the selected one changes nothing
        {lines, true, twinlex::ItemMode::Lines},
        {lines, true, twinlex::ItemMode::Lines},
        {comma, false, twinlex::ItemMode::CommaItems},
        {comma, false, twinlex::ItemMode::CommaItems},
        {words, false, twinlex::ItemMode::Words},
        {comma, false, twinlex::ItemMode::CommaItems},
        {lines, true, twinlex::ItemMode::Lines},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.click, Qt::LeftButton);
        EXPECT_EQ(trim->isEnabled(), step.enabled) << str(step.click->objectName());
        EXPECT_TRUE(trim->isChecked()) << str(step.click->objectName());
        EXPECT_EQ(window_->runOptions().mode, step.mode);
        // The trim option keeps reporting the tick even where the box is disabled; it is the mode
        // that makes a run disregard it, as the cases WordsIgnoreTrimTick and
        // CommaItemsIgnoreTrimTick check. The record key behaves differently: its options are
        // reset while it is not offered.
        EXPECT_TRUE(window_->runOptions().trim);
    }
    // Selected by code (as the keyboard's arrows do), the mode still drives the box.
    words->setChecked(true);
    // setChecked() emits toggled() but not clicked(), so this passes only if the trim box follows
    // the change of state rather than the mouse click.
    EXPECT_FALSE(trim->isEnabled());
    lines->setChecked(true);
    EXPECT_TRUE(trim->isEnabled());
    comma->setChecked(true);
    EXPECT_FALSE(trim->isEnabled());
    EXPECT_FALSE(lines->isChecked());
    lines->setChecked(true);
    EXPECT_TRUE(trim->isEnabled());
    EXPECT_FALSE(comma->isChecked());
}

// The arrow keys move the choice between the three modes, as between two.
TEST_F(MainWindowTest, ArrowKeysMoveBetweenTheThreeModes) {
    showAndActivate();
    auto* lines = child<QRadioButton>("RadioButton1");
    auto* trim = child<QCheckBox>("CheckBox5");
    lines->setFocus();
    ASSERT_TRUE(lines->hasFocus());
    struct Step {
        Qt::Key key;
        const char* selected;
        twinlex::ItemMode mode;
        bool trimEnabled;
    };
    // The repeated Key_Down at the third button pins down that the choice stops at the end and
    // does not wrap round to the first. The steps after it go up to the top and back, so both
    // directions are tried from the middle button.
    const Step steps[] = {
        {Qt::Key_Down, "RadioButton2", twinlex::ItemMode::Words, false},
        {Qt::Key_Down, "RadioButton3", twinlex::ItemMode::CommaItems, false},
        {Qt::Key_Down, "RadioButton3", twinlex::ItemMode::CommaItems, false},  // the last one
        {Qt::Key_Up, "RadioButton2", twinlex::ItemMode::Words, false},
        {Qt::Key_Up, "RadioButton1", twinlex::ItemMode::Lines, true},
        {Qt::Key_Down, "RadioButton2", twinlex::ItemMode::Words, false},
        {Qt::Key_Down, "RadioButton3", twinlex::ItemMode::CommaItems, false},
        {Qt::Key_Up, "RadioButton2", twinlex::ItemMode::Words, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selected);
        // The key is sent to whatever has the focus, not to a fixed button, because each step
        // continues from where the previous one left the focus. Had the focus stayed behind, the
        // next key would start from the wrong mode.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        auto* selected = child<QRadioButton>(step.selected);
        EXPECT_TRUE(selected->hasFocus());
        EXPECT_TRUE(selected->isChecked());
        EXPECT_EQ(window_->runOptions().mode, step.mode);
        EXPECT_EQ(trim->isEnabled(), step.trimEnabled);
    }
}

// ---- Runs ------------------------------------------------------------------------------------

struct RunCase {
    // The name becomes part of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    // Run on the shown window before the sources are filled. It works through clicks, so it states
    // changes from the defaults: one click on a box that starts ticked turns that option off.
    std::function<void(TpairSift&)> settings;
    Lines source1, source2;
    // The expected panes, filled by position in kRuns: both preprocessed lists, the items found in
    // both, what is left of each list, then the two joined lists. These members all have the same
    // type, so swapping two of them compiles without complaint and only shows as a failing case.
    Lines list1, list2, duplicates, excluded1, excluded2, joinedOnce, joinedWithout;
};

// Looks for a QAbstractButton so that it serves check boxes and radio buttons alike. It clicks the
// middle of the control, whereas tick() aims at the indicator of a box that may be wider than its
// caption.
void clickBox(TpairSift& w, const char* name) {
    QTest::mouseClick(w.findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// LinesDefault traced: a, b, a, c keeps the last of equal items and becomes b, a, c; the other
// list stays c, d, a. Common, in list 1's order, are a, c; left over are b and d. The first joined
// list is the common items, then each remainder: a, c, b, d; the second leaves out the common
// ones: b, d. With IgnoreCaseOn the common item has list 1's spelling, "Cat". With ExcludedOff the
// excluded panes stay empty, yet the joined lists still contain b and d.
const RunCase kRuns[] = {
    {"LinesDefault", [](TpairSift&) {},
     {"a", "b", "a", "c"}, {"c", "d", "a"},
     {"b", "a", "c"}, {"c", "d", "a"}, {"a", "c"}, {"b"}, {"d"}, {"a", "c", "b", "d"}, {"b", "d"}},
    {"StripOff", [](TpairSift& w) { clickBox(w, "CheckBox1"); },
     {"a", "a", "b"}, {"a"},
     {"a", "a", "b"}, {"a"}, {"a", "a"}, {"b"}, {}, {"a", "a", "b"}, {"b"}},
    {"IgnoreCaseOn", [](TpairSift& w) { clickBox(w, "CheckBox4"); },
     {"Cat"}, {"cat", "dog"},
     {"Cat"}, {"cat", "dog"}, {"Cat"}, {}, {"dog"}, {"Cat", "dog"}, {"dog"}},
    {"IgnoreCaseOff", [](TpairSift&) {},
     {"Cat"}, {"cat", "dog"},
     {"Cat"}, {"cat", "dog"}, {}, {"Cat"}, {"cat", "dog"}, {"Cat", "cat", "dog"},
     {"Cat", "cat", "dog"}},
    {"TrimOn", [](TpairSift& w) { clickBox(w, "CheckBox5"); },
     {" a ", "\tb"}, {"a", "c  "},
     {"a", "b"}, {"a", "c"}, {"a"}, {"b"}, {"c"}, {"a", "b", "c"}, {"b", "c"}},
    {"TrimOff", [](TpairSift&) {},
     {" a ", "\tb"}, {"a", "c  "},
     {" a ", "\tb"}, {"a", "c  "}, {}, {" a ", "\tb"}, {"a", "c  "}, {" a ", "\tb", "a", "c  "},
     {" a ", "\tb", "a", "c  "}},
    {"Words", [](TpairSift& w) { clickBox(w, "RadioButton2"); },
     {"foo bar, baz"}, {"baz qux", "", "foo."},
     {"foo", "bar", "baz"}, {"baz", "qux", "foo"}, {"foo", "baz"}, {"bar"}, {"qux"},
     {"foo", "baz", "bar", "qux"}, {"bar", "qux"}},
    {"WordsIgnoreTrimTick",
     [](TpairSift& w) {
         // Trim has to be ticked before the mode is chosen, because words mode disables the box
         // and a click on it would then be lost.
         clickBox(w, "CheckBox5");
         clickBox(w, "RadioButton2");
     },
     {" x  y"}, {"y "},
     {"x", "y"}, {"y"}, {"y"}, {"x"}, {}, {"y", "x"}, {"x"}},
    {"CommaItems", [](TpairSift& w) { clickBox(w, "RadioButton3"); },
     {"apple, \"pear, ripe\",fig", "", " \"say \"\"hi\"\"\" ,apple,"}, {"kiwi,fig", "\"pear, ripe\""},
     {"pear, ripe", "fig", "say \"hi\"", "apple"}, {"kiwi", "fig", "pear, ripe"},
     {"pear, ripe", "fig"}, {"say \"hi\"", "apple"}, {"kiwi"},
     {"pear, ripe", "fig", "say \"hi\"", "apple", "kiwi"}, {"say \"hi\"", "apple", "kiwi"}},
    {"CommaItemsIgnoreTrimTick",
     [](TpairSift& w) {
         // The same order as for words, for the same reason: comma items disable the trim box as
         // well.
         clickBox(w, "CheckBox5");
         clickBox(w, "RadioButton3");
     },
     {" x , y"}, {"y "},
     {"x", "y"}, {"y"}, {"y"}, {"x"}, {}, {"y", "x"}, {"x"}},
    {"ExcludedOff", [](TpairSift& w) { clickBox(w, "CheckBox2"); },
     {"a", "b", "a", "c"}, {"c", "d", "a"},
     {"b", "a", "c"}, {"c", "d", "a"}, {"a", "c"}, {}, {}, {"a", "c", "b", "d"}, {"b", "d"}},
    {"JoinedOff", [](TpairSift& w) { clickBox(w, "CheckBox3"); },
     {"a", "b", "a", "c"}, {"c", "d", "a"},
     {"b", "a", "c"}, {"c", "d", "a"}, {"a", "c"}, {"b"}, {"d"}, {}, {}},
    {"BothEmpty", [](TpairSift&) {},
     {}, {},
     {}, {}, {}, {}, {}, {}, {}},
};

// GoogleTest finds this by the argument's namespace and prints the case's name with it; without
// it, a failure would show the parameter as raw bytes. It has to stay in the same namespace as
// RunCase.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Joins the window fixture with the table's parameter, so every case starts with a new window and
// default settings.
class MainWindowRunTest : public MainWindowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(MainWindowRunTest, ResultPanesHoldTheRunsLists) {
    const RunCase& c = GetParam();
    showAndActivate();
    c.settings(*window_);
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8(c.source1));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8(c.source2));
    // Leftovers of an earlier run must not survive this one.
    child<Pane>("SynEditJoinedWithDupes")->setLines(itemsFromUtf8({"stale"}));
    // For JoinedOff and ExcludedOff the expected lists are empty, so in those cases the stale
    // lines have to be cleared by the run itself and not merely overwritten by new results.
    child<Pane>("SynEditfile2noDuplicates")->setLines(itemsFromUtf8({"stale"}));

    // The panes hold the results as soon as the run has ended, before its window is closed.
    Lines duplicatesAtOk{"<not seen>"};
    bool hiddenAtOk = false;
    // The callback reads the pane while the progress window is still open. Its placeholder "<not
    // seen>" fails the comparison if the callback never ran, also for BothEmpty, where an
    // untouched empty list would have passed.
    const QStringList log = process([&] {
        duplicatesAtOk = pane("SynEditDuplicates");
        hiddenAtOk = window_->isHidden();
    });

    EXPECT_EQ(duplicatesAtOk, c.duplicates);
    EXPECT_TRUE(hiddenAtOk) << "hidden while the progress window is open";
    EXPECT_TRUE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->progressWindow()->isVisible());
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 1);
    EXPECT_EQ(pane("SynEditTemp1"), c.list1);
    EXPECT_EQ(pane("SynEditTemp2"), c.list2);
    EXPECT_EQ(pane("SynEditDuplicates"), c.duplicates);
    EXPECT_EQ(pane("SynEditfile1noDuplicates"), c.excluded1);
    EXPECT_EQ(pane("SynEditfile2noDuplicates"), c.excluded2);
    EXPECT_EQ(pane("SynEditJoinedWithDupes"), c.joinedOnce);
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes"), c.joinedWithout);
    // The sources are only read.
    EXPECT_EQ(pane("SynEdit1"), c.source1);
    EXPECT_EQ(pane("SynEdit2"), c.source2);
    // Shown again after the run (their page is behind the Duplicates page now).
    EXPECT_FALSE(child<Pane>("SynEdit1")->isHidden());
    // isHidden() reports only an explicit hide. isVisible() would be false here in any case, since
    // the page with the sources is no longer in front.
    EXPECT_FALSE(child<Pane>("SynEdit2")->isHidden());
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
}

// The lambda supplies the case's name as the suffix of the test name in place of a running index,
// so a failing case can be found, or run alone, by its name.
INSTANTIATE_TEST_SUITE_P(Options, MainWindowRunTest, ::testing::ValuesIn(kRuns),
                         [](const auto& row) { return std::string(row.param.name); });

// A result saved as UTF-8 from the window is what twinlex-cli --utf8 -o writes for the same files
// and options. The sources are opened through the Open buttons, as a user opens them.
TEST_F(MainWindowTest, Utf8SavesAreTheCliUtf8Results) {
    struct Row {
        const char* name;
        // The boxes clicked in the window and the options given to the command line have to mean
        // the same settings; both halves of a row must be changed together.
        std::vector<const char*> boxes;
        QStringList cliOptions;
    };
    const Row rows[] = {
        {"lines", {}, {}},
        {"words, ignore case", {"RadioButton2", "CheckBox4"}, {QStringLiteral("--words"),
                                                               QStringLiteral("--ignore-case")}},
        {"comma items", {"RadioButton3"}, {QStringLiteral("--items=comma")}},
    };
    const QString samples = QStringLiteral(TWINLEX_SOURCE_DIR "/samples/");
    const QString sources[] = {samples + QStringLiteral("list1.txt"),
                               samples + QStringLiteral("list2.txt")};
    // Save button, twinlex-cli's name of the result.
    const std::pair<const char*, const char*> results[] = {
        {"BitBtn2", "duplicates"},
        {"BitBtn5", "file1-excluded"},
        {"BitBtn6", "file2-excluded"},
        {"BitBtn7", "joined-with-duplicates-once"},
        {"BitBtn8", "joined-without-duplicates"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The boxes are toggled by clicks, so each row needs a window with default settings;
        // otherwise the clicks of one row would add to those of the row before.
        window_ = std::make_unique<TpairSift>();
        showAndActivate();
        QTemporaryDir window, cli;
        ASSERT_TRUE(window.isValid() && cli.isValid());
        DialogSeam::preloadFileAnswer(sources[0]);
        QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
        DialogSeam::preloadFileAnswer(sources[1]);
        QTest::mouseClick(child<QPushButton>("BitBtn4"), Qt::LeftButton);
        for (const char* box : row.boxes) clickBox(*window_, box);
        process();
        for (const auto& [button, name] : results) {
            // The answer is given before the click that asks for it, and it names the file without
            // an extension. The comparison below opens the name with ".txt", so the save also has
            // to complete the name to suit the chosen filter.
            DialogSeam::preloadFileAnswer(window.filePath(QString::fromLatin1(name)),
                                          QStringLiteral("UTF-8 text (*.txt)"));
            QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        }
        ASSERT_TRUE(DialogSeam::takeMessages().isEmpty());

        // The window reads a final line break as the start of an empty last line.
        QProcess run;
        run.start(QStringLiteral(TWINLEX_CLI),
                  row.cliOptions + QStringList{QStringLiteral("-q"), QStringLiteral("--utf8"),
                                               QStringLiteral("--final-empty-line"),
                                               QStringLiteral("-o"), cli.path(), sources[0],
                                               sources[1]});
        // Waits up to 30 seconds. A command line program that cannot be started fails here too,
        // before its exit code is looked at.
        ASSERT_TRUE(run.waitForFinished(30000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        for (const auto& [button, name] : results) {
            const QString file = QString::fromLatin1(name) + QStringLiteral(".txt");
            // Opened without QIODevice::Text, so the bytes are compared as they are and a
            // difference in line breaks or in a leading byte order mark counts as a difference.
            QFile saved(window.filePath(file)), written(cli.filePath(file));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << name;
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << name;
            const QByteArray expected = written.readAll();
            // Two empty files would compare equal and prove nothing, so the samples and options
            // have to give some content for each result.
            EXPECT_FALSE(expected.isEmpty()) << name;
            EXPECT_EQ(saved.readAll().toStdString(), expected.toStdString()) << name;
        }
    }
}

// What a run asks of the window, passed on by a run session.
TEST_F(MainWindowTest, TakesTheRunsPaneRequests) {
    RunSession session(*window_);
    Pane* source1 = child<Pane>("SynEdit1");
    Pane* source2 = child<Pane>("SynEdit2");
    ASSERT_TRUE(source1 && source2);
    session.setSourceVisible(twinlex::Source::Two, false);
    // The window is never shown in this test, which is why isHidden() is asked: it tells of an
    // explicit hide and does not depend on the window being visible.
    EXPECT_TRUE(source2->isHidden());
    EXPECT_FALSE(source1->isHidden());
    session.setSourceVisible(twinlex::Source::Two, true);
    EXPECT_FALSE(source2->isHidden());

    source1->setLines(itemsFromUtf8({"first", "second", "third"}));
    session.setSourceCaret(twinlex::Source::One, twinlex::Caret{4, 2});
    EXPECT_EQ(source1->caret(), (twinlex::Caret{4, 2}));

    using twinlex::Page;
    // The first page asked for is not the one the window starts on, and no two neighbours in the
    // list are the same, so each request has to change the page. The cast also fixes that the
    // values of Page are the tab indexes.
    for (const Page page : {Page::Joined, Page::Duplicates, Page::Excluded, Page::SelectFiles}) {
        session.selectPage(page);
        EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), static_cast<int>(page));
    }
}

TEST_F(MainWindowTest, TypedSourcesAreProcessedAndKeepTheirUndo) {
    showAndActivate();
    auto* source1 = child<Pane>("SynEdit1");
    auto* source2 = child<Pane>("SynEdit2");
    // The text goes in through key events and not through setLines(), so the panes hold the undo
    // steps of real typing, which the last checks look for.
    source1->setFocus();
    QTest::keyClicks(source1, QStringLiteral("apple"));
    QTest::keyClick(source1, Qt::Key_Return);
    QTest::keyClicks(source1, QStringLiteral("pear"));
    source2->setFocus();
    QTest::keyClicks(source2, QStringLiteral("pear"));
    ASSERT_EQ(linesOf(source1->lines()), (Lines{"apple", "pear"}));

    process();

    EXPECT_EQ(pane("SynEditDuplicates"), (Lines{"pear"}));
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes"), (Lines{"apple"}));
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 1);
    // The run never refills a source pane, so what was typed can still be undone.
    EXPECT_TRUE(source1->isUndoAvailable());
    EXPECT_TRUE(source2->isUndoAvailable());
}

TEST_F(MainWindowTest, ASecondRunStartsFromACleanState) {
    showAndActivate();
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"a", "b"}));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"b"}));
    process();
    ASSERT_EQ(pane("SynEditDuplicates"), (Lines{"b"}));

    clickBox(*window_, "CheckBox3");  // joined off: the earlier joined results must go
    // The first run left page 1 in front. Going back to page 0 makes the final check meaningful:
    // only the second run can bring page 1 forward again.
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"a"}));
    process();
    EXPECT_EQ(pane("SynEditDuplicates"), (Lines{"a"}));
    EXPECT_EQ(pane("SynEditfile1noDuplicates"), (Lines{"b"}));
    EXPECT_EQ(pane("SynEditJoinedWithDupes"), Lines{});
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes"), Lines{});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 1);
}

// A run lets go of what the run before left in every pane it writes, the stripped sources too,
// before its own lists take memory; the sources stay.
TEST_F(MainWindowTest, ARunLetsGoOfTheListsOfTheRunBefore) {
    showAndActivate();
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"a", "b", "a"}));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"b"}));
    process();
    ASSERT_EQ(pane("SynEditTemp1"), (Lines{"b", "a"}));
    ASSERT_EQ(pane("SynEditDuplicates"), (Lines{"b"}));

    // Collects each pane's name and lines at the moment the run begins. The replaced run function
    // does no work of its own, so whatever it sees is what was left after the clearing that comes
    // before a run.
    std::vector<std::pair<std::string, Lines>> seen;
    RunSession session(*window_);
    session.setRunFunction([&](twinlex::Workspace&, const twinlex::RunOptions&, twinlex::RunHost&) {
        for (const PaneInfo& info : kPanes) seen.emplace_back(info.name, pane(info.name));
        return twinlex::RunOutcome::Completed;
    });
    twinlex::Workspace sources;
    // The sources are gathered into the workspace here, as the test drives the session itself
    // instead of pressing the Process button.
    sources.SynEdit1 = child<Pane>("SynEdit1")->lines();
    sources.SynEdit2 = child<Pane>("SynEdit2")->lines();
    session.prepare(std::move(sources), window_->runOptions());
    TForm1* progress = window_->progressWindow();
    // Queued, so that the button is clicked from the event loop after the code that emitted
    // runEnded has returned, not in the middle of it. Without this click nothing would close the
    // window, and runModal below would not return.
    const auto ended = QObject::connect(progress, &TForm1::runEnded, progress, [progress] {
        progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    }, Qt::QueuedConnection);
    progress->runModal(session);
    // The progress window belongs to the main window and outlives this step; the connection is
    // taken off so that it cannot press the button of a later run.
    QObject::disconnect(ended);

    // Shows that the run function was called exactly once. Had it not been called, seen would be
    // empty and the loop below would pass without checking anything.
    ASSERT_EQ(seen.size(), kPanes.size());
    for (const auto& [name, lines] : seen) {
        if (name == "SynEdit1") {
            EXPECT_EQ(lines, (Lines{"a", "b", "a"}));
        } else if (name == "SynEdit2") {
            EXPECT_EQ(lines, Lines{"b"});
        } else {
            EXPECT_EQ(lines, Lines{}) << name;
        }
    }
}

// ---- A cancel in a big run ------------------------------------------------------------------

// Two lists of a million lines, a tenth of them repeats of an earlier line (in capitals in list
// 2), half of the lines in both lists, cancelled halfway through a step. The click comes from
// the run's own event processing, which the progress window's clock seam makes happen at every
// cancellation point; the bar, which restarts with each step and shows its points done, tells
// when. The duplicates step logs no line of its own: the strip of list 2's line still stands
// last while it runs. In lines mode the strip appends the kept items to a list of its own; in
// words mode it moves them up in the list it strips.
struct BigCancelCase {
    const char* name;
    // Chooses words mode instead of lines; each source line is a single word, so the items and the
    // expected results are computed the same way in both modes.
    bool words;
    bool ignoreCase;
    bool inDuplicates;  // else in the strip of list 2
};

void PrintTo(const BigCancelCase& c, std::ostream* os) { *os << c.name; }

class BigRunCancel : public MainWindowTest, public ::testing::WithParamInterface<BigCancelCase> {};

TEST_P(BigRunCancel, LeavesWhatTheItemsExaminedGive) {
    const BigCancelCase& c = GetParam();
    constexpr std::size_t kLines = 1'000'000;
    // Line i of list `side`; a line of words mode is one word.
    const auto lineOf = [](int side, std::size_t i) {
        // Every tenth line, i = 9, 19, 29 and so on, takes a smaller id. For i = 19 the id is 19 /
        // 10 * 3 = 3, which gives "file1line3" in list 1 and "FILE2LINE3" in list 2; for i = 29 it
        // is 6, giving "line6" and "LINE6". Even ids have no side in their text and so can occur
        // in both lists, odd ones name their list and cannot.
        const bool repeat = i % 10 == 9;
        const std::size_t id = repeat ? i / 10 * 3 : i;
        std::string text = (id % 2 == 0 ? "line" : "file" + std::to_string(side) + "line") + std::to_string(id);
        if (repeat && side == 2) {
            for (char& ch : text) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 0x20) : ch;
        }
        // Widens char by char to UTF-16, which is right only because the text is plain ASCII.
        return std::u16string(text.begin(), text.end());
    };
    std::vector<std::u16string> sources[2];
    for (int side : {1, 2}) {
        sources[side - 1].reserve(kLines);
        for (std::size_t i = 0; i < kLines; ++i) sources[side - 1].push_back(lineOf(side, i));
    }
    // The items as compared: with Ignore Case, a-z in capitals.
    std::vector<std::u16string> folded[2];
    if (c.ignoreCase) {
        for (int side : {0, 1}) {
            folded[side] = sources[side];
            for (std::u16string& item : folded[side]) {
                for (char16_t& u : item) u = u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 0x20) : u;
            }
        }
    }
    // Returns a reference, not a copy: the vectors hold a million strings, and the string views
    // taken from them below stay valid only while the strings stay where they are. Without Ignore
    // Case the folded vectors are empty and the sources serve as their own keys.
    const auto keysOf = [&](int side) -> const std::vector<std::u16string>& {
        return c.ignoreCase ? folded[side] : sources[side];
    };
    // Whether each item of list `side` is kept: no equal item follows it in the whole list.
    const auto keptIn = [&](int side) {
        const std::vector<std::u16string>& keys = keysOf(side);
        std::vector<bool> kept(keys.size());
        std::unordered_set<std::u16string_view> later;
        later.reserve(keys.size());
        // Goes from the end to the front, so insert() reports true for the last of equal items and
        // false for those before it: a, b, a, c gives false, true, true, true, which keeps b, a,
        // c. Testing i-- > 0 lets an unsigned index count down to 0 without wrapping.
        for (std::size_t i = keys.size(); i-- > 0;) kept[i] = later.insert(keys[i]).second;
        return kept;
    };
    const std::vector<bool> kept[2] = {keptIn(0), keptIn(1)};
    // The kept items among the first `examined` of list `side`.
    const auto keptOf = [&](int side, std::size_t examined) {
        // Gives the items in their original spelling although the decision was made on the folded
        // keys. That decision looks at the whole list: an item examined before the cancel is
        // dropped even if its later equal lies beyond the point where the run stopped.
        std::vector<std::u16string> out;
        for (std::size_t i = 0; i < examined; ++i) {
            if (kept[side][i]) out.push_back(sources[side][i]);
        }
        return out;
    };
    // How a pane's lines differ from `expected`: empty when they do not.
    const auto differences = [this](const char* name, const std::vector<std::u16string>& expected) {
        const twinlex::ItemList lines = child<Pane>(name)->lines();
        // The counts are compared first, which keeps the index in the loop within both lists. Only
        // the first difference is described, since printing two lists of this size through
        // EXPECT_EQ would bury the cause.
        if (lines.count() != expected.size()) {
            return std::to_string(lines.count()) + " lines, not " + std::to_string(expected.size());
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (lines.get(i).toU16() != expected[i]) {
                return "line " + std::to_string(i + 1) + " is " + str(qs(lines.get(i).toU16())) + ", not " +
                       str(qs(expected[i]));
            }
        }
        return std::string();
    };

    showAndActivate();
    if (c.words) clickBox(*window_, "RadioButton2");
    if (c.ignoreCase) clickBox(*window_, "CheckBox4");
    child<Pane>("SynEdit1")->setLines(itemsOf(sources[0]));
    child<Pane>("SynEdit2")->setLines(itemsOf(sources[1]));

    TForm1* progress = window_->progressWindow();
    auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    auto* button = progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    auto* log = progress->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_TRUE(bar && button && log);
    // The midpoint is taken from the bar's own range, so the test does not depend on which range
    // the bar uses.
    const int halfway = (bar->minimum() + bar->maximum()) / 2;
    const QString strip2 = QStringLiteral("Strip Internal Duplicates in File 2 (duplicates inside the file itself)...");
    // The steps begun since the strip of list 2's line was logged, that step included.
    int stepsUnderStrip2 = 0;
    // The strip of list 2 is the first step to begin under its log line, and the search for
    // duplicates the second, as it logs no line of its own.
    const int target = c.inDuplicates ? 2 : 1;
    std::int64_t nowMs = 0;
    int lastValue = bar->minimum();
    bool clicked = false;
    // The first function is the clock: each reading moves it on by one whole event interval, so
    // events are due again at each reading and not at real time's pace. The second takes the place
    // of event processing and decides when to click. Both refer to locals of this test.
    progress->setEventPump({[&] { return nowMs += TForm1::kEventIntervalMs; },
                            [&] {
                                const int value = bar->value();
                                // A value below the previous one means that the bar has gone back
                                // for a new step. The drop counts only while the strip of list 2
                                // is the last logged line, so earlier steps are left out.
                                if (value < lastValue && log->document()->lastBlock().text() == strip2) {
                                    ++stepsUnderStrip2;
                                }
                                lastValue = value;
                                if (stepsUnderStrip2 == target && value >= halfway && !clicked) {
                                    // Set before the click and tested above, so the button is
                                    // pressed once only, although the bar stays at or beyond
                                    // halfway for further calls.
                                    clicked = true;
                                    QTest::mouseClick(button, Qt::LeftButton);
                                }
                            }});
    QStringList logLines;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Waits for the button to stop reading "Cancel", which means the run has ended, then saves
        // the log and closes the window. The cancelling click itself comes from the event pump and
        // not from here.
        if (!progress->isVisible() || button->text() == QStringLiteral("Cancel")) return;
        logLines = log->toPlainText().split(u'\n');
        button->click();
    });
    closer.start();
    QTest::mouseClick(child<QPushButton>("BitBtn3"), Qt::LeftButton);
    closer.stop();
    // The installed functions refer to locals of this test, so they are removed before any check
    // can leave the function.
    progress->setEventPump({});

    ASSERT_TRUE(clicked) << "the run never reached the middle of the step";
    ASSERT_GE(logLines.size(), 2);
    EXPECT_EQ(logLines.back(), QStringLiteral("Operation Canceled."));
    // This line stands last before the cancel message in both kinds of case, because the
    // duplicates step adds none.
    EXPECT_EQ(logLines[logLines.size() - 2], strip2);
    // The click was read at the first point the bar showed halfway: after item k of the step's
    // n items, the first whose share of them reaches it.
    const auto k = [&](std::size_t n) {
        // Rounds up, to get the first item at which the bar reaches halfway. With a bar from 0 to
        // 100 and n = 7 it is (50 * 7 + 99) / 100 = 4: after 3 items the share is 42 percent,
        // after 4 it is 57. For a million items it is 500,000.
        const auto scale = static_cast<std::size_t>(bar->maximum() - bar->minimum());
        return (static_cast<std::size_t>(halfway - bar->minimum()) * n + scale - 1) / scale;
    };
    // List 1 was stripped completely before the cancelled step in both kinds of case, so all of
    // its kept items are expected.
    const std::vector<std::u16string> list1 = keptOf(0, kLines);
    std::vector<std::u16string> list2;
    std::vector<std::u16string> duplicates;
    if (c.inDuplicates) {
        list2 = keptOf(1, kLines);
        // The items of list 1 examined that list 2 holds, as list 1 has them.
        const std::unordered_set<std::u16string_view> inList2(keysOf(1).begin(), keysOf(1).end());
        const std::size_t examined = k(list1.size());
        // Two counters are needed: i walks the raw list, examinedKept counts the items that
        // survived the strip, which are what the step goes through. The loop needs no check of i
        // against the size, because examined is at most the number of kept items. Looking keys up
        // in the unstripped list 2 is equivalent, since stripping removes only repeats.
        for (std::size_t i = 0, examinedKept = 0; examinedKept < examined; ++i) {
            if (!kept[0][i]) continue;
            ++examinedKept;
            if (inList2.count(keysOf(0)[i]) != 0) duplicates.push_back(sources[0][i]);
        }
    } else {
        list2 = keptOf(1, k(kLines));
        // For a cancel during the strip of list 2, the Duplicates pane is expected to hold the
        // same partial list as that list's own pane.
        duplicates = list2;
    }
    EXPECT_EQ(differences("SynEditDuplicates", duplicates), "");
    EXPECT_EQ(differences("SynEditTemp1", list1), "");
    EXPECT_EQ(differences("SynEditTemp2", list2), "");
    // These results belong to steps after the cancelled one, so nothing may have reached them.
    for (const char* name : {"SynEditfile1noDuplicates", "SynEditfile2noDuplicates", "SynEditJoinedWithDupes",
                             "SynEditJoinedWithNoDupes"}) {
        EXPECT_EQ(pane(name), Lines{}) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BigRunCancel,
    ::testing::Values(BigCancelCase{"StripOfList2Lines", false, false, false},
                      BigCancelCase{"StripOfList2WordsIgnoringCase", true, true, false},
                      BigCancelCase{"DuplicatesLinesIgnoringCase", false, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A click on a check box's indicator, as a user ticks it: the box may be wider than its caption.
void tick(QCheckBox* box) {
    // Six pixels from the left edge at half height falls on the indicator in a left-to-right
    // layout; the middle of a wide box may lie outside the area that reacts. A disabled box
    // ignores the click, so the caller has to enable it first.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

TEST_F(MainWindowTest, CompareKeyBoxesStartUncheckedBelowTrim) {
    showAndActivate();
    auto* trim = child<QCheckBox>("CheckBox5");
    // Holds the bottom edge of the box checked last. It moves down with the loop, so the boxes
    // have to stand one below the other in the listed order, not merely somewhere below Trim.
    int below = trim->geometry().bottom();
    for (const char* name : {"CheckBox6", "CheckBox7", "CheckBox8"}) {
        auto* box = child<QCheckBox>(name);
        EXPECT_FALSE(box->isChecked()) << name;
        EXPECT_TRUE(box->isVisible()) << name;
        EXPECT_GT(box->geometry().top(), below) << name;
        EXPECT_EQ(box->parentWidget(), trim->parentWidget()) << name;
        below = box->geometry().bottom();
    }
    // The Process button stays below every option.
    EXPECT_GT(child<QPushButton>("BitBtn3")->geometry().top(), below);
    EXPECT_FALSE(child<QCheckBox>("CheckBox6")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("CheckBox7")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("CheckBox8")->isEnabled());
    const twinlex::KeyOptions keys = twinlex::keyOptions(window_->runOptions());
    EXPECT_EQ(keys, twinlex::KeyOptions{});
    // The column keeps the width the existing options had: none of them moves.
    EXPECT_EQ(child<QCheckBox>("CheckBox8")->width(), trim->width());
    const QRect form = child<QComboBox>("ComboBox1")->geometry();
    EXPECT_LE(form.right(), trim->geometry().right());
    EXPECT_GT(form.left(), child<QCheckBox>("CheckBox7")->geometry().left());
}

// Every caption of the settings column shows whole at its designed width (this test also runs
// at 150% scaling).
TEST_F(MainWindowTest, SettingsCaptionsShowWhole) {
    showAndActivate();
    child<QCheckBox>("CheckBox4")->setChecked(true);  // so Unicode Case is shown as it is used
    auto* settings = child<QGroupBox>("GroupBox7");
    // Goes by what the settings box contains rather than by a list of names, so an option added
    // later is measured too. A size hint wider than the control means that its caption is cut off.
    for (QAbstractButton* control : settings->findChildren<QAbstractButton*>()) {
        if (!control->isVisible()) continue;
        EXPECT_LE(control->sizeHint().width(), control->width()) << str(control->text());
        EXPECT_LE(control->geometry().right(), settings->contentsRect().right())
            << str(control->text());
    }
    auto* form = child<QComboBox>("ComboBox1");
    form->setCurrentIndex(1);  // the longer name
    EXPECT_LE(form->sizeHint().width(), form->width());
    EXPECT_LE(form->geometry().right(), settings->contentsRect().right());

    // The record key's row fits under the second source pane without widening the page's left
    // side: a side held at its minimum would have taken its width from the settings column.
    auto* sources = child<QWidget>("Panel2");
    EXPECT_LT(sources->minimumSizeHint().width(), sources->width());
    auto* key = child<QWidget>("Panel12");
    auto* box = child<QGroupBox>("SourceFile2");
    tick(child<QCheckBox>("CheckBox9"));  // the row as it is used
    // findChildren also returns the line edits inside the spin boxes and not just the controls
    // placed in the row, which is why line edits are exempt from the width check below but not
    // from the edge check.
    for (QWidget* control : key->findChildren<QWidget*>()) {
        SCOPED_TRACE(str(control->objectName()));
        if (!control->isVisible()) continue;
        // Captions, the longest separator's name, the widest field number (the line edit is
        // sized for one character).
        if (!qobject_cast<QLineEdit*>(control)) {
            EXPECT_LE(control->sizeHint().width(), control->width());
        }
        // geometry() would be relative to the control's own parent; mapTo gives the edge in the
        // coordinates of the group box, where it can be compared with the contents rectangle at
        // any nesting depth.
        EXPECT_LE(control->mapTo(box, control->rect().bottomRight()).x(),
                  box->contentsRect().right());
    }
    EXPECT_LE(key->sizeHint().width(), key->width());
}

// The form is chosen beside Normal Form, offered only with it, and keeps its choice.
TEST_F(MainWindowTest, NormalFormChoosesNfcOrNfkc) {
    showAndActivate();
    auto* box = child<QCheckBox>("CheckBox7");
    auto* form = child<QComboBox>("ComboBox1");
    EXPECT_EQ(str(form->itemText(0)) + "|" + str(form->itemText(1)), "NFC|NFKC");
    EXPECT_EQ(form->currentIndex(), 0);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(str(form->accessibleName()).empty());
    tick(box);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(window_->runOptions().normalForm, twinlex::NormalForm::Nfc);
    form->setCurrentIndex(1);
    EXPECT_EQ(window_->runOptions().normalForm, twinlex::NormalForm::Nfkc);
    tick(box);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(window_->runOptions().normalForm, twinlex::NormalForm::None);
    tick(box);
    // The choice made before the box was unticked is in force again. In between the option read
    // None although the combo box still stood on its second entry, so the tick alone decides
    // whether the form is used.
    EXPECT_EQ(window_->runOptions().normalForm, twinlex::NormalForm::Nfkc);

    // The ligature and the superscript equal their plain letters in NFKC only.
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"\uFB01ne", "x\u00B2", "caf\u00e9"}));
    // The third pair is a composed accent against a decomposed one, which NFC would already make
    // equal; it shows that NFKC does that work too. The results appear in list 1's spelling, not
    // in their normalized form.
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"fine", "x2", "cafe\u0301"}));
    const QStringList log = process();
    EXPECT_EQ(pane("SynEditDuplicates"), (Lines{"\uFB01ne", "x\u00B2", "caf\u00e9"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Comparing with Unicode Normal Form (NFKC)...")))
        << str(log.join(u'|'));
}

TEST_F(MainWindowTest, UnicodeCaseIsOfferedOnlyWithIgnoreCase) {
    showAndActivate();
    auto* ignoreCase = child<QCheckBox>("CheckBox4");
    auto* unicodeCase = child<QCheckBox>("CheckBox6");
    struct Step {
        QCheckBox* click;
        bool enabled;
        twinlex::CaseFold fold;
    };
    const Step steps[] = {
        {ignoreCase, true, twinlex::CaseFold::Ascii},
        {unicodeCase, true, twinlex::CaseFold::Unicode},
        // Off with Ignore Case, it keeps its tick for when Ignore Case comes back.
        {ignoreCase, false, twinlex::CaseFold::None},
        {ignoreCase, true, twinlex::CaseFold::Unicode},
        {unicodeCase, true, twinlex::CaseFold::Ascii},
    };
    for (const Step& step : steps) {
        tick(step.click);
        EXPECT_EQ(unicodeCase->isEnabled(), step.enabled);
        // The fold depends on both boxes: None without Ignore Case whatever the other box holds,
        // Ascii with Ignore Case alone, Unicode with both. The third step gives None while the
        // Unicode tick is still set.
        EXPECT_EQ(twinlex::keyOptions(window_->runOptions()).fold, step.fold);
    }
}

TEST_F(MainWindowTest, CompareKeyBoxesDecideTheRunAndAreLogged) {
    showAndActivate();
    // Each pair becomes equal under one option only: sharp s against SS needs Unicode Case, the
    // accent in its two encodings needs the Normal Form, and the differing spaces need Ignore
    // Space Changes. With the defaults nothing matches.
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"Stra\u00dfe", "cafe\u0301", "a  b"}));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"STRASSE", "caf\u00e9", " a b"}));
    const QStringList plainLog = process();
    EXPECT_EQ(pane("SynEditDuplicates"), Lines{});
    EXPECT_FALSE(plainLog.join(u'\n').contains(QStringLiteral("Comparing with")));

    struct Row {
        std::vector<const char*> boxes;  // clicked before the run, in order
        Lines duplicates;
        const char* log;
    };
    // The clicks add up from row to row, as the window is kept. The first row turns Ignore Case
    // and Unicode Case on; the second turns Unicode Case off and Normal Form on; the third turns
    // Normal Form off and Ignore Space Changes on; the fourth brings the other two back, so all
    // three apply. Reordering the rows changes what each one tests. Ignore Case stays on after the
    // first row but is not named in the later log lines.
    const Row rows[] = {
        {{"CheckBox4", "CheckBox6"}, {"Stra\u00dfe"}, "Comparing with Unicode Case..."},
        {{"CheckBox6", "CheckBox7"}, {"cafe\u0301"}, "Comparing with Unicode Normal Form (NFC)..."},
        {{"CheckBox7", "CheckBox8"}, {"a  b"}, "Comparing with Ignore Space Changes..."},
        {{"CheckBox6", "CheckBox7"}, {"Stra\u00dfe", "cafe\u0301", "a  b"},
         "Comparing with Unicode Case, Unicode Normal Form (NFC), Ignore Space Changes..."},
    };
    for (const Row& row : rows) {
        for (const char* box : row.boxes) tick(child<QCheckBox>(box));
        child<QTabWidget>("PageControl1")->setCurrentIndex(0);
        const QStringList log = process();
        EXPECT_EQ(pane("SynEditDuplicates"), row.duplicates) << row.log;
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.log))) << str(log.join(u'|'));
    }
}

// ---- The record key ---------------------------------------------------------------------------

const char* const kKeyControls[] = {"CheckBox9", "SpinEdit1", "SpinEdit2", "ComboBox2", "Edit1",
                                    "CheckBox10"};

TEST_F(MainWindowTest, RecordKeyStartsOnWholeLinesUnderTheSecondSource) {
    showAndActivate();
    auto* byField = child<QCheckBox>("CheckBox9");
    auto* header = child<QCheckBox>("CheckBox10");
    auto* separator = child<QComboBox>("ComboBox2");
    EXPECT_EQ(str(byField->text()), "Compare by field");
    EXPECT_EQ(str(header->text()), "First line is a header");
    EXPECT_EQ(str(child<QLabel>("Label2")->text()), "Separator:");
    QStringList separators;
    for (int i = 0; i < separator->count(); ++i) separators << separator->itemText(i);
    // The order is relied on elsewhere: other tests choose a separator by its index, with 1 for
    // comma, 2 for semicolon and 3 for Other.
    EXPECT_EQ(str(separators.join(u'|')), "Tab|Comma (CSV)|Semicolon (CSV)|Other:");
    EXPECT_EQ(separator->currentIndex(), 0);
    EXPECT_FALSE(byField->isChecked());
    EXPECT_FALSE(header->isChecked());
    EXPECT_EQ(child<QSpinBox>("SpinEdit1")->value(), 1);
    EXPECT_EQ(child<QSpinBox>("SpinEdit2")->value(), 1);
    EXPECT_EQ(child<QSpinBox>("SpinEdit1")->minimum(), 1);
    EXPECT_TRUE(child<QLineEdit>("Edit1")->text().isEmpty());
    // Whole lines: the field's own settings wait for "Compare by field".
    EXPECT_TRUE(byField->isEnabled());
    EXPECT_TRUE(header->isEnabled());
    for (const char* name : {"SpinEdit1", "SpinEdit2", "ComboBox2", "Edit1"}) {
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    }
    const twinlex::RunOptions o = window_->runOptions();
    EXPECT_EQ(o.recordKey.kind, twinlex::RecordKeyKind::Whole);
    // The lists are empty although both spin boxes already stand at 1: their values are read into
    // the key only once comparing by field is on.
    EXPECT_TRUE(o.recordKey.lists.empty());
    EXPECT_FALSE(o.header);

    // One row at the foot of Source File 2, under its pane.
    auto* row = child<QWidget>("Panel12");
    EXPECT_EQ(row->parentWidget(), child<QGroupBox>("SourceFile2"));
    EXPECT_TRUE(row->isVisible());
    EXPECT_GT(row->geometry().top(), child<Pane>("SynEdit2")->geometry().bottom());
    for (const char* name : kKeyControls) {
        QWidget* w = child<QWidget>(name);
        EXPECT_TRUE(row->isAncestorOf(w)) << name;
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << name;
    }
    // Named for a screen reader where no caption of their own says what they are.
    EXPECT_EQ(str(child<QSpinBox>("SpinEdit1")->accessibleName()), "Field of Source File 1");
    EXPECT_EQ(str(child<QSpinBox>("SpinEdit2")->accessibleName()), "Field of Source File 2");
    EXPECT_EQ(str(separator->accessibleName()), "Field separator");
    EXPECT_EQ(str(child<QLineEdit>("Edit1")->accessibleName()), "Other separator character");
    EXPECT_EQ(child<QLabel>("Label2")->buddy(), separator);
}

TEST_F(MainWindowTest, RecordKeyOptionsFollowTheControls) {
    showAndActivate();
    tick(child<QCheckBox>("CheckBox9"));
    auto* field1 = child<QSpinBox>("SpinEdit1");
    auto* field2 = child<QSpinBox>("SpinEdit2");
    auto* separator = child<QComboBox>("ComboBox2");
    auto* other = child<QLineEdit>("Edit1");
    struct Row {
        int field1, field2;
        int separator;
        const char* other;  // typed in Edit1 (UTF-8)
        char32_t delimiter;
        bool csv;
        bool otherEnabled;
    };
    const Row rows[] = {
        {2, 3, 0, "", U'\t', false, false},
        {2, 2, 1, "", U',', true, false},
        {1, 4, 2, "", U';', true, false},
        {5, 1, 3, "|", U'|', false, true},
        {3, 3, 3, "\u00a7", U'\u00a7', false, true},
        {3, 3, 3, "\U0001F34E", U'\U0001F34E', false, true},  // one character, two UTF-16 units
        {1, 1, 3, " ", U' ', false, true},
        // The typed character is kept for Other when another separator is chosen.
        {7, 8, 1, "#", U',', true, false},
    };
    for (const Row& row : rows) {
        // Builds a readable number from the row, such as 230 for fields 2 and 3 with separator 0.
        // Rows may share a number, so it narrows a failure down without always naming one row.
        SCOPED_TRACE(row.field1 * 100 + row.field2 * 10 + row.separator);
        field1->setValue(row.field1);
        field2->setValue(row.field2);
        separator->setCurrentIndex(row.separator);
        other->setText(QString::fromUtf8(row.other));
        EXPECT_EQ(other->isEnabled(), row.otherEnabled);
        const twinlex::RecordKeySpec key = window_->runOptions().recordKey;
        EXPECT_EQ(key.kind, twinlex::RecordKeyKind::Fields);
        // A single field n is expressed as the range from n to n, which is the form in which the
        // key holds its fields.
        const auto one = [](int n) {
            const auto at = static_cast<std::size_t>(n);
            return twinlex::FieldList{twinlex::FieldRange{at, at}};
        };
        EXPECT_EQ(key.lists, (std::vector<twinlex::FieldList>{one(row.field1), one(row.field2)}));
        EXPECT_EQ(key.delimiter, row.delimiter);
        EXPECT_EQ(key.csv, row.csv);
    }
    // The field numbers are typed as well as stepped.
    field1->setFocus();
    // Selecting the old value makes the typed digits replace it; without that, "12" would be added
    // to the 7 left by the last row. The other box stands at 8 after that row, and Key_Up takes it
    // to 9.
    field1->selectAll();
    QTest::keyClicks(field1, QStringLiteral("12"));
    QTest::keyClick(field2, Qt::Key_Up);
    EXPECT_EQ(window_->runOptions().recordKey.lists,
              (std::vector<twinlex::FieldList>{{twinlex::FieldRange{12, 12}},
                                               {twinlex::FieldRange{9, 9}}}));
    // Off again: whole lines, the field's settings kept for next time.
    tick(child<QCheckBox>("CheckBox9"));
    EXPECT_EQ(window_->runOptions().recordKey.kind, twinlex::RecordKeyKind::Whole);
    EXPECT_FALSE(separator->isEnabled());
    EXPECT_EQ(field1->value(), 12);
    tick(child<QCheckBox>("CheckBox9"));
    EXPECT_EQ(window_->runOptions().recordKey.delimiter, U',');

    // The header stands on its own: whole lines have one too.
    auto* header = child<QCheckBox>("CheckBox10");
    tick(header);
    EXPECT_TRUE(window_->runOptions().header);
    tick(child<QCheckBox>("CheckBox9"));
    EXPECT_TRUE(window_->runOptions().header);
    tick(header);
    EXPECT_FALSE(window_->runOptions().header);
}

// As Trim: words and comma items have no records, so the key's controls rest, keeping their
// settings, and a run leaves them aside.
TEST_F(MainWindowTest, RecordKeyIsOfferedInLinesModeOnlyAndKeepsItsSettings) {
    showAndActivate();
    tick(child<QCheckBox>("CheckBox9"));
    tick(child<QCheckBox>("CheckBox10"));
    child<QSpinBox>("SpinEdit1")->setValue(2);
    child<QSpinBox>("SpinEdit2")->setValue(3);
    child<QComboBox>("ComboBox2")->setCurrentIndex(3);
    child<QLineEdit>("Edit1")->setText(QStringLiteral("|"));
    struct Step {
        const char* mode;
        bool offered;
    };
    // Disabled is tested in both other modes and also when changing directly from one to the
    // other, and each return to lines has to offer the controls again with their earlier values.
    const Step steps[] = {{"RadioButton2", false}, {"RadioButton1", true}, {"RadioButton3", false},
                          {"RadioButton2", false}, {"RadioButton1", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        QTest::mouseClick(child<QRadioButton>(step.mode), Qt::LeftButton);
        for (const char* name : kKeyControls) {
            EXPECT_EQ(child<QWidget>(name)->isEnabled(), step.offered) << name;
        }
        EXPECT_TRUE(child<QCheckBox>("CheckBox9")->isChecked());
        EXPECT_TRUE(child<QCheckBox>("CheckBox10")->isChecked());
        EXPECT_EQ(child<QSpinBox>("SpinEdit2")->value(), 3);
        EXPECT_EQ(str(child<QLineEdit>("Edit1")->text()), "|");
        const twinlex::RunOptions o = window_->runOptions();
        EXPECT_EQ(o.recordKey.kind,
                  step.offered ? twinlex::RecordKeyKind::Fields : twinlex::RecordKeyKind::Whole);
        // While the key is not offered, the options say no header and whole lines, although both
        // boxes stay ticked. A run therefore needs no check of the mode to leave the key's
        // settings aside.
        EXPECT_EQ(o.header, step.offered);
        if (step.offered) {
            EXPECT_EQ(o.recordKey.delimiter, U'|');
        }
    }
    // Off in lines mode, only the key's own settings rest; the header is still offered.
    tick(child<QCheckBox>("CheckBox9"));
    EXPECT_TRUE(child<QCheckBox>("CheckBox10")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("Edit1")->isEnabled());
}

// Choosing Other takes the focus to its box; Tab goes on from the pane into the row.
TEST_F(MainWindowTest, RecordKeyIsReachedByKeyboard) {
    showAndActivate();
    child<Pane>("SynEdit2")->setFocus();
    // Tab has to leave the pane rather than type a tab character into it; otherwise the row below
    // could not be reached from the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QCheckBox>("CheckBox9"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(child<QCheckBox>("CheckBox9")->isChecked());
    // The spin box can take the focus only because Space has just ticked the box before it; while
    // comparing by field is off it is disabled and Tab would pass it by.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QSpinBox>("SpinEdit1"));
    auto* separator = child<QComboBox>("ComboBox2");
    separator->setFocus();
    // Down to Other, as from the keyboard with the list closed.
    for (int i = 0; i < 3; ++i) QTest::keyClick(separator, Qt::Key_Down);
    ASSERT_EQ(separator->currentIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>("Edit1"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(";"));
    EXPECT_EQ(window_->runOptions().recordKey.delimiter, U';');
    EXPECT_FALSE(window_->runOptions().recordKey.csv);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QCheckBox>("CheckBox10"));
}

// An Other separator that is not one character stops the run with the error box, and takes the
// user to the box; the run starts once it is one.
TEST_F(MainWindowTest, ABadOtherSeparatorStopsTheRun) {
    showAndActivate();
    tick(child<QCheckBox>("CheckBox9"));
    child<QComboBox>("ComboBox2")->setCurrentIndex(3);
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"a|1"}));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"a|2"}));
    child<Pane>("SynEditDuplicates")->setLines(itemsFromUtf8({"stale"}));
    auto* other = child<QLineEdit>("Edit1");
    struct Row {
        const char* typed;
        const char* message;
    };
    const Row rows[] = {
        {"", "No field separator: type one character in the box beside \"Other:\"."},
        {"||", "The field separator \"||\" is not one character: type one character in the box "
               "beside \"Other:\"."},
        {"\u2028", "The field separator U+2028 is a line break: type one character in the box "
                   "beside \"Other:\"."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        other->setText(QString::fromUtf8(row.typed));
        // The focus is put elsewhere first, so finding it in the separator's box afterwards proves
        // that the refused run moved it there.
        child<QPushButton>("BitBtn3")->setFocus();
        const QStringList log = process();
        EXPECT_TRUE(log.isEmpty()) << "no run: " << str(log.join(u'|'));
        const QList<ShownMessage> shown = DialogSeam::takeMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageKind::Error);
        EXPECT_EQ(str(shown[0].title), "Twinlex");
        EXPECT_EQ(str(shown[0].text), row.message);
        EXPECT_EQ(QApplication::focusWidget(), other);
        // The rejected text is left selected, so the next key typed replaces it. For the empty row
        // both sides are empty and the check holds trivially.
        EXPECT_EQ(other->selectedText(), other->text());
        EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
        // The old result is still there: the separator is checked before a run clears any pane.
        EXPECT_EQ(pane("SynEditDuplicates"), Lines{"stale"});
    }
    // Words leave the key aside, so its bad character does not stop them.
    QTest::mouseClick(child<QRadioButton>("RadioButton2"), Qt::LeftButton);
    // The box still holds the last rejected character at this point, so this run starts with a bad
    // separator in place and has to ignore it.
    EXPECT_TRUE(process().contains(QStringLiteral("Done.")));
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
    QTest::mouseClick(child<QRadioButton>("RadioButton1"), Qt::LeftButton);
    other->setText(QStringLiteral("|"));
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    EXPECT_TRUE(process().contains(QStringLiteral("Done.")));
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
}

// Two CSV lists whose 2nd and 3rd columns agree: the run compares those fields, CSV quotes
// included, and keeps whole lines in every result.
TEST_F(MainWindowTest, ARunByFieldComparesThatFieldAndSaysSo) {
    showAndActivate();
    tick(child<QCheckBox>("CheckBox9"));
    child<QSpinBox>("SpinEdit1")->setValue(2);
    child<QSpinBox>("SpinEdit2")->setValue(3);
    child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    // The keys of list 1 are its second fields: apple, then pear, ripe as one field thanks to the
    // quotes, then fig. Those of list 2 are its third fields: apple, kiwi and the same quoted
    // pear, ripe. Two agree, and the lines shown for them are list 1's, so x,7,apple and the z
    // line appear in no result.
    child<Pane>("SynEdit1")->setLines(
        itemsFromUtf8({"1,apple,5", "2,\"pear, ripe\",3", "3,fig,1"}));
    child<Pane>("SynEdit2")->setLines(
        itemsFromUtf8({"x,7,apple", "y,8,kiwi", "z,9,\"pear, ripe\""}));
    const QStringList log = process();
    EXPECT_TRUE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
    EXPECT_EQ(pane("SynEditDuplicates"), (Lines{"1,apple,5", "2,\"pear, ripe\",3"}));
    EXPECT_EQ(pane("SynEditfile1noDuplicates"), Lines{"3,fig,1"});
    EXPECT_EQ(pane("SynEditfile2noDuplicates"), Lines{"y,8,kiwi"});
    EXPECT_EQ(pane("SynEditJoinedWithDupes"),
              (Lines{"1,apple,5", "2,\"pear, ripe\",3", "3,fig,1", "y,8,kiwi"}));
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes"), (Lines{"3,fig,1", "y,8,kiwi"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Comparing by field 2 of file 1, field 3 of file 2 (comma, CSV)...")))
        << str(log.join(u'|'));

    // The same field in both: the log line as the run words it.
    child<QSpinBox>("SpinEdit1")->setValue(3);
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    const QStringList again = process();
    EXPECT_TRUE(again.contains(QStringLiteral("Comparing by field 3 (comma, CSV)...")))
        << str(again.join(u'|'));
    // Field 3 of list 1 holds 5, 3 and 1, none of which is a third field in list 2.
    EXPECT_EQ(pane("SynEditDuplicates"), Lines{});
    // Whole lines again: nothing is common, and no key is logged.
    tick(child<QCheckBox>("CheckBox9"));
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    const QStringList whole = process();
    EXPECT_EQ(pane("SynEditDuplicates"), Lines{});
    EXPECT_EQ(pane("SynEditfile2noDuplicates"), (Lines{"x,7,apple", "y,8,kiwi", "z,9,\"pear, ripe\""}));
    EXPECT_FALSE(whole.join(u'\n').contains(QStringLiteral("Comparing by"))) << str(whole.join(u'|'));
}

// The headers agree on the key field, yet are no item: each result made from a source starts with
// that source's header, once, and the second source's excluded list keeps its own.
TEST_F(MainWindowTest, AHeaderStaysOutOfTheComparison) {
    showAndActivate();
    tick(child<QCheckBox>("CheckBox9"));
    tick(child<QCheckBox>("CheckBox10"));
    child<QSpinBox>("SpinEdit1")->setValue(2);
    child<QSpinBox>("SpinEdit2")->setValue(3);
    child<QComboBox>("ComboBox2")->setCurrentIndex(2);  // semicolons
    // With these fields both headers have the key "name" and would match if they were compared.
    // The excluded list of file 2 shows that they are not: its header is still there, although its
    // key occurs in list 1.
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"id;name;qty", "1;apple;5", "3;fig;1"}));
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"code;n;name", "x;7;apple", "y;8;kiwi"}));
    const QStringList log = process();
    EXPECT_TRUE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
    EXPECT_EQ(pane("SynEditDuplicates"), (Lines{"id;name;qty", "1;apple;5"}));
    EXPECT_EQ(pane("SynEditfile1noDuplicates"), (Lines{"id;name;qty", "3;fig;1"}));
    EXPECT_EQ(pane("SynEditfile2noDuplicates"), (Lines{"code;n;name", "y;8;kiwi"}));
    EXPECT_EQ(pane("SynEditJoinedWithDupes"), (Lines{"id;name;qty", "1;apple;5", "3;fig;1", "y;8;kiwi"}));
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes"), (Lines{"id;name;qty", "3;fig;1", "y;8;kiwi"}));

    // An empty source has no header to give: its excluded list stays empty.
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({}));
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    process();
    // Nothing can be common with an empty list, so the header of list 1 stands alone here; it is
    // written even when no item follows it.
    EXPECT_EQ(pane("SynEditDuplicates"), Lines{"id;name;qty"});
    EXPECT_EQ(pane("SynEditfile2noDuplicates"), Lines{});
    EXPECT_EQ(pane("SynEditJoinedWithDupes"), (Lines{"id;name;qty", "1;apple;5", "3;fig;1"}));
}

// The log tells of records without their key by the source's name: an opened file's, as the
// Excluded page's caption shows it; a pasted or typed source is "file K", and so is an opened
// one once cleared.
TEST_F(MainWindowTest, RecordsWithoutTheirKeyAreToldBySourceName) {
    showAndActivate();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("b.csv"));
    {
        // The inner block closes the file, and so writes its buffered content out, before the
        // window opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first of the three lines has a second field; y and z have none, which makes the
        // two lines the log is expected to count.
        file.write("x,apple\ny\nz");  // no final break: that would start an empty line
    }
    DialogSeam::preloadFileAnswer(path);
    QTest::mouseClick(child<QPushButton>("BitBtn4"), Qt::LeftButton);
    ASSERT_TRUE(DialogSeam::takeMessages().isEmpty());
    tick(child<QCheckBox>("CheckBox9"));
    child<QSpinBox>("SpinEdit1")->setValue(1);
    child<QSpinBox>("SpinEdit2")->setValue(2);
    child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    child<Pane>("SynEdit1")->setLines(itemsFromUtf8({"apple", "pear"}));
    const QStringList log = process();
    EXPECT_TRUE(log.contains(QStringLiteral("2 lines of b.csv have no field 2"))) << str(log.join(u'|'));
    EXPECT_EQ(pane("SynEditDuplicates"), Lines{"apple"});

    // Clearing the pane also has to drop the remembered file name. The text set afterwards by code
    // has none, so the log falls back to "file 2", and with one record the wording changes to the
    // singular.
    QTest::mouseClick(child<QPushButton>("BitBtn21"), Qt::LeftButton);
    child<Pane>("SynEdit2")->setLines(itemsFromUtf8({"y"}));
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    const QStringList cleared = process();
    EXPECT_TRUE(cleared.contains(QStringLiteral("1 line of file 2 has no field 2"))) << str(cleared.join(u'|'));
}

// ---- About, links, Exit -----------------------------------------------------------------------

TEST_F(MainWindowTest, AboutShowsVersionAndNotices) {
    showAndActivate();
    QTest::mouseClick(child<QPushButton>("BitBtn9"), Qt::LeftButton);
    const QList<ShownMessage> shown = DialogSeam::takeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, MessageKind::Information);
    EXPECT_EQ(str(shown[0].title), "Information");
    // The box's text uses carriage return and line feed as its line break. The six parts are the
    // title, a blank line, the rights line, another blank line and the two legal paragraphs, and
    // the indexes below depend on that layout.
    const QStringList lines = shown[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << str(shown[0].text);
    EXPECT_EQ(str(lines[0]), "Twinlex (Version 3.1)");
    EXPECT_EQ(str(lines[1]), "");
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Twinlex"))) << str(lines[2]);
    EXPECT_EQ(str(lines[3]), "");
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("[DISCLAIMER OF WARRANTIES]"))) << str(lines[4]);
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("[RESTRICTIONS]"))) << str(lines[5]);
    // Every line feed has to be part of a pair, so equal counts mean that none stands alone. Such
    // a lone line feed would not have been split above and would stay hidden inside a part.
    EXPECT_EQ(shown[0].text.count(u'\n'), shown[0].text.count(QStringLiteral("\r\n")))
        << "a line feed without its carriage return";
}

// The About box restates LICENSE: its rights line is the file's, and each legal paragraph
// quotes the licence rather than granting or forbidding anything of its own.
TEST_F(MainWindowTest, AboutAgreesWithTheLicenceFile) {
    QFile file(QStringLiteral(TWINLEX_SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << str(file.fileName());
    const QString licence = QString::fromUtf8(file.readAll());
    // simplified() turns each run of white space into one space, so a phrase is found even where
    // the file wraps it over two lines. The rights line is looked up in the unchanged text
    // instead, as it has to match a whole line exactly.
    const QString flatLicence = licence.simplified().toLower();

    showAndActivate();
    QTest::mouseClick(child<QPushButton>("BitBtn9"), Qt::LeftButton);
    const QList<ShownMessage> shown = DialogSeam::takeMessages();
    ASSERT_EQ(shown.size(), 1);
    const QStringList lines = shown[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << str(shown[0].text);

    EXPECT_EQ(str(lines[2]), "Copyright (c) 2026 The Twinlex developers");
    EXPECT_TRUE(licence.split(u'\n').contains(lines[2])) << "LICENSE names another holder";

    // The number is an index into the lines of the box, counted from 0: 4 is the warranty
    // paragraph and 5 the one about use. Each phrase has to occur in both texts, so a change of
    // wording in either one alone is noticed.
    const struct {
        int line;
        const char* phrase;  // in both texts, compared without case and line breaks
    } rows[] = {
        {4, "without warranty of any kind, express or implied"},
        {4, "authors or copyright holders be liable for any claim, damages or other liability"},
        {5, "MIT License"},
        {5, "use, copy, modify, merge, publish, distribute, sublicense"},
        {5, "copyright notice and"},
        {5, "permission notice"},
        {5, "included in all copies or substantial portions of"},
    };
    for (const auto& row : rows) {
        const QString phrase = QString::fromUtf8(row.phrase).toLower();
        EXPECT_TRUE(lines[row.line].toLower().contains(phrase))
            << "About line " << row.line << " lacks \"" << row.phrase << "\": " << str(lines[row.line]);
        EXPECT_TRUE(flatLicence.contains(phrase)) << "LICENSE lacks \"" << row.phrase << "\"";
    }
    // The word boundaries matter: "notice", which the paragraph is required to contain, begins
    // with "not" and would match without them.
    EXPECT_FALSE(lines[5].contains(QRegularExpression(QStringLiteral("\\b(not|nor|no)\\b"),
                                                      QRegularExpression::CaseInsensitiveOption)))
        << "the licence forbids nothing: " << str(lines[5]);
}

TEST_F(MainWindowTest, LinkButtonsOpenTheirAddresses) {
    const std::pair<const char*, const char*> rows[] = {
        {"BitBtn10", "https://twinlex.example/help/"},
        {"BitBtn11", "https://twinlex.example/"},
    };
    QList<QUrl> opened;
    // Catches the address instead of handing it to a browser. The lambda refers to the local list,
    // which is why TearDown takes it out again.
    setUrlOpener([&](const QUrl& url) { opened.append(url); });
    showAndActivate();
    for (const auto& [button, address] : rows) {
        opened.clear();
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        // Cleared before each click, the list shows that one click opens exactly one address.
        ASSERT_EQ(opened.size(), 1) << button;
        EXPECT_EQ(str(opened[0].toString()), address) << button;
    }
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, EscapeOnAControlActsAsExit) {
    const char* const controls[] = {"BitBtn3", "CheckBox4", "RadioButton1", "BitBtn9"};
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        // Esc closes the window, so each control needs a new one. It starts with the default focus
        // and settings, and no row depends on the one before.
        window_ = std::make_unique<TpairSift>();
        showAndActivate();
        // With this attribute Qt counts the window when it decides whether the last one has
        // closed, so closing it by Esc can end the application as Exit does.
        ASSERT_TRUE(window_->testAttribute(Qt::WA_QuitOnClose));
        auto* control = child<QWidget>(name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(window_->isVisible());
    }
}

TEST_F(MainWindowTest, EscapeInAPaneDoesNothing) {
    showAndActivate();
    auto* source = child<Pane>("SynEdit1");
    source->setLines(itemsFromUtf8({"keep me"}));
    source->setFocus();
    // The key is sent to the pane itself, which has to consume it: the same key on other controls
    // closes the window, as the test before this one shows.
    QTest::keyClick(source, Qt::Key_Escape);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(pane("SynEdit1"), (Lines{"keep me"}));
}

TEST_F(MainWindowTest, ExitClosesWithoutAQuestion) {
    showAndActivate();
    // A result that was never saved is put in place first, so that a question about losing it
    // would have a reason to appear and would show up among the recorded messages.
    child<Pane>("SynEditDuplicates")->setLines(itemsFromUtf8({"unsaved"}));
    QTest::mouseClick(child<QPushButton>("BitBtn19"), Qt::LeftButton);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
}

// ---- The documents folder ---------------------------------------------------------------------

TEST(MainWindowDocumentsFolder, DialogsStartInTheDocumentsFolderOnlyIfItExists) {
    // Uses no fixture, because the environment has to be changed before the window is built: a
    // window created in SetUp would already have chosen its folders.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "documents folder exists" : "no documents folder");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // On Linux, Qt reads the user's folder names from a file in the configuration directory.
        // Pointing that directory into the empty temporary home keeps the real user's settings
        // from moving the documents folder elsewhere.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        const QString documents = home.path() + QStringLiteral("/Documents");
        if (exists) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        const QString expected = exists ? documents : QString();
        // Confirms that the changed environment has taken effect. The path is the same whether or
        // not the folder exists, so the window has to test for the folder itself before using it.
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

        DialogSeam::setRecording(true);
        {
            // Kept in a block of its own so that the window is destroyed before the messages are
            // collected and recording is switched off.
            TpairSift window;
            EXPECT_EQ(str(window.findChild<FileDialog*>(QStringLiteral("OpenDialog1"))->initialFolder()), str(expected));
            EXPECT_EQ(str(window.findChild<FileDialog*>(QStringLiteral("SaveDialog1"))->initialFolder()), str(expected));
        }
        EXPECT_TRUE(DialogSeam::takeMessages().isEmpty());
        DialogSeam::setRecording(false);
        qputenv("HOME", oldHome);
        // qgetenv returns an empty array for a variable that is not set, so an empty saved value
        // is restored by removing the variable instead of defining it as empty.
        if (oldConfig.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig);
        }
    }
}

}  // namespace

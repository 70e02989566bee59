// The progress window, offscreen: driven by object name from inside its own modal event loop. It
// is built with a plain widget as its owner and a run session over recording panes; no main
// window is made here.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/AppIcon.h"
#include "ui/DataFiles.h"
#include "ui/Dialogs.h"
#include "ui/RunSession.h"
#include "ui/Unit1.h"

using twinlex::ItemList;
using twinlex::Page;
using twinlex::Source;
using twinlex::RunHost;
using twinlex::RunOptions;
using twinlex::RunOutcome;
using twinlex::RunStep;
using twinlex::Workspace;

namespace {

const std::string kCanceled = "Operation Canceled.";
const std::string kDone = "Done.";
const char* const kStrip1 = "Strip Internal Duplicates in File 1 (duplicates inside the file itself)...";
const char* const kStrip2 = "Strip Internal Duplicates in File 2 (duplicates inside the file itself)...";
const char* const kExcluded1 = "Preparing file 1 with duplicates excluded...";

// Table rows print as their name in failure messages.
template <class Row>
    requires requires(const Row& row) { row.name; }
// GoogleTest finds this through the namespace of the argument, so it must stay in the same
// namespace as the row types.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The window's components, found by object name as the main window's tests find theirs.
template <class W>
W* component(const TForm1* form, const char* name) {
    // Both the name and the type must match: a widget of the right name but another class counts
    // as missing.
    W* widget = form->findChild<W*>(QString::fromLatin1(name));
    if (widget == nullptr) ADD_FAILURE() << "no " << name << " in the progress window";
    return widget;
}
QPlainTextEdit* Memo1(const TForm1* form) { return component<QPlainTextEdit>(form, "Memo1"); }
QPushButton* BitBtn1(const TForm1* form) { return component<QPushButton>(form, "BitBtn1"); }
QLabel* Image1(const TForm1* form) { return component<QLabel>(form, "Image1"); }
QProgressBar* ProgressBar1(const TForm1* form) {
    return component<QProgressBar>(form, "ProgressBar1");
}
QLabel* Label1(const TForm1* form) { return component<QLabel>(form, "Label1"); }

std::vector<std::string> logOf(const TForm1* form) {
    const QString text = Memo1(form)->toPlainText();
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line, so an empty log is answered here with no
    // lines.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

long occurrences(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

std::string captionOf(const TForm1* form) { return BitBtn1(form)->text().toStdString(); }

// Read from the viewport, the child widget that covers the text and so decides which pointer is
// seen over it.
Qt::CursorShape logCursor(const TForm1* form) { return Memo1(form)->viewport()->cursor().shape(); }

ItemList items(std::initializer_list<const char16_t*> texts) {
    ItemList list;
    for (const char16_t* text : texts) list.append(text);
    return list;
}

ItemList itemsOfCount(std::size_t n) {
    ItemList list;
    for (std::size_t i = 0; i < n; ++i) list.append(u"item");
    return list;
}

// A run shaped like the engine's: steps with a log line and a cancellation point per item. It
// can act before a chosen point (counted from 1 over the whole run) and records where it saw
// the cancel.
struct ScriptStep {
    RunStep step;
    const char* message;  // nullptr: the step logs nothing (like the duplicates step)
    std::size_t items;
};

// Twenty points in all, numbered through: Strip1 has 1 to 5, Strip2 6 to 10, Duplicates 11 to 15
// and Excluded1 16 to 20. The cancel tests rely on these numbers.
const std::vector<ScriptStep> kScript = {
    {RunStep::Strip1, kStrip1, 5},
    {RunStep::Strip2, kStrip2, 5},
    {RunStep::Duplicates, nullptr, 5},
    {RunStep::Excluded1, kExcluded1, 5},
};

struct ScriptedRun {
    std::vector<ScriptStep> steps = kScript;
    std::function<void(std::size_t point)> beforePoint;
    std::function<void(Workspace&)> results;  // written when the run completes
    std::size_t points = 0;
    // Points count from 1, so 0 means that no cancel was seen.
    std::size_t cancelSeenAt = 0;

    RunOutcome operator()(Workspace& ws, const RunOptions&, RunHost& host) {
        for (const ScriptStep& s : steps) {
            // Logged before the first point of the step, so a cancel at that point still leaves
            // the line of its step in the log.
            if (s.message) host.appendLog(s.message);
            for (std::size_t i = 1; i <= s.items; ++i) {
                ++points;
                // Called before the cancellation point, so that a click posted here can be handled
                // in the event pass of that same point.
                if (beforePoint) beforePoint(points);
                if (host.cancellationPoint(s.step, i, s.items)) {
                    cancelSeenAt = points;
                    // Leaves at once: no results are written and "Done." is not logged.
                    return RunOutcome::Cancelled;
                }
            }
        }
        if (results) results(ws);
        host.appendLog("Done.");
        return RunOutcome::Completed;
    }
};

// Posts `action` so that it runs inside the run's next event processing, as user input would.
void post(QObject* context, std::function<void()> action) {
    // The queued connection puts the action in the event queue even when called from the same
    // thread, so it runs from the next event pass and not inside this call. Qt drops it if the
    // context object is destroyed first.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

void clickButton(TForm1* form) { QTest::mouseClick(BitBtn1(form), Qt::LeftButton); }

void pressEscapeOn(TForm1* form, QWidget* target) {
    target->setFocus(Qt::OtherFocusReason);
    // A failed assertion leaves only this helper, so the key is not sent to the wrong widget, but
    // the calling test goes on.
    ASSERT_EQ(form->focusWidget(), target) << "the focus did not move";
    QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
}

// The main window's side of a run, recorded: the pane effects in order, and the lists handed back.
struct RecordingPanes final : RunPanes {
    // Each call is kept as one line of text with the numeric value of its enum, such as "source 1
    // hidden" or "caret 1 at 3,2" with the column first, so that a whole run can be compared as a
    // list.
    std::vector<std::string> calls;
    Workspace taken;
    int takes = 0;

    void setSourceVisible(Source source, bool visible) override {
        calls.push_back("source " + std::to_string(static_cast<int>(source)) + (visible ? " shown" : " hidden"));
    }
    void setSourceCaret(Source source, twinlex::Caret caret) override {
        calls.push_back("caret " + std::to_string(static_cast<int>(source)) + " at " +
                        std::to_string(caret.column) + "," + std::to_string(caret.line));
    }
    void selectPage(Page page) override { calls.push_back("page " + std::to_string(static_cast<int>(page))); }
    void clearResults() override { calls.push_back("clear results"); }
    void takeResults(Workspace&& ws) override {
        calls.push_back("take results");
        // Counted apart from the calls, so that a second handover of the lists would show.
        ++takes;
        taken = std::move(ws);
    }
};

class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        makeWindow();
        main_->show();
    }

    // The owner hides and shows itself on the window's signals, as the main window does.
    void makeWindow() {
        // A test may call this twice. Replacing the owner deletes the old one together with the
        // form, its child, so the form, its connections and its clock must all be set up again
        // here.
        main_ = std::make_unique<QWidget>();
        main_->resize(856, 567);
        form_ = new TForm1(main_.get());
        QObject::connect(form_, &TForm1::aboutToRun, main_.get(), &QWidget::hide);
        QObject::connect(form_, &TForm1::closed, main_.get(), &QWidget::show);
        // Every cancellation point processes events unless a test slows the clock.
        useClockStep(TForm1::kEventIntervalMs);
    }

    // A clock that moves `step` ms each time it is read.
    void useClockStep(std::int64_t step) {
        // With a step of 5 the clock reads 5, 10, 15 and so on. The time itself is not set back,
        // so a clock put in later goes on from where the last one stood.
        clockStepMs_ = step;
        form_->setEventPump({[this] { return nowMs_ += clockStepMs_; },
                             [] { QCoreApplication::processEvents(); }});
    }

    void useScript(ScriptedRun& run) {
        // The script is held by reference: the test reads its counters after the run, and a copy
        // would keep them to itself. The script must therefore outlive the run, and as its
        // counters are not reset, a second run needs a fresh one.
        session_.setRunFunction([&run](Workspace& ws, const RunOptions& o, RunHost& h) { return run(ws, o, h); });
    }

    // Runs the window modally. `atEnd` runs inside the window's event loop once the run has
    // returned, with the window still open; it should close it. A window left open is closed
    // after a while so a failing test cannot hang.
    RunOutcome runWindow(std::function<void()> atEnd, const RunOptions& options = {}) {
        // The queued connection lets the code that ends the run finish first, so atEnd starts from
        // the event loop and may close the window itself.
        const auto ended = QObject::connect(form_, &TForm1::runEnded, form_, std::move(atEnd),
                                            Qt::QueuedConnection);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, form_, [this] {
            ADD_FAILURE() << "the progress window was left open";
            // Two clicks, because the first may only cancel a run that is still working. The
            // second then closes the window.
            clickButton(form_);
            clickButton(form_);
        });
        watchdog.start(30'000);
        // The session must have its sources and options before the window starts the run.
        session_.prepare(ws_, options);
        const RunOutcome outcome = form_->runModal(session_);
        // Without this, a second run in the same test would also call the atEnd of the first,
        // whose captured variables may be gone.
        QObject::disconnect(ended);
        return outcome;
    }

    std::unique_ptr<QWidget> main_;  // the owner
    // Owned by main_ as its Qt child, so it is not deleted here.
    TForm1* form_ = nullptr;
    RecordingPanes panes_;
    // Declared after panes_, which it refers to, so that it is built after them and destroyed
    // before them.
    RunSession session_{panes_};
    Workspace ws_;  // the sources of the next run
    std::int64_t nowMs_ = 0;
    std::int64_t clockStepMs_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(ProgressWindow, IsAToolWindowWithoutCaptionButtonsAlwaysOnTop) {
    const Qt::WindowFlags flags = form_->windowFlags();
    // The window type is a group of bits within the flags, so it is compared as a whole rather
    // than tested as a single flag.
    EXPECT_EQ(form_->windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it Qt adds its own buttons";
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    for (const Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                        Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                        Qt::WindowContextHelpButtonHint}) {
        EXPECT_FALSE(flags.testFlag(button)) << "caption button hint " << std::hex << button;
    }
    EXPECT_EQ(form_->windowTitle().toStdString(), "Processing Files...");
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form_->minimumSize(), QSize(423, 180));
    EXPECT_EQ(form_->maximumSize(), QSize(423, 180));
    EXPECT_EQ(form_->size(), QSize(423, 180));
    // Qt leaves windows without this attribute out of the count when it decides whether the last
    // window was closed. The test that runs inside exec() checks the effect.
    EXPECT_FALSE(form_->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(form_->font().pointSize(), 8);
}

struct Placement {
    const char* name;
    QRect rect;
};

TEST_F(ProgressWindow, ControlsSitWhereTheLayoutPutsThem) {
    const std::vector<Placement> rows = {
        {"Memo1", QRect(0, 0, 423, 131)},
        {"BitBtn1", QRect(160, 149, 107, 25)},
        {"Image1", QRect(399, 156, 24, 24)},
    };
    // Geometry is relative to the parent, and each rectangle is given as left, top, width and
    // height.
    for (const Placement& row : rows) {
        const auto* widget = form_->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(widget, nullptr) << row.name;
        EXPECT_EQ(widget->geometry(), row.rect) << row.name;
    }
    // The bar and the counts share the strip between the log and the button.
    for (const QWidget* strip : {static_cast<QWidget*>(ProgressBar1(form_)), static_cast<QWidget*>(Label1(form_))}) {
        // The log fills pixel rows 0 to 130 and the button starts at 149, which leaves rows 131 to
        // 148. The bottom of a QRect is its last row, hence 148 and not 149.
        EXPECT_GE(strip->geometry().top(), 131) << strip->objectName().toStdString();
        EXPECT_LE(strip->geometry().bottom(), 148) << strip->objectName().toStdString();
    }
    EXPECT_LE(ProgressBar1(form_)->height(), 8) << "the bar is thin";
}

TEST_F(ProgressWindow, LogIsAReadOnlyFramelessGrayPanelWithoutScrollBars) {
    const QPlainTextEdit* log = Memo1(form_);
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(128, 128, 128));
    EXPECT_EQ(log->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(BitBtn1(form_)->text().toStdString(), "Cancel");
}

TEST_F(ProgressWindow, TheLongestLogFitsWithoutScrolling) {
    // Words mode with every option logs nine step lines and "Done.".
    const int lineSpacing = Memo1(form_)->fontMetrics().lineSpacing();
    // Depends on the font of the machine: at 13 px ten lines take 130 of the 131 px, at 14 px they
    // would take 140 and the test has nothing to show.
    if (10 * lineSpacing > 131) GTEST_SKIP() << "this font's lines are " << lineSpacing << " px high";
    form_->show();
    for (int i = 1; i <= 10; ++i) form_->appendLog("a step...");
    QCoreApplication::processEvents();
    // The range of the bar is kept even though the bar itself is switched off. A maximum of 0
    // means that there is nothing to scroll to.
    EXPECT_EQ(Memo1(form_)->verticalScrollBar()->maximum(), 0) << "line spacing " << lineSpacing;
    form_->appendLog("one more");
    QCoreApplication::processEvents();
    EXPECT_GT(Memo1(form_)->verticalScrollBar()->maximum(), 0) << "an eleventh line needs scrolling";
    form_->hide();
}

TEST(AppIcon, HasEverySizeFrom16To256) {
    const QIcon icon = twinlexIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << size;
        EXPECT_TRUE(pixmap.hasAlphaChannel()) << size;
    }
    // The sizes above do not prove enough by themselves, since Qt scales a larger picture down to
    // the size asked for. The count shows that seven sizes are really held.
    EXPECT_EQ(icon.availableSizes().size(), 7);
}

TEST_F(ProgressWindow, TabMovesBetweenTheLogAndTheButton) {
    form_->show();
    Memo1(form_)->setFocus();
    // A text edit can take Tab as a character to insert, which would trap the keyboard in the log.
    QTest::keyClick(Memo1(form_), Qt::Key_Tab);
    EXPECT_EQ(form_->focusWidget(), BitBtn1(form_)) << "Tab from the log";
    QTest::keyClick(BitBtn1(form_), Qt::Key_Tab);
    EXPECT_EQ(form_->focusWidget(), Memo1(form_)) << "Tab from the button";
    // With two controls in the chain, going back from the first must wrap round to the last.
    QTest::keyClick(Memo1(form_), Qt::Key_Backtab);
    EXPECT_EQ(form_->focusWidget(), BitBtn1(form_)) << "Backtab from the log";
    form_->hide();
}

TEST_F(ProgressWindow, OpensCentredOverTheMainWindowWithTheFocusInTheLog) {
    main_->move(40, 30);
    ScriptedRun run;
    useScript(run);
    QPoint formCentre;
    QPoint mainCentre;
    QWidget* focus = nullptr;
    run.beforePoint = [&](std::size_t point) {
        if (point != 1) return;
        formCentre = form_->frameGeometry().center();
        // Asks the form for its own focus child, which does not depend on the window being the
        // active one.
        focus = form_->focusWidget();
    };
    // Read before the run, while the owner is still on screen; it hides itself when the run is
    // about to start.
    mainCentre = main_->frameGeometry().center();
    runWindow([&] { clickButton(form_); });
    // One pixel of difference is allowed for rounding: a width of 423 has no exact half.
    EXPECT_LE((formCentre - mainCentre).manhattanLength(), 1)
        << "form centre " << formCentre.x() << "," << formCentre.y() << " main centre "
        << mainCentre.x() << "," << mainCentre.y();
    EXPECT_EQ(focus, Memo1(form_));
}

// ---------------------------------------------------------------------------------------------
// Runs that complete

TEST_F(ProgressWindow, CompletedRunWithTheEngineEndsInTheFinishedState) {
    // No script is set, so the session uses the run function it came with. The two lists have b
    // and c in common, which gives the two duplicates expected below.
    ws_.SynEdit1 = items({u"a", u"b", u"c", u"a"});
    ws_.SynEdit2 = items({u"b", u"c", u"d"});
    const RunOptions options;
    // Checks inside a callback that is not called cannot fail, so the flag proves that they ran.
    bool checked = false;
    const RunOutcome outcome = runWindow([&] {
        checked = true;
        const std::vector<std::string> log = logOf(form_);
        // Leaves only the callback, without closing the window. The watchdog then ends the test.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), kDone);
        EXPECT_EQ(occurrences(log, kDone), 1);
        EXPECT_EQ(occurrences(log, kCanceled), 0);
        EXPECT_EQ(captionOf(form_), "OK");
        EXPECT_TRUE(Image1(form_)->isHidden());
        // An empty size besides being hidden: a later run must bring back both, which the test of
        // a fresh window checks.
        EXPECT_EQ(Image1(form_)->size(), QSize(0, 0));
        EXPECT_EQ(logCursor(form_), Qt::ArrowCursor);
        EXPECT_TRUE(ProgressBar1(form_)->isHidden());
        EXPECT_TRUE(Label1(form_)->isVisible());
        // The space after the 2 matters: it rules out 20 or more, and shows that further counts
        // follow.
        EXPECT_TRUE(Label1(form_)->text().startsWith(QStringLiteral("Duplicates: 2 "))) << Label1(form_)->text().toStdString();
        EXPECT_TRUE(main_->isHidden()) << "the main window stays hidden until the window closes";
        EXPECT_FALSE(form_->cancelRequested());
        // The panes have the run's results before the main window comes back.
        EXPECT_EQ(panes_.takes, 1);
        EXPECT_EQ(panes_.taken.SynEditDuplicates, items({u"b", u"c"}));
        clickButton(form_);
    }, options);
    EXPECT_TRUE(checked);
    EXPECT_EQ(outcome, RunOutcome::Completed);
    EXPECT_EQ(panes_.taken.SynEditDuplicates, items({u"b", u"c"}));
    EXPECT_TRUE(form_->isHidden());
    EXPECT_TRUE(main_->isVisible());
}

TEST_F(ProgressWindow, EveryRunStartsFromAFreshWindow) {
    // The first run is cancelled, so every control is in its end state when the second starts.
    ScriptedRun first;
    first.beforePoint = [&](std::size_t point) {
        // Cancelled at the second point of twenty, long before the end of the script.
        if (point == 2) post(form_, [this] { clickButton(form_); });
    };
    useScript(first);
    ASSERT_EQ(runWindow([&] { clickButton(form_); }), RunOutcome::Cancelled);

    ScriptedRun second;
    bool checked = false;
    second.beforePoint = [&](std::size_t point) {
        if (point != 1) return;
        checked = true;
        // The step line is logged before point 1, so exactly this one line is expected. Lines of
        // the first run would show up here.
        EXPECT_EQ(logOf(form_), std::vector<std::string>{kStrip1}) << "the log starts empty";
        EXPECT_EQ(captionOf(form_), "Cancel");
        EXPECT_FALSE(form_->cancelRequested());
        EXPECT_TRUE(form_->running());
        // isHidden looks at the widget alone, whereas isVisible would also need its window to be
        // on screen.
        EXPECT_FALSE(Image1(form_)->isHidden());
        EXPECT_EQ(Image1(form_)->size(), QSize(24, 24));
        EXPECT_EQ(logCursor(form_), Qt::WaitCursor);
        EXPECT_TRUE(Label1(form_)->isHidden());
        EXPECT_FALSE(ProgressBar1(form_)->isHidden());
        EXPECT_EQ(form_->focusWidget(), Memo1(form_));
        EXPECT_TRUE(main_->isHidden());
    };
    useScript(second);
    EXPECT_EQ(runWindow([&] { clickButton(form_); }), RunOutcome::Completed);
    EXPECT_TRUE(checked);
}

struct CountsCase {
    const char* name;
    bool excluded;
    bool joined;
    std::string expected;
};

class ResultCounts : public ProgressWindow, public ::testing::WithParamInterface<CountsCase> {};

TEST_P(ResultCounts, AreShownInTheWindowAndNotInTheLog) {
    const CountsCase& c = GetParam();
    ScriptedRun run;
    // All five lists are filled whatever the options say, so a count that is left out was left out
    // because of the option and not because its list was empty.
    run.results = [](Workspace& ws) {
        ws.SynEditDuplicates = itemsOfCount(2);
        ws.SynEditfile1noDuplicates = itemsOfCount(1);
        ws.SynEditfile2noDuplicates = itemsOfCount(3);
        ws.SynEditJoinedWithDupes = itemsOfCount(40);
        ws.SynEditJoinedWithNoDupes = itemsOfCount(5);
    };
    useScript(run);
    RunOptions options;
    options.buildExcluded = c.excluded;
    options.buildJoined = c.joined;
    std::string shown;
    runWindow([&] {
        // A hidden label is given a text of its own, so a failure tells it apart from a wrong
        // count.
        shown = Label1(form_)->isVisible() ? Label1(form_)->text().toStdString() : "(hidden)";
        // Four lines for four steps and the end: the duplicates step logs nothing, and the counts
        // must not appear here either.
        EXPECT_EQ(logOf(form_), (std::vector<std::string>{kStrip1, kStrip2, kExcluded1, kDone}));
        clickButton(form_);
    }, options);
    EXPECT_EQ(shown, c.expected);
}

// The row name becomes part of the test name, so it must be unique within its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, ResultCounts,
    ::testing::Values(
        CountsCase{"all", true, true, "Duplicates: 2 \u00B7 Excluded: 1, 3 \u00B7 Joined: 40, 5"},
        CountsCase{"no_excluded", false, true, "Duplicates: 2 \u00B7 Joined: 40, 5"},
        CountsCase{"no_joined", true, false, "Duplicates: 2 \u00B7 Excluded: 1, 3"},
        CountsCase{"duplicates_only", false, false, "Duplicates: 2"}),
    [](const auto& row) { return std::string(row.param.name); });

// Counts too wide for the strip are shortened until they fit; the tooltip keeps them exact.
TEST_F(ProgressWindow, BigResultCountsFitTheStrip) {
    ScriptedRun run;
    run.results = [](Workspace& ws) {
        // The sizes test rounding both ways: 668639 becomes 669K but 668323 becomes 668K, and
        // 1336962 becomes 1.34M.
        ws.SynEditDuplicates = itemsOfCount(705'169);
        ws.SynEditfile1noDuplicates = itemsOfCount(668'639);
        ws.SynEditfile2noDuplicates = itemsOfCount(668'323);
        ws.SynEditJoinedWithDupes = itemsOfCount(2'042'131);
        ws.SynEditJoinedWithNoDupes = itemsOfCount(1'336'962);
    };
    useScript(run);
    QString shown;
    QString tip;
    runWindow([&] {
        shown = Label1(form_)->text();
        tip = Label1(form_)->toolTip();
        clickButton(form_);
    });
    const QFontMetrics metrics = Label1(form_)->fontMetrics();
    const int room = Label1(form_)->contentsRect().width();
    const QString exact = QStringLiteral(
        "Duplicates: 705169 \u00B7 Excluded: 668639, 668323 \u00B7 Joined: 2042131, 1336962");
    const QString shortened =
        QStringLiteral("Duplicates: 705K \u00B7 Excluded: 669K, 668K \u00B7 Joined: 2.04M, 1.34M");
    EXPECT_EQ(shown.toStdString(),
              (metrics.horizontalAdvance(exact) <= room ? exact : shortened).toStdString());
    // Holds in both cases, whichever form of the text the font allowed.
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
    EXPECT_TRUE(tip.contains(QStringLiteral("Joined, duplicates once: 2042131"))) << tip.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Cancelling

struct CancelCase {
    const char* name;
    std::int64_t clockStepMs;  // events are processed once 12 ms have passed
    std::vector<std::size_t> clicksBefore;  // points before which a click is posted
    // Can be later than the click, when the throttle has put off the event pass that would handle
    // it.
    std::size_t seenAt;                      // the point that must report the cancel
    std::vector<std::string> log;
};

class Cancelling : public ProgressWindow, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, StopsAtTheNextCancellationPointAndWaitsForClose) {
    const CancelCase& c = GetParam();
    // Replaces the clock of the fixture, which lets events through at each reading, before the run
    // starts.
    useClockStep(c.clockStepMs);
    ScriptedRun run;
    run.beforePoint = [&](std::size_t point) {
        for (const std::size_t at : c.clicksBefore) {
            // Only queued here. With 15 ms per reading the same point processes events and reports
            // the cancel; with 5 ms the click lies in the queue until the clock has moved far
            // enough.
            if (at == point) post(form_, [this] { clickButton(form_); });
        }
    };
    useScript(run);
    bool checked = false;
    const RunOutcome outcome = runWindow([&] {
        checked = true;
        EXPECT_EQ(run.cancelSeenAt, c.seenAt);
        const std::vector<std::string> log = logOf(form_);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(occurrences(log, kCanceled), 1);
        EXPECT_EQ(occurrences(log, kDone), 0);
        EXPECT_EQ(captionOf(form_), "Close");
        EXPECT_TRUE(Image1(form_)->isHidden());
        EXPECT_EQ(logCursor(form_), Qt::ArrowCursor);
        EXPECT_TRUE(Label1(form_)->isHidden()) << "no counts for results a cancel cut short";
        EXPECT_TRUE(form_->isVisible()) << "a click during the run does not close the window";
        EXPECT_TRUE(main_->isHidden());
        EXPECT_TRUE(form_->cancelRequested());
        // Put off by one more turn of the event loop, so that a close left waiting from the click
        // during the run would have taken effect by then.
        post(form_, [&] {
            // Still open and unchanged on the next turn: the dropped close stays dropped.
            EXPECT_TRUE(form_->isVisible());
            EXPECT_TRUE(main_->isHidden());
            clickButton(form_);
        });
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(outcome, RunOutcome::Cancelled);
    // The log can still be read because closing only hides the form; the owner keeps it.
    EXPECT_EQ(occurrences(logOf(form_), kCanceled), 1) << "the closing click logs nothing";
    EXPECT_TRUE(form_->isHidden());
    EXPECT_TRUE(main_->isVisible());
}

// Point 13 is the third of the duplicates step, which has no line of its own, so its log holds
// just the two strip lines. The throttled rows read 15 ms at point 3 and 30 ms at point 6, so a
// click before point 4 is seen at 6.
INSTANTIATE_TEST_SUITE_P(
    Points, Cancelling,
    ::testing::Values(
        CancelCase{"first_item", 15, {1}, 1, {kStrip1, kCanceled}},
        CancelCase{"last_item_of_a_step", 15, {5}, 5, {kStrip1, kCanceled}},
        CancelCase{"first_item_of_the_next_step", 15, {6}, 6, {kStrip1, kStrip2, kCanceled}},
        CancelCase{"step_without_a_log_line", 15, {13}, 13, {kStrip1, kStrip2, kCanceled}},
        CancelCase{"very_last_item", 15, {20}, 20, {kStrip1, kStrip2, kExcluded1, kCanceled}},
        // Events wait for the throttle: with 5 ms per item they are processed at points 3, 6, ...
        CancelCase{"throttled_click_waits", 5, {4}, 6, {kStrip1, kStrip2, kCanceled}},
        CancelCase{"throttled_click_on_time", 5, {6}, 6, {kStrip1, kStrip2, kCanceled}}),
    [](const auto& row) { return std::string(row.param.name); });

// After Cancel the run may still take a while to return (freeing its lists, handing them over),
// processing events meanwhile. A click on "Close" then closes the window once it has returned,
// and logs nothing more.
struct WindDownCase {
    const char* name;
    bool sameEventPass;  // both clicks handled in one event pass: a double click on Cancel
};

class ClosingAfterCancel : public ProgressWindow, public ::testing::WithParamInterface<WindDownCase> {};

TEST_P(ClosingAfterCancel, OneClickOnCloseClosesWhileTheRunWindsDown) {
    const bool sameEventPass = GetParam().sameEventPass;
    // Written out instead of scripted, because this run must go on working after it has seen the
    // cancel.
    session_.setRunFunction([&](Workspace&, const RunOptions&, RunHost& host) {
        host.appendLog(kStrip1);
        for (std::size_t i = 1; i <= 1000; ++i) {
            // The fixture's clock processes events at each reading, so the click queued here ends
            // the loop long before its thousand items are through.
            if (i == 3) {
                post(form_, [this] { clickButton(form_); });
                // Both clicks are then in the queue before the next pass: the first cancels, and
                // the second already finds the button as Close.
                if (sameEventPass) post(form_, [this] { clickButton(form_); });
            }
            if (host.cancellationPoint(RunStep::Strip1, i, 1000)) break;
        }
        // Here the cancel is over and the loop has been left, so this click is a separate one on
        // Close. The keepAlive calls below give it event passes while the run has still not
        // returned.
        if (!sameEventPass) post(form_, [this] { clickButton(form_); });
        for (int k = 0; k < 5; ++k) host.keepAlive();
        return RunOutcome::Cancelled;
    });
    bool leftOpen = false;
    const RunOutcome outcome = runWindow([&] {
        leftOpen = form_->isVisible();
        // Closes a window that was wrongly left open, so the test fails at once instead of waiting
        // for the watchdog.
        if (leftOpen) clickButton(form_);
    });
    QCoreApplication::processEvents();  // a queued end check, if the window closed first
    EXPECT_FALSE(leftOpen) << "the click on Close was swallowed";
    EXPECT_EQ(outcome, RunOutcome::Cancelled);
    EXPECT_EQ(logOf(form_), (std::vector<std::string>{kStrip1, kCanceled}));
    EXPECT_TRUE(form_->isHidden());
    EXPECT_TRUE(main_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClosingAfterCancel,
                         ::testing::Values(WindDownCase{"double_click_on_cancel", true},
                                           WindDownCase{"click_while_winding_down", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressWindow, CancelledRunWithTheEngineEndsInTheCancelledState) {
    // Enough items that the engine is still working at the first event pass.
    for (int i = 0; i < 2000; ++i) {
        ws_.SynEdit1.append(QString::number(i).toStdU16String());
        ws_.SynEdit2.append(QString::number(i * 2).toStdU16String());
    }
    const RunOptions options;
    int passes = 0;
    // A clock that gains 15 ms per reading is past the 12 ms interval each time, so the number of
    // passes does not depend on the speed of the machine.
    form_->setEventPump({[this] { return nowMs_ += 15; },
                         [&] {
                             // Clicked directly, not posted, since this already runs inside an
                             // event pass of the window.
                             if (++passes == 3) clickButton(form_);
                             QCoreApplication::processEvents();
                         }});
    std::vector<std::string> log;
    const RunOutcome outcome = runWindow([&] {
        log = logOf(form_);
        EXPECT_EQ(captionOf(form_), "Close");
        clickButton(form_);
    }, options);
    EXPECT_EQ(outcome, RunOutcome::Cancelled);
    // The cancel falls in the first strip step, so neither the line of the second step nor "Done."
    // may follow.
    EXPECT_EQ(log, (std::vector<std::string>{"Checking for duplicates...", kStrip1, kCanceled}));
}

// ---------------------------------------------------------------------------------------------
// Esc, close requests and the button, during and after the run

enum class Request { Click, EscInLog, EscOnButton, Close, Reject, Accept };

// The Esc requests go through a real key press on the focused control. The last three call the
// form directly, as code or the window system might.
void make(TForm1* form, Request request) {
    switch (request) {
        case Request::Click: clickButton(form); break;
        case Request::EscInLog: pressEscapeOn(form, Memo1(form)); break;
        case Request::EscOnButton: pressEscapeOn(form, BitBtn1(form)); break;
        case Request::Close: form->close(); break;
        case Request::Reject: form->reject(); break;
        case Request::Accept: form->accept(); break;
    }
}

struct DuringRunCase {
    const char* name;
    Request request;
    bool cancels;
};

class DuringTheRun : public ProgressWindow, public ::testing::WithParamInterface<DuringRunCase> {};

TEST_P(DuringTheRun, RequestsCancelOrAreIgnoredButNeverClose) {
    const DuringRunCase& c = GetParam();
    ScriptedRun run;
    run.beforePoint = [&](std::size_t point) {
        // Queued at point 3 and handled in the pass of that point, which is why a request that
        // cancels must be seen at exactly 3.
        if (point == 3) post(form_, [&] { make(form_, c.request); });
    };
    useScript(run);
    std::vector<std::string> log;
    std::string caption;
    bool openAtEnd = false;
    const RunOutcome outcome = runWindow([&] {
        log = logOf(form_);
        caption = captionOf(form_);
        // Noted before the click that closes the window; afterwards it would say nothing about the
        // request.
        openAtEnd = form_->isVisible();
        clickButton(form_);
    });
    EXPECT_TRUE(openAtEnd);
    if (c.cancels) {
        EXPECT_EQ(outcome, RunOutcome::Cancelled);
        EXPECT_EQ(run.cancelSeenAt, 3u);
        EXPECT_EQ(log, (std::vector<std::string>{kStrip1, kCanceled}));
        EXPECT_EQ(caption, "Close");
    } else {
        EXPECT_EQ(outcome, RunOutcome::Completed);
        EXPECT_EQ(log.back(), kDone);
        EXPECT_EQ(occurrences(log, kCanceled), 0);
        EXPECT_EQ(caption, "OK");
    }
}

// Even accept cancels while the run is working. Esc in the log is the one request without effect,
// and that run goes on to "Done.".
INSTANTIATE_TEST_SUITE_P(
    Requests, DuringTheRun,
    ::testing::Values(DuringRunCase{"click", Request::Click, true},
                      DuringRunCase{"esc_in_the_log", Request::EscInLog, false},
                      DuringRunCase{"esc_on_the_button", Request::EscOnButton, true},
                      DuringRunCase{"close", Request::Close, true},
                      DuringRunCase{"reject", Request::Reject, true},
                      DuringRunCase{"accept", Request::Accept, true}),
    [](const auto& row) { return std::string(row.param.name); });

struct AfterRunCase {
    const char* name;
    bool cancelFirst;  // end in the cancelled state rather than the finished one
    Request request;
    bool closes;
};

class AfterTheRun : public ProgressWindow, public ::testing::WithParamInterface<AfterRunCase> {};

TEST_P(AfterTheRun, RequestsCloseTheWindowExceptEscInTheLog) {
    const AfterRunCase& c = GetParam();
    ScriptedRun run;
    run.beforePoint = [&](std::size_t point) {
        // Cancels at the second point, so the same requests can be tried on a window that says
        // Close instead of OK.
        if (c.cancelFirst && point == 2) post(form_, [this] { clickButton(form_); });
    };
    useScript(run);
    bool closedByRequest = false;
    std::vector<std::string> logBefore;
    runWindow([&] {
        logBefore = logOf(form_);
        // Esc in the log is tried first in every row: it must never act.
        pressEscapeOn(form_, Memo1(form_));
        EXPECT_TRUE(form_->isVisible()) << "Esc in the log closed the window";
        make(form_, c.request);
        // Read straight after the request: closing must have hidden the window by the time the
        // call returns.
        closedByRequest = form_->isHidden();
        // Needed for the rows with Esc in the log, which leave the window open. Without the click
        // they would wait for the watchdog.
        if (form_->isVisible()) clickButton(form_);
    });
    EXPECT_EQ(closedByRequest, c.closes);
    EXPECT_EQ(logOf(form_), logBefore) << "closing adds nothing to the log";
    EXPECT_TRUE(main_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AfterTheRun,
    ::testing::Values(AfterRunCase{"ok_click", false, Request::Click, true},
                      AfterRunCase{"ok_esc_in_the_log", false, Request::EscInLog, false},
                      AfterRunCase{"ok_esc_on_the_button", false, Request::EscOnButton, true},
                      AfterRunCase{"ok_close", false, Request::Close, true},
                      AfterRunCase{"ok_reject", false, Request::Reject, true},
                      AfterRunCase{"ok_accept", false, Request::Accept, true},
                      AfterRunCase{"close_click", true, Request::Click, true},
                      AfterRunCase{"close_esc_in_the_log", true, Request::EscInLog, false},
                      AfterRunCase{"close_esc_on_the_button", true, Request::EscOnButton, true},
                      AfterRunCase{"close_close", true, Request::Close, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressWindow, ClosingWhileTheMainWindowIsHiddenDoesNotQuitTheApplication) {
    // Quitting on the last window closed only happens inside QApplication::exec(), so the run
    // happens there too. A quit ends exec() with 0 before our exit code is posted.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    ScriptedRun run;
    useScript(run);
    int lastWindowClosed = 0;
    const auto watch = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastWindowClosed; });
    // An owner that was never shown has no native window for the dialog to belong to.
    makeWindow();
    useScript(run);
    // Started from the event loop, because exec() below must already be running when the window
    // closes.
    QTimer::singleShot(0, form_, [&] {
        runWindow([&] { clickButton(form_); });
        // Posted rather than called, so that a quit set off by the closing window gets its turn
        // first and shows as a different exit code.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(42); });
    });
    EXPECT_EQ(QCoreApplication::exec(), 42) << "closing the progress window quit the application";
    EXPECT_EQ(lastWindowClosed, 0);
    // The application object outlives this test, while the connected lambda refers to a local
    // counter.
    QObject::disconnect(watch);
}

// ---------------------------------------------------------------------------------------------
// The waiting picture

struct PictureCase {
    const char* name;
    QByteArray content;  // written as wait.gif; empty: no file at all
    bool loads;
};

// A 1 x 1 GIF in two frames.
const QByteArray kTinyGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21ff0b4e45545343415045322e300301000000"
    "21f90400050000002c0000000001000100000202440100"
    "21f90400050000002c00000000010001000002024c01003b");

class WaitingPicture : public ProgressWindow, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WaitingPicture, IsOptional) {
    const PictureCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wait.gif"));
    // The row without content leaves the path pointing at a file that does not exist.
    if (!c.content.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
    }
    form_->loadWaitingPicture(path);
    // A missing file and a file that is no picture end alike: the label has no movie.
    EXPECT_EQ(Image1(form_)->movie() != nullptr, c.loads);

    ScriptedRun run;
    bool shownRunning = false;
    bool animating = false;
    run.beforePoint = [&](std::size_t point) {
        if (point != 2) return;
        // Required in all rows: the area keeps its 24 x 24 place even when there is no movie to
        // show in it.
        shownRunning = Image1(form_)->isVisible() && Image1(form_)->size() == QSize(24, 24);
        animating = Image1(form_)->movie() && Image1(form_)->movie()->state() == QMovie::Running;
    };
    useScript(run);
    std::string caption;
    const RunOutcome outcome = runWindow([&] {
        caption = captionOf(form_);
        EXPECT_TRUE(Image1(form_)->isHidden());
        // Two of the three rows have no movie, so the pointer is tested first. Where there is one,
        // it must not go on running behind a hidden label.
        if (Image1(form_)->movie()) {
            EXPECT_NE(Image1(form_)->movie()->state(), QMovie::Running);
        }
        clickButton(form_);
    });
    EXPECT_EQ(outcome, RunOutcome::Completed);
    EXPECT_EQ(caption, "OK");
    EXPECT_TRUE(shownRunning) << "the picture area is shown while the run works";
    EXPECT_EQ(animating, c.loads);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaitingPicture,
    ::testing::Values(PictureCase{"missing", QByteArray(), false},
                      PictureCase{"not_a_picture", QByteArray("this is no GIF"), false},
                      PictureCase{"valid", kTinyGif, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Where the picture is looked for: beside the executable, else in the data folder of an installed
// tree (bin/ and share/twinlex/ side by side), else nowhere (the path beside, which fails).
struct LookupCase {
    const char* name;
    bool beside;
    bool installed;
    const char* found;  // relative to the tree's root
};

// Works on a temporary tree and needs no window, since the folder of the executable is passed in
// as an argument.
class WaitingPictureLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(WaitingPictureLookup, BesideTheExecutableFirstThenTheDataFolder) {
    const LookupCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir tree(root.path());
    ASSERT_TRUE(tree.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(tree.mkpath(QStringLiteral("share/twinlex")));
    // The assertions leave only this lambda. A file that could not be written is still reported as
    // a failure.
    const auto put = [&](const char* relative) {
        QFile file(tree.filePath(QString::fromUtf8(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(kTinyGif), kTinyGif.size());
    };
    if (c.beside) put("bin/wait.gif");
    if (c.installed) put("share/twinlex/wait.gif");

    const QString found = dataFilePath(tree.filePath(QStringLiteral("bin")), QStringLiteral("wait.gif"));
    // Cleaned before comparing, because a path built from the bin folder may reach the data folder
    // by way of "..".
    EXPECT_EQ(QDir::cleanPath(found).toStdString(),
              tree.filePath(QString::fromUtf8(c.found)).toStdString());
}

// The last row has no file at all and still expects the path beside the executable; loading from
// it is what then fails.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WaitingPictureLookup,
    ::testing::Values(LookupCase{"beside_only", true, false, "bin/wait.gif"},
                      LookupCase{"installed_only", false, true, "share/twinlex/wait.gif"},
                      LookupCase{"both_beside_wins", true, true, "bin/wait.gif"},
                      LookupCase{"neither", false, false, "bin/wait.gif"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Services for the run

struct ThrottleCase {
    const char* name;
    std::vector<std::pair<std::int64_t, int>> segments;  // (ms per call, calls)
    bool alternateKeepAlive;  // every other call is keepAlive(), which shares the throttle
    int expectedPasses;
    int expectedClockReads;
};

class EventThrottle : public ProgressWindow, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(EventThrottle, ProcessesEventsOnlyOnceTheIntervalHasPassed) {
    const ThrottleCase& c = GetParam();
    std::int64_t now = 0;
    int passes = 0;
    int reads = 0;
    // The comma counts the reading and then returns the time. The time moves only in the loop
    // below, not by being read, so passes and readings can be counted apart.
    form_->setEventPump({[&] { return ++reads, now; }, [&] { ++passes; }});
    // Starts the count afresh, so a reading made while the pump was put in does not count.
    reads = 0;
    int call = 0;
    for (const auto& [stepMs, calls] : c.segments) {
        for (int i = 1; i <= calls; ++i) {
            now += stepMs;
            // The call counter moves only in rows that alternate. There the even calls are
            // keepAlive and the odd ones cancellation points.
            if (c.alternateKeepAlive && ++call % 2 == 0) {
                form_->keepAlive();
            } else {
                // Nobody clicks here and the event pass is only a counter, so no point may report
                // a cancel.
                EXPECT_FALSE(form_->cancellationPoint(RunStep::Duplicates, std::size_t(i), std::size_t(calls)));
            }
        }
    }
    EXPECT_EQ(passes, c.expectedPasses);
    EXPECT_EQ(reads, c.expectedClockReads);
}

// The last row in numbers: the fast calls read the clock at 1, 3, 7 and 15. The reading at call 31
// finds 320 ms gone and passes events, and calls 32 to 35 each read and pass again, which makes 9
// readings and 5 passes.
INSTANTIATE_TEST_SUITE_P(
    Clocks, EventThrottle,
    ::testing::Values(
        ThrottleCase{"1ms_items", {{1, 100}}, false, 8, 100},  // passes at 12, 24, ... 96 ms
        ThrottleCase{"5ms_items", {{5, 10}}, false, 3, 10},    // 15, 30, 45 ms
        ThrottleCase{"11ms_items", {{11, 10}}, false, 5, 10},  // 22, 44, 66, 88, 110 ms
        ThrottleCase{"exactly_the_interval", {{TForm1::kEventIntervalMs, 10}}, false, 10, 10},
        ThrottleCase{"slow_items", {{40, 5}}, false, 5, 5},
        ThrottleCase{"keep_alive_shares_the_throttle", {{5, 10}}, true, 3, 10},
        // Fast items: the clock is read at calls 1, 3, 7, 15, 31, 63, 127, then every 64th.
        ThrottleCase{"fast_items_read_the_clock_less", {{0, 100}}, false, 0, 6},
        ThrottleCase{"fast_items_read_it_at_least_every_64th_call", {{0, 300}}, false, 0, 9},
        // After 15 fast calls the next read is at call 31; the slow items since then pass
        // events at once and bring back a read per call.
        ThrottleCase{"slow_items_after_fast_ones", {{0, 15}, {20, 20}}, false, 5, 9}),
    [](const auto& row) { return std::string(row.param.name); });

struct BarCase {
    const char* name;
    // Step, items done and items in all, in the order in which cancellationPoint takes them.
    std::vector<std::tuple<RunStep, std::size_t, std::size_t>> points;
    int expected;  // in thousandths
};

class StepProgress : public ProgressWindow, public ::testing::WithParamInterface<BarCase> {};

TEST_P(StepProgress, ShowsTheStepInHand) {
    const BarCase& c = GetParam();
    // Only the last point counts for the result: after 9 of 10 the bar stood at 900, and 1 of 4 in
    // the next step sets it back to 250.
    for (const auto& [step, done, total] : c.points) form_->cancellationPoint(step, done, total);
    EXPECT_EQ(ProgressBar1(form_)->value(), c.expected);
    EXPECT_EQ(ProgressBar1(form_)->maximum(), 1000);
}

// The empty step must not divide by its total of 0. The huge one has counts beyond a 32-bit
// integer, so the share has to be worked out in a wider type.
INSTANTIATE_TEST_SUITE_P(
    Points, StepProgress,
    ::testing::Values(BarCase{"half", {{RunStep::Strip1, 5, 10}}, 500},
                      BarCase{"all", {{RunStep::Strip1, 10, 10}}, 1000},
                      BarCase{"empty_step", {{RunStep::Strip1, 0, 0}}, 0},
                      BarCase{"next_step_starts_over", {{RunStep::Strip1, 9, 10}, {RunStep::Strip2, 1, 4}}, 250},
                      BarCase{"huge_lists", {{RunStep::Duplicates, 3'000'000'000, 4'000'000'000}}, 750}),
    [](const auto& row) { return std::string(row.param.name); });

// How a run ends, and what the window and the panes are left with.
enum class End { Completes, IsCancelled, Fails };

struct EndCase {
    const char* name;
    End end;
    RunOutcome outcome;
    const char* caption;
    std::vector<std::string> calls;  // the pane effects, in order
};

class RunEnd : public ProgressWindow, public ::testing::WithParamInterface<EndCase> {
protected:
    void SetUp() override {
        ProgressWindow::SetUp();
        // Messages are recorded while this is on, so the error of the failing row can be read back
        // by the test.
        DialogSeam::setRecording(true);
    }
    void TearDown() override {
        // Empties the record before recording stops, so a message left by a failed test does not
        // reach the next one.
        DialogSeam::takeMessages();
        DialogSeam::setRecording(false);
    }
};

TEST_P(RunEnd, HandsTheResultsToThePanesOnceWhileTheOwnerIsHidden) {
    const EndCase& c = GetParam();
    session_.setRunFunction([&](Workspace& ws, const RunOptions&, RunHost& host) {
        host.setSourceVisible(Source::One, false);
        host.setSourceCaret(Source::One, twinlex::Caret{3, 2});
        host.appendLog(kStrip1);
        // Written before the loop, so that all three ways of ending have something to hand over,
        // even if it is incomplete.
        ws.SynEditDuplicates = items({u"partial"});
        for (std::size_t i = 1; i <= 3; ++i) {
            // Thrown at the second item, after the pane effects and the log line, so the window
            // has a run under way to wind up.
            if (c.end == End::Fails && i == 2) throw std::length_error("Too many items");
            if (c.end == End::IsCancelled && i == 2) post(form_, [this] { clickButton(form_); });
            if (host.cancellationPoint(RunStep::Strip1, i, 3)) return RunOutcome::Cancelled;
        }
        // Reached only by the run that completes. In the other two the source is still hidden when
        // the results are taken.
        host.setSourceVisible(Source::One, true);
        host.selectPage(Page::Duplicates);
        host.appendLog(kDone);
        return RunOutcome::Completed;
    });
    // Starts at -1, a value no count can have, so a callback that did not run cannot pass for a
    // run without a handover.
    int takesAtEnd = -1;
    bool hiddenAtEnd = false;
    std::vector<std::string> callsAtEnd;
    const RunOutcome outcome = runWindow([&] {
        takesAtEnd = panes_.takes;
        hiddenAtEnd = main_->isHidden();
        callsAtEnd = panes_.calls;
        clickButton(form_);
    });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(takesAtEnd, 1) << "the results are in the panes as the run ends";
    EXPECT_TRUE(hiddenAtEnd);
    EXPECT_EQ(callsAtEnd, c.calls);
    // Counted again after the window has closed, since closing must not hand the lists over a
    // second time.
    EXPECT_EQ(panes_.takes, 1) << "and only then";
    EXPECT_EQ(panes_.taken.SynEditDuplicates, items({u"partial"}));
    EXPECT_EQ(captionOf(form_), c.caption);
    EXPECT_TRUE(main_->isVisible());

    const QList<ShownMessage> messages = DialogSeam::takeMessages();
    if (c.end == End::Fails) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].kind, MessageKind::Error);
        EXPECT_EQ(messages[0].title.toStdString(), "Twinlex");
        // The message of the exception has no full stop; the one at the end is added for the box.
        EXPECT_EQ(messages[0].text.toStdString(), "Too many items.");
        // A failure leaves the same mark as a cancel, although nobody pressed the button.
        EXPECT_TRUE(form_->cancelRequested());
    } else {
        EXPECT_TRUE(messages.isEmpty());
    }
}

// The results are cleared before the first effect of the run and taken after its last. The two
// runs cut short have the same list of calls.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnd,
    ::testing::Values(
        EndCase{"completes", End::Completes, RunOutcome::Completed, "OK",
                {"clear results", "source 1 hidden", "caret 1 at 3,2", "source 1 shown", "page 1",
                 "take results"}},
        EndCase{"is_cancelled", End::IsCancelled, RunOutcome::Cancelled, "Close",
                {"clear results", "source 1 hidden", "caret 1 at 3,2", "take results"}},
        // An error escaping the run is shown in the error box; the run ends as if cancelled.
        EndCase{"fails", End::Fails, RunOutcome::Cancelled, "Close",
                {"clear results", "source 1 hidden", "caret 1 at 3,2", "take results"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressWindow, LogTakesLinesAsUtf8) {
    form_->appendLog("Checking for duplicates...");
    // The two escaped bytes are one accented letter in UTF-8. Read as Latin-1 they would become
    // two characters and come back from the log as four bytes.
    form_->appendLog("caf\xC3\xA9");
    EXPECT_EQ(logOf(form_), (std::vector<std::string>{"Checking for duplicates...", "caf\xC3\xA9"}));
}

}  // namespace

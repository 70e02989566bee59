// Memory in the window: under a real address-space limit, Open, Process and a screen reader's
// questions fail as errors, and the program goes on with what it held; and what a cycle of Open
// and Process holds is given back by the next one.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/pane/Pane.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui_test_support.h"

namespace {

using namespace twinlex::uitest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space this process maps now.
std::size_t mappedBytes() {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Until destroyed, the process may map only `headroom` bytes more than it maps now: a bigger
// allocation fails as on a machine out of memory.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom) {
#if defined(__GLIBC__)
        // Free memory at the heap's top would add to the headroom.
        malloc_trim(0);
#endif
        ::getrlimit(RLIMIT_AS, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = mappedBytes() + headroom;
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit saved_{};
};

// Room for what the window needs besides the big lists: Qt starts painting threads (8 MB of stack
// each) and waits for them for good when it cannot. The heap may hold up to as much again freed
// but still mapped, so the lists that must fail take over twice this.
constexpr std::size_t kHeadroom = 64 << 20;

// `count` lines, the i-th "prefix<i>", in one shared text: cheap to make, and far bigger than the
// headroom.
twinlex::ItemList manyLines(std::size_t count, char16_t prefix) {
    auto text = std::make_shared<std::u16string>();
    std::vector<std::size_t> ends;
    ends.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        *text += prefix;
        *text += QString::number(i).toStdU16String();
        ends.push_back(text->size());
    }
    std::vector<twinlex::Item> items;
    items.reserve(count);
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        items.emplace_back(text->data() + start, end - start);
        start = end;
    }
    return twinlex::ItemList::adopt(std::move(text), std::move(items));
}

class WindowMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // A sanitizer's allocator ends the process instead of throwing std::bad_alloc, and keeps
        // freed memory apart for a while.
        if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator aborts on a failed allocation";
        ASSERT_TRUE(dir_.isValid());
        DialogSeam::setRecording(true);
        window_ = std::make_unique<TpairSift>();
        window_->show();
        // As with a screen reader running: the panes tell it of every change.
        QAccessible::setActive(true);
    }
    void TearDown() override {
        QAccessible::setActive(false);
        window_.reset();
        DialogSeam::setRecording(false);
    }

    template <class T>
    T* find(const char* name) const {
        for (T* child : window_->findChildren<T*>(QString::fromLatin1(name))) {
            if (child->window() == window_.get()) return child;
        }
        ADD_FAILURE() << "no component " << name;
        return nullptr;
    }
    Pane* pane(const char* name) const { return find<Pane>(name); }
    std::string title(const char* box) const { return str(find<QGroupBox>(box)->title()); }

    // Whatever is due to paint is painted before the limit.
    static void settle() { QCoreApplication::processEvents(); }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const ShownMessage& m : DialogSeam::takeMessages()) texts.push_back(str(m.text));
        return texts;
    }

    // A screen reader's question: the whole text's length.
    static int characterCount(Pane* pane) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
        return accessible && accessible->textInterface() ? accessible->textInterface()->characterCount() : -1;
    }

    // Clicks "Process Files  >>"; inside the progress window, `whileRunning` at the first event
    // pass of the run, and `atEnd` once the run has ended (OK or Close), then its button.
    // Returns the log.
    QStringList process(const std::function<void()>& whileRunning = {},
                        const std::function<void()>& atEnd = {}) {
        TForm1* progress = window_->progressWindow();
        QStringList log;
        QTimer driver;
        driver.setInterval(1);
        int ticks = 0;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!progress->isVisible()) return;
            auto* button = progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
            if (button->text() == QStringLiteral("Cancel") && ++ticks < 60000) {
                if (ticks == 1 && whileRunning) whileRunning();
                return;
            }
            log = progress->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n');
            if (atEnd) atEnd();
            button->click();
        });
        driver.start();
        QTest::mouseClick(find<QPushButton>("BitBtn3"), Qt::LeftButton);
        driver.stop();
        return log;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TpairSift> window_;
};

class OutOfMemory : public WindowMemory {};
class MemoryOverCycles : public WindowMemory {};

// A failed Open leaves the pane, its captions and its memory as they were.
TEST_F(OutOfMemory, OpenChangesNothing) {
    const QString small = file(QStringLiteral("small.txt"), "a\nb\n");
    QByteArray big;
    for (int i = 0; i < 4'000'000; ++i) big += "line " + QByteArray::number(i) + '\n';
    const QString bigFile = file(QStringLiteral("big.txt"), big);
    DialogSeam::preloadFileAnswer(small);
    QTest::mouseClick(find<QPushButton>("BitBtn4"), Qt::LeftButton);
    const std::string caption = title("SourceFile2");
    ASSERT_EQ(caption, "Source File 2: " + str(small));

    DialogSeam::preloadFileAnswer(bigFile);
    settle();
    const std::size_t before = mappedBytes();
    {
        const AddressSpaceLimit limit(kHeadroom);
        QTest::mouseClick(find<QPushButton>("BitBtn4"), Qt::LeftButton);
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"Out of memory."});
    EXPECT_EQ(linesOf(pane("SynEdit2")->lines()), (Lines{"a", "b", ""}));
    EXPECT_EQ(title("SourceFile2"), caption);
    EXPECT_LE(mappedBytes(), before + kHeadroom) << "what the failed Open read is still held";
}

// New lines that a screen reader cannot be told of still take the pane whole, and its questions
// get empty answers until there is memory again.
// A reader's small questions about a huge pane need little memory (the starts of every 256th
// line); one that cannot get its memory (the whole text as one value) answers empty, and the
// program goes on.
TEST_F(OutOfMemory, ScreenReaderQuestionsAnswerEmpty) {
    Pane* joined = pane("SynEditJoinedWithDupes");
    const twinlex::ItemList lines = manyLines(16'000'000, u'x');
    long long units = -1;
    for (const twinlex::Item line : lines.items()) units += static_cast<long long>(line.size()) + 1;
    std::u16string first;
    for (std::size_t i = 0; first.size() < 10; ++i) first += lines.get(i).toU16() + u"\n";
    first.resize(10);
    settle();
    {
        const AddressSpaceLimit limit(kHeadroom);
        joined->setLines(lines);
        EXPECT_EQ(joined->lineCount(), 16'000'000u);
        EXPECT_EQ(characterCount(joined), units);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(joined);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(str(accessible->textInterface()->text(0, 10)), str(qs(first)));
        // Its whole text would take more than twice the headroom.
        EXPECT_EQ(accessible->text(QAccessible::Value), QString());
    }
}

// A run that cannot get its memory reports it as every command does, never logs "Done.", leaves
// the panes as a cancel would, and the next run works.
TEST_F(OutOfMemory, ProcessFailsAndTheNextRunWorks) {
    // Nothing in common: the joined results hold all 10M items each.
    pane("SynEdit1")->setLines(manyLines(5'000'000, u'a'));
    pane("SynEdit2")->setLines(manyLines(5'000'000, u'b'));
    QStringList log;
    std::string caption;
    int count = -1;
    // From the run's first event pass on: each joined result alone takes 160 MB.
    std::unique_ptr<AddressSpaceLimit> limit;
    log = process([&] { limit = std::make_unique<AddressSpaceLimit>(kHeadroom); },
                  [&] {
                      caption = str(window_->progressWindow()
                                        ->findChild<QPushButton*>(QStringLiteral("BitBtn1"))
                                        ->text());
                      count = characterCount(pane("SynEditJoinedWithDupes"));
                      limit.reset();
                  });
    limit.reset();
    EXPECT_EQ(messages(), std::vector<std::string>{"Out of memory."});
    EXPECT_FALSE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
    EXPECT_EQ(caption, "Close");
    EXPECT_GE(count, 0);
    EXPECT_FALSE(window_->progressWindow()->isVisible()) << "one click closes it";
    EXPECT_TRUE(window_->isVisible());

    log = process();
    EXPECT_TRUE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
    EXPECT_EQ(pane("SynEditJoinedWithNoDupes")->lineCount(), 10'000'000u);
    EXPECT_TRUE(messages().empty());
}

// The anonymous memory this process holds now.
std::size_t anonymousBytes() {
    std::size_t kB = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "RssAnon: %zu kB", &kB) == 1) break;
        }
        std::fclose(status);
    }
    return kB << 10;
}

// Files of lines of 40,000 units and more, of new lengths each time, opened and processed again
// and again: once the first cycles have set up what the window keeps, the cycles hold no more.
TEST_F(MemoryOverCycles, LongLinesOpenedAndProcessed) {
    constexpr int kCycles = 20;
    constexpr int kSettled = 5;
    constexpr std::size_t kLines = 600;
    // Trimmed lines are parts of the lines, and runs of spaces make key texts of their own.
    find<QCheckBox>("CheckBox5")->setChecked(true);
    find<QCheckBox>("CheckBox8")->setChecked(true);
    std::vector<std::size_t> held;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Half the lines of each file are in the other; each line's length is new each cycle,
        // and the files' sizes all but the same.
        auto text = [&](std::size_t first) {
            QByteArray bytes;
            for (std::size_t i = first; i < first + kLines; ++i) {
                const QByteArray head = ' ' + QByteArray::number(qulonglong(i)) + "  ";
                const auto width = qsizetype(40'000 + i * kCycles + std::size_t(cycle));
                bytes += head + QByteArray(width - head.size() - 1, char('a' + i % 26)) + " \n";
            }
            return bytes;
        };
        DialogSeam::preloadFileAnswer(file(QStringLiteral("one.txt"), text(0)));
        QTest::mouseClick(find<QPushButton>("BitBtn1"), Qt::LeftButton);
        DialogSeam::preloadFileAnswer(file(QStringLiteral("two.txt"), text(kLines / 2)));
        QTest::mouseClick(find<QPushButton>("BitBtn4"), Qt::LeftButton);
        const QStringList log = process();
        ASSERT_TRUE(log.contains(QStringLiteral("Done."))) << str(log.join(u'|'));
        ASSERT_EQ(pane("SynEditJoinedWithDupes")->lineCount(), kLines * 3 / 2 + 1);
        settle();
#if defined(__GLIBC__)
        // Freed memory the heap still maps is no one's.
        malloc_trim(0);
#endif
        held.push_back(anonymousBytes());
    }
    EXPECT_TRUE(messages().empty());
    std::string kB;
    for (const std::size_t bytes : held) {
        kB += ' ';
        kB += std::to_string(bytes >> 10);
    }
    EXPECT_LE(held.back(), held[kSettled - 1] + (std::size_t{1} << 20)) << "kB held after each cycle:" << kB;
}

}  // namespace

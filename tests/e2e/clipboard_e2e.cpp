// Twinlex on a real X server that this test starts itself, with xclip as the program on the other
// end of the clipboard: xclip offers two lists, Twinlex pastes them, runs with the default
// options and copies its duplicates, and xclip reads them back.
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/pane/Pane.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// Starts Xvfb on a display number it finds free itself (-displayfd), which also tells when it is
// ready, so parallel test runs never race for a number. Dies with this process.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string writeFd = std::to_string(fds[1]);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            if (std::getenv("TWINLEX_E2E_XVFB_LOG") == nullptr) ::dup2(devNull, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", writeFd.c_str(), "-nolisten", "tcp",
                     "-noreset", "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        const std::string number = readDisplayNumber(fds[0]);
        ::close(fds[0]);
        ASSERT_FALSE(number.empty())
            << "Xvfb did not start (is it installed? scripts/install-deps.sh installs it; set "
               "TWINLEX_E2E_XVFB_LOG=1 to see its messages)";
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        app_ = new QApplication(argc_, argv_);
    }

    void TearDown() override {
        delete app_;  // before the server goes, or Qt sees a broken connection
        app_ = nullptr;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    static const std::string& display() { return display_; }

private:
    // The number Xvfb writes once it accepts connections; empty if it exits or takes too long.
    static std::string readDisplayNumber(int fd) {
        std::string number;
        const QDeadlineTimer deadline(20000);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return {};
            char c = 0;
            if (::read(fd, &c, 1) != 1) return {};
            if (c == '\n') return number;
            number += c;
        }
    }

    pid_t pid_ = -1;
    QApplication* app_ = nullptr;
    static inline std::string display_;
    static inline int argc_ = 1;
    static inline char name_[] = "e2e_clipboard_tests";
    static inline char* argv_[] = {name_, nullptr};
};

::testing::Environment* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

// xclip in the foreground, killed when the test ends (it serves its selection until then).
class Xclip {
public:
    ~Xclip() {
        for (QProcess* p : processes_) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    // Offers `text` as the clipboard's text, as another program would.
    void offer(const QByteArray& text) {
        QProcess* p = start({QStringLiteral("-selection"), QStringLiteral("clipboard"),
                             QStringLiteral("-quiet"), QStringLiteral("-i")});
        p->write(text);
        p->closeWriteChannel();
    }

    // What another program reads from the clipboard. Runs the event loop meanwhile: this process
    // owns the selection and must answer xclip's request.
    QByteArray read(const QString& target = {}) {
        QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                         QStringLiteral("-o")};
        if (!target.isEmpty()) args << QStringLiteral("-t") << target;
        QProcess* p = start(args);
        QEventLoop loop;
        QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        if (p->state() != QProcess::NotRunning) loop.exec();
        EXPECT_EQ(p->state(), QProcess::NotRunning) << "xclip -o did not finish";
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        return p->readAllStandardOutput();
    }

private:
    QProcess* start(const QStringList& args) {
        auto* p = new QProcess;
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        p->start(QStringLiteral("xclip"), args);
        EXPECT_TRUE(p->waitForStarted(5000))
            << "xclip did not start: " << p->errorString().toStdString();
        processes_.push_back(p);
        return p;
    }
    std::vector<QProcess*> processes_;
};

// Waits until this process sees `text` as the clipboard's text (the other program has taken it).
bool clipboardShows(const QString& text) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QGuiApplication::clipboard()->text() == text) return true;
        QTest::qWait(20);
    }
    return false;
}

std::vector<std::string> linesOf(const Pane* pane) {
    std::vector<std::string> out;
    const twinlex::ItemList lines = pane->lines();
    for (const auto item : lines.items()) {
        out.push_back(QString::fromStdU16String(item.toU16()).toStdString());
    }
    return out;
}

// Clicks the progress window's button once the run is done, from inside its modal loop.
class ProgressCloser : public QObject {
public:
    explicit ProgressCloser(TForm1* form)
        : form_(form), button_(form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!form_->isVisible()) return;
            const QString caption = button_->text();
            if (caption == QStringLiteral("OK") || deadline_.hasExpired()) {
                lastCaption_ = caption;
                button_->click();
            }
        });
        timer_.start(20);
    }
    QString lastCaption() const { return lastCaption_; }

private:
    TForm1* form_;
    QPushButton* button_;
    QTimer timer_;
    QDeadlineTimer deadline_{60000};
    QString lastCaption_;
};

TEST(ClipboardEndToEnd, PasteTwoListsRunAndCopyTheDuplicatesToAnotherProgram) {
    ASSERT_EQ(qgetenv("DISPLAY").toStdString(), XServer::display());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TpairSift window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto button = [&](const char* name) {
        for (auto* b : window.findChildren<QPushButton*>(QString::fromLatin1(name))) {
            if (b->window() == &window) return b;
        }
        ADD_FAILURE() << "no button " << name;
        return static_cast<QPushButton*>(nullptr);
    };
    auto pane = [&](const char* name) {
        return window.findChild<Pane*>(QString::fromLatin1(name));
    };
    Xclip xclip;

    const QByteArray list1 = "apple\nBanana\ncherry\napple\nZürich\n東京\n";
    const QByteArray list2 = "banana\n東京\ncherry\nelder\napple\n";
    xclip.offer(list1);
    ASSERT_TRUE(clipboardShows(QString::fromUtf8(list1)));
    button("BitBtn12")->click();
    EXPECT_EQ(linesOf(pane("SynEdit1")),
              (std::vector<std::string>{"apple", "Banana", "cherry", "apple", "Zürich", "東京", ""}));
    xclip.offer(list2);
    ASSERT_TRUE(clipboardShows(QString::fromUtf8(list2)));
    button("BitBtn13")->click();
    EXPECT_EQ(linesOf(pane("SynEdit2")),
              (std::vector<std::string>{"banana", "東京", "cherry", "elder", "apple", ""}));
    EXPECT_EQ(window.findChild<QGroupBox*>(QStringLiteral("SourceFile2"))->title().toStdString(),
              "Source File 2: ");

    {
        ProgressCloser closer(window.progressWindow());
        button("BitBtn3")->click();  // returns when the progress window is closed
        EXPECT_EQ(closer.lastCaption().toStdString(), "OK");
    }
    // Internal repeats stripped (last one kept), case kept, list-1 order, the empty last lines
    // are an item of both.
    EXPECT_EQ(linesOf(pane("SynEditDuplicates")),
              (std::vector<std::string>{"cherry", "apple", "東京", ""}));

    button("BitBtn14")->click();
    EXPECT_EQ(xclip.read().toStdString(), "cherry\r\napple\r\n東京\r\n");
    const QByteArray targets = xclip.read(QStringLiteral("TARGETS"));
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("application/x-twinlex-block-mode")) << targets.toStdString();
}

}  // namespace

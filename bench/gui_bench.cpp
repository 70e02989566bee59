// GUI timing benchmark (not a test), on the offscreen platform: two generated sources are
// written to files and opened with "Open File" and "Open", then "Process Files  >>" is clicked
// at once; from the click to the Duplicates page painted, with default options. Beside it,
// twinlex-cli -q on the same two files (counts only, loading included), just before each of the
// window's runs, with its peak memory. Prints the phases, the longest gap between two
// event-processing turns during the run, and the window's peak memory.
//
// Then, for each CANCEL-MS given, a run cancelled that long after its start: how soon "Close"
// shows, how long the run takes to return (freeing, handing its lists over), and when one click
// on "Close", made as soon as it shows, has closed the window.
//
// With --real-dialog the sources are opened through the real Open dialog, a name typed into it
// as a user types one, instead of the dialog seam. bench/gui-real.sh runs it that way in a real
// window under Xvfb, with a screen reader's accessibility bridge on and off.
//
//   bench_gui [--real-dialog] [lines-per-source [runs [CANCEL-MS ...]]]  (defaults: 1000000 2)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/ItemText.h"
#include "engine/ItemList.h"
#include "ui/pane/Pane.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Item number `id`: 5 to 30 letters and digits, the same text for the same id in both lists.
// The first four characters spell the id, so two ids (below 62^4) never give the same item.
void itemText(std::uint64_t id, std::u16string& out) {
    static constexpr char16_t kAlphabet[] =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t state = id * 0x2545F4914F6CDD1DULL + 1;
    const std::size_t length = 5 + splitmix(state) % 26;
    out.clear();
    for (std::uint64_t rest = id; out.size() < 4; rest /= 62) out.push_back(kAlphabet[rest % 62]);
    while (out.size() < length) out.push_back(kAlphabet[splitmix(state) % 62]);
}

// `lines` items: 90% distinct, half of those shared with the other list (ids 0 to shared - 1),
// the rest its own (from ownFirst); 10% repeats of its distinct items; shuffled.
twinlex::ItemList makeSource(std::size_t lines, std::uint64_t shared, std::uint64_t ownFirst,
                             std::uint64_t seed) {
    const std::size_t distinct = lines - lines / 10;
    std::vector<std::uint64_t> ids;
    ids.reserve(lines);
    for (std::uint64_t i = 0; i < shared; ++i) ids.push_back(i);
    for (std::uint64_t i = 0; ids.size() < distinct; ++i) ids.push_back(ownFirst + i);
    std::mt19937_64 random(seed);
    while (ids.size() < lines) ids.push_back(ids[random() % distinct]);
    std::shuffle(ids.begin(), ids.end(), random);

    twinlex::ItemList list;
    list.reserve(lines);
    std::u16string text;
    for (const std::uint64_t id : ids) {
        itemText(id, text);
        list.append(text);
    }
    return list;
}

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// Writes the two sources as UTF-8 files, one line each and LF between lines. Run in a child
// process, so the window's process never holds the generated lists.
int writeSources(const QString& folder, std::size_t lines) {
    const std::uint64_t distinct = lines - lines / 10;
    const std::uint64_t shared = distinct / 2;
    for (int n = 1; n <= 2; ++n) {
        const twinlex::ItemList list =
            makeSource(lines, shared, n == 1 ? shared : shared + distinct, std::uint64_t(n));
        QByteArray bytes;
        for (std::size_t i = 0; i < list.count(); ++i) {
            if (i > 0) bytes.append('\n');
            const twinlex::Item item = list.get(i);
            bytes.append(toQString(item).toUtf8());
        }
        QFile file(QDir(folder).filePath(QStringLiteral("source%1.txt").arg(n)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
    }
    return 0;
}

// twinlex-cli -q on the two files: wall time in ms and peak memory in MiB, by /usr/bin/time.
struct CliFigures {
    double ms = -1;
    double peakMiB = -1;
};
CliFigures runCli(const QString& folder) {
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/twinlex-cli");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/time"),
                  {QStringLiteral("-f"), QStringLiteral("TIME %e %M"), cli, QStringLiteral("-q"),
                   QDir(folder).filePath(QStringLiteral("source1.txt")),
                   QDir(folder).filePath(QStringLiteral("source2.txt"))});
    if (!process.waitForFinished(600'000)) return {};
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("TIME ")) continue;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3) break;
        return {parts[1].toDouble() * 1000, parts[2].toDouble() / 1024};
    }
    return {};
}

double peakRssMiB() {
#if defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return -1;
#endif
}

// Events are processed about every 15 ms during a run; a gap much longer than that is a pause the user
// feels (a click on Cancel answered late).
constexpr std::int64_t kGapGoalNs = 20'000'000;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == "--write")
        return writeSources(QString::fromLocal8Bit(argv[2]), std::strtoull(argv[3], nullptr, 10));
    QApplication app(argc, argv);
    const bool realDialog = argc > 1 && std::string(argv[1]) == "--real-dialog";
    if (realDialog) {
        --argc;
        ++argv;
    }
    const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 2;
    std::vector<std::int64_t> cancelDelaysMs;
    for (int i = 3; i < argc; ++i) cancelDelaysMs.push_back(std::atoll(argv[i]));
    QTemporaryDir folder;
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write"), folder.path(), QString::number(lines)}) != 0) {
        std::printf("FAILED: could not write the sources\n");
        return 1;
    }
    // The machine's pace drifts by a factor of two within minutes, so each window run is
    // compared with a twinlex-cli run just before it.
    double cliPeakMiB = -1;
    std::vector<double> ratios;

    TpairSift window;
    // Components by object name, as the tests find them.
    const auto button = [&](const char* name) {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    };
    const auto pane = [&](const char* name) { return window.findChild<Pane*>(QString::fromLatin1(name)); };
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    window.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const double idlePeak = peakRssMiB();
    const double inputMiB =
        double(QFileInfo(QDir(folder.path()).filePath(QStringLiteral("source1.txt"))).size() +
               QFileInfo(QDir(folder.path()).filePath(QStringLiteral("source2.txt"))).size()) /
        1048576.0;
    // Opens a source through its Open button: the seam answers, or the real dialog is given the
    // name as a user types it.
    // The time from the answer to the loaded pane, without the dialog's own.
    std::int64_t loadingNs = 0;
    const auto open = [&](const char* openButton, const QString& path) {
        QElapsedTimer loading;
        if (!realDialog) {
            DialogSeam::preloadFileAnswer(path);
            loading.start();
            button(openButton)->click();
            loadingNs += loading.nsecsElapsed();
            return;
        }
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            answer.stop();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");  // ends its exec() once this returns
            loading.start();
        });
        answer.start(10);
        button(openButton)->click();
        loadingNs += loading.nsecsElapsed();
    };
    DialogSeam::setRecording(!realDialog);
    QElapsedTimer opening;
    opening.start();
    open("BitBtn1", QDir(folder.path()).filePath(QStringLiteral("source1.txt")));
    open("BitBtn4", QDir(folder.path()).filePath(QStringLiteral("source2.txt")));
    DialogSeam::setRecording(true);
    std::printf("open both: %zu + %zu lines, %.0f ms, peak memory so far %.0f MiB\n",
                pane("SynEdit1")->lineCount(), pane("SynEdit2")->lineCount(),
                static_cast<double>(opening.elapsed()), peakRssMiB());
    std::printf("  reading both, from the answer on: %.0f ms, %.0f MB/s\n", double(loadingNs) / 1e6,
                inputMiB * 1048576.0 / (double(loadingNs) / 1e9) / 1e6);

    TForm1* progress = window.progressWindow();
    auto* okButton = progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    const auto* log = progress->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QWidget* duplicatesView = pane("SynEditDuplicates")->viewport();

    // One run's figures, in nanoseconds since the click (-1: not seen).
    struct Figures {
        std::int64_t progressShown = -1, okSeen = -1, progressHidden = -1, mainShown = -1,
                     painted = -1, lastTick = -1, maxGap = 0, maxGapAt = 0;
        long ticks = 0;
        bool measuring = false;
        QString lastLog;
        std::vector<std::pair<std::int64_t, QString>> longGaps;  // over the goal: length, log line before
    } f;
    QElapsedTimer clock;
    QEventLoop loop;

    // Ticks every 2 ms whenever events are processed: the gaps between ticks are the pauses the
    // user would feel. It also clicks "OK" as soon as the run shows it.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!f.measuring) return;
        const std::int64_t now = clock.nsecsElapsed();
        if (now - f.lastTick > f.maxGap) {
            f.maxGap = now - f.lastTick;
            f.maxGapAt = f.lastTick;
        }
        if (now - f.lastTick > kGapGoalNs) f.longGaps.emplace_back(now - f.lastTick, f.lastLog);
        f.lastLog = log->document()->lastBlock().text();
        f.lastTick = now;
        ++f.ticks;
        if (f.okSeen < 0 && progress->isVisible() && okButton->text() == QStringLiteral("OK")) {
            f.okSeen = now;
            okButton->click();
        }
    });

    // Where the time after "OK" goes: the progress window hides, the main window shows, the
    // Duplicates pane paints.
    struct Watch : QObject {
        std::function<void(QObject*, QEvent::Type)> seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            seen(watched, event->type());
            return false;
        }
    } watch;
    watch.seen = [&](QObject* watched, QEvent::Type type) {
        if (!f.measuring) return;
        const std::int64_t now = clock.nsecsElapsed();
        if (watched == progress && type == QEvent::Show && f.progressShown < 0) f.progressShown = now;
        if (f.okSeen < 0) return;
        if (watched == progress && type == QEvent::Hide && f.progressHidden < 0) f.progressHidden = now;
        if (watched == &window && type == QEvent::Show && f.mainShown < 0) f.mainShown = now;
        if (watched == duplicatesView && type == QEvent::Paint && f.painted < 0) {
            f.painted = now;
            f.measuring = false;
            QTimer::singleShot(0, &loop, [&] { loop.exit(0); });
        }
    };
    progress->installEventFilter(&watch);
    window.installEventFilter(&watch);
    duplicatesView->installEventFilter(&watch);
    ticker.start();

    // The first run, then another over the first one's results (as a user changing an option).
    for (int run = 1; run <= runs; ++run) {
        const CliFigures cli = runCli(folder.path());
        cliPeakMiB = std::max(cliPeakMiB, cli.peakMiB);
        pages->setCurrentIndex(0);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        f = Figures{};
        QTimer::singleShot(0, &window, [&] {
            clock.start();
            f.measuring = true;
            f.lastTick = 0;  // the wait for the first event turn after the click counts too
            button("BitBtn3")->click();
        });
        // A stuck run must not hang the benchmark.
        QTimer::singleShot(600'000, &loop, [&] { loop.exit(2); });
        const int status = loop.exec();
        if (status != 0 || f.painted < 0) {
            std::printf("FAILED: the Duplicates page was not painted (status %d)\n", status);
            return 1;
        }
        std::printf("run %d: duplicates %zu, excluded %zu + %zu, joined %zu / %zu\n", run,
                    pane("SynEditDuplicates")->lineCount(),
                    pane("SynEditfile1noDuplicates")->lineCount(),
                    pane("SynEditfile2noDuplicates")->lineCount(),
                    pane("SynEditJoinedWithDupes")->lineCount(),
                    pane("SynEditJoinedWithNoDupes")->lineCount());
        std::printf("  click -> progress window shown:   %8.1f ms\n", ms(f.progressShown));
        std::printf("  click -> OK shown (the run):      %8.1f ms\n", ms(f.okSeen));
        std::printf("  OK -> Duplicates painted:         %8.1f ms  (progress hidden %.1f, main shown %.1f)\n",
                    ms(f.painted - f.okSeen), ms(f.progressHidden - f.okSeen),
                    ms(f.mainShown - f.okSeen));
        std::printf("  click -> Duplicates painted:      %8.1f ms\n", ms(f.painted));
        std::printf("  longest gap between event turns:  %8.1f ms at %.1f ms  (goal <= 20 ms; %ld turns)\n",
                    ms(f.maxGap), ms(f.maxGapAt), f.ticks);
        for (const auto& [gap, line] : f.longGaps) {
            std::printf("    gap of %.1f ms after \"%s\"\n", ms(gap), qPrintable(line));
        }
        std::printf("  twinlex-cli -q just before:       %8.1f ms, peak %.0f MiB\n", cli.ms, cli.peakMiB);
        if (cli.ms > 0) {
            ratios.push_back(ms(f.painted) / cli.ms);
            std::printf("  window / twinlex-cli:             %8.2f  (goal <= 1.3)\n", ratios.back());
        }
    }
    // Cancelled runs. Each step is timed from the click on Cancel.
    for (const std::int64_t delayMs : cancelDelaysMs) {
        pages->setCurrentIndex(0);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        ticker.stop();
        std::int64_t cancelled = -1, closeShown = -1, returned = -1, hidden = -1;
        QTimer canceller;
        canceller.setTimerType(Qt::PreciseTimer);
        canceller.setInterval(1);
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            if (!progress->isVisible()) return;
            const std::int64_t now = clock.nsecsElapsed();
            if (cancelled < 0 && now >= delayMs * 1'000'000 && okButton->text() == QStringLiteral("Cancel")) {
                cancelled = now;
                okButton->click();
            } else if (cancelled >= 0 && closeShown < 0 && okButton->text() == QStringLiteral("Close")) {
                closeShown = now;
                okButton->click();  // the one click on Close
            }
        });
        const auto ended = QObject::connect(progress, &TForm1::runEnded, [&] { returned = clock.nsecsElapsed(); });
        const auto closed = QObject::connect(progress, &TForm1::closed, [&] {
            hidden = clock.nsecsElapsed();
            QTimer::singleShot(0, &loop, [&] { loop.exit(0); });
        });
        canceller.start();
        QTimer::singleShot(0, &window, [&] {
            clock.start();
            button("BitBtn3")->click();
        });
        QTimer::singleShot(600'000, &loop, [&] { loop.exit(2); });
        const int status = loop.exec();
        canceller.stop();
        QObject::disconnect(ended);
        QObject::disconnect(closed);
        if (status != 0 || cancelled < 0) {
            std::printf("cancel at %lld ms: the run ended before the cancel, or hung (status %d)\n",
                        static_cast<long long>(delayMs), status);
            continue;
        }
        std::printf("cancel at %lld ms (log: \"%s\"): Close shown +%.1f ms, run returned +%.1f ms, "
                    "window closed by one click +%.1f ms\n",
                    static_cast<long long>(delayMs),
                    qPrintable(log->document()->findBlockByNumber(std::max(0, log->document()->blockCount() - 2)).text()),
                    ms(closeShown - cancelled), ms(returned - cancelled), ms(hidden - cancelled));
    }

    const double windowPeak = peakRssMiB();
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("window / twinlex-cli, median of %zu: %.2f  (goal <= 1.3)\n", ratios.size(),
                    ratios[ratios.size() / 2]);
    }
    std::printf("window peak memory:     %8.0f MiB, %.2f x twinlex-cli's (goal <= 1.3)\n",
                windowPeak, windowPeak / cliPeakMiB);
    std::printf("  the input, both sources:  %8.0f MiB; peak %.2f x the input (goal <= 2.5 at 10M)\n",
                inputMiB, windowPeak / inputMiB);
    std::printf("  idle window's peak:       %8.0f MiB; peak less that %.2f x the input "
                "(goal <= 2.5)\n", idlePeak, (windowPeak - idlePeak) / inputMiB);
    return 0;
}

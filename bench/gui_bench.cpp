// GUI timing benchmark (not a test): from the click on "Process Files  >>" to the Duplicates page
// painted, with two 1,000,000-line sources and default options, on the offscreen platform.
// Prints the phases and the longest gap between two event-processing turns during the run.
//
//   bench_gui [lines-per-source [runs]]      (defaults: 1000000 2)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ItemList.h"
#include "Pane.h"
#include "Unit1.h"
#include "Unit2.h"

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

// Events are processed every 15 ms during a run; a gap much longer than that is a pause the user
// feels (a click on Cancel answered late).
constexpr std::int64_t kGapGoalNs = 20'000'000;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 2;

    QElapsedTimer setup;
    setup.start();
    const std::uint64_t distinct = lines - lines / 10;
    const std::uint64_t shared = distinct / 2;
    const twinlex::ItemList source1 = makeSource(lines, shared, shared, 1);
    const twinlex::ItemList source2 = makeSource(lines, shared, shared + distinct, 2);

    TpairSift window;
    window.show();
    window.SynEdit1->setLines(source1);
    window.SynEdit2->setLines(source2);
    // The sources are on screen and filled before the clock starts, as after opening two files.
    QElapsedTimer filling;
    filling.start();
    while ((!window.SynEdit1->isFilled() || !window.SynEdit2->isFilled()) &&
           filling.elapsed() < 120'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    std::printf("setup: %zu lines per source, %.0f ms\n", lines, static_cast<double>(setup.elapsed()));

    TForm1* progress = window.progressWindow();
    auto* okButton = progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    const auto* log = progress->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QWidget* duplicatesView = window.SynEditDuplicates->viewport();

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
        window.PageControl1->setCurrentIndex(0);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        f = Figures{};
        QTimer::singleShot(0, &window, [&] {
            clock.start();
            f.measuring = true;
            f.lastTick = 0;  // the wait for the first event turn after the click counts too
            window.BitBtn3->click();
        });
        // A stuck run must not hang the benchmark.
        QTimer::singleShot(600'000, &loop, [&] { loop.exit(2); });
        const int status = loop.exec();
        if (status != 0 || f.painted < 0) {
            std::printf("FAILED: the Duplicates page was not painted (status %d)\n", status);
            return 1;
        }
        std::printf("run %d: duplicates %zu, excluded %zu + %zu, joined %zu / %zu\n", run,
                    window.SynEditDuplicates->lineCount(),
                    window.SynEditfile1noDuplicates->lineCount(),
                    window.SynEditfile2noDuplicates->lineCount(),
                    window.SynEditJoinedWithDupes->lineCount(),
                    window.SynEditJoinedWithNoDupes->lineCount());
        std::printf("  click -> progress window shown:   %8.1f ms\n", ms(f.progressShown));
        std::printf("  click -> OK shown (the run):      %8.1f ms\n", ms(f.okSeen));
        std::printf("  OK -> Duplicates painted:         %8.1f ms  (progress hidden %.1f, main shown %.1f)\n",
                    ms(f.painted - f.okSeen), ms(f.progressHidden - f.okSeen),
                    ms(f.mainShown - f.okSeen));
        std::printf("  click -> Duplicates painted:      %8.1f ms  (goal < 2000 ms)\n", ms(f.painted));
        std::printf("  longest gap between event turns:  %8.1f ms at %.1f ms  (goal <= 20 ms; %ld turns)\n",
                    ms(f.maxGap), ms(f.maxGapAt), f.ticks);
        for (const auto& [gap, line] : f.longGaps) {
            std::printf("    gap of %.1f ms after \"%s\"\n", ms(gap), qPrintable(line));
        }
    }
    return 0;
}

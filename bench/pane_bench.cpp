// Editor pane figures at a million lines, offscreen: fill, width change, select all, copy,
// reading lines back, paste and undo. Usage: bench_pane [lines]
// Figures move with the load of the shared machine; compare them only within one run.

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

#include "Pane.h"

namespace {

using twinlex::ItemList;

class BenchPane : public Pane {
public:
    using Pane::createMimeDataFromSelection;
};

// Peak resident memory in MiB so far (POSIX; 0 elsewhere).
double peakRssMiB() {
#if defined(__APPLE__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / (1024.0 * 1024.0);
#elif defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

// Lines of 4 to 60 characters, words of lower-case letters, as a word list or a log might hold.
ItemList generate(std::size_t count) {
    std::vector<std::u16string> lines;
    lines.reserve(count);
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string line;
        const std::size_t length = 4 + (next() >> 8) % 57;
        while (line.size() < length) {
            if (!line.empty()) line += u' ';
            const std::size_t word = 2 + (next() >> 8) % 9;
            for (std::size_t k = 0; k < word; ++k) line += char16_t(u'a' + (next() >> 8) % 26);
        }
        lines.push_back(std::move(line));
    }
    return ItemList::copyOf(lines);
}

void report(const char* what, double ms) { std::printf("%-52s %10.1f ms\n", what, ms); }

// Processes events until `done`, returning the longest single pass in ms (how long the
// window could not respond).
template <class Done>
double processUntil(Done done) {
    double longest = 0;
    while (!done()) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double msSince(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const ItemList lines = generate(count);
    std::printf("bench_pane: %zu lines, %.0f MiB peak RSS after generating them\n", count,
                peakRssMiB());

    QWidget window;
    auto* pane = new BenchPane;
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(856, 567);
    auto* paints = new PaintCounter(pane->viewport());
    QElapsedTimer clock;

    clock.start();
    pane->setLines(lines);
    report("setLines (hidden pane)", msSince(clock));
    window.show();
    processUntil([&] { return paints->paints > 0; });
    report("setLines + show + first paint", msSince(clock));
    std::printf("  lines in the widget at first paint: %d\n", pane->document()->blockCount());

    const double longest = processUntil([&] { return pane->isFilled(); });
    report("... until completely filled", msSince(clock));
    report("  longest event-loop pass during the fill", longest);
    std::printf("  peak RSS after the fill: %.0f MiB\n", peakRssMiB());

    pane->verticalScrollBar()->setValue(int(count / 2));
    QCoreApplication::processEvents();
    for (const int width : {956, 756}) {
        const int before = paints->paints;
        clock.restart();
        window.resize(width, 567);
        processUntil([&] { return paints->paints > before; });
        report(width > 856 ? "width change, wider, until painted"
                           : "width change, narrower, until painted",
               msSince(clock));
    }

    clock.restart();
    pane->selectAllLines();
    report("selectAllLines", msSince(clock));
    clock.restart();
    delete pane->createMimeDataFromSelection();
    report("copy all (text/plain, from the list)", msSince(clock));
    clock.restart();
    const ItemList fromList = pane->lines();
    report("lines() while the list is the truth", msSince(clock));

    // An edit that leaves the text as it was makes the document the truth.
    pane->setFocus();
    pane->setCaret({1, 1});
    for (const auto& [key, text] : {std::pair{Qt::Key_X, QStringLiteral("x")},
                                    std::pair{Qt::Key_Backspace, QString()}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(pane, &press);
    }
    clock.restart();
    const ItemList fromDocument = pane->lines();
    report("lines() read back from the document", msSince(clock));
    std::printf("  read back exactly: %s\n", fromDocument == fromList ? "yes" : "NO");
    pane->selectAllLines();
    clock.restart();
    delete pane->createMimeDataFromSelection();
    report("copy all (text/plain, from the document)", msSince(clock));

    clock.restart();
    pane->clearAll();
    report("clearAll", msSince(clock));
    clock.restart();
    pane->insertLinesAtCaret(lines);
    report("insertLinesAtCaret (paste) into the emptied pane", msSince(clock));
    processUntil([&] { return pane->isFilled(); });
    report("... until filled and undoable", msSince(clock));
    clock.restart();
    pane->undo();
    report("undo of that paste", msSince(clock));
    std::printf("  lines after undo: %zu\n", pane->lineCount());
    clock.restart();
    pane->redo();
    report("redo of that paste", msSince(clock));
    std::printf("  lines after redo: %zu\n", pane->lineCount());

    // A paste that is not into an emptied pane goes through the document's own undo.
    pane->setLines(ItemList::copyOf(std::vector<std::u16string>{u"first line"}));
    processUntil([&] { return pane->isFilled(); });
    pane->setCaret({6, 1});
    clock.restart();
    pane->insertLinesAtCaret(lines);
    report("insertLinesAtCaret (paste) inside a line", msSince(clock));
    clock.restart();
    pane->undo();
    report("undo of that paste", msSince(clock));
    std::printf("peak RSS: %.0f MiB\n", peakRssMiB());

    // Reference: a stock QPlainTextEdit viewing the same lines relays out all of them on a
    // width change.
    pane->setLines(lines);
    processUntil([&] { return pane->isFilled(); });
    QPlainTextEdit stock;
    stock.setLineWrapMode(QPlainTextEdit::NoWrap);
    stock.setDocument(pane->document());
    stock.resize(700, 500);
    clock.restart();
    stock.show();
    QCoreApplication::processEvents();
    report("reference: stock QPlainTextEdit first shown", msSince(clock));
    clock.restart();
    stock.resize(800, 500);
    QCoreApplication::processEvents();
    report("reference: stock QPlainTextEdit width change", msSince(clock));
    std::printf("peak RSS with the reference: %.0f MiB\n", peakRssMiB());
    return 0;
}

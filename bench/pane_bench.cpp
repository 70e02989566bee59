// Editor pane figures, offscreen: new lines and the first paint, a key and Enter typed in the
// middle, caret keys, undo of a big paste, scrolling, select all and copy, reading lines back,
// the memory the pane adds to its list, and find: the first match after a keystroke, the whole
// count and the longest wait between events while it is read.
// Usage: bench_pane [lines...] (default: 1000000 10000000)
// bench_pane --shot FILE.png saves a picture of a pane holding hard lines, to look at;
// bench_pane --find-shot FILE.png one of a pane with its find bar open.
// Figures move with the load of the shared machine; compare them only within one run.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#include <fstream>
#endif

#include "ui/ItemText.h"
#include "ui/pane/Pane.h"
#include "ui/pane/PaneFindBar.h"

namespace {

using twinlex::ItemList;

class BenchPane : public Pane {
public:
    using Pane::createMimeDataFromSelection;
};

// Resident memory now, in MiB (Linux; 0 elsewhere).
double rssMiB() {
#if defined(__linux__)
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// Lines of 4 to 60 characters, words of lower-case letters, as a word list or a log might hold.
ItemList generate(std::size_t count) {
    ItemList lines;
    lines.reserve(count);
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::u16string line;
    for (std::size_t i = 0; i < count; ++i) {
        line.clear();
        const std::size_t length = 4 + (next() >> 8) % 57;
        while (line.size() < length) {
            if (!line.empty()) line += u' ';
            const std::size_t word = 2 + (next() >> 8) % 9;
            for (std::size_t k = 0; k < word; ++k) line += char16_t(u'a' + (next() >> 8) % 26);
        }
        lines.append(line);
    }
    return lines;
}

double listMiB(const ItemList& lines) {
    double bytes = double(lines.count()) * sizeof(twinlex::Item);
    for (const twinlex::Item line : lines.items()) bytes += double(line.size()) * 2;
    return bytes / (1024.0 * 1024.0);
}

void report(const char* what, double ms) { std::printf("  %-50s %9.2f ms\n", what, ms); }
double msSince(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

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

// Processes events until the viewport has painted once more.
void untilPainted(PaintCounter* counter) {
    const int before = counter->paints;
    while (counter->paints == before) QCoreApplication::processEvents();
}

void key(Pane* pane, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(pane, &release);
}

void find(Pane* pane, PaintCounter* paints, const ItemList& lines);

void run(std::size_t count) {
    const ItemList lines = generate(count);
    const double listSize = listMiB(lines);
    std::printf("bench_pane: %zu lines, list %.0f MiB\n", count, listSize);

    QWidget window;
    auto* pane = new BenchPane;
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(856, 567);
    window.show();
    auto* paints = new PaintCounter(pane->viewport());
    untilPainted(paints);
    pane->setFocus();
    const double before = rssMiB();
    QElapsedTimer clock;

    clock.start();
    pane->setLines(lines);
    untilPainted(paints);
    report("setLines and the first paint", msSince(clock));

    clock.start();
    pane->verticalScrollBar()->setValue(int(count / 2));
    untilPainted(paints);
    report("scroll to the middle and paint", msSince(clock));
    // The idle measuring of line lengths for the horizontal range.
    const int range = pane->horizontalScrollBar()->maximum();
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    std::printf("  horizontal range %d px, after idle turns %d px\n", range,
                pane->horizontalScrollBar()->maximum());
    const double added = rssMiB() - before;
    std::printf("  %-50s %9.2f MiB (%.2f%% of the list)\n", "memory the pane adds, shown",
                added, 100.0 * added / listSize);

    pane->setCaret({5, count / 2});
    untilPainted(paints);
    clock.start();
    key(pane, Qt::Key_X, {}, QStringLiteral("x"));
    untilPainted(paints);
    report("a key typed in the middle, painted", msSince(clock));
    clock.start();
    key(pane, Qt::Key_Return);
    untilPainted(paints);
    report("Enter in the middle, painted", msSince(clock));
    clock.start();
    key(pane, Qt::Key_Backspace);
    untilPainted(paints);
    report("Backspace in the middle, painted", msSince(clock));
    // Caret keys: the row below shaped for the kept x, a page, a word, the far end.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* what;
    } moves[] = {
        {Qt::Key_Down, {}, "Down in the middle, painted"},
        {Qt::Key_PageDown, Qt::ShiftModifier, "Shift+PageDown in the middle, painted"},
        {Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right in the middle, painted"},
        {Qt::Key_End, Qt::ControlModifier, "Ctrl+End, painted"},
    };
    for (const auto& move : moves) {
        clock.start();
        key(pane, move.key, move.mods);
        untilPainted(paints);
        report(move.what, msSince(clock));
    }

    clock.start();
    const ItemList edited = pane->lines();
    report("lines() after edits", msSince(clock));

    clock.start();
    pane->selectAllLines();
    std::unique_ptr<QMimeData> copied(pane->createMimeDataFromSelection());
    report("select all and copy", msSince(clock));

    pane->setCaret({3, 2});
    clock.start();
    pane->insertLinesAtCaret(lines);
    untilPainted(paints);
    report("paste of the whole list at line 2, painted", msSince(clock));
    clock.start();
    pane->undo();
    untilPainted(paints);
    report("undo of that paste, painted", msSince(clock));
    clock.start();
    pane->redo();
    untilPainted(paints);
    report("redo of that paste, painted", msSince(clock));

    pane->setLines(lines);
    untilPainted(paints);
    find(pane, paints, lines);
}

// Types `text` into the find bar one key at a time; returns the longest wait for a paint.
double typeInto(QLineEdit* field, PaintCounter* paints, const QString& text) {
    double worst = 0;
    for (const QChar c : text) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.unicode() - u'a'), {}, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c.unicode() - u'a'), {}, QString(c));
        QCoreApplication::sendEvent(field, &release);
        untilPainted(paints);
        worst = std::max(worst, msSince(clock));
    }
    return worst;
}

// Until the count is read: its time, and the longest turn of the event loop meanwhile.
std::pair<double, double> untilCounted(PaneFindBar* bar) {
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    while (bar->isCounting()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, msSince(turn));
    }
    return {msSince(clock), longest};
}

void find(Pane* pane, PaintCounter* paints, const ItemList& lines) {
    pane->setCaret({1, 1});
    pane->openFind();
    PaneFindBar* bar = pane->findBar();
    auto* field = bar->findChild<QLineEdit*>();
    untilPainted(paints);
    // A word first found near line 50,000 (or before it).
    const twinlex::Item line = lines.get(std::min<std::size_t>(50'000, lines.count() - 1));
    const QString word = toQString(line.substr(0, line.find(u' ')));
    const double worst = typeInto(field, paints, word);
    std::printf("  find \"%s\": first match at line %zu\n", word.toUtf8().constData(),
                pane->caret().line);
    report("find: a keystroke until its match is painted, worst", worst);
    auto [all, gap] = untilCounted(bar);
    std::printf("  %s\n", bar->findChildren<QLabel*>().at(0)->text().toUtf8().constData());
    report("find: every match counted after the last key", all);
    report("find: the longest event-loop turn while counting", gap);

    // A short text with many matches, any case.
    field->clear();
    untilCounted(bar);
    typeInto(field, paints, QStringLiteral("ab"));
    std::tie(all, gap) = untilCounted(bar);
    std::printf("  find \"ab\": %s\n", bar->findChildren<QLabel*>().at(0)->text().toUtf8().constData());
    report("find \"ab\": every match counted after the last key", all);
    report("find \"ab\": the longest event-loop turn while counting", gap);

    QElapsedTimer clock;
    clock.start();
    bar->copyMatchingLines();
    report("find \"ab\": Copy Matching Lines", msSince(clock));
    bar->close();
}

// Tabs, controls, separators, CJK, right-to-left, a selection and a long line.
void shot(const char* file) {
    QWidget window;
    auto* pane = new Pane;
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(700, 300);
    std::vector<std::u16string> lines = {
        u"plain line", u"\tone tab\ttwo tabs|", u"1234567\tx", std::u16string(u"nul[") + u'\0' + u"] bell[\a]",
        u"nbsp[\u00A0] ls[\u2028] ps[\u2029] del[\u007F]", u"\u65E5\u672C\u8A9E \uD55C\uAD6D\uC5B4 \U0001F600",
        u"\u05E9\u05DC\u05D5\u05DD abc", std::u16string(20'000'000, u'w') + u"end",
    };
    lines.push_back(u"lone[" + std::u16string(1, char16_t(0xD800)) + u"]");
    pane->setLines(ItemList::copyOf(lines));
    window.show();
    pane->setFocus();
    pane->setCaret({3, 2});
    pane->setCaret({6, 1});
    QKeyEvent select(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QCoreApplication::sendEvent(pane, &select);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    window.grab().save(QString::fromLocal8Bit(file));
}

// A pane with its find bar open over a few lines, every match marked, one selected.
void findShot(const char* file) {
    QWidget window;
    auto* pane = new Pane;
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(760, 300);
    pane->setLines(ItemList::copyOf(std::vector<std::u16string>{
        u"Apple pie", u"banana", u"apple", u"APPLE", u"pineapple", u"cherry", u"apple and apple",
        u"grape"}));
    window.show();
    pane->setFocus();
    pane->setCaret({1, 2});
    pane->openFind();
    auto* field = pane->findBar()->findChild<QLineEdit*>();
    field->setText(QStringLiteral("apple"));
    pane->findBar()->findNext();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    window.grab().save(QString::fromLocal8Bit(file));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--shot") {
        shot(argv[2]);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--find-shot") {
        findShot(argv[2]);
        return 0;
    }
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1'000'000, 10'000'000};
    for (const std::size_t count : counts) run(count);
}

// Not a test: takes the screenshots of the README and the metainfo from the real window on an X
// server (scripts/make-screenshots.sh starts Xvfb). The sample lists are opened with the Open
// buttons (the file dialog answered through its seam) and processed with the default settings.
//   e2e_screenshots SAMPLES_DIR OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "ui/AppIcon.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// The window as the X server shows it, so fonts and styles are those a user sees.
bool save(const QWidget& window, const QString& path) {
    QApplication::processEvents();
    QTest::qWait(300);
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                     frame.height());
    const bool saved = shot.save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                 qPrintable(path));
    return saved;
}

template <class T>
T* child(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: e2e_screenshots SAMPLES_DIR OUTPUT_DIR\n");
        return 2;
    }
    const QDir samples(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    QApplication::setApplicationName(QStringLiteral("Twinlex"));
    QGuiApplication::setDesktopFileName(QStringLiteral("twinlex"));
    QApplication::setWindowIcon(twinlexIcon());

    TpairSift window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    DialogSeam::setRecording(true);
    DialogSeam::preloadFileAnswer(samples.filePath(QStringLiteral("list1.txt")));
    DialogSeam::preloadFileAnswer(samples.filePath(QStringLiteral("list2.txt")));
    QTest::mouseClick(child<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "BitBtn4"), Qt::LeftButton);
    bool ok = save(window, output.filePath(QStringLiteral("select-files.png")));

    // The progress window is modal: close it from a timer once its run is done.
    TForm1* progress = window.progressWindow();
    auto* okButton = child<QPushButton>(*progress, "BitBtn1");
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (progress->isVisible() && okButton->text() == QStringLiteral("OK")) {
            closer.stop();
            okButton->click();
        }
    });
    closer.start(50);
    QTest::mouseClick(child<QPushButton>(window, "BitBtn3"), Qt::LeftButton);
    if (child<QTabWidget>(window, "PageControl1")->currentIndex() != 1) return 1;
    ok = save(window, output.filePath(QStringLiteral("duplicates.png"))) && ok;
    for (const ShownMessage& message : DialogSeam::takeMessages()) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        ok = false;
    }
    return ok ? 0 : 1;
}

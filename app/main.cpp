#include <QApplication>
#include <QLabel>

#include "AppIcon.h"
#include "DataFiles.h"
#include "Unit1.h"
#include "Unit2.h"

// Twinlex takes no command line: any argument (a file name, say) still opens an empty window.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Twinlex"));
    QApplication::setApplicationVersion(QStringLiteral(TWINLEX_VERSION));
    // No display name: the platform would append it to every caption ("Processing Files...").
    QGuiApplication::setDesktopFileName(QStringLiteral("twinlex"));
    QApplication::setWindowIcon(twinlexIcon());

    // The first window is the main window; closing it ends the application.
    TpairSift pairSift;
    // The progress window has looked for its picture beside the executable only; an installed
    // tree keeps it in its data folder.
    if (TForm1* progress = pairSift.progressWindow(); progress && !progress->Image1->movie()) {
        progress->loadWaitingPicture(dataFilePath(QStringLiteral("wait.gif")));
    }
    pairSift.show();
    return QApplication::exec();
}

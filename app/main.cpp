#include "ui/AppIcon.h"
#include "ui/Application.h"
#include "ui/ButtonStyle.h"
#include "ui/Unit2.h"

// Twinlex takes no command line: any argument (a file name, say) still opens an empty window.
int main(int argc, char** argv) {
    Application app(argc, argv);
    QApplication::setStyle(new ButtonStyle);
    QApplication::setApplicationName(QStringLiteral("Twinlex"));
    QApplication::setApplicationVersion(QStringLiteral(TWINLEX_VERSION));
    // No display name: the platform would append it to every caption ("Processing Files...").
    QGuiApplication::setDesktopFileName(QStringLiteral("twinlex"));
    QApplication::setWindowIcon(twinlexIcon());

    // The first window is the main window; closing it ends the application.
    TpairSift pairSift;
    pairSift.show();
    return QApplication::exec();
}

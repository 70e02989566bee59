#include "ui/Application.h"

#include <QTimer>

#include <exception>
#include <new>

#include "documents/FileAccess.h"
#include "ui/Dialogs.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    twinlex::documents::failWritesInsteadOfSignalling();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        report(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    }
    return false;
}

void Application::report(const QString& message) {
    // Shown from the next turn, outside the handler that failed (a paint, say), and once for a
    // burst of failures: each repaint under the same shortage would fail again.
    if (reportPending_) return;
    reportPending_ = true;
    QTimer::singleShot(0, this, [this, message] {
        showErrorBox(activeWindow(), message);
        reportPending_ = false;
    });
}

#pragma once

#include <QApplication>

// The window program's application object. Writes past the file-size limit fail as writes
// (EFBIG) instead of killing the program with every unsaved result, and an error that an event
// handler, a paint or an accessibility call lets escape is shown in the error box instead of
// ending the program: out of memory included, the program goes on with what it holds.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);

    bool reportPending_ = false;
};

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The file and message dialogs, behind a seam that tests can preload with the next answer.
class FileDialog : public QObject {
    Q_OBJECT
public:
    enum class Mode { Open, Save };
    FileDialog(Mode mode, QObject* parent = nullptr);

    // The folder the first use starts in; an empty or missing folder is ignored.
    void setInitialFolder(const QString& folder);
    QString initialFolder() const { return initialFolder_; }
    // Shows the dialog; returns the chosen file's full path, or an empty text when cancelled.
    // The chosen file is remembered: the next use starts in its folder with its name filled in.
    QString exec(QWidget* parent);
    QString lastFile() const { return lastFile_; }
    // Makes `path` the remembered file, as if it had been chosen in the dialog (a dropped file).
    void remember(const QString& path) { lastFile_ = path; }
    // The file-type choices a save offers; every use starts on the first. Without any, the
    // dialog lists all files.
    void setNameFilters(const QStringList& filters) { nameFilters_ = filters; }
    // The choice the last accepted use ended on (the first one, or empty without choices).
    QString selectedNameFilter() const { return selectedFilter_; }

private:
    QString applyDefaultSuffix(const QString& path) const;

    Mode mode_;
    QString initialFolder_;
    QString lastFile_;
    QStringList nameFilters_;
    QString selectedFilter_;
};

enum class MessageKind { Error, Information };

// One message shown to the user, as the seam recorded it.
struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

// Test hooks. While recording, no dialog is shown: file dialogs take the preloaded answers in
// order (none left means cancel), and messages are recorded instead of shown. A preloaded answer
// is taken as typed, so an open may name a file that is gone (as one deleted after the choice),
// and a save gets the default suffix the real dialog would add.
namespace DialogSeam {
void setRecording(bool on);
bool recording();
// An empty path answers "cancel"; `nameFilter` is the file-type choice the answer ends on (empty:
// the dialog's first, as a user who leaves it alone).
void preloadFileAnswer(const QString& path, const QString& nameFilter = {});
QList<ShownMessage> takeMessages();
}  // namespace DialogSeam

// A modal message box (or its record, under the seam).
void showMessage(QWidget* parent, MessageKind kind, const QString& title, const QString& text);

// The application's error box: titled "Twinlex", error icon, one OK button; a full stop is added
// when the message's last character sorts after ".".
void showErrorBox(QWidget* parent, const QString& message);
QString withFullStop(const QString& message);

// Runs a command; an error it raises ends it and is shown in the error box.
void runGuarded(QWidget* parent, const std::function<void()>& command);

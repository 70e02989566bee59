/*
 * Asks for files and shows messages, either through Qt's modal dialogs or, while recording,
 * against one shared state that supplies queued answers and collects messages. Both ways of
 * choosing a file meet again at the end of exec, so the remembered file and filter are updated
 * alike. Errors go from runGuarded through showErrorBox to showMessage, which makes the single
 * decision between a real box and a record.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <new>
#include <utility>

namespace {

struct FileAnswer {
    QString path;
    QString nameFilter;
};

struct SeamState {
    bool recording = false;
    QList<FileAnswer> fileAnswers;
    QList<ShownMessage> messages;
};

SeamState& seam() {
    static SeamState state;
    return state;
}

}  // namespace

namespace DialogSeam {

// Switching either way drops unused answers and untaken messages, so answers must be preloaded
// after recording is turned on and messages taken before it is turned off.
void setRecording(bool on) {
    seam().recording = on;
    seam().fileAnswers.clear();
    seam().messages.clear();
}

bool recording() { return seam().recording; }

void preloadFileAnswer(const QString& path, const QString& nameFilter) {
    seam().fileAnswers.append({path, nameFilter});
}

QList<ShownMessage> takeMessages() { return std::exchange(seam().messages, {}); }

}  // namespace DialogSeam

FileDialog::FileDialog(Mode mode, QObject* parent) : QObject(parent), mode_(mode) {}

void FileDialog::setInitialFolder(const QString& folder) {
    // A folder that fails the test also clears one set earlier; the dialog is then given no
    // starting directory.
    initialFolder_ = (!folder.isEmpty() && QFileInfo(folder).isDir()) ? folder : QString();
}

QString FileDialog::applyDefaultSuffix(const QString& path) const {
    // The rule of QFileDialog's default suffix: only a name without any dot gets one.
    if (mode_ != Mode::Save || path.isEmpty()) return path;
    // Only the last path component is searched for a dot: "/a.b/list" becomes "/a.b/list.txt",
    // while "/a/list.csv" stays as it is.
    return QFileInfo(path).fileName().contains(u'.') ? path : path + QStringLiteral(".txt");
}

QString FileDialog::exec(QWidget* parent) {
    QString chosen;
    // Not remembered: each use starts on the first choice.
    QString filter = nameFilters_.isEmpty() ? QString() : nameFilters_.constFirst();
    if (seam().recording) {
        if (!seam().fileAnswers.isEmpty()) {
            const FileAnswer answer = seam().fileAnswers.takeFirst();
            chosen = answer.path;
            if (!answer.nameFilter.isEmpty()) filter = answer.nameFilter;
        }
        // The empty path of a cancel must skip this step, or it would stop being empty and count
        // as a choice.
        if (!chosen.isEmpty()) chosen = applyDefaultSuffix(QFileInfo(chosen).absoluteFilePath());
    } else {
        QFileDialog dialog(parent);
        // Choosing an existing file to save over raises no question here; exec returns its path
        // like any other.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (mode_ == Mode::Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(QStringLiteral("txt"));
            if (nameFilters_.isEmpty()) {
                dialog.setNameFilter(QStringLiteral("All Files (*)"));
            } else {
                dialog.setNameFilters(nameFilters_);
                dialog.selectNameFilter(filter);
            }
        }
        if (!lastFile_.isEmpty()) {
            // The next use starts in the last file's folder with its name filled in.
            dialog.setDirectory(QFileInfo(lastFile_).absolutePath());
            dialog.selectFile(QFileInfo(lastFile_).fileName());
        } else if (!initialFolder_.isEmpty()) {
            dialog.setDirectory(initialFolder_);
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
            if (!nameFilters_.isEmpty()) filter = dialog.selectedNameFilter();
        }
    }
    // A cancelled use leaves the remembered file and filter as the last accepted one set them.
    if (!chosen.isEmpty()) {
        lastFile_ = chosen;
        selectedFilter_ = filter;
    }
    return chosen;
}

void showMessage(QWidget* parent, MessageKind kind, const QString& title, const QString& text) {
    if (seam().recording) {
        seam().messages.append({kind, title, text});
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    title, text, QMessageBox::Ok, parent);
    // A file name in the text shows as it is spelled: "<b>" in it is no markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString withFullStop(const QString& message) {
    // The comparison is strict, so a message already ending in a full stop does not get a second:
    // "Out of memory" becomes "Out of memory.", which then stays unchanged.
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

void showErrorBox(QWidget* parent, const QString& message) {
    showMessage(parent, MessageKind::Error, QStringLiteral("Twinlex"), withFullStop(message));
}

void runGuarded(QWidget* parent, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first for this fixed
        // text to be shown instead of what().
        showErrorBox(parent, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        showErrorBox(parent, QString::fromUtf8(e.what()));
    }
}

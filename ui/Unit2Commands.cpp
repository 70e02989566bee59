// The source pane commands (open, paste, clear, drop a file) and the result pane commands (save,
// copy) of the main window.
#include "ui/Unit2.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <utility>

#include "ui/Clipboard.h"
#include "ui/Dialogs.h"
#include "ui/pane/Pane.h"
#include "documents/TextDocuments.h"
#include "ui/Unit2Form.h"

namespace {

struct Source {
    Pane* pane;
    QGroupBox* box;
    QGroupBox* excludedBox;
    QString* name;  // as the Excluded caption shows it
    int file;       // 1 or 2
};

Source source(PairSiftForm& f, int n) {
    if (n == 1) return {f.pane(PaneId::SynEdit1), f.SourceFile1, f.file1noDuplicates, &f.sourceNames[0], 1};
    return {f.pane(PaneId::SynEdit2), f.SourceFile2, f.file2noDuplicates, &f.sourceNames[1], 2};
}

// UTF-16 to the platform's file name: UTF-8 on Linux whatever the locale, UTF-16 on Windows,
// and a lone surrogate fails loudly instead of naming another file.
std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

void setCaptionsAfterPasteOrClear(const Source& s) {
    s.box->setTitle(sourceCaption(s.file));
    s.excludedBox->setTitle(excludedCaption(s.file));
    s.name->clear();
}

// Reads the file before touching the pane, so a file that cannot be read leaves the pane and
// both captions as they were. Pipes and devices are refused unread: the dialog's name field
// takes them, and on the window's thread a pipe without writer, or /dev/zero, would never end.
void loadSource(PairSiftForm& f, int n, const QString& path) {
    twinlex::documents::Lines read =
        twinlex::documents::loadLines(toPath(path), {.regularFileOnly = true});
    const Source s = source(f, n);
    s.pane->setLines(twinlex::ItemList::adopt(std::move(read.text), std::move(read.lines)));
    const QFileInfo info(path);
    s.box->setTitle(sourceCaption(s.file, info.absoluteFilePath()));
    s.excludedBox->setTitle(excludedCaption(s.file, info.fileName()));
    *s.name = info.fileName();
}

void openSource(TpairSift& w, PairSiftForm& f, int n) {
    const QString path = f.OpenDialog1->exec(&w);
    if (path.isEmpty()) return;
    loadSource(f, n, path);
}

// Reads the clipboard before clearing, for the same reason as loadSource.
void pasteSource(PairSiftForm& f, int n) {
    const twinlex::ItemList lines = Clipboard::pasteLines();
    const Source s = source(f, n);
    s.pane->clearAll();
    if (!lines.empty()) s.pane->insertLinesAtCaret(lines);
    setCaptionsAfterPasteOrClear(s);
}

void clearSource(PairSiftForm& f, int n) {
    const Source s = source(f, n);
    s.pane->clearAll();
    setCaptionsAfterPasteOrClear(s);
}

// Asks for a file name and a format, and saves the pane's lines there.
void savePaneAs(TpairSift& w, const PairSiftForm& f, Pane* pane) {
    const QString path = f.SaveDialog1->exec(&w);
    if (path.isEmpty()) return;
    const twinlex::ItemList lines = pane->lines();
    const auto format = f.SaveDialog1->selectedNameFilter() == utf8SaveFilter()
                            ? twinlex::documents::TextFormat::Utf8Lines
                            : twinlex::documents::TextFormat::Saved;
    // A pipe without reader would hold the window for good.
    twinlex::documents::saveLines(toPath(path), lines.items(),
                                  {.format = format, .regularFileOnly = true});
}

void copyPaneToClipboard(Pane* pane) {
    pane->selectAllLines();
    Clipboard::copyLines(pane->lines());
}

// The one local file a drag carries, or an empty text when it carries anything else. Folders,
// pipes and devices are refused (reading a pipe would wait for a writer); a file that is gone
// is taken, so its error shows as Open would show it.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString path = urls.front().toLocalFile();
    const QFileInfo info(path);
    return info.exists() && !info.isFile() ? QString() : path;
}

// Makes a source pane and its box take a dropped file as Open would. Drags that carry file
// URLs are handled here, so the editor never pastes the URL text; other drags pass through.
class FileDropTarget : public QObject {
public:
    FileDropTarget(TpairSift* window, PairSiftForm& form, int source)
        : QObject(window), window_(window), form_(form), n_(source) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls()) break;
            if (droppedFile(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                // Never a move: the program the file came from would delete it.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) break;
            const QString path = droppedFile(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Loaded after the drop has finished, so an error box does not hold up the program
            // the file was dragged from.
            QTimer::singleShot(0, this, [this, path] {
                runGuarded(window_, [&] {
                    form_.OpenDialog1->remember(QFileInfo(path).absoluteFilePath());
                    loadSource(form_, n_, path);
                });
            });
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TpairSift* window_;
    PairSiftForm& form_;  // the window's, which outlives this filter
    int n_;
};

void installDropTarget(TpairSift* w, PairSiftForm& f, int n) {
    const Source s = source(f, n);
    auto* target = new FileDropTarget(w, f, n);
    // The pane's viewport gets drags over the text; the pane itself those over the gutter; the
    // box those over its title and button strip.
    for (QWidget* widget : {static_cast<QWidget*>(s.pane), s.pane->viewport(),
                            static_cast<QWidget*>(s.box)}) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(target);
    }
}

}  // namespace

void TpairSift::connectCommands() {
    const std::pair<QPushButton*, void (TpairSift::*)()> commands[] = {
        {f_->BitBtn1, &TpairSift::BitBtn1Click},   {f_->BitBtn4, &TpairSift::BitBtn4Click},
        {f_->BitBtn12, &TpairSift::BitBtn12Click}, {f_->BitBtn13, &TpairSift::BitBtn13Click},
        {f_->BitBtn20, &TpairSift::BitBtn20Click}, {f_->BitBtn21, &TpairSift::BitBtn21Click},
        {f_->BitBtn2, &TpairSift::BitBtn2Click},   {f_->BitBtn5, &TpairSift::BitBtn5Click},
        {f_->BitBtn6, &TpairSift::BitBtn6Click},   {f_->BitBtn7, &TpairSift::BitBtn7Click},
        {f_->BitBtn8, &TpairSift::BitBtn8Click},   {f_->BitBtn14, &TpairSift::BitBtn14Click},
        {f_->BitBtn15, &TpairSift::BitBtn15Click}, {f_->BitBtn16, &TpairSift::BitBtn16Click},
        {f_->BitBtn17, &TpairSift::BitBtn17Click}, {f_->BitBtn18, &TpairSift::BitBtn18Click},
    };
    for (const auto& [button, handler] : commands) {
        connect(button, &QPushButton::clicked, this, handler);
    }
    installDropTarget(this, *f_, 1);
    installDropTarget(this, *f_, 2);
}

// Source pane commands.
void TpairSift::BitBtn1Click() { runGuarded(this, [this] { openSource(*this, *f_, 1); }); }
void TpairSift::BitBtn4Click() { runGuarded(this, [this] { openSource(*this, *f_, 2); }); }
void TpairSift::BitBtn12Click() { runGuarded(this, [this] { pasteSource(*f_, 1); }); }
void TpairSift::BitBtn13Click() { runGuarded(this, [this] { pasteSource(*f_, 2); }); }
void TpairSift::BitBtn20Click() { runGuarded(this, [this] { clearSource(*f_, 1); }); }
void TpairSift::BitBtn21Click() { runGuarded(this, [this] { clearSource(*f_, 2); }); }

// Result pane commands; the lower Joined box (BitBtn8, BitBtn18) holds JoinedWithNoDupes.
void TpairSift::saveResult(twinlex::Result result) {
    runGuarded(this, [this, result] { savePaneAs(*this, *f_, paneOf(result)); });
}
void TpairSift::copyResult(twinlex::Result result) {
    runGuarded(this, [this, result] { copyPaneToClipboard(paneOf(result)); });
}
void TpairSift::BitBtn2Click() { saveResult(twinlex::Result::Duplicates); }
void TpairSift::BitBtn5Click() { saveResult(twinlex::Result::Excluded1); }
void TpairSift::BitBtn6Click() { saveResult(twinlex::Result::Excluded2); }
void TpairSift::BitBtn7Click() { saveResult(twinlex::Result::Joined); }
void TpairSift::BitBtn8Click() { saveResult(twinlex::Result::JoinedWithoutDuplicates); }
void TpairSift::BitBtn14Click() { copyResult(twinlex::Result::Duplicates); }
void TpairSift::BitBtn15Click() { copyResult(twinlex::Result::Excluded1); }
void TpairSift::BitBtn16Click() { copyResult(twinlex::Result::Excluded2); }
void TpairSift::BitBtn17Click() { copyResult(twinlex::Result::Joined); }
void TpairSift::BitBtn18Click() { copyResult(twinlex::Result::JoinedWithoutDuplicates); }

/*
 * Turns pane lines into clipboard data and back. Copying joins the lines into one text and
 * attaches the mode byte; pasting reads both and splits the text by that mode. The conversions
 * work on plain mime data, and copyLines and pasteLines only connect them to the system clipboard.
 */
#include "ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <string>

#include "documents/ClipboardText.h"
#include "documents/LineSplitting.h"

namespace Clipboard {

namespace {

// The mode byte when the private format is offered; 0 otherwise, as for text from elsewhere.
int blockMode(const QMimeData& data) {
    if (!data.hasFormat(blockModeMimeType())) return 0;
    const QByteArray bytes = data.data(blockModeMimeType());
    // The cast keeps a byte of 0x80 or more from turning into a negative mode.
    return bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.front());
}

}  // namespace

QMimeData* mimeDataForLines(const twinlex::ItemList& lines) {
    const std::size_t size = twinlex::documents::joinedSize(lines.items());
    if (size == 0) return nullptr;
    // The buffer starts uninitialized at the joined size, so joinInto has to fill every unit of
    // it.
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    twinlex::documents::joinInto(lines.items(), reinterpret_cast<char16_t*>(text.data()));
    auto* data = new QMimeData;
    data->setText(text);
    // Copied lines are marked as ordinary text, mode 0.
    data->setData(blockModeMimeType(), QByteArray(1, '\0'));
    return data;
}

twinlex::ItemList linesFromMimeData(const QMimeData* data) {
    if (data == nullptr || !data->hasText()) return {};
    const int mode = blockMode(*data);
    auto text = std::make_shared<twinlex::documents::DecodedText>();
    text->wide = data->text().toStdU16String();
    auto lines = twinlex::documents::splitPasted(text->wide, mode);
    // Held as a loaded file's lines are: a byte a unit where they fit.
    twinlex::documents::packLines(*text, lines);
    // The buffer and the lines split from it are handed over together, after packing has had both.
    return twinlex::ItemList::adopt(std::move(text), std::move(lines));
}

bool copyLines(const twinlex::ItemList& lines) {
    QMimeData* data = mimeDataForLines(lines);
    if (data == nullptr) return false;
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return true;
}

twinlex::ItemList pasteLines() {
    return linesFromMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

}  // namespace Clipboard

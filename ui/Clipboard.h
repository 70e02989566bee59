#pragma once

#include <QString>

#include "engine/ItemList.h"

class QMimeData;

// The system clipboard as the panes use it. Copy puts the lines joined by CR LF as text/plain
// (UTF-8) and the block-mode byte in a private format; paste gives the lines of the clipboard's
// text, cut at its first U+0000 and split by that byte's mode.
namespace Clipboard {

// The private format that carries the block-mode byte (0 ordinary, 1 whole lines, 2 column).
inline const QString& blockModeMimeType() {
    static const QString type = QStringLiteral("application/x-twinlex-block-mode");
    return type;
}

// Puts the lines on the clipboard. Returns false, leaving the clipboard as it was, when the
// joined text is empty (no lines, or one empty line).
bool copyLines(const twinlex::ItemList& lines);
// The clipboard's text as pane lines; no lines when it offers no text.
twinlex::ItemList pasteLines();

// The two halves of the above without the system clipboard.
QMimeData* mimeDataForLines(const twinlex::ItemList& lines);  // nullptr for an empty text
twinlex::ItemList linesFromMimeData(const QMimeData* data);

}  // namespace Clipboard

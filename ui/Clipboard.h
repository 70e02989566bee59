#pragma once

#include "ItemList.h"

// The system clipboard as the panes use it: copy puts lines joined by CR LF (and the block-mode
// byte in a private format); paste gives the lines of the clipboard's text.
namespace Clipboard {
// Does nothing for an empty text (no lines, or one empty line).
void copyLines(const twinlex::ItemList& lines);
// The clipboard's text as pane lines; no lines when it holds no text.
twinlex::ItemList pasteLines();
}  // namespace Clipboard

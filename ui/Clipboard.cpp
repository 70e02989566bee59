#include "Clipboard.h"

namespace Clipboard {
void copyLines(const twinlex::ItemList&) {}
twinlex::ItemList pasteLines() { return {}; }
}  // namespace Clipboard

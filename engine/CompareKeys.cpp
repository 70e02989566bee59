#include "engine/CompareKeys.h"

#include <algorithm>

#include "engine/KeyText.h"

namespace twinlex {

// ICU where the build has it (it is faster); else the tables generated from it.
#if TWINLEX_ICU
using BuildUnicode = IcuUnicode;
#else
using BuildUnicode = TableUnicode;
#endif

bool appendKeyText(Item item, const KeyOptions& options, std::u16string& out) {
    if (!item.isNarrow()) return keytext::appendKeyText<BuildUnicode>(item.wide(), options, out);
    if (!options.rewrites()) return false;
    // Most narrow items are ASCII, whose key is the item unless spaces collapse.
    const unsigned char* p = item.narrowData();
    if (!options.spaceChanges && std::all_of(p, p + item.size(), [](unsigned char c) { return c < 0x80; })) {
        return false;
    }
    thread_local std::u16string wide;
    wide.clear();
    item.appendTo(wide);
    return keytext::appendKeyText<BuildUnicode>(wide, options, out);
}

}  // namespace twinlex

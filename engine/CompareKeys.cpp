#include "engine/CompareKeys.h"

#include "engine/KeyText.h"

namespace twinlex {

// ICU where the build has it (it is faster); else the tables generated from it.
#if TWINLEX_ICU
using BuildUnicode = IcuUnicode;
#else
using BuildUnicode = TableUnicode;
#endif

bool appendKeyText(Item item, const KeyOptions& options, std::u16string& out) {
    return keytext::appendKeyText<BuildUnicode>(item, options, out);
}

}  // namespace twinlex

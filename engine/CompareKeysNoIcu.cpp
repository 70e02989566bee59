// Compare keys in a build without ICU (the Windows cross-build): only the defaults and the ASCII
// fold, which need no key texts.
#include "engine/CompareKeys.h"

#include <stdexcept>

namespace twinlex {

bool unicodeKeysAvailable() noexcept { return false; }

bool appendKeyText(Item, const KeyOptions& options, std::u16string&) {
    if (!options.rewrites()) return false;
    throw std::runtime_error("Unicode compare keys are not available in this build");
}

}  // namespace twinlex

#pragma once

#include "ui/pane/PaneCursor.h"

namespace pane {

// Unicode's spaces and word units (letters, digits, marks, '_' and surrogates), from Qt's
// character tables, for a pane's cursor.
CharClasses unicodeCharClasses();

}  // namespace pane

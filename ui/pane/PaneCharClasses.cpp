/*
 * Classifies single UTF-16 units through QChar; surrogates count as word units, since half a pair
 * cannot be looked up as a letter.
 */
#include "ui/pane/PaneCharClasses.h"

#include <QChar>

namespace pane {

namespace {

bool isSpace(char16_t u) { return QChar::isSpace(char32_t(u)); }

bool isWordUnit(char16_t u) {
    const auto c = char32_t(u);
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || u == u'_' || QChar::isSurrogate(c);
}

}  // namespace

CharClasses unicodeCharClasses() { return {isSpace, isWordUnit}; }

}  // namespace pane

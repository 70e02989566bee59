#pragma once

#include <QString>

#include "engine/Item.h"

// An item's code units as a QString (copied; widened when the item is held narrow).
inline QString toQString(twinlex::Item item) {
    if (item.isNarrow()) {
        return QString::fromLatin1(reinterpret_cast<const char*>(item.narrowData()), qsizetype(item.size()));
    }
    return QString(reinterpret_cast<const QChar*>(item.wideData()), qsizetype(item.size()));
}

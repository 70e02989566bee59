#pragma once
// Conversions the window tests share: lists of lines as readable UTF-8, and back.
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "engine/ItemList.h"

namespace twinlex::uitest {

using Lines = std::vector<std::string>;  // UTF-8, so a failed assertion shows readable text

inline std::string str(const QString& s) { return s.toStdString(); }

inline QString qs(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline ItemList itemsOf(const std::vector<std::u16string>& lines) { return ItemList::copyOf(lines); }

inline ItemList itemsFromUtf8(const Lines& lines) {
    std::vector<std::u16string> units;
    for (const std::string& line : lines) units.push_back(QString::fromStdString(line).toStdU16String());
    return ItemList::copyOf(units);
}

inline Lines linesOf(const ItemList& items) {
    Lines out;
    for (const auto item : items.items()) out.push_back(str(qs(item.toU16())));
    return out;
}

}  // namespace twinlex::uitest

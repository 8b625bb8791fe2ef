#pragma once
// A valid identifier for a graph input or output, numbered while a sibling bears it.

#include "data/container/ContainerList.h"
#include "package/content/identifiers/UniqueIdentifier.h"

#include <QString>

namespace Zelk::QLMDataControl {

// text made a valid identifier and numbered "_<n>" while another item of item's list (a
// graph's inputs or outputs) bears it; item's own identifier is free. Empty stays empty.
template <class T>
QString uniqueSiblingIdentifier(const T& item, const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* list = dynamic_cast<const Data::ContainerListBase*>(item.parent());
    return QLMData::makeUniqueIdentifier(text, text, [list, &item](const QString& candidate) {
        if (!list)
            return false;
        const std::string wanted = candidate.toStdString();
        for (const Data::BaseObject* other : *list)
            if (other != &item && static_cast<const T*>(other)->identifier.value() == wanted)
                return true;
        return false;
    });
}

} // namespace Zelk::QLMDataControl

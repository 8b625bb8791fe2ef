#include "cooker/structures/ParamInputStruct.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

const char* ParamInputStruct::findGuiProperty(const char* name, const char* fallback) const
{
    auto it = std::lower_bound(guiProperties.begin(), guiProperties.end(), name,
                               [](const auto& entry, const char* wanted) { return std::strcmp(entry.first, wanted) < 0; });
    if (it != guiProperties.end() && std::strcmp(it->first, name) == 0)
        return it->second;
    return fallback;
}

} // namespace Zelk::Cooker::Detail

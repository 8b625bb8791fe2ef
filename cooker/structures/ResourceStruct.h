#pragma once
// A package resource that parameters refer to, one per resource URL and cook.

#include "cooker/structures/IntermStruct.h"

#include <boost/any.hpp>

#include <QString>

#include <cstdint>
#include <string>

namespace Zelk::Cooker::Detail {

// A package resource that parameters refer to; one per resource URL and cook, shared.
struct ResourceStruct : IntermStruct
{
    QString url;
    std::string type;
    boost::any listener; // the owner's safe holder of its listener on the resource
    std::uint32_t cookedFormat = 0;
    float cookedQuality = 0.0f;
    std::string colorSpace;
    bool premultipliedAlpha = true;
};

} // namespace Zelk::Cooker::Detail

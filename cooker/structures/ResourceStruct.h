#pragma once
// A package resource that parameters refer to, one per resource URL and cook.

#include "control/qlm/urls/PkgUrl.h"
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
    // The resource as its package names it ("pkg:///grey": the URL without the id of the open
    // package, which changes from run to run), what messages call it.
    QString name() const
    {
        QString named = url;
        QLMDataControl::PkgUrl::removeDependency(named);
        return named;
    }
    boost::any listener; // the owner's safe holder of its listener on the resource
    std::uint32_t cookedFormat = 0;
    float cookedQuality = 0.0f;
    std::string colorSpace;
    bool premultipliedAlpha = true;
};

} // namespace Zelk::Cooker::Detail

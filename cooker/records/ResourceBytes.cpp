/*
 * Reads the bytes of a package resource for one UV tile through its listener and that tile's
 * resolver, and drops them again on request. The read notes whether the resolver was still without
 * data, and the release unloads the resolver only in that case, so data that was held beforehand
 * stays where it was.
 */
#include "cooker/records/ResourceBytes.h"

#include "cooker/structures/ResourceStruct.h"
#include "data/object/SecuredObject.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ResourceResolver.h"

#include <boost/any.hpp>

namespace Zelk::Cooker::Detail {

ResourceBytes readResourceBytes(const ResourceStruct& resource, const int uvTile[2])
{
    ResourceBytes result;
    if (resource.listener.empty())
        return result;
    const auto holder = boost::any_cast<Data::SecuredPtr<QLMDataControl::ResourceListener>>(resource.listener);
    result.listener = holder.get();
    if (!result.listener)
        return result;
    result.resolver = result.listener->getResolver(Core::UVTileCoordinate{uvTile[0], uvTile[1]});
    if (auto* resolver = QLMDataControl::resolverAs<QLMDataControl::ResourceResolver>(result.resolver)) {
        result.filePath = resolver->getFilePath();
        // Has to be asked before getData, after which hasData could no longer tell a fresh load
        // from an older one.
        result.loadedHere = resolver->isFileBased() && !resolver->hasData();
        result.bytes = resolver->getData();
    } else {
        result.filePath = result.listener->getFilePath();
    }
    return result;
}

void releaseResourceBytes(ResourceBytes& bytes)
{
    bytes.bytes.clear();
    if (!bytes.loadedHere)
        return;
    if (auto* resolver = QLMDataControl::resolverAs<QLMDataControl::ResourceResolver>(bytes.resolver))
        resolver->unload(false);
    // With the flag cleared, a second release does not unload again.
    bytes.loadedHere = false;
}

} // namespace Zelk::Cooker::Detail

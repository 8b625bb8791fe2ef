// Element records, constructors and member walks of resources and scene material maps.

#include "package/content/resources/Resource.h"

namespace Zelk::QLMData::Content {

// The names after the flag are the struct's members, written out by hand, so a member added to one
// of these structs has to be added to its line here as well. The META form takes no such list;
// ResourceScene uses it and supplies its own constructor and walk below.
QLM_DEFINE_CONTENT_STRUCT(ExternalCopy, "externalcopy", false, filename)
QLM_DEFINE_CONTENT_STRUCT(BinEmbedded, "binembedded", false, datalength, format, strdata)
QLM_DEFINE_CONTENT_STRUCT(Material, "material", false, qlmGraphUrl)
QLM_DEFINE_CONTENT_STRUCT(UVSetMaterialMapEntry, "uvSetMaterialMapEntry", true, uvTiles, material)
QLM_DEFINE_CONTENT_STRUCT(OptionsByUrlMapEntry, "optionsByUrlMapEntry", false, url, tree)
QLM_DEFINE_CONTENT_META(OptionsByUrlMap, "optionsByUrlMap", false)
QLM_DEFINE_CONTENT_STRUCT(UVSetMaterialMap, "uvSetMaterialMap", true, entries, optionsByGraph)
QLM_DEFINE_CONTENT_META(UVSetMaterialMapList, "uvSetMaterialMapList", true)
QLM_DEFINE_CONTENT_STRUCT(SceneMaterialMapEntry, "sceneMaterialMapEntry", true, sceneMaterialName,
                          uvSetMaterialMapList)
QLM_DEFINE_CONTENT_META(SceneMaterialMap, "sceneMaterialMap", true)
QLM_DEFINE_CONTENT_STRUCT(Resource, "resource", false, identifier, uid, type, colorSpace, premultipliedAlpha, format,
                          cookedFormat, cookedQuality, filepath, attributes, source, options, tree, metadata)

QLM_DEFINE_CONTENT_META(ResourceScene, "resourceScene", false)

ResourceScene::ResourceScene()
{
    // Runs once the Resource base and both scene members exist.
    constructor();
}

// The resource members first; a stop requested among them ends the walk.
bool ResourceScene::forEachChild(const ChildVisitor& visitor) const
{
    // A true result means that the visitor asked to stop, and it is passed up unchanged so that
    // enclosing walks can stop too.
    if (Resource::forEachChild(visitor))
        return true;
    // These two members are unknown to the Resource walk and would not be visited without this
    // line.
    return visitMembers(visitor, isUdim, sceneMaterialMap);
}

} // namespace Zelk::QLMData::Content

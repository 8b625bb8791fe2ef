#pragma once
// Stored scene information, keyed by the scene file's name, size and modification time.

#include "core/settings/ISettings.h"
#include "data/object/SecuredObject.h"
#include "package/content/resources/Resource.h"
#include "scene/graph/SceneInfo.h"

#include <QString>

#include <cstdint>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// Which scene file a stored scene information belongs to: its name without folders, its size
// and its modification time in milliseconds since the epoch.
struct SceneInfoCacheKey
{
    SceneInfoCacheKey() = default;
    explicit SceneInfoCacheKey(const QString& filePath);
    SceneInfoCacheKey(QString fileName, std::int64_t fileSize, std::int64_t lastModifiedTime);

    bool operator==(const SceneInfoCacheKey& other) const = default;

    QString fileName;
    std::int64_t fileSize = 0;
    std::int64_t lastModifiedTime = 0;
};

using ResourceSceneBox = Data::DataPointerBox<QLMData::Content::ResourceScene>;

// The scene information of a scene resource kept in the resource's settings tree, under
// "sceneInfo" (layout version 3, keyed by the scene file), so that a package remembers what
// its scene files hold without loading them. Main thread; every tree change is undoable.

// The resource's file, when its resolver finds it; empty for an embedded resource, a missing
// file or a resource outside the live data tree.
QString getSceneFilePath(const ResourceSceneBox& resource);
// True, with out assigned, when the tree holds a record of this layout for the file as it is.
// A first read creates the empty groups it opens ("Create Group").
bool readCachedSceneInfo(SceneGraph::SceneInfo& out, const ResourceSceneBox& resource);
// Replaces the stored record; false, writing nothing, when the resource has no file. With a
// context inside that modification, else as one command "Write new Tree values".
bool writeCachedSceneInfo(const ResourceSceneBox& resource, const SceneGraph::SceneInfo& info,
                          Data::ModificationContext* context);

// The group "sceneInfo" and the group "cacheKey", relative to the settings' current group.
SceneGraph::SceneInfo readSceneInfo(Core::ISettings& settings);
void writeSceneInfo(const SceneGraph::SceneInfo& info, Core::ISettings& settings);
SceneInfoCacheKey readCacheKey(Core::ISettings& settings);
void writeCacheKey(const SceneInfoCacheKey& key, Core::ISettings& settings);

} // namespace Zelk::QLMDataControl

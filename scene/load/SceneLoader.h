#pragma once
// Builds one scene from a device; loaders come from plug-ins outside this program.

#include "scene/graph/SceneOptions.h"

#include <QByteArray>
#include <QObject>

#include <vector>

class QIODevice;

namespace Zelk::Core {
class AbstractProgressManager;
}

namespace Zelk::SceneGraph {
class Scene;
}

namespace Zelk::SceneLoad {

// Builds one scene from a device. Loaders come from plug-ins outside this program.
class SceneLoader
{
public:
    virtual ~SceneLoader() = default;
    // A new scene owned by the caller, or null. The progress manager may be null.
    virtual Zelk::SceneGraph::Scene* load(const Zelk::SceneGraph::SceneOptions& options,
                                          Zelk::Core::AbstractProgressManager* progress) = 0;
};

// A scene format plug-in: tells whether it reads a format and makes loaders for it.
class SceneLoaderPlugin
{
public:
    virtual ~SceneLoaderPlugin() = default;
    virtual bool canLoad(const QByteArray& format, const Zelk::SceneGraph::SceneOptions& options) = 0;
    // A new loader owned by the caller (null when the plug-in makes none); the device comes
    // unopened.
    virtual SceneLoader* createLoader(QIODevice* device, const QByteArray& format) = 0;
};

// The ordered scene loader plug-ins; the program itself registers none.
class SceneLoaderMgr : public QObject
{
    Q_OBJECT
public:
    SceneLoaderMgr() = default;
    // The manager does not own the plug-ins.
    std::vector<SceneLoaderPlugin*> plugins;
};

} // namespace Zelk::SceneLoad

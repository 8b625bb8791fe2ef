#pragma once
// The options of a new scene, kept by the scene registry and handed on unchanged.

namespace Zelk::SceneGraph {

// The options of a new scene, kept by the scene registry and handed through the handlers
// and loaders unchanged.
struct SceneOptions {
    bool forceMeshPreparation = false;
};

} // namespace Zelk::SceneGraph

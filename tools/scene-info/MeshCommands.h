#pragma once
// scene-info's mesh and uvtiles commands.

#include <string>
#include <vector>

namespace SceneInfo {

// scene-info mesh KIND ARGS... [--dump]: the counts (and vertices) of a primitive mesh.
int meshCommand(const std::vector<std::string>& args);
// scene-info uvtiles U0 V0 U1 V1 ...: the UV tiles of a triangle list, one per line.
int uvTilesCommand(const std::vector<std::string>& args);

} // namespace SceneInfo

#pragma once
// scene-info's value and tovt commands.

#include <string>
#include <vector>

namespace SceneInfo {

// scene-info value NAME [VALUE...]
int valueCommand(const std::vector<std::string>& args);
// scene-info tovt KIND VALUE...
int toVtCommand(const std::vector<std::string>& args);

} // namespace SceneInfo

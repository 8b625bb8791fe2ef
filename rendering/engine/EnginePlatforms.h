#pragma once
// The engine platform table the graph linker generates code for, shared with the linker.

#include <cstdint>

namespace Dyx::Engine::DynLoad {

// One row of the engine platform table that the graph linker generates code for.
struct EnginePlatform
{
    uint32_t engineId;
    uint32_t level;
};

// The rows, ended by a row with id 0: the ids and levels of the one platform table that
// the graph linker publishes (quelm/QuelmPlatforms.h), so the two cannot disagree.
const EnginePlatform* enginePlatformTable();

// True when the table holds a row with this id and this level.
bool isKnownEnginePlatform(uint32_t engineId, uint32_t level);

} // namespace Dyx::Engine::DynLoad

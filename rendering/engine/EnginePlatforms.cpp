#include "rendering/engine/EnginePlatforms.h"

#include "quelm/QuelmPlatforms.h"

#include <array>
#include <cstddef>

namespace Dyx::Engine::DynLoad {

const EnginePlatform* enginePlatformTable()
{
    // Built once from the shared table that the graph linker publishes.
    static const auto table = [] {
        constexpr size_t rows = sizeof(quelmPlatformRows) / sizeof(quelmPlatformRows[0]);
        std::array<EnginePlatform, rows> built{};
        for (size_t i = 0; i < rows; ++i)
            built[i] = {quelmPlatformRows[i].id, quelmPlatformRows[i].level};
        return built;
    }();
    return table.data();
}

bool isKnownEnginePlatform(uint32_t engineId, uint32_t level)
{
    // A row with the right id but another level does not end the scan.
    for (const EnginePlatform* row = enginePlatformTable(); row->engineId != 0; ++row) {
        if (row->engineId == engineId && row->level == level)
            return true;
    }
    return false;
}

} // namespace Dyx::Engine::DynLoad

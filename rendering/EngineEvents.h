#pragma once
// What the engine reports while it computes: completed outputs, timed steps and rows rendered.

#include "module/Value.h"

#include <cstdint>
#include <memory>
#include <variant>

namespace Zelk::Image::Core {
class CachedSurface;
}

namespace Dyx::DataRendering {

// The value of one computed output: nothing, a module value (numeric outputs) or an image.
using OutputValue = std::variant<std::monostate, Zelk::Module::Value, std::shared_ptr<Zelk::Image::Core::CachedSurface>>;

namespace EngineEvents {

// One computed output, by the uid the engine's output description gives.
struct OutputCompleted
{
    std::uint32_t uid = 0;
    OutputValue value;
};

// The end of a timed engine step: its index (the linked node number) and its wall-clock time.
struct ProfilingAvailable
{
    std::uint32_t index = 0;
    float seconds = 0.0f;
};

// The rows done of the node the engine is rendering (the linked node number), out of the rows
// of its current row loop.
struct RowsRendered
{
    std::uint32_t index = 0;
    std::uint32_t done = 0;
    std::uint32_t rows = 0;
};

} // namespace EngineEvents

} // namespace Dyx::DataRendering

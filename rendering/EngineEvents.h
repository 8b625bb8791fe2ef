#pragma once
// What the engine reports while it computes: completed outputs, their rows, timed steps and rows rendered.

#include "module/Value.h"
#include "quelm/QuelmEngineApi.h"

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

// One computed output, by the uid the engine's output description gives. An output whose
// rows came as OutputRows events has no value: `asRows` says its last rows were given.
struct OutputCompleted
{
    std::uint32_t uid = 0;
    OutputValue value;
    bool asRows = false;
};

// Rows [first, first + count) of an image output asked for as rows, in order, valid during the
// event only: `rows` describes them (its pixels the first row, `stride` bytes to the next; its
// width the output's, its height `count`), `outputHeight` is the output's whole height, and
// `opaque` says, from the first rows on, whether every alpha value of the output is known to be
// opaque (false: not known so). The same describes rows the engine asks a place for before it
// renders them (GraphHandle::computeOutputs), its pixels null and `stride` a row's bytes.
struct OutputRows
{
    std::uint32_t uid = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t outputHeight = 0;
    QuelmImage_ rows{};
    std::uint64_t stride = 0;
    bool opaque = false;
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

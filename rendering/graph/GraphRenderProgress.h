#pragma once
// One progress update of a render job: step, range and value.

#include <QMetaType>

#include <cstdint>
#include <optional>

namespace Dyx::DataRendering {

// One progress update of a render job. A field without value carries no update: the
// per-output updates only move `value`.
struct GraphRenderProgress
{
    enum Step : std::int32_t { Finished = 0, Cooking = 1, Linking = 2, RenderingOutputs = 3, RenderingCache = 4 };

    std::optional<std::int32_t> step;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> value;
    std::optional<std::int64_t> maximum;

    // All four fields set.
    static GraphRenderProgress of(Step step, std::int64_t minimum, std::int64_t value, std::int64_t maximum)
    {
        return {step, minimum, value, maximum};
    }
    // Only the value set.
    static GraphRenderProgress valueOnly(std::int64_t value) { return {std::nullopt, std::nullopt, value, std::nullopt}; }

    friend bool operator==(const GraphRenderProgress&, const GraphRenderProgress&) = default;
};

} // namespace Dyx::DataRendering

Q_DECLARE_METATYPE(Dyx::DataRendering::GraphRenderProgress)

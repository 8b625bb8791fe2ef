#pragma once
// The texture settings a QLM graph instance node gives its rendered outputs ("$tiling", "$uvw", ...).

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Context;
class Data;
} // namespace Zelk::IRay

namespace Dyx::MDLDataEvaluation {

class IRayTransformCoordinate;
class MDLGraphNodeEvaluatorBase;
class QLMGraphOutputData;

// The texture settings a QLM graph instance node gives every rendered output of its graph,
// read from the node's own parameters: "$tiling" (float), "$directx_normal" (bool),
// "$use_physical_size" (bool), "$normal_mapping_path" (int, 1 selects the program's normal
// lookup) and "$uvw" (the coordinate delivered to that input: a call, or a
// texture_coordinate_info value).
struct QLMGraphNodeTextureParameters
{
    // The node input that takes the texture coordinate of every lookup.
    static constexpr const char* coordinateInput = "$uvw";

    float tiling = 1.0f;
    bool usePhysicalSize = false;
    bool directxNormal = false;
    std::shared_ptr<IRayTransformCoordinate> coordinate;
    std::string normalFunction;

    QLMGraphNodeTextureParameters();

    // The settings of the evaluator's node; the defaults when the node is gone or is not a QLM
    // graph instance. A value of another type than the one listed leaves its default.
    static QLMGraphNodeTextureParameters read(const MDLGraphNodeEvaluatorBase& evaluator);

    // Whether a value delivered to "$uvw" is a texture coordinate: a call returning
    // ::base::texture_coordinate_info, or a value of that struct.
    static bool isTextureCoordinate(Zelk::IRay::Context* context, const std::shared_ptr<Zelk::IRay::Data>& value);

    // The coordinate a value delivered to "$uvw" stands for: a call is taken as it is (it stays
    // in the database), a texture_coordinate_info value becomes a new call of its constructor;
    // anything that is no texture coordinate gives none.
    static std::shared_ptr<IRayTransformCoordinate> coordinateFrom(Zelk::IRay::Context* context,
                                                                   const std::shared_ptr<Zelk::IRay::Data>& value);

    // (1, 1, 1) unless the physical size is used; else (m / x, m / y, m / z) with m the
    // largest component, 0 for a zero component, and (1, 1, 1) when m is 0.
    std::array<float, 3> scaleFor(const std::array<float, 3>& physicalSize) const;

    // Normal function, tiling, scale, flips (U false, V from "$directx_normal") and, when one
    // was found, the coordinate, on every record (empty entries skipped).
    void applyTo(const std::vector<std::shared_ptr<QLMGraphOutputData>>& outputs,
                 const std::array<float, 3>& physicalSize) const;
};

// read(evaluator) applied to the outputs.
void applyNodeParameters(const MDLGraphNodeEvaluatorBase& evaluator,
                         const std::vector<std::shared_ptr<QLMGraphOutputData>>& outputs,
                         const std::array<float, 3>& physicalSize);

} // namespace Dyx::MDLDataEvaluation

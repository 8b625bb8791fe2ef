#pragma once
// The evaluator of measured BSDF nodes: a bsdf_measurement loaded from the node's URL.

#include "export/MDLGraphNodeEvaluatorLoadedResource.h"

namespace Zelk::IRay {
class Context;
class BSDFMeasurement;
class MDLTypeBSDFMeasurementReference;
}

namespace Dyx::MDLDataEvaluation {

// A measured BSDF in the runtime's database, as a bsdf_measurement reference.
struct BSDFMeasurementKind
{
    using Resource = Zelk::IRay::BSDFMeasurement;
    using ReferenceType = Zelk::IRay::MDLTypeBSDFMeasurementReference;
    static constexpr const char* constructor = "mdl::bsdf_measurement(string)";
    static constexpr const char* description = "measured BSDF";
    // Null when the URL names nothing that loads.
    static std::shared_ptr<Resource> load(Zelk::IRay::Context* context, const QString& url);
};

class MDLGraphNodeEvaluatorBSDFMeasurement : public MDLGraphNodeEvaluatorLoadedResource<BSDFMeasurementKind>
{
public:
    using MDLGraphNodeEvaluatorLoadedResource::MDLGraphNodeEvaluatorLoadedResource;

    const std::shared_ptr<Zelk::IRay::BSDFMeasurement>& getBSDFMeasurement() const { return resource; }
};

using MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction =
    MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<MDLGraphNodeEvaluatorBSDFMeasurement>;
using MDLGraphNodeEvaluatorBSDFMeasurementConstant = MDLGraphNodeEvaluatorLoadedResourceConstant<MDLGraphNodeEvaluatorBSDFMeasurement>;

} // namespace Dyx::MDLDataEvaluation

#pragma once
// The evaluator of light profile nodes: a light_profile loaded from the node's URL.

#include "export/MDLGraphNodeEvaluatorLoadedResource.h"

namespace Zelk::IRay {
class Context;
class LightProfile;
class MDLTypeLightProfileReference;
}

namespace Dyx::MDLDataEvaluation {

// A light profile in the runtime's database, as a light_profile reference.
struct LightProfileKind
{
    using Resource = Zelk::IRay::LightProfile;
    using ReferenceType = Zelk::IRay::MDLTypeLightProfileReference;
    static constexpr const char* constructor = "mdl::light_profile(string)";
    static constexpr const char* description = "light profile";
    // Null when the URL names nothing that loads.
    static std::shared_ptr<Resource> load(Zelk::IRay::Context* context, const QString& url);
};

class MDLGraphNodeEvaluatorLightProfile : public MDLGraphNodeEvaluatorLoadedResource<LightProfileKind>
{
public:
    using MDLGraphNodeEvaluatorLoadedResource::MDLGraphNodeEvaluatorLoadedResource;

    const std::shared_ptr<Zelk::IRay::LightProfile>& getLightProfile() const { return resource; }
};

using MDLGraphNodeEvaluatorLightProfileConstructorFunction =
    MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<MDLGraphNodeEvaluatorLightProfile>;
using MDLGraphNodeEvaluatorLightProfileConstant = MDLGraphNodeEvaluatorLoadedResourceConstant<MDLGraphNodeEvaluatorLightProfile>;

} // namespace Dyx::MDLDataEvaluation

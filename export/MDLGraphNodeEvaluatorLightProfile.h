#pragma once

#include "export/MDLGraphNodeEvaluatorResource.h"

namespace Zelk::IRay {
class LightProfile;
}

namespace Dyx::MDLDataEvaluation {

// A light profile in the runtime's database, loaded from the node's URL. Evaluates to a
// light_profile reference naming it, or with an empty name when none could be loaded.
class MDLGraphNodeEvaluatorLightProfile : public MDLGraphNodeEvaluatorResource
{
public:
    MDLGraphNodeEvaluatorLightProfile(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                      const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorLightProfile() override;

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    // Loads again from the URL; always true.
    bool rebuildResource() override;

    const std::shared_ptr<Zelk::IRay::LightProfile>& getLightProfile() const { return lightProfile; }

protected:
    bool hasResource() const override { return lightProfile != nullptr; }
    QString getResourceKind() const override { return QStringLiteral("light profile"); }
    std::shared_ptr<Zelk::IRay::LightProfile> lightProfile;
};

// A call of "mdl::light_profile(string)": the URL is the text of its "name" input.
class MDLGraphNodeEvaluatorLightProfileConstructorFunction : public MDLGraphNodeEvaluatorLightProfile
{
public:
    MDLGraphNodeEvaluatorLightProfileConstructorFunction(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::string getResourceUrl() const override;
};

// A constant of type light_profile: evaluates to its reference value, which the node feeding
// on it resolves. Such a node has no texture-reference parameter, so it loads nothing itself.
class MDLGraphNodeEvaluatorLightProfileConstant : public MDLGraphNodeEvaluatorLightProfile
{
public:
    MDLGraphNodeEvaluatorLightProfileConstant(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::string getResourceUrl() const override;
};

} // namespace Dyx::MDLDataEvaluation

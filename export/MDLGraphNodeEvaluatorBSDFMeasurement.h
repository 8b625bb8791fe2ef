#pragma once

#include "export/MDLGraphNodeEvaluatorResource.h"

namespace Zelk::IRay {
class BSDFMeasurement;
}

namespace Dyx::MDLDataEvaluation {

// A measured BSDF in the runtime's database, loaded from the node's URL. Evaluates to a
// bsdf_measurement reference naming it, or with an empty name when none could be loaded.
class MDLGraphNodeEvaluatorBSDFMeasurement : public MDLGraphNodeEvaluatorResource
{
public:
    MDLGraphNodeEvaluatorBSDFMeasurement(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                         const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorBSDFMeasurement() override;

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    // Loads again from the URL; always true.
    bool rebuildResource() override;

    const std::shared_ptr<Zelk::IRay::BSDFMeasurement>& getBSDFMeasurement() const { return bsdfMeasurement; }

protected:
    bool hasResource() const override { return bsdfMeasurement != nullptr; }
    QString getResourceKind() const override { return QStringLiteral("measured BSDF"); }
    std::shared_ptr<Zelk::IRay::BSDFMeasurement> bsdfMeasurement;
};

// A call of "mdl::bsdf_measurement(string)": the URL is the text of its "name" input.
class MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction : public MDLGraphNodeEvaluatorBSDFMeasurement
{
public:
    MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::string getResourceUrl() const override;
};

// A constant of type bsdf_measurement: evaluates to its reference value, which the node feeding
// on it resolves. Such a node has no texture-reference parameter, so it loads nothing itself.
class MDLGraphNodeEvaluatorBSDFMeasurementConstant : public MDLGraphNodeEvaluatorBSDFMeasurement
{
public:
    MDLGraphNodeEvaluatorBSDFMeasurementConstant(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::string getResourceUrl() const override;
};

} // namespace Dyx::MDLDataEvaluation

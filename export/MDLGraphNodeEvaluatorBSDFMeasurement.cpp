#include "export/MDLGraphNodeEvaluatorBSDFMeasurement.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;

MDLGraphNodeEvaluatorBSDFMeasurement::MDLGraphNodeEvaluatorBSDFMeasurement(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorResource(context_, nodePath)
{
}

MDLGraphNodeEvaluatorBSDFMeasurement::~MDLGraphNodeEvaluatorBSDFMeasurement() = default;

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBSDFMeasurement::evaluate(int)
{
    return createReference(Zelk::IRay::MDLTypeBSDFMeasurementReference::create(0),
                           bsdfMeasurement ? bsdfMeasurement->getDBName() : std::string());
}

bool MDLGraphNodeEvaluatorBSDFMeasurement::rebuildResource()
{
    const QString url = MDLDataControl::resolveAgainstPackage(QString::fromStdString(getResourceUrl()), getNode().get());
    bsdfMeasurement = MDLDataControl::createBSDFMeasurementFromUrl(context ? context->sdkContext : nullptr, url);
    return true;
}

MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction::MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBSDFMeasurement(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction::canEvaluate(const std::shared_ptr<MDLGraphNodeEvaluationContext>&,
                                                                          MDLGraphNodeController* controller)
{
    static const std::string constructor = Zelk::IRay::toDBName("mdl::bsdf_measurement(string)");
    return isInstanceOf(controller, constructor);
}

std::string MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction::getResourceUrl() const
{
    return getStringParameter("name");
}

MDLGraphNodeEvaluatorBSDFMeasurementConstant::MDLGraphNodeEvaluatorBSDFMeasurementConstant(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBSDFMeasurement(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorBSDFMeasurementConstant::canEvaluate(const std::shared_ptr<MDLGraphNodeEvaluationContext>&,
                                                               MDLGraphNodeController* controller)
{
    static const std::string typeName = Zelk::IRay::MDLTypeBSDFMeasurementReference::create(0)->getName();
    return isConstantOf(controller, typeName);
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBSDFMeasurementConstant::evaluate(int)
{
    return evaluateConstant();
}

std::string MDLGraphNodeEvaluatorBSDFMeasurementConstant::getResourceUrl() const
{
    return getTextureReferenceUrl();
}

} // namespace Dyx::MDLDataEvaluation

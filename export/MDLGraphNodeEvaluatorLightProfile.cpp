#include "export/MDLGraphNodeEvaluatorLightProfile.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;

MDLGraphNodeEvaluatorLightProfile::MDLGraphNodeEvaluatorLightProfile(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorResource(context_, nodePath)
{
}

MDLGraphNodeEvaluatorLightProfile::~MDLGraphNodeEvaluatorLightProfile() = default;

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorLightProfile::evaluate(int)
{
    return createReference(Zelk::IRay::MDLTypeLightProfileReference::create(0),
                           lightProfile ? lightProfile->getDBName() : std::string());
}

bool MDLGraphNodeEvaluatorLightProfile::rebuildResource()
{
    const QString url = MDLDataControl::resolveAgainstPackage(QString::fromStdString(getResourceUrl()), getNode().get());
    lightProfile = MDLDataControl::createLightProfileFromUrl(context ? context->sdkContext : nullptr, url);
    return true;
}

MDLGraphNodeEvaluatorLightProfileConstructorFunction::MDLGraphNodeEvaluatorLightProfileConstructorFunction(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorLightProfile(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorLightProfileConstructorFunction::canEvaluate(const std::shared_ptr<MDLGraphNodeEvaluationContext>&,
                                                                       MDLGraphNodeController* controller)
{
    static const std::string constructor = Zelk::IRay::toDBName("mdl::light_profile(string)");
    return isInstanceOf(controller, constructor);
}

std::string MDLGraphNodeEvaluatorLightProfileConstructorFunction::getResourceUrl() const
{
    return getStringParameter("name");
}

MDLGraphNodeEvaluatorLightProfileConstant::MDLGraphNodeEvaluatorLightProfileConstant(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorLightProfile(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorLightProfileConstant::canEvaluate(const std::shared_ptr<MDLGraphNodeEvaluationContext>&,
                                                            MDLGraphNodeController* controller)
{
    static const std::string typeName = Zelk::IRay::MDLTypeLightProfileReference::create(0)->getName();
    return isConstantOf(controller, typeName);
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorLightProfileConstant::evaluate(int)
{
    return evaluateConstant();
}

std::string MDLGraphNodeEvaluatorLightProfileConstant::getResourceUrl() const
{
    return getTextureReferenceUrl();
}

} // namespace Dyx::MDLDataEvaluation

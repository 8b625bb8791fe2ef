/*
 * Implements once, for light profiles and measured BSDFs, how a node's URL becomes a database
 * resource and a typed reference to it. The Kind supplies the types and the loader; the two
 * derived templates differ in where getResourceUrl() finds the text and in which nodes they
 * accept. Both load at the end of their own construction, and later calls of rebuildResource()
 * replace the shared resource member that evaluate() reads.
 */
#include "export/MDLGraphNodeEvaluatorLoadedResource.h"

#include "export/MDLGraphNodeEvaluatorBSDFMeasurement.h"
#include "export/MDLGraphNodeEvaluatorLightProfile.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;

template <class Kind>
std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorLoadedResource<Kind>::evaluate(int)
{
    // A missing resource still gives a reference of the right type, only with an empty name, so
    // the result's type does not depend on whether loading worked.
    return createReference(Kind::ReferenceType::create(0), resource ? resource->getDBName() : std::string());
}

template <class Kind>
bool MDLGraphNodeEvaluatorLoadedResource<Kind>::rebuildResource()
{
    const QString url = MDLDataControl::resolveAgainstPackage(QString::fromStdString(getResourceUrl()), getNode().get());
    // Assigned unconditionally: when loading fails, the earlier resource is released and the
    // member becomes null. The return value does not tell this apart, hasResource() does.
    resource = Kind::load(context ? context->sdkContext : nullptr, url);
    return true;
}

template <class Evaluator>
MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<Evaluator>::MDLGraphNodeEvaluatorLoadedResourceConstructorFunction(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : Evaluator(context_, nodePath)
{
    // Called here and not in the base constructor, because getResourceUrl() is virtual: while a
    // base is being constructed, this class's override is not yet in effect.
    this->rebuildResource();
}

template <class Evaluator>
bool MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<Evaluator>::canEvaluate(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>&, MDLGraphNodeController* controller)
{
    // Converted once per evaluator type, on the first call, and then reused for every node tested.
    static const std::string constructor = Zelk::IRay::toDBName(Evaluator::ResourceKind::constructor);
    return MDLGraphNodeEvaluatorResource::isInstanceOf(controller, constructor);
}

template <class Evaluator>
std::string MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<Evaluator>::getResourceUrl() const
{
    return this->getStringParameter("name");
}

template <class Evaluator>
MDLGraphNodeEvaluatorLoadedResourceConstant<Evaluator>::MDLGraphNodeEvaluatorLoadedResourceConstant(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : Evaluator(context_, nodePath)
{
    // Runs in this constructor for the same reason as above: the URL must come from this class's
    // getResourceUrl().
    this->rebuildResource();
}

template <class Evaluator>
bool MDLGraphNodeEvaluatorLoadedResourceConstant<Evaluator>::canEvaluate(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>&, MDLGraphNodeController* controller)
{
    // The name is taken from the reference type itself, so the test cannot drift from the type
    // that evaluate() creates for this kind.
    static const std::string typeName = Evaluator::ResourceKind::ReferenceType::create(0)->getName();
    return MDLGraphNodeEvaluatorResource::isConstantOf(controller, typeName);
}

template <class Evaluator>
std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorLoadedResourceConstant<Evaluator>::evaluate(int)
{
    // Bypasses the base version on purpose: the constant's own value is passed on, whether or not
    // resource is set.
    return this->evaluateConstant();
}

template <class Evaluator>
std::string MDLGraphNodeEvaluatorLoadedResourceConstant<Evaluator>::getResourceUrl() const
{
    return this->getTextureReferenceUrl();
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here. A new kind needs all three lines: the resource, its constructor
// function and its constant.
template class MDLGraphNodeEvaluatorLoadedResource<LightProfileKind>;
template class MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<MDLGraphNodeEvaluatorLightProfile>;
template class MDLGraphNodeEvaluatorLoadedResourceConstant<MDLGraphNodeEvaluatorLightProfile>;
template class MDLGraphNodeEvaluatorLoadedResource<BSDFMeasurementKind>;
template class MDLGraphNodeEvaluatorLoadedResourceConstructorFunction<MDLGraphNodeEvaluatorBSDFMeasurement>;
template class MDLGraphNodeEvaluatorLoadedResourceConstant<MDLGraphNodeEvaluatorBSDFMeasurement>;

} // namespace Dyx::MDLDataEvaluation

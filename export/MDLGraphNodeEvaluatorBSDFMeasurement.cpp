/*
 * Resolves a node's URL to a measurement by handing it, with the runtime context, to
 * createBSDFMeasurementFromUrl and returning the result unchanged.
 */
#include "export/MDLGraphNodeEvaluatorBSDFMeasurement.h"

#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::BSDFMeasurement> BSDFMeasurementKind::load(Zelk::IRay::Context* context, const QString& url)
{
    return MDLDataControl::createBSDFMeasurementFromUrl(context, url);
}

} // namespace Dyx::MDLDataEvaluation

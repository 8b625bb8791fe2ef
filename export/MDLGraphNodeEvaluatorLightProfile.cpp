/*
 * Gives LightProfileKind its loading step; rebuildResource() calls it with a URL already resolved
 * against the node's package.
 */
#include "export/MDLGraphNodeEvaluatorLightProfile.h"

#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/LightProfile.h"

namespace Dyx::MDLDataEvaluation {

std::shared_ptr<Zelk::IRay::LightProfile> LightProfileKind::load(Zelk::IRay::Context* context, const QString& url)
{
    return MDLDataControl::createLightProfileFromUrl(context, url);
}

} // namespace Dyx::MDLDataEvaluation

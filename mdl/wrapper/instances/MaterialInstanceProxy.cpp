/*
 * Stores the replacement before signalling, so that directly connected slots already read the new
 * instance.
 */
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"

namespace Zelk::IRay {

void MaterialInstanceProxy::setMaterialInstance(const std::shared_ptr<MaterialInstance>& replacement)
{
    if (replacement == instance)
        return;
    instance = replacement;
    emit signalMaterialInstanceChanged();
}

} // namespace Zelk::IRay

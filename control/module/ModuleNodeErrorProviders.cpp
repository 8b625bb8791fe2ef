/*
 * Forwards a range check request to the registered error manager, giving null when there is no
 * ranged value or no manager, so callers must accept a missing provider.
 */
#include "control/module/ModuleNodeErrorProviders.h"

#include "core/components/ComponentsTable.h"

namespace Dyx::ModuleDataControl::Errors {

std::unique_ptr<QObject> createRangeProvider(ModuleNodeController& controller,
                                             const std::shared_ptr<ModuleRangedValueController>& ranged)
{
    if (!ranged)
        return nullptr;
    const QSharedPointer<ModuleNodeErrorProviders> manager =
        Zelk::Core::ComponentsTable::get<ModuleNodeErrorProviders>();
    return manager ? manager->createRangeProvider(controller, ranged) : nullptr;
}

} // namespace Dyx::ModuleDataControl::Errors

#include "control/qlm/controllers/nodes/NodeErrorProviders.h"

#include "core/components/ComponentsTable.h"

namespace Zelk::QLMDataControl::Errors {

std::unique_ptr<QObject> createOutputNodeTypeProvider(FuncNodeController& controller)
{
    const QSharedPointer<NodeErrorProviders> manager = Core::ComponentsTable::get<NodeErrorProviders>();
    return manager ? manager->createOutputNodeTypeProvider(controller) : nullptr;
}

} // namespace Zelk::QLMDataControl::Errors

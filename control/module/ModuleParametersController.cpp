#include "control/module/ModuleParametersController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationItem.h"

#include <iterator>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

MDLOperandList* ModuleParametersController::findOperandList(const MDLGraphNode& node)
{
    if (auto* constant = node.implementation.valueAs<MDLGraphNodeImplementationConstant>())
        return &constant->operands;
    if (auto* instance = node.implementation.valueAs<MDLGraphNodeImplementationMDLInstance>())
        return &instance->operands;
    if (auto* graphInstance = node.implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>())
        return &graphInstance->operands;
    return nullptr;
}

ModuleParametersController::ModuleParametersController(const NodeBox& node)
{
    if (node)
        operandList = findOperandList(*node);
    if (!operandList || !operandList->isInDataTree())
        return;
    operandListListener.connect(this, &ModuleParametersController::onOperandListMessage);
    operandList->addListener(&operandListListener);
    for (Zelk::Data::BaseObject* operand : *operandList)
        parameterControllers.push_back(
            ModuleParameterController::create(ModuleOperandBaseController::OperandBox(static_cast<MDLOperandBase*>(operand))));
}

ModuleParametersController::~ModuleParametersController() = default;

std::shared_ptr<ModuleParametersController> ModuleParametersController::create(const NodeBox& node)
{
    return std::shared_ptr<ModuleParametersController>(new ModuleParametersController(node));
}

ModuleParametersController::ParameterPtr ModuleParametersController::getParameterController(int position) const
{
    if (position < 0 || std::size_t(position) >= parameterControllers.size())
        return nullptr;
    return *std::next(parameterControllers.begin(), position);
}

ModuleParametersController::ParameterPtr ModuleParametersController::getParameterController(const std::string& name) const
{
    for (const ParameterPtr& controller : parameterControllers)
        if (controller->getOperand() && controller->getName() == name)
            return controller;
    return nullptr;
}

void ModuleParametersController::onOperandListMessage(const Zelk::Data::DataMessage& message)
{
    const auto at = [this](std::uint64_t position) {
        return std::next(parameterControllers.begin(), std::ptrdiff_t(std::min<std::uint64_t>(position, parameterControllers.size())));
    };
    for (const Zelk::Data::ModificationItem* item : message.items) {
        if (item->object != operandList.get())
            continue;
        switch (item->kind) {
        case Zelk::Data::ModificationItem::ChildInserted:
            parameterControllers.insert(at(item->newIndex),
                                        ModuleParameterController::create(ModuleOperandBaseController::OperandBox(
                                            static_cast<MDLOperandBase*>(item->child))));
            break;
        case Zelk::Data::ModificationItem::ChildRemoved:
            if (item->oldIndex < parameterControllers.size())
                parameterControllers.erase(at(item->oldIndex));
            break;
        case Zelk::Data::ModificationItem::ChildMoved: {
            if (item->oldIndex >= parameterControllers.size())
                break;
            const auto moved = at(item->oldIndex);
            auto target = at(item->newIndex);
            if (item->newIndex > item->oldIndex && target != parameterControllers.end())
                ++target;
            if (target != moved && target != std::next(moved))
                parameterControllers.splice(target, parameterControllers, moved);
            break;
        }
        default:
            break;
        }
    }
    emit signalItemListChanged();
}

} // namespace Dyx::ModuleDataControl

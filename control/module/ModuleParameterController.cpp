#include "control/module/ModuleParameterController.h"

#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleNodeController.h"

namespace Dyx::ModuleDataControl {

ModuleParameterController::~ModuleParameterController() = default;

std::shared_ptr<ModuleParameterController> ModuleParameterController::create(const OperandBox& operand)
{
    return std::shared_ptr<ModuleParameterController>(new ModuleParameterController(operand));
}

std::shared_ptr<Zelk::Module::PropertyDesc> ModuleParameterController::getPropertyDesc() const
{
    if (!getOperand())
        return {};
    auto* node = Zelk::Data::findAncestor<MDLData::Content::MDLGraphNode>(getOperand().get());
    if (!node)
        return {};
    ModuleNodeController* controller =
        ModuleNodeController::sFindNodeController(Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>(node));
    return controller ? controller->getInputPropertyDesc(getName()) : nullptr;
}

ModuleAnnotationParamController::~ModuleAnnotationParamController() = default;

std::shared_ptr<ModuleAnnotationParamController> ModuleAnnotationParamController::create(const OperandBox& operand)
{
    return std::shared_ptr<ModuleAnnotationParamController>(new ModuleAnnotationParamController(operand));
}

} // namespace Dyx::ModuleDataControl

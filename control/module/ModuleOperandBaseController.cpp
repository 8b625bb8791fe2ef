#include "control/module/ModuleOperandBaseController.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/Transaction.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

ModuleOperandBaseController::ModuleOperandBaseController(const OperandBox& operand_)
    : operand(operand_)
{
    nameBridge.connect([this](const Zelk::Data::DataMessage&) { emit signalNameChanged(); });
    typeBridge.connect([this](const Zelk::Data::DataMessage&) { emit signalTypeChanged(); });
    acceptConnectionBridge.connect([this](const Zelk::Data::DataMessage&) { emit signalAcceptConnectionChanged(); });
    valueBridge.connect([this](const Zelk::Data::DataMessage&) { emit signalValueChanged(); });
    isDefaultValueBridge.connect([this](const Zelk::Data::DataMessage& message) {
        const auto* flag = dynamic_cast<const Zelk::Data::Attribute<bool>*>(message.object.get());
        emit signalIsDefaultValueChanged(flag ? flag->value() : getIsDefaultValue());
    });

    operand->name.addListener(&nameBridge);
    operand->type.addListener(&typeBridge);
    operand->metaData.acceptConnection.addListener(&acceptConnectionBridge);
    if (auto* value = dynamic_cast<MDLOperandValue*>(operand.get()))
        value->value.addListener(&valueBridge);
    else if (MDLOperandList* children = childList())
        children->addListener(&valueBridge);
    operand->metaData.isDefaultValue.addListener(&isDefaultValueBridge);
}

ModuleOperandBaseController::~ModuleOperandBaseController() = default;

const std::string& ModuleOperandBaseController::getName() const
{
    return operand->name.value();
}

bool ModuleOperandBaseController::getAcceptConnection() const
{
    return operand->metaData.acceptConnection.value();
}

bool ModuleOperandBaseController::getIsDefaultValue() const
{
    return operand->metaData.isDefaultValue.value();
}

MDLOperandList* ModuleOperandBaseController::childList() const
{
    if (auto* structOperand = dynamic_cast<MDLOperandStruct*>(operand.get()))
        return &structOperand->members;
    if (auto* arrayOperand = dynamic_cast<MDLOperandArray*>(operand.get()))
        return &arrayOperand->items;
    return nullptr;
}

std::int64_t ModuleOperandBaseController::getChildOperandCount() const
{
    const MDLOperandList* children = operand ? childList() : nullptr;
    return children ? std::int64_t(children->size()) : 0;
}

ModuleOperandBaseController::OperandBox ModuleOperandBaseController::getChildOperand(std::int64_t position) const
{
    const MDLOperandList* children = operand ? childList() : nullptr;
    if (!children || position < 0 || position >= std::int64_t(children->size()))
        return {};
    return OperandBox(children->itemAt(std::size_t(position)));
}

std::vector<ModuleOperandBaseController::OperandBox> ModuleOperandBaseController::getChildOperands() const
{
    std::vector<OperandBox> result;
    const MDLOperandList* children = operand ? childList() : nullptr;
    if (!children)
        return result;
    result.reserve(children->size());
    for (Zelk::Data::BaseObject* child : *children)
        result.emplace_back(static_cast<MDLOperandBase*>(child));
    return result;
}

ModuleOperandBaseController::OperandBox ModuleOperandBaseController::getParentOperand() const
{
    if (!operand)
        return {};
    auto* list = dynamic_cast<MDLOperandList*>(operand->parent());
    auto* parent = list ? dynamic_cast<MDLOperandBase*>(list->parent()) : nullptr;
    return OperandBox(parent);
}

void ModuleOperandBaseController::setFlag(Zelk::Data::Attribute<bool>& flag, bool value, const QString& text,
                                          bool removeLinks)
{
    if (flag.value() == value || !flag.isInDataTree())
        return;
    Zelk::Core::ScopedTransaction transaction(text);
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&flag, value](Zelk::Data::ModificationContext& context) {
            flag.setValue(context, value);
            return true;
        },
        text, QString());
    if (!removeLinks || !operand)
        return;
    MDLGraphNode* node = Zelk::Data::findAncestor<MDLGraphNode>(operand.get());
    ModuleNodeController* controller =
        node ? ModuleNodeController::sFindNodeController(Zelk::Data::DataPointerBox<MDLGraphNode>(node)) : nullptr;
    auto* input = controller ? controller->getInputConnectorByIdentifier(getName()) : nullptr;
    if (input)
        input->disconnect();
}

void ModuleOperandBaseController::setAcceptConnection(bool accept)
{
    setFlag(operand->metaData.acceptConnection, accept,
            accept ? tr("Set Accept Connection") : tr("Reset Accept Connection"), !accept);
}

void ModuleOperandBaseController::setIsDefaultValue(bool isDefault)
{
    setFlag(operand->metaData.isDefaultValue, isDefault,
            isDefault ? tr("Set Is Default Value") : tr("Reset Is Default Value"), false);
}

void ModuleOperandBaseController::setName(const std::string& name)
{
    Zelk::Data::Attribute<std::string>& attribute = operand->name;
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&attribute, name](Zelk::Data::ModificationContext& context) {
            attribute.setValue(context, name);
            return true;
        },
        tr("Set Constant Node Name"), QString());
}

} // namespace Dyx::ModuleDataControl

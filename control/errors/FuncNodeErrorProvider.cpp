/*
 * Warns on function nodes that read or write a variable while its name is empty. The node serves
 * as its own checked member, so the filter handed to the base class is what tells layout changes
 * from those that matter. The check finds the function's description by identifier, uses its type
 * id to decide whether a name is needed, and reads that name from the node's function data. A null
 * result means there is nothing to report.
 */
#include "control/errors/FuncNodeErrorProvider.h"

#include "data/modification/ModificationItem.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/GuiObject.h"
#include "control/qlm/controllers/functions/FuncDataModifier.h"

#include <QObject>

#include <typeinfo>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using QLMData::Content::FuncNode;

namespace {

// False when the change lies inside the node's GUI layout record.
bool outsideGuiLayout(const FuncNode* node, const Data::ModificationItem* item)
{
    // Climbs from the changed object towards the node and stops there without testing the node
    // itself. A null item, or a climb that meets no layout record, counts as outside, so the check
    // runs. The typeid comparison matches GUILayout exactly, not classes derived from it.
    for (const Data::BaseObject* object = item ? item->object : nullptr; object && object != node;
         object = object->parent())
        if (typeid(*object) == typeid(QLMData::Content::GUILayout))
            return false;
    return true;
}

} // namespace

FuncNodeErrorProvider::FuncNodeErrorProvider()
    : SingleDataErrorProvider("FuncNodeErrorProvider", &outsideGuiLayout)
{
}

bool FuncNodeErrorProvider::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const FuncNode*>(&object) != nullptr;
}

FuncNode* FuncNodeErrorProvider::getMember(FuncNode& node) const
{
    return &node;
}

QSharedPointer<Msg> FuncNodeErrorProvider::check(FuncNode& node) const
{
    const std::string& identifier = node.function.value();
    if (identifier == "instance")
        return nullptr;
    const std::shared_ptr<QLMData::Desc::Function> description =
        DataDescAccessor::instance()->getFunctions().getFunctionByIdentifier(identifier);
    // A function without a description yields no finding here, since its kind can't be told.
    if (!description)
        return nullptr;
    const int kind = int(description->typeId);
    // Type ids 5 to 14 are the Get kinds and 4 is Set: 7 leads to the Get text, 4 to the Set text,
    // and 15 returns without a finding.
    const bool getter = kind >= 5 && kind <= 14;
    if (!getter && kind != 4)
        return nullptr;
    const std::string name =
        FuncDataModifier<std::string>(Data::DataPointerBox<FuncDataModifier<std::string>::FuncDataList>(&node.funcDatas),
                                      description)
            .getFuncDataValue();
    if (!name.empty())
        return nullptr;
    return QSharedPointer<Msg>::create(getter ? QObject::tr("Some <b>Get</b> nodes don't have a variable name")
                                              : QObject::tr("Some <b>Set</b> nodes don't have a variable name"),
                                       Msg::Warning);
}

} // namespace Zelk::QLMDataControl::Errors

/*
 * Carries a graph input's settings outside the data tree, so they can be written onto another
 * input later. The constructor copies the values out and applyTo writes them back through the
 * caller's context. The widget's name and options share one map, guiProperties, where the key
 * "editorID" stands for the name.
 */
#include "qlm/control/controllers/ParamInputStruct.h"

#include "data/modification/ModificationContext.h"
#include "qlm/content/GraphInputDefaultValue.h"
#include "qlm/content/ParamInput.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::Option;
using QLMData::Content::ParamInput;

ParamInputStruct::ParamInputStruct(const Data::DataPointerBox<ParamInput>& box)
{
    if (!box)
        return;
    const ParamInput& input = *box;
    identifier = QString::fromStdString(input.identifier.value());
    uid = input.uid.value();
    type = input.type.value();
    defaultValue = QLMData::paramInputDefaultValueToAny(input);
    userTags = QString::fromStdString(input.attributes.usertags.value());
    description = QString::fromStdString(input.attributes.description.value());
    label = QString::fromStdString(input.attributes.label.value());
    group = QString::fromStdString(input.group.value());
    visibleIfCondition = QString::fromStdString(input.visibleIf.value());
    isConnectable = input.isConnectable.value();
    // An unnamed widget leaves the key out, and applyTo then keeps the name the target already
    // has.
    if (!input.defaultWidget.name.value().empty())
        guiProperties["editorID"] = QString::fromStdString(input.defaultWidget.name.value());
    // A later option of the same name wins, "editorID" included.
    for (const Data::BaseObject* child : input.defaultWidget.options) {
        // The cast is unchecked: the list must hold nothing but Option objects.
        const auto* option = static_cast<const Option*>(child);
        guiProperties[option->name.value()] = QString::fromStdString(option->value.value());
    }
}

void ParamInputStruct::applyTo(ParamInput& input, Data::ModificationContext& context) const
{
    input.uid.setValue(context, uid);
    input.identifier.setValue(context, identifier.toStdString());
    input.type.setValue(context, type);
    QLMData::setParamInputDefaultValue(context, input, defaultValue);
    input.attributes.usertags.setValue(context, userTags.toStdString());
    input.attributes.description.setValue(context, description.toStdString());
    input.attributes.label.setValue(context, label.toStdString());
    input.group.setValue(context, group.toStdString());
    input.visibleIf.setValue(context, visibleIfCondition.toStdString());
    input.isConnectable.setValue(context, isConnectable);
    // The map is the complete set of options, so the old ones go first; otherwise applying twice
    // would leave each option there twice.
    input.defaultWidget.options.clear(context);
    // The map is sorted by key, so the original order is not kept: options read as "step", "max"
    // are written as "max", "step". Options sharing a name come back as one.
    for (const auto& [key, value] : guiProperties) {
        if (key == "editorID") {
            input.defaultWidget.name.setValue(context, value.toStdString());
            continue;
        }
        auto* option = new Option;
        // The new option is not in the tree yet, so its values need no history of their own;
        // pushBack, given the context, brings it in.
        option->name.setValueWithoutHistory(key);
        option->value.setValueWithoutHistory(value.toStdString());
        input.defaultWidget.options.pushBack(context, option);
    }
}

} // namespace Zelk::QLMDataControl

#include "control/qlm/controllers/parameters/GraphInputCopy.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/GraphInputDefaultValue.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/values/QLMValueConversion.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using QLMData::Content::Option;
using QLMData::Content::ParamInput;
namespace Type = QLMData::Desc::Type;

namespace {

// The bits a graph input keeps of a description's type.
constexpr unsigned int inputTypeBits = 0x1cff4;

// "<default index>;<value>;<label>;..." over the listed entries of an enumeration.
QString enumerationEntriesText(const QLMData::Desc::DescParameter& parameter)
{
    QString entries;
    int index = 0;
    int defaultIndex = 0;
    for (const QLMData::Desc::ValueListEntry& entry : parameter.valueList) {
        if (entry.flags & QLMData::Desc::ValueListEntry::Hidden)
            continue;
        if (entry.flags & QLMData::Desc::ValueListEntry::DefaultChoice)
            defaultIndex = index;
        entries += QLatin1Char(';') + QString::number(entry.value) + QLatin1Char(';') +
                   QCoreApplication::translate("Zelk::QLMData::Desc::Filters", entry.label.c_str());
        ++index;
    }
    return QString::number(defaultIndex) + entries;
}

// Two defaults of the same class compared by the record's type; other types are not
// compared. A held class that is not the type's compares unequal.
bool sameDefaultByType(const boost::any& a, const boost::any& b, unsigned int type)
{
    const auto compare = [&a, &b](auto zero) {
        using T = decltype(zero);
        const T* left = boost::any_cast<T>(&a);
        const T* right = boost::any_cast<T>(&b);
        return left && right && *left == *right;
    };
    switch (type) {
    case Type::BOOLEAN:
        return compare(bool{});
    case Type::INTEGER1:
        return compare(Data::Vec<int, 1>{});
    case Type::INTEGER2:
        return compare(Data::Vec<int, 2>{});
    case Type::INTEGER3:
        return compare(Data::Vec<int, 3>{});
    case Type::INTEGER4:
        return compare(Data::Vec<int, 4>{});
    case Type::FLOAT1:
        return compare(Data::Vec<float, 1>{});
    case Type::FLOAT2:
        return compare(Data::Vec<float, 2>{});
    case Type::FLOAT3:
        return compare(Data::Vec<float, 3>{}) || compare(Data::Color<Data::Vec<float, 3>>{});
    case Type::FLOAT4:
        return compare(Data::Vec<float, 4>{}) || compare(Data::Color<Data::Vec<float, 4>>{});
    case Type::STRING:
    case Type::PATH:
        return compare(std::string{});
    default:
        return true;
    }
}

} // namespace

GraphInputCopy::GraphInputCopy(const Data::DataPointerBox<ParamInput>& box)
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
    if (!input.defaultWidget.name.value().empty())
        guiProperties["editorID"] = QString::fromStdString(input.defaultWidget.name.value());
    // A later option of the same name wins, "editorID" included.
    for (const Data::BaseObject* child : input.defaultWidget.options) {
        const auto* option = static_cast<const Option*>(child);
        guiProperties[option->name.value()] = QString::fromStdString(option->value.value());
    }
}

GraphInputCopy::GraphInputCopy(const QLMData::Desc::DescParameter& parameter)
    : identifier(QString::fromStdString(parameter.identifier))
    , description(QString::fromStdString(parameter.helpText))
    , type(parameter.type & inputTypeBits)
    , defaultValue(parameter.defaultValue)
    , label(QString::fromStdString(parameter.label))
    , isConnectable(parameter.isConnectable != 0)
{
    for (const auto& [key, value] : parameter.guiProperties)
        guiProperties[key] = value;
    if (const QString widget = QLMData::Desc::DescParameter::getWidgetName(parameter); !widget.isNull())
        guiProperties["editorID"] = widget;
    if (parameter.type == Type::INTEGER1 && (parameter.flags & QLMData::Desc::DescParameter::DropDownList))
        guiProperties["parameters"] = enumerationEntriesText(parameter);
}

void GraphInputCopy::setDefaultValueConverted(const boost::any& value, const QLMData::Content::Node* node)
{
    type = static_cast<unsigned int>(resolveSingleType(static_cast<int>(type), node).value_or(Type::FLOAT1));
    boost::any converted;
    defaultValue = convertValue(converted, static_cast<int>(type), value, 0) ? converted : boost::any();
}

bool GraphInputCopy::operator==(const GraphInputCopy& other) const
{
    if (identifier != other.identifier || description != other.description || type != other.type)
        return false;
    if (userTags != other.userTags || visibleIfCondition != other.visibleIfCondition || label != other.label ||
        group != other.group || isConnectable != other.isConnectable)
        return false;
    if (defaultValue.type() != other.defaultValue.type())
        return false;
    if (!defaultValue.empty() && !sameDefaultByType(defaultValue, other.defaultValue, type))
        return false;
    return guiProperties == other.guiProperties;
}

ParamInput* GraphInputCopy::createParamInput() const
{
    auto* input = new ParamInput;
    input->uid.setValueWithoutHistory(uid);
    input->identifier.setValueWithoutHistory(identifier.toStdString());
    input->type.setValueWithoutHistory(type);
    QLMData::setParamInputDefaultValue(*input, defaultValue);
    input->attributes.usertags.setValueWithoutHistory(userTags.toStdString());
    input->attributes.description.setValueWithoutHistory(description.toStdString());
    input->attributes.label.setValueWithoutHistory(label.toStdString());
    input->group.setValueWithoutHistory(group.toStdString());
    input->visibleIf.setValueWithoutHistory(visibleIfCondition.toStdString());
    input->isConnectable.setValueWithoutHistory(isConnectable);
    input->defaultWidget.options.clearWithoutHistory();
    for (const auto& [key, value] : guiProperties) {
        if (key == "editorID") {
            input->defaultWidget.name.setValueWithoutHistory(value.toStdString());
            continue;
        }
        auto* option = new Option;
        option->name.setValueWithoutHistory(key);
        option->value.setValueWithoutHistory(value.toStdString());
        input->defaultWidget.options.pushBackWithoutHistory(option);
    }
    return input;
}

GraphInputCopy makeParamInputStructFromParameter(const std::string& parameterIdentifier,
                                                 const Data::DataPointerBox<QLMData::Content::Node>& node)
{
    if (!node || !node->isInDataTree())
        return {};
    auto* compNode = dynamic_cast<QLMData::Content::CompNode*>(node.get());
    CompNodeController* controller =
        compNode ? CompNodeController::sGetController(CompNodeController::NodeBox(compNode)) : nullptr;
    const ParametersController* parameters = controller ? controller->getParametersController() : nullptr;
    const ParameterController* parameter = parameters ? parameters->getParameterController(parameterIdentifier) : nullptr;
    if (!parameter)
        return {};
    boost::any value = parameter->getValue();
    if (const auto* raw = boost::any_cast<unsigned int>(&value); raw && parameter->getType() == Type::INTEGER1)
        value = Data::Vec<int, 1>{{static_cast<int>(*raw)}};
    if (const auto* instance = dynamic_cast<const QLMData::Content::CompInstance*>(compNode->compImplementation.value()))
        if (const Data::DataPointerBox<QLMData::Content::Graph> graph = getReferencedGraph(*instance))
            for (Data::BaseObject* child : graph->paraminputs)
                if (auto* input = static_cast<ParamInput*>(child); input->identifier.value() == parameterIdentifier) {
                    GraphInputCopy record{Data::DataPointerBox<ParamInput>(input)};
                    record.setDefaultValueConverted(value, compNode);
                    return record;
                }
    GraphInputCopy record(*parameter->getDesc());
    record.setDefaultValueConverted(value, compNode);
    return record;
}

void GraphInputCopy::applyTo(ParamInput& input, Data::ModificationContext& context) const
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
    input.defaultWidget.options.clear(context);
    for (const auto& [key, value] : guiProperties) {
        if (key == "editorID") {
            input.defaultWidget.name.setValue(context, value.toStdString());
            continue;
        }
        auto* option = new Option;
        option->name.setValueWithoutHistory(key);
        option->value.setValueWithoutHistory(value.toStdString());
        input.defaultWidget.options.pushBack(context, option);
    }
}

} // namespace Zelk::QLMDataControl

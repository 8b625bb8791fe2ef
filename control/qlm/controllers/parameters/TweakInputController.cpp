/*
 * Turns edits of one graph value input into undoable commands and reads its default value and
 * dropdown items back. The setters hand a change function to runEdit, which issues it as a single
 * command without text under mergeKey. setTweakFromParameterDesc combines several changes in one
 * such command and shares the GUI property code with setGuiProperties. In the other direction, a
 * listener on the default value rereads it through getDefaultValue and emits the result.
 */
#include "control/qlm/controllers/parameters/TweakInputController.h"

#include "data/modification/ModificationContext.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/GraphInputDefaultValue.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <sstream>

namespace Zelk::QLMDataControl {

using QLMData::Content::Option;
using QLMData::Content::ParamInput;

namespace {

QString translateFilters(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", text.c_str());
}

// Sets, appends or removes the named option of the widget; an empty value removes.
void setWidgetOption(Data::ModificationContext& context, QLMData::Content::Options& options, const std::string& name,
                     const QString& value)
{
    // At most the first option of that name is touched. If "min" holds "0", the value "5"
    // overwrites it and an empty value erases it; if there is no "min", "5" appends one and an
    // empty value does nothing.
    Option* found = nullptr;
    for (Data::BaseObject* child : options)
        if (auto* option = static_cast<Option*>(child); option->name.value() == name) {
            found = option;
            break;
        }
    if (found && !value.isEmpty()) {
        found->value.setValue(context, value.toStdString());
    } else if (found) {
        options.erase(context, found);
    } else if (!value.isEmpty()) {
        // The new option is filled before it joins the list, so its fields are set without
        // history; only the insertion goes through the context.
        auto* option = new Option;
        option->name.setValueWithoutHistory(name);
        option->value.setValueWithoutHistory(value.toStdString());
        options.pushBack(context, option);
    }
}

void applyGuiProperties(Data::ModificationContext& context, ParamInput& input,
                        const GraphInputCopy::GuiProperties& properties)
{
    for (const auto& [key, value] : properties) {
        if (key == "editorID")
            input.defaultWidget.name.setValue(context, value.toStdString());
        else
            setWidgetOption(context, input.defaultWidget.options, key, value);
    }
}

// Description types that a graph input keeps in a narrower form.
unsigned int narrowedType(unsigned int descriptionType, unsigned int current)
{
    using namespace QLMData::Desc::Type;
    // A type not listed here is not copied: the result is the input's current type, and the caller
    // then leaves the type alone.
    switch (descriptionType) {
    case 0x102:
        return FLOAT1;
    case 0x801:
    case 0x900:
    case 0x903:
        return FLOAT4;
    default:
        return current;
    }
}

} // namespace

TweakInputController::TweakInputController(ParamInput* input)
    : InputController(input)
{
    // The message itself is ignored. The value sent out is read afresh, so it is empty if the
    // input is not in the data tree by then.
    tweakDefaultValueListener.connect(
        [this](const Data::DataMessage&) { tweakDefaultValueChanged(getDefaultValue()); });
    input->defaultValue.addListener(&tweakDefaultValueListener);
}

TweakInputController::~TweakInputController() = default;

void TweakInputController::runEdit(const std::function<void(Data::ModificationContext&, ParamInput&)>& change)
{
    // The box is local to this call. It is tested once so that no command is issued for a vanished
    // input, and again inside the command before it is dereferenced.
    const Data::DataPointerBox<ParamInput> input = m_input;
    if (!input)
        return;
    runUndoableEdit(
        QString(),
        [&input, &change](Data::ModificationContext& context) {
            if (input)
                change(context, *input);
        },
        mergeKey);
}

void TweakInputController::setType(unsigned int type)
{
    runEdit([type](Data::ModificationContext& context, ParamInput& input) { input.type.setValue(context, type); });
}

bool TweakInputController::setDefaultValue(const boost::any& value)
{
    runEdit([&value](Data::ModificationContext& context, ParamInput& input) {
        QLMData::setParamInputDefaultValue(context, input, value);
    });
    return true;
}

bool TweakInputController::setGuiProperties(const GraphInputCopy::GuiProperties& properties)
{
    runEdit([&properties](Data::ModificationContext& context, ParamInput& input) {
        applyGuiProperties(context, input, properties);
    });
    return true;
}

void TweakInputController::setTweakFromParamInputStruct(const GraphInputCopy& record)
{
    runEdit([&record](Data::ModificationContext& context, ParamInput& input) { record.applyTo(input, context); });
}

void TweakInputController::setTweakFromParameterDesc(const QLMData::Desc::DescParameter& description)
{
    const QLMData::Desc::DescParameter copy = description;
    runEdit([&copy](Data::ModificationContext& context, ParamInput& input) {
        const Data::DataPointerBox<QLMData::Content::GraphInputsList> list(
            dynamic_cast<QLMData::Content::GraphInputsList*>(input.parent()));
        // The input's own identifier counts: a description named like it gets a suffix.
        const QString identifier =
            QLMData::makeUniqueGraphInputIdentifier(translateFilters(copy.identifier), translateFilters("input"), list);
        input.identifier.setValue(context, identifier.toStdString());
        input.attributes.description.setValue(context, translateFilters(copy.helpText).toStdString());
        input.attributes.label.setValue(context, translateFilters(copy.label).toStdString());
        // The type is settled before the default value, because a value that does not fit the
        // input's type makes the command fail.
        const unsigned int type = narrowedType(copy.type, input.type.value());
        if (type != input.type.value())
            input.type.setValue(context, type);
        QLMData::setParamInputDefaultValue(context, input, copy.defaultValue);
        // Clearing first leaves the description's properties as the only options; without it,
        // options that the description does not name would survive.
        input.defaultWidget.options.clear(context);
        applyGuiProperties(context, input, copy.guiProperties);
    });
}

boost::any TweakInputController::getDefaultValue() const
{
    if (!m_input || !m_input->isInDataTree())
        return {};
    return QLMData::paramInputDefaultValueToAny(*m_input);
}

std::vector<std::pair<int, std::string>> TweakInputController::getDropDownListItems() const
{
    std::vector<std::pair<int, std::string>> items;
    if (!m_input || m_input->defaultWidget.name.value() != "dropdownlist")
        return items;
    const Option* parameters = nullptr;
    for (const Data::BaseObject* child : m_input->defaultWidget.options)
        if (const auto* option = static_cast<const Option*>(child); option->name.value() == "parameters") {
            parameters = option;
            break;
        }
    if (!parameters)
        return items;
    // With "x;0;Low;one;Mid;2;High" the "x" is dropped and (0, Low) and (2, High) are kept; "one"
    // fails the integer test after its label was read, so the later pairs stay aligned.
    std::istringstream stream(parameters->value.value());
    std::string field;
    std::getline(stream, field, ';'); // the first field is not an item
    while (stream) {
        std::string number;
        std::string label;
        // An incomplete last pair ends the loop: "x;0;Low;1" yields just (0, Low).
        if (!std::getline(stream, number, ';') || !std::getline(stream, label, ';'))
            break;
        bool ok = false;
        const int value = QString::fromStdString(number).toInt(&ok, 10);
        if (ok)
            items.emplace_back(value, label);
    }
    return items;
}

} // namespace Zelk::QLMDataControl

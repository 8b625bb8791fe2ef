// Graph inputs, graph outputs and presets of a compositing graph.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/parameters/ConstantConversion.h"
#include "cooker/structures/PresetStruct.h"
#include "cooker/structures/SortOrders.h"
#include "cooker/structures/TypeCodes.h"
#include "package/content/graphs/Graph.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

// Turns the content objects of a graph's interface into the cooker's structures and attaches them
// to the GraphStruct passed in. Inputs are stored by uid, while outputs and presets are appended
// in load order. Graph inputs and preset values go through the same type check, and one that fails
// it is reported with addError and left out of its container. Load order has an effect: the first
// input of a suitable engine type becomes the graph's primary input, and an output's index is its
// position in the list.
template <class Usages>
void copyUsages(const Content::UsageList& content, Usages& usages)
{
    for (auto* item : content) {
        const auto& usage = *static_cast<const Content::Usage*>(item);
        usages.push_back({borrow(usage.components), borrow(usage.name), borrow(usage.colorspace)});
    }
}

// The engine type of a cooker type that a graph input or preset value may have: none for
// codes without one and for paths (7), which no input can carry.
std::optional<std::uint32_t> inputEngineType(std::uint32_t type)
{
    const auto engineType = engineTypeOf(type);
    if (!engineType || *engineType == 7)
        return std::nullopt;
    return engineType;
}

} // namespace

// Fills a new ParamInputStruct and adds it to graph.inputs at the very end, so an input refused
// for its type leaves the graph untouched. The refusal still returns true; it is reported through
// addError alone.
bool Frontend::loadGraphInput(Root, const Content::ParamInput& content, GraphStruct& graph, int index)
{
    ParamInputStructPtr input(new ParamInputStruct);
    input->graph = &graph;
    input->index = index;
    input->uid = content.uid.value();
    input->identifier = borrow(content.identifier);
    input->label = borrow(content.attributes.label);
    input->userTags = borrow(content.attributes.usertags);
    input->group = borrow(content.group);
    input->visibleIf = borrow(content.visibleIf);
    input->type = content.type.value();
    const auto engineType = inputEngineType(input->type);
    if (!engineType) {
        addError(2, 3, tr("Input type is unknown"), &content);
        return true;
    }
    input->engineType = *engineType;
    copyUsages(content.usages, input->usages);
    // A default that converts to NoParamValue leaves defaultValue null, which uniformDefaultOf
    // later treats as absent. The spot colour is taken whenever the content holds a default,
    // whatever the conversion gave.
    if (content.defaultValue.value()) {
        ParamStructPtr defaultValue(new ParamStruct);
        defaultValue->type = convertConstantValue(content.defaultValue, defaultValue->value);
        if (defaultValue->type != NoParamValue)
            input->defaultValue = defaultValue;
        input->spotColor = static_cast<int>(content.spotColorInfo.spotColorBookId.value());
        input->spotColorName = content.spotColorInfo.spotColorId.value();
    }
    input->widget = borrow(content.defaultWidget.name);
    for (auto* item : content.defaultWidget.options) {
        const auto& option = *static_cast<const Content::Option*>(item);
        input->guiProperties.emplace_back(borrow(option.name), borrow(option.value));
    }
    std::sort(input->guiProperties.begin(), input->guiProperties.end(),
              [](const auto& a, const auto& b) { return NameLess{}(a.first, b.first); });
    if (content.attributes.description.isDefined())
        input->description = borrow(content.attributes.description);
    input->showAsPin = content.isConnectable.value();
    // Once an input with engine type 255 or 5 has set primaryInput, later ones do not replace it.
    // inlineConnection compares this identifier with the instance's feeds to set the instance's
    // primary connection.
    if (!graph.primaryInput && (input->engineType == 255 || input->engineType == 5))
        graph.primaryInput = input->identifier;
    // The uid is the key because inlineConnection looks the input up by the bridge's bridgeUid.
    graph.inputs.emplace(input->uid, input);
    return true;
}

void Frontend::loadGraphOutput(Root, const Content::GraphOutput& content, GraphStruct& graph)
{
    GraphOutputStructPtr output(new GraphOutputStruct);
    output->graph = &graph;
    output->uid = content.uid.value();
    output->identifier = borrow(content.identifier);
    output->group = borrow(content.group);
    output->visibleIf = borrow(content.visibleIf);
    output->label = borrow(content.attributes.label);
    if (content.attributes.description.isDefined())
        output->description = borrow(content.attributes.description);
    copyUsages(content.usages, output->usages);
    // Read before the push: the first output gets index 0 and the third gets 2, matching their
    // places in graph.outputs.
    output->index = graph.outputs.size();
    graph.outputs.push_back(output);
}

void Frontend::loadPreset(Root root, const Content::Preset& content, GraphStruct& graph)
{
    auto preset = std::make_shared<PresetStruct>();
    preset->label = borrow(content.label);
    preset->userTags = borrow(content.usertags);
    preset->inputs.reserve(content.presetinputs.size());
    // The label is already set here because loadPresetInput quotes it in its error. The result is
    // ignored, so a preset is kept without its refused inputs, even if none remain.
    for (auto* item : content.presetinputs)
        loadPresetInput(root, *static_cast<const Content::PresetInput*>(item), *preset);
    graph.presets.push_back(std::move(preset));
}

bool Frontend::loadPresetInput(Root, const Content::PresetInput& content, PresetStruct& preset)
{
    auto input = std::make_shared<PresetInputStruct>();
    input->uid = content.uid.value();
    input->identifier = borrow(content.identifier);
    input->type = convertConstantValue(content.paramValue, input->value);
    const auto engineType = inputEngineType(input->type);
    if (!engineType) {
        addError(2, 3,
                 tr("Input type is unknown in parameter %1 of preset %2.")
                     .arg(QString::fromStdString(content.identifier.value()), QString::fromUtf8(preset.label)),
                 &content);
        return false;
    }
    input->engineType = *engineType;
    // Spot colour fields are filled for these two type codes alone, unlike in loadGraphInput,
    // which goes by the presence of a default.
    if (input->type == 1024 || input->type == 2048) {
        input->spotColor = static_cast<int>(content.spotColorInfo.spotColorBookId.value());
        input->spotColorName = content.spotColorInfo.spotColorId.value();
    }
    preset.inputs.push_back(std::move(input));
    return true;
}

} // namespace Zelk::Cooker::Detail

// The node, preset, removal and reordering commands of the compositing-graph controller.
// Each runs one command of the registered data modifier; the controllers of what it made
// exist when it returns, because the modification delivers its data messages before.

#include "control/qlm/controllers/compositing/CompGraphController.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/values/ConstantValueMaking.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/values/GraphInputDefaultValue.h"
#include "package/content/values/InputValueForms.h"
#include "package/content/edits/NodeEdits.h"
#include "package/content/Package.h"
#include "control/qlm/values/GraphInputDefaults.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeBuilder.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphLinks.h"
#include "control/qlm/controllers/nodes/NodeRemoval.h"
#include "control/qlm/values/QLMValueConversion.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/PresetController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <iterator>
#include <optional>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

QString trEdit(const char* text)
{
    // The context must stay the class's full name, since translations are looked up by context and
    // text together; a text without a translation comes back unchanged.
    return QCoreApplication::translate("Zelk::QLMDataControl::CompGraphController", text);
}

// The filter's extras that exist from its creation: an FX-map node's graph with its
// parameter-set node as root, a curve's exposed curve with a greyscale output.
void addFilterExtras(Data::ModificationContext& context, CompNode& node, int filter)
{
    // A node whose implementation is not a filter gets no extras.
    auto* implementation = dynamic_cast<CompFilter*>(node.compImplementation.value());
    if (!implementation)
        return;
    // The root is stored as the uid of the parameter-set node, so the graph and then that node
    // have to exist before it can be written. If either could not be made, no root is set.
    if (filter == QLMData::Desc::FXMAPS) {
        FxMapGraph* graph = QLMData::addFxMapGraph(context, Data::DataPointerBox<CompFilter>(implementation), "");
        if (FxMapNode* root = graph ? QLMData::addFxMapNode(context, Data::DataPointerBox<FxMapGraph>(graph), "paramset")
                                    : nullptr)
            graph->rootnode.setValue(context, root->uid.value());
        return;
    }
    if (filter != QLMData::Desc::CURVE)
        return;
    // A curve that already has the parameter is left entirely alone, its output type included, so
    // the parameter is never added twice.
    for (std::size_t index = 0; index < implementation->parameters.size(); ++index)
        if (implementation->parameters.itemAt(index)->name.value() == "exposecurve")
            return;
    auto* parameter = new Parameter;
    // The name and value are filled in without history while the parameter is still outside the
    // list. Adding it to the list is the step made under the modification context.
    parameter->name.setValueWithoutHistory("exposecurve");
    parameter->paramValue.setValueWithoutHistory(QLMData::makeConstantValue(true));
    implementation->parameters.pushBack(context, parameter);
    if (node.compOutputs.size() > 0)
        node.compOutputs.itemAt(0)->comptype.setValue(context, QLMData::Desc::Type::GRAYSCALE);
}

void addUsages(Data::ModificationContext& context, Data::ContainerList<Usage>& usages,
               const QList<QLMData::UsageRecord>& records)
{
    for (const QLMData::UsageRecord& record : records)
        QLMData::addUsage(context, Data::DataPointerBox<Data::ContainerList<Usage>>(&usages), record.name,
                          record.colorSpace, record.components);
}

// Turns the uid a command left behind into the controller the caller wants. Zero means that the
// command made no node, and a controller of another class than the one asked for also gives null.
template <class Controller>
Controller* controllerOf(const GraphController& graph, unsigned int uid)
{
    return uid ? dynamic_cast<Controller*>(graph.getNodeController(uid)) : nullptr;
}

// Erases what a bridge node stands for: its graph input or its graph output.
void eraseBridgedElements(Data::ModificationContext& context, Graph& graph, CompNode& node)
{
    // The bridge holds the uid of the graph input or output it stands for, and the flag tells
    // which of the two lists is meant. Other kinds of node stand for neither, so nothing is erased
    // for them.
    Data::BaseObject* implementation = node.compImplementation.value();
    if (auto* bridge = dynamic_cast<CompInputBridge*>(implementation))
        removeGraphInputOrOutput(graph, context, true, bridge->entry.value());
    else if (auto* bridge = dynamic_cast<CompOutputBridge*>(implementation))
        removeGraphInputOrOutput(graph, context, false, bridge->output.value());
}

// Moves within the list as one command; nothing for a move that changes nothing.
void moveElement(Data::ContainerListBase& list, unsigned int from, unsigned int to)
{
    // Positions are checked before the command starts, so a move that changes nothing leaves no
    // entry to undo. An empty list refuses every position.
    if (from >= list.size() || to >= list.size() || from == to)
        return;
    const Data::DataPointerBox<Data::ContainerListBase> box(&list);
    runUndoableEdit(QString(), [box, from, to](Data::ModificationContext& context) {
        // The list wants an offset, not a target: from 4 to 1 is -3, and from 1 to 4 is 3. Both
        // positions are cast before the subtraction because an unsigned difference would wrap for
        // a move towards the front.
        if (box)
            box->move(context, from, static_cast<int>(to) - static_cast<int>(from));
    });
}

// The constant the parameter's element holds, as a value of its own class; empty for a
// parameter left at its default or given a function.
boost::any tweakWrittenValue(const ParameterController& parameter)
{
    const Data::DataPointerBox<Parameter> element = parameter.getParameter();
    const Data::BaseObject* constant = element ? element->paramValue.value() : nullptr;
    boost::any value;
    // The argument serves only to name a value class; its content is never read. Once one class
    // has given a value the later calls do nothing, so the first match in the order below decides.
    const auto tryClass = [&](auto tag) {
        if (value.empty())
            value = QLMData::InputValueForms::constantToAny<decltype(tag)>(constant, SpotColorInfo(), false);
    };
    tryClass(bool{});
    tryClass(Data::Vec<int, 1>{});
    tryClass(Data::Vec<int, 2>{});
    tryClass(Data::Vec<int, 3>{});
    tryClass(Data::Vec<int, 4>{});
    tryClass(Data::Vec<float, 1>{});
    tryClass(Data::Vec<float, 2>{});
    tryClass(Data::Vec<float, 3>{});
    tryClass(Data::Vec<float, 4>{});
    tryClass(std::string{});
    return value;
}

} // namespace

// The add methods share one pattern: the command writes the new node's uid into a local, and the
// controller is looked up by that uid once the command has returned. The local can be captured by
// reference because the command has finished by then. An unknown filter is refused before any
// command runs.
CompFilterNodeController* CompGraphController::addFilterNode(int filter)
{
    const auto description = DataDescAccessor::instance()->getFilters().getFilter(static_cast<QLMData::Desc::FiltersEnum>(filter));
    if (!description)
        return nullptr;
    unsigned int uid = 0;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Add Atomic Node"), [target, description, filter, &uid](Data::ModificationContext& context) {
        if (CompNode* node = QLMData::addFilterNode(context, target, description)) {
            // The extras belong to the same command as the node, so a single undo takes back both.
            addFilterExtras(context, *node, filter);
            uid = node->uid.value();
        }
    });
    return controllerOf<CompFilterNodeController>(*this, uid);
}

CompInputNodeController* CompGraphController::addInputNode(const QString& identifier, unsigned int type,
                                                           const QList<QLMData::UsageRecord>& usages)
{
    unsigned int uid = 0;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Add Input Node"), [&](Data::ModificationContext& context) {
        if (!target)
            return;
        const QString name = identifier.isEmpty() ? QStringLiteral("input") : identifier;
        // The graph input comes first, because the node made below is only a bridge to it. Passing
        // the current list size as position puts the input after the existing ones.
        ParamInput* input = QLMData::addGraphInput(context, Data::DataPointerBox<GraphInputsList>(&target->paraminputs),
                                                   type, true, name, 0, target->paraminputs.size());
        if (!input)
            return;
        // The default is derived from the input itself, so it can only be made once the input
        // exists with its type.
        QLMData::setParamInputDefaultValue(context, *input, makeParamInputDefaultValue(*input));
        addUsages(context, input->usages, usages);
        if (CompNode* node = QLMData::addInputNode(context, target, *input,
                                                   *DataDescAccessor::instance()->getBaseParameters(),
                                                   target->compNodes.size()))
            uid = node->uid.value();
    });
    return controllerOf<CompInputNodeController>(*this, uid);
}

CompOutputNodeController* CompGraphController::addOutputNode(const QString& identifier, unsigned int type,
                                                             const QList<QLMData::UsageRecord>& usages)
{
    unsigned int uid = 0;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Add Output Node"), [&](Data::ModificationContext& context) {
        if (!target)
            return;
        const QString name = identifier.isEmpty() ? QStringLiteral("output") : identifier;
        GraphOutput* output = QLMData::addGraphOutput(context, target, name, 0, target->graphOutputs.size());
        if (!output)
            return;
        // The type is not among the arguments of the call that makes the output, so it is written
        // here, before the bridge node is made from that output.
        output->channels.setValue(context, type);
        addUsages(context, output->usages, usages);
        if (CompNode* node = QLMData::addOutputBridgeNode(context, target, *output, target->compNodes.size()))
            uid = node->uid.value();
    });
    return controllerOf<CompOutputNodeController>(*this, uid);
}

CompInstanceNodeController* CompGraphController::addInstanceNode(const GraphBox& instanced)
{
    unsigned int uid = 0;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Add Instance Node"), [&](Data::ModificationContext& context) {
        if (CompNode* node = QLMData::addInstanceNode(context, target, instanced,
                                                      *DataDescAccessor::instance()->getBaseParameters()))
            uid = node->uid.value();
    });
    return controllerOf<CompInstanceNodeController>(*this, uid);
}

CompInstanceNodeController* CompGraphController::addInstanceNodeFromUrl(const QString& url)
{
    if (!graph)
        return nullptr;
    // The URL is resolved from the packages list above the graph, which lets it name a graph of
    // another package. A graph that lies under no such list serves as the starting point itself.
    const Data::BaseObject* root = Data::findAncestor<PackagesList>(graph.get());
    const auto found = PkgUrl::resolve(root ? root : graph.get(), url);
    // A URL that leads to an object other than a graph ends up null here, just like one that leads
    // nowhere.
    auto* instanced = dynamic_cast<Graph*>(found.get());
    return instanced ? addInstanceNode(GraphBox(instanced)) : nullptr;
}

CompNodeController* CompGraphController::addNode(int filter, const QString& resourcePath)
{
    CompNodeBuilder builder(Data::NodeInstancePath(graph.get()), this);
    return builder.createNode(CompNodeBuilder::Request(filter, resourcePath));
}

CompGraphController::PresetBox CompGraphController::addPreset(const std::string& label)
{
    std::string created;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Add Preset"), [&](Data::ModificationContext& context) {
        // The label is read back from the preset, because the lookup after the command must use
        // the label the preset really carries, which need not be the one asked for.
        if (const Preset* preset = QLMData::addPreset(context, target, label))
            created = preset->label.value();
    });
    return getPresetByLabel(created);
}

void CompGraphController::removeNode(NodeController* controller, bool withLinks)
{
    auto* node = dynamic_cast<BaseNodeController*>(controller);
    const Data::DataPointerBox<QLMData::Content::Node> data = node ? node->getData() : Data::DataPointerBox<QLMData::Content::Node>();
    // Data that is null or already out of the tree is turned away here, so no command is run for
    // it. The command repeats the test on the box it captured before changing anything.
    if (!data || !data->isInDataTree())
        return;
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Remove Node"), [this, target, data, withLinks](Data::ModificationContext& context) {
        auto* compNode = dynamic_cast<CompNode*>(data.get());
        if (!target || !compNode || !compNode->isInDataTree())
            return;
        // The uid ties the node to its controller, to the links that read it and to its GUI
        // object, so each of the steps below uses it.
        const unsigned int uid = compNode->uid.value();
        // The new links exist before the links to the removed node go.
        if (withLinks)
            if (auto* removed = dynamic_cast<BaseNodeController*>(getNodeController(uid)))
                bridgeLinksAround(context, {removed});
        // What the bridge stands for can only be found through the node's implementation, so this
        // happens while the node is still in place. The node itself goes last, after everything
        // that refers to it.
        eraseBridgedElements(context, *target, *compNode);
        removeLinksReading(context, target->compNodes, uid);
        eraseGuiObjectOf(context, target->GUIObjects, uid);
        target->compNodes.erase(context, compNode);
    });
}

void CompGraphController::removePreset(const PresetBox& preset)
{
    const GraphBox target = graph;
    runUndoableEdit(trEdit("Remove Preset"), [target, preset](Data::ModificationContext& context) {
        // The parent test limits the erasure to presets of this graph: one that belongs to another
        // graph, or that has already left the list, is not touched.
        if (target && preset && preset->parent() == &target->qlmpresets)
            target->qlmpresets.erase(context, preset.get());
    });
}

void CompGraphController::removePreset(unsigned int index)
{
    // The index counts in the mirror, which follows content order, so it is also the position in
    // the content. The box found there goes to the other overload, which checks it again inside
    // its command.
    if (index >= presetControllers.size())
        return;
    removePreset(*std::next(presetControllers.begin(), index));
}

void CompGraphController::moveOutput(unsigned int from, unsigned int to)
{
    if (graph)
        moveElement(graph->graphOutputs, from, to);
}

void CompGraphController::movePreset(unsigned int from, unsigned int to)
{
    if (graph)
        moveElement(graph->qlmpresets, from, to);
}

// Works in three stages: it settles the value and the type it is held in, finds or creates the
// input, then applies the identifier, type and default value that were asked for. The last stage
// also runs for an input that already existed.
TweakInputController* CompGraphController::addTweakInputFromParameter(ParameterController& parameter,
                                                                     const std::string& identifier,
                                                                     bool setDefaultValue, unsigned int type)
{
    const QLMData::Desc::DescParameter* source = parameter.getDesc();
    if (!source || !inputsController)
        return nullptr;
    unsigned int parameterType = parameter.getType();
    boost::any value = parameter.getValue();
    // A single integer may be held as a plain unsigned int; it is rewrapped in the one-component
    // vector class used for integers here, so 7 becomes a vector holding 7.
    if (parameterType == QLMData::Desc::Type::INTEGER1 && value.type() == typeid(unsigned int))
        value = Data::Vec<int, 1>{static_cast<int>(boost::any_cast<unsigned int>(value))};
    // A parameter of several types holds one of them (a grey uniform's colour is one float),
    // which the controller's reading of its first type would lose: the input takes the type
    // of the value written, so the value is kept.
    if (const boost::any written = tweakWrittenValue(parameter); !written.empty()) {
        // Types are bit sets, so the held type counts only if it is one of those the parameter
        // accepts. For a parameter of FLOAT1 or GRAYSCALE a held FLOAT1 is taken over, while a
        // held INTEGER1 leaves the value and type read before.
        if (const std::optional<int> held = descTypeFromValue(written); held && (source->type & *held) != 0) {
            value = written;
            parameterType = static_cast<unsigned int>(*held);
        }
    }
    // Zero means that the caller wishes no particular type, and asking for the type already held
    // is no override either.
    const bool overridden = type != 0 && type != parameterType;
    const std::string key = identifier.empty() ? source->identifier : identifier;
    TweakInputController* input = inputsController->getTweakInputByIdentifierString(key);
    // An input that already has the key is reused and its description is not rewritten. Only when
    // there is none does the clash with a graph parameter matter, and it is tested before anything
    // is added.
    if (!input) {
        if (parametersController && parametersController->getParameterController(key))
            return nullptr;
        // The caller's type wins. Otherwise the declared type is used when it is a single one or
        // when the current type is unknown (zero), and the type actually held in the remaining
        // case.
        unsigned int chosen = overridden                                                   ? type
                              : isSingleValueType(int(source->type)) || parameterType == 0 ? source->type
                                                                                           : parameterType;
        // The declared type can still be this pair of bits, for instance when the current type is
        // unknown; the input needs one type, so it becomes FLOAT1.
        if (chosen == (QLMData::Desc::Type::FLOAT1 | QLMData::Desc::Type::GRAYSCALE))
            chosen = QLMData::Desc::Type::FLOAT1;
        QLMData::Desc::DescParameter description;
        // The source's identifier is used even when the caller gave another; that one is applied
        // after the input exists.
        description.identifier = source->identifier;
        description.type = chosen;
        description.flags = source->flags;
        boost::any converted;
        // The value is converted from the type it is held in to the chosen one. If that fails, the
        // description goes on without a default value.
        if (convertValue(converted, static_cast<int>(chosen), value, static_cast<int>(parameterType)))
            description.defaultValue = converted;
        description.valueList = source->valueList;
        description.guiProperties = source->guiProperties;
        // The widget is worked out from the source, not from the new description, whose type may
        // already be narrowed to one. A null name leaves the copied properties as they are.
        const QString widget = QLMData::Desc::DescParameter::getWidgetName(*source);
        if (!widget.isNull())
            description.guiProperties.setValue("editorID", widget, true);
        input = inputsController->addTweakInput(chosen, QString());
        if (!input)
            return nullptr;
        input->setTweakFromParameterDesc(description);
    }
    // An input found under the identifier already carries it, so this renames a newly made one
    // whose source has a different identifier. With an empty identifier the parameter's own stays.
    if (!identifier.empty() && identifier != input->getIdentifierStdString())
        input->setIdentifier(QString::fromStdString(identifier));
    // For a reused input this is where its type changes. It has to come before the default value,
    // which is converted to whatever type the input has by then.
    if (overridden)
        input->setType(type);
    if (setDefaultValue) {
        boost::any converted;
        // The value goes in unconverted when it cannot be brought to the input's type.
        input->setDefaultValue(
            convertValue(converted, static_cast<int>(input->getType()), value, static_cast<int>(parameterType))
                ? converted
                : value);
    }
    return input;
}

} // namespace Zelk::QLMDataControl

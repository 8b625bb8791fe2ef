/*
 * Turns a compositing graph into one JSON object by walking its controllers and, for some parts,
 * the content objects beneath them. describeGraph gathers the graph-wide sections and calls
 * describeNode for each node, which in turn hands connectors, parameters and FX-map content to
 * smaller helpers. The helpers share no state and return their arrays by value, so they can be
 * called in any order. Several absent parts become an empty array or an empty string, which keeps
 * the field present in the result.
 */
#include "GraphInfo.h"

#include "package/content/values/GraphInputDefaultValue.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/controllers/parameters/UsageController.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

#include <QJsonArray>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;

namespace VornikGraph {

namespace {

// Names a node by its runtime type. The first cast that succeeds wins, so a class has to be tested
// before any class it derives from; a new, more specific controller type belongs above its base.
QString kindOf(const NodeController& node)
{
    if (dynamic_cast<const CompFilterPassthroughNodeController*>(&node))
        return QStringLiteral("passthrough");
    if (dynamic_cast<const CompFilterValueProcessorNodeController*>(&node))
        return QStringLiteral("valueprocessor");
    // One controller class covers both FX-maps and other filters, so the filter type has to
    // separate them here.
    if (const auto* filter = dynamic_cast<const CompFilterNodeController*>(&node))
        return filter->getFilterType() == Zelk::QLMData::Desc::FXMAPS ? QStringLiteral("fxmap") : QStringLiteral("filter");
    if (dynamic_cast<const CompInputNodeController*>(&node))
        return QStringLiteral("input");
    if (dynamic_cast<const CompOutputNodeController*>(&node))
        return QStringLiteral("output");
    if (dynamic_cast<const CompInstanceNodeController*>(&node))
        return QStringLiteral("instance");
    // A node type without a test above still gets an entry in the output instead of stopping the
    // description.
    return QStringLiteral("unknown");
}

// Lists the far ends of the links on one connector. The caller names the key for the far
// connector, because it depends on the side: from an input the other end is an "output", from an
// output it is an "input". An unlinked connector gives an empty array.
QJsonArray linksOf(const ConnectorController& connector, const char* endKey)
{
    QJsonArray links;
    for (const ConnectorController* other : connector.getLinkedConnectors()) {
        // The far connector leads to its owner and from there to the content node that holds the
        // uid. A controller without data is written with uid 0, so the link still shows up. The
        // cast to qint64 is needed because QJsonValue has no constructor for unsigned integers; a
        // 32-bit uid such as 4000000000 also stays positive that way.
        const Zelk::Data::DataPointerBox<Node> node = other->getOwner()->getData();
        links.append(QJsonObject{{QStringLiteral("node"), static_cast<qint64>(node ? node->uid.value() : 0)},
                                 {QString::fromLatin1(endKey), QString::fromStdString(other->getIdentifier())}});
    }
    return links;
}

QJsonArray connectorsOf(const BaseNodeController& node)
{
    QJsonArray inputs;
    // The type of an input is asked from the node by the connector's identifier, whereas outputsOf
    // reads the type flags from the output connector itself.
    for (const InputConnectorController* input : node.getInputConnectors())
        inputs.append(QJsonObject{{QStringLiteral("identifier"), QString::fromStdString(input->getIdentifier())},
                                  {QStringLiteral("type"), node.getInputConnectorType(input->getIdentifier()).typeFlags},
                                  {QStringLiteral("links"), linksOf(*input, "output")}});
    return inputs;
}

QJsonArray outputsOf(const BaseNodeController& node)
{
    QJsonArray outputs;
    // An output carries its own uid besides its identifier; the inputs listed by connectorsOf have
    // no such field.
    for (const OutputConnectorController* output : node.getOutputConnectors())
        outputs.append(QJsonObject{{QStringLiteral("identifier"), QString::fromStdString(output->getIdentifier())},
                                   {QStringLiteral("uid"), static_cast<qint64>(output->getOutputUid())},
                                   {QStringLiteral("type"), output->getTypeFlags()},
                                   {QStringLiteral("links"), linksOf(*output, "input")}});
    return outputs;
}

// Serves both the graph's own parameters and those of a node. A null controller is accepted and
// gives an empty list, so callers can pass on what they got without a check.
QJsonArray parametersOf(const ParametersController* parameters)
{
    QJsonArray list;
    if (!parameters)
        return list;
    for (const ParameterController* parameter : parameters->getParameterControllers()) {
        const InheritanceMethod method = parameter->getInheritanceMethod();
        // The state starts as "default" and is raised by the first test that holds, so "inherited"
        // takes precedence over "stored". With flags 9 and method 1, 9 & 8 is 8 and the parameter
        // is "inherited" even if it also holds a value of its own; with method 0 the same
        // parameter falls through to the second test, where it is "stored" if its value differs
        // from the default.
        QString state = QStringLiteral("default");
        if (parameter->getDesc() && (parameter->getDesc()->flags & 8) && (method == 1 || method == 2))
            state = QStringLiteral("inherited");
        else if (parameter->getParameter() && !parameter->isDefaultValue())
            state = QStringLiteral("stored");
        // A parameter driven by a function has the fixed word "function" as its value, so the text
        // of the value is not asked for in that case.
        list.append(QJsonObject{{QStringLiteral("identifier"), QString::fromStdString(parameter->getDesc()->identifier)},
                                {QStringLiteral("value"), parameter->isFunction() ? QStringLiteral("function") : parameter->getValueText()},
                                {QStringLiteral("state"), state}});
    }
    return list;
}

// The FX-map graph of an FX-map filter, read from the content.
QJsonArray fxMapOf(const CompFilterNodeController& filter)
{
    QJsonArray nodes;
    const Zelk::Data::DataPointerBox<CompFilter> content = filter.getFilter();
    // A filter without content or without a parameter graph yields an empty array. The check also
    // guards the access to item 0 that follows.
    if (!content || content->paramsGraphs.empty())
        return nodes;
    // The first parameter graph is the one described; further entries of paramsGraphs would not
    // appear in the output.
    auto* graph = content->paramsGraphs.itemAt(0);
    for (Zelk::Data::BaseObject* child : graph->paramsGraphNodes) {
        // A controller is built on the stack for each content node just to reuse its naming and
        // connector logic, with no second argument to tie it to. It lives for one pass of the
        // loop, so nothing taken from it by pointer may be kept; the strings below are copied into
        // JSON first. The static_cast checks nothing and relies on the list holding FxMapNode
        // objects.
        const FxMapNodeController node(Zelk::Data::DataPointerBox<FxMapNode>(static_cast<FxMapNode*>(child)), nullptr);
        QJsonArray inputs;
        for (const InputConnectorController* input : node.getInputConnectors())
            inputs.append(QString::fromStdString(input->getIdentifier()));
        // Inputs are listed by identifier alone here, without the type and links that compositing
        // nodes get.
        nodes.append(QJsonObject{{QStringLiteral("uid"), static_cast<qint64>(node.getUid())},
                                 {QStringLiteral("kind"), node.getTypeName()},
                                 {QStringLiteral("label"), node.getIdentifier()},
                                 {QStringLiteral("root"), node.isRootNode()},
                                 {QStringLiteral("passThrough"), node.isPassThrough()},
                                 {QStringLiteral("inputs"), inputs}});
    }
    return nodes;
}

// Writes the fields shared by all kinds first, then adds keys according to the controller type.
// The later tests are independent rather than exclusive, so a node can match more than one and
// collect the keys of each. A reader should therefore test for a key's presence and not expect the
// same set on every node.
QJsonObject describeNode(const NodeController& node)
{
    const auto& base = static_cast<const BaseNodeController&>(node);
    QJsonObject object{{QStringLiteral("uid"), static_cast<qint64>(node.getUid())},
                       {QStringLiteral("kind"), kindOf(node)},
                       {QStringLiteral("label"), node.getIdentifier()},
                       {QStringLiteral("inputs"), connectorsOf(base)},
                       {QStringLiteral("outputs"), outputsOf(base)}};
    if (const auto* filter = dynamic_cast<const CompFilterNodeController*>(&node)) {
        // The description may be null; the "filter" key is then still written, with an empty
        // string.
        const auto description = filter->getFilterDesc();
        object.insert(QStringLiteral("filter"), description ? QString::fromStdString(description->identifier) : QString());
        // The "fxmap" key is tied to the filter type and not to the content, so an FX-map filter
        // without a graph has the key with an empty array, while other filters lack it.
        if (filter->getFilterType() == Zelk::QLMData::Desc::FXMAPS)
            object.insert(QStringLiteral("fxmap"), fxMapOf(*filter));
    }
    if (const auto* instance = dynamic_cast<const CompInstanceNodeController*>(&node)) {
        object.insert(QStringLiteral("instance"), instance->getReferencePath());
        object.insert(QStringLiteral("ghost"), instance->isGhost());
    }
    // Nodes whose controller is not a CompNodeController get no "parameters" key, which differs
    // from the empty array that a null parameters controller produces.
    if (const auto* compositing = dynamic_cast<const CompNodeController*>(&node))
        object.insert(QStringLiteral("parameters"), parametersOf(compositing->getParametersController()));
    return object;
}

// Reads the graph's content directly instead of the inputs controller, and so covers connectable
// entries and tweaks in one list, in stored order. The isConnectable flag decides which of the two
// kinds is written.
QJsonArray describeInputs(const Graph& graph)
{
    QJsonArray inputs;
    for (Zelk::Data::BaseObject* child : graph.paraminputs) {
        // The container hands out base pointers; the unchecked cast relies on paraminputs holding
        // ParamInput objects.
        const auto* input = static_cast<ParamInput*>(child);
        inputs.append(QJsonObject{
            {QStringLiteral("identifier"), QString::fromStdString(input->identifier.value())},
            {QStringLiteral("uid"), static_cast<qint64>(input->uid.value())},
            {QStringLiteral("kind"), input->isConnectable.value() ? QStringLiteral("entry") : QStringLiteral("tweak")},
            {QStringLiteral("type"), static_cast<qint64>(input->type.value())},
            {QStringLiteral("default"), variantToString(anyToVariant(Zelk::QLMData::paramInputDefaultValueToAny(*input)))}});
    }
    return inputs;
}

// The tweak inputs as the inputs controller lists them.
QJsonArray describeTweakInputs(const InputsController& inputs)
{
    QJsonArray tweaks;
    // Position in this array equals the position in the inputs controller, since no entry is
    // skipped.
    for (unsigned int position = 0; position < inputs.getTweakInputCount(); ++position) {
        const TweakInputController* input = inputs.getTweakInputAt(position);
        const Zelk::Data::DataPointerBox<ParamInput> data = input->getData();
        QJsonArray items;
        // The list stays empty when the input has no drop-down items, so "dropDown" is present for
        // each tweak.
        for (const auto& [value, label] : input->getDropDownListItems())
            items.append(QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), QString::fromStdString(label)}});
        // The widget name is the one field taken from the content object, hence the null test on
        // data; the rest comes from the controller.
        tweaks.append(QJsonObject{
            {QStringLiteral("identifier"), input->getIdentifier()},
            {QStringLiteral("uid"), static_cast<qint64>(input->getUid())},
            {QStringLiteral("type"), static_cast<qint64>(input->getType())},
            {QStringLiteral("label"), input->getLabel()},
            {QStringLiteral("default"), variantToString(anyToVariant(input->getDefaultValue()))},
            {QStringLiteral("widget"), data ? QString::fromStdString(data->defaultWidget.name.value()) : QString()},
            {QStringLiteral("dropDown"), items}});
    }
    return tweaks;
}

// Each output lists its usages in controller order, and one without a usages controller keeps an
// empty "usages" array. The declared and the effective color space are separate fields, so a
// reader can see where they differ.
QJsonArray describeOutputs(const CompGraphController& controller)
{
    QJsonArray outputs;
    for (const OutputController* output : controller.getOutputControllers()) {
        QJsonArray usages;
        if (const UsagesController* list = output->getUsagesController())
            for (const UsageController* usage : list->getUsageControllers())
                usages.append(QJsonObject{{QStringLiteral("name"), QString::fromStdString(usage->getName())},
                                          {QStringLiteral("components"), QString::fromStdString(usage->getComponents())},
                                          {QStringLiteral("colorSpace"), QString::fromStdString(usage->getColorSpace())},
                                          {QStringLiteral("effectiveColorSpace"), QString::fromStdString(usage->getEffectiveColorSpace(false))}});
        outputs.append(QJsonObject{{QStringLiteral("identifier"), output->getIdentifier()},
                                   {QStringLiteral("uid"), static_cast<qint64>(output->getUid())},
                                   {QStringLiteral("channels"), static_cast<qint64>(output->getType())},
                                   {QStringLiteral("usages"), usages}});
    }
    return outputs;
}

QJsonArray describePresets(const CompGraphController& controller)
{
    QJsonArray presets;
    for (const CompGraphController::PresetBox& preset : controller.getPresets()) {
        // Null entries are dropped, so an index in the result need not match the index in
        // getPresets(). With three entries of which the second is null, the third one ends up at
        // index 1.
        if (!preset)
            continue;
        QJsonArray inputs;
        // A preset input is described by identifier and uid; the value that the preset gives it is
        // not part of the output.
        for (Zelk::Data::BaseObject* child : preset->presetinputs) {
            const auto* input = static_cast<PresetInput*>(child);
            inputs.append(QJsonObject{{QStringLiteral("identifier"), QString::fromStdString(input->identifier.value())},
                                      {QStringLiteral("uid"), static_cast<qint64>(input->uid.value())}});
        }
        presets.append(QJsonObject{{QStringLiteral("label"), QString::fromStdString(preset->label.value())},
                                   {QStringLiteral("inputs"), inputs}});
    }
    return presets;
}

} // namespace

// The controller must have a graph and an inputs controller, because both are dereferenced without
// a test. The parameters controller and the primary input may be null.
QJsonObject describeGraph(const CompGraphController& controller)
{
    const Graph& graph = *controller.getGraph();
    QJsonArray nodes;
    for (const NodeController* node : controller.getNodeControllers())
        nodes.append(describeNode(*node));
    QJsonArray rootOutputs;
    // Root outputs are a separate list from "outputs"; the uid of the root controller goes under
    // the key "output".
    for (const RootOutputController* root : controller.getRootOutputControllers())
        rootOutputs.append(QJsonObject{{QStringLiteral("output"), static_cast<qint64>(root->getUid())},
                                       {QStringLiteral("format"), static_cast<qint64>(root->getFormat())},
                                       {QStringLiteral("mipmaps"), static_cast<qint64>(root->getMipmaps())}});
    // QJsonObject keeps its keys sorted, so the order written here does not decide the printed
    // order. Tweaks can appear twice on purpose of the two sources: "inputs" shows the content,
    // "tweakInputs" what the controller makes of it.
    return QJsonObject{
        {QStringLiteral("graph"), QJsonObject{{QStringLiteral("identifier"), controller.getIdentifier()},
                                              {QStringLiteral("label"), controller.getLabel()},
                                              {QStringLiteral("uid"), static_cast<qint64>(graph.uid.value())},
                                              {QStringLiteral("type"), QString::fromStdString(controller.getGraphType())},
                                              {QStringLiteral("url"), controller.getUrl()}}},
        {QStringLiteral("nodes"), nodes},
        {QStringLiteral("parameters"), parametersOf(controller.getParametersController())},
        {QStringLiteral("inputs"), describeInputs(graph)},
        {QStringLiteral("tweakInputs"), describeTweakInputs(*controller.getInputsController())},
        {QStringLiteral("primaryInput"),
         controller.getPrimaryInputEntry() ? controller.getPrimaryInputEntry()->getIdentifier() : QString()},
        {QStringLiteral("outputs"), describeOutputs(controller)},
        {QStringLiteral("presets"), describePresets(controller)},
        {QStringLiteral("rootOutputs"), rootOutputs},
    };
}

} // namespace VornikGraph

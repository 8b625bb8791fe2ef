/*
 * Copies the loaded graphs into one cooked graph whose uids cannot be told apart by graph, so each
 * uid is XORed with a salt computed from the graph's URL. Nodes, outputs and inputs are shared
 * with the loaded graphs, not cloned, so the salting and rewiring done here show in both.
 * mergeGraphs makes the empty root and calls mergeGraph for each loaded graph in load order.
 * Within a graph the order of steps matters, because some lookups need the bare uids and others
 * the salted ones.
 */
#include "cooker/CookContext.h"
#include "cooker/passes/CookHashes.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/InputReferences.h"
#include "cooker/passes/NodeMaking.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/PresetStruct.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <string_view>

namespace Zelk::Cooker::Detail {

namespace {

namespace Type = QLMData::Desc::Type;

constexpr std::uint32_t valueTypeMask = 0xFF4;

// The inputs a graph gains for the exposed base parameters.
struct BuiltinInput
{
    const char* parameter;
    const char* identifier;
    std::uint32_t uidKey; // XORed with the graph's salt
    int index;
    std::uint32_t engineType;
    std::uint32_t type;
};

// mergeGraphs fills one exposed flag per row and mergeGraph reads it by the same index. The array
// bound in mergeGraph's signature must match the number of rows.
constexpr BuiltinInput builtinInputs[] = {
    {"outputsize", "$outputsize", 0x3AD7B9C1, -10, 8, Type::INTEGER2},
    {"pixelsize", "$pixelsize", 0x8DF27FF9, -9, 1, Type::FLOAT2},
    {"randomseed", "$randomseed", 0x6DA5AF93, -8, 4, Type::INTEGER1},
};

// The "$outputsize" default is a pair of base-2 logarithms, the form memoryWeightOf adds up, so 8
// and 8 mean 256 by 256 pixels.
ParamStructPtr builtinDefault(std::uint32_t type)
{
    ParamStructPtr value(new ParamStruct);
    value->type = type;
    if (type == Type::INTEGER2)
        value->value = Data::Vec<int, 2>{{8, 8}};
    else if (type == Type::FLOAT2)
        value->value = Data::Vec<float, 2>{{1.0f, 1.0f}};
    else
        value->value = 0u;
    return value;
}

ParamInputStructPtr makeBuiltinInput(const BuiltinInput& builtin, GraphStruct& graph, std::uint32_t salt)
{
    ParamInputStructPtr input(new ParamInputStruct);
    input->graph = &graph;
    input->uid = salt ^ builtin.uidKey;
    input->identifier = builtin.identifier;
    input->index = builtin.index;
    input->engineType = builtin.engineType;
    input->type = builtin.type;
    input->defaultValue = builtinDefault(builtin.type);
    return input;
}

// A type with neither of its two lowest bits set is a value type, the same test
// createConverterNode uses to choose between its two filters.
bool isValueInputBridge(const CompNodeStruct& node)
{
    return node.kind == CompNodeStruct::InputBridge && (node.type & 3u) == 0;
}

// Connections from value input bridges (marked removed) become input values bound to the
// salted graph input; the connections themselves go.
void bindValueBridges(GraphStruct& loaded, const GraphStruct& cooked, std::uint32_t salt)
{
    for (const auto& node : loaded.nodes) {
        auto& inputs = node->inputs;
        for (auto it = inputs.begin(); it != inputs.end();) {
            const CompNodeStruct* source = it->source;
            if (!source || source->kind != CompNodeStruct::InputBridge || !source->hasFlag(CompNodeStruct::RemovedMark)) {
                ++it;
                continue;
            }
            // A value bridge kept its unsalted bridgeUid, because mergeGraph salts only the
            // bridges it copies, so the salt is applied here for the lookup.
            const auto found = cooked.inputs.find(salt ^ source->bridgeUid);
            if (found != cooked.inputs.end() && it->identifier) {
                const char* inputIdentifier = found->second->identifier;
                const auto value = node->inputValues.find(it->identifier);
                // Only the address of the identifier is stored, so the graph input's text must
                // stay alive as long as this entry is read. An instance node without an entry
                // gains one of the bridge's type; for other kinds a missing entry means the
                // connection goes without a binding.
                if (value != node->inputValues.end())
                    value->second.extra = reinterpret_cast<std::uintptr_t>(inputIdentifier);
                else if (node->kind == CompNodeStruct::InstanceNode)
                    node->inputValues.emplace(it->identifier,
                                              InputValueEntry{source->type, reinterpret_cast<std::uintptr_t>(inputIdentifier)});
            }
            // The bridge is not in the cooked node list, so the connection is removed even when no
            // input was found. erase returns the next element, hence no increment on this path.
            it = inputs.erase(it);
        }
    }
}

// Moves one loaded graph into the cooked one. Running it twice on the same graph would undo the
// salting, since XOR with the same salt restores the old uid.
void mergeGraph(CookPassContext& pass, GraphStruct& loaded, GraphStruct& cooked, const bool (&exposed)[3])
{
    const std::uint32_t salt = graphSalt(loaded.url);
    bool valueBridges = false;

    for (const auto& node : loaded.nodes) {
        // bypassNeutralNodes follows replacedBy chains, so a pointer left set on a shared node
        // would send connections to the wrong place.
        node->replacedBy = nullptr;
        if (isValueInputBridge(*node)) {
            node->setFlag(CompNodeStruct::RemovedMark);
            valueBridges = true;
            continue;
        }
        if (node->kind == CompNodeStruct::InputBridge)
            node->bridgeUid ^= salt;
        cooked.nodes.push_back(node);
    }

    for (const auto& entry : loaded.outputNodes) {
        CompNodeStruct* node = entry.node.get();
        if (node->hasFlag(CompNodeStruct::NoOutputMark))
            continue;
        // An output bridge asks for its output by salted uid, which agrees with the salted
        // output->uid set further down; other nodes keep the output they requested.
        const int requested =
            node->kind == CompNodeStruct::OutputBridge ? int(salt ^ node->bridgeUid) : entry.requestedOutput;
        cooked.outputNodes.push_back({entry.node, requested, entry.output});
        if (node->inputs.empty())
            continue;
        // Taken by reference because insertValueConverter overwrites it, which puts the converter
        // between the output node and its old source.
        CompNodeStruct*& source = node->inputs.front().source;
        if (source && (source->type & valueTypeMask) != 0) {
            auto converter = insertValueConverter(pass, source);
            cooked.nodes.push_back(converter);
            // The converter also joins the loaded graph, so that bindValueBridges visits it: if
            // its source is a value bridge, its "#input" entry is bound to the graph input.
            loaded.nodes.push_back(converter);
        }
    }

    for (const auto& output : loaded.outputs) {
        output->uid ^= salt;
        cooked.outputs.push_back(output);
    }

    // Preset inputs are grouped by uid while all uids are still bare, so each group can be found
    // from its graph input and none is salted twice.
    std::map<std::uint32_t, std::vector<PresetInputStruct*>> presetInputs;
    for (const auto& preset : loaded.presets) {
        for (const auto& input : preset->inputs)
            presetInputs[input->uid].push_back(input.get());
    }
    for (const auto& [uid, input] : loaded.inputs) {
        const std::uint32_t salted = salt ^ uid;
        cooked.inputs.emplace(salted, input);
        // The lookup uses the bare input->uid and so has to come before that uid is overwritten
        // below.
        if (const auto group = presetInputs.find(input->uid); group != presetInputs.end()) {
            for (PresetInputStruct* presetInput : group->second)
                presetInput->uid = salted;
        }
        // Only the uid inside the input changes; the key in loaded.inputs stays bare, and
        // collectVisibilityInputs relies on that when it salts the keys itself.
        input->uid = salted;
    }

    if (!pass.context.hasOption(CookContext::OptionCacheNodeValues))
        collectVisibilityInputs(pass, loaded, salt);

    // Has to follow collectVisibilityInputs: these inputs enter loaded.inputs under salted keys,
    // and salting such a key again would give back the plain uidKey.
    for (std::size_t i = 0; i < std::size(builtinInputs); ++i) {
        if (!exposed[i])
            continue;
        ParamInputStructPtr input = makeBuiltinInput(builtinInputs[i], loaded, salt);
        // If the uid is already present, emplace returns the existing input, and the loaded graph
        // then shares that one instead of the new one.
        const auto inserted = cooked.inputs.emplace(input->uid, input).first;
        loaded.inputs[input->uid] = inserted->second;
    }

    // Runs last because it searches cooked.inputs by salted uid, so this graph's inputs must
    // already be there.
    if (valueBridges)
        bindValueBridges(loaded, cooked, salt);
}

} // namespace

QString normalizeGraphUrl(const QString& url)
{
    QString normalized = url;
    normalized.replace(QStringLiteral(":///"), QStringLiteral("://"));
    return normalized;
}

std::uint32_t graphSalt(const QString& url)
{
    QString key = url;
    QLMDataControl::PkgUrl::removeDependency(key);
    const QByteArray bytes = normalizeGraphUrl(key).toUtf8();
    return crc32(bytes.constData(), std::size_t(bytes.size()));
}

void collectVisibilityInputs(CookPassContext& pass, const GraphStruct& graph, std::uint32_t salt)
{
    std::vector<std::string_view> names;
    for (const auto& output : graph.outputs) {
        if (output->visibleIf)
            collectInputReferences(output->visibleIf, names);
    }
    for (const auto& [uid, input] : graph.inputs) {
        if (input->visibleIf)
            collectInputReferences(input->visibleIf, names);
    }
    if (names.empty())
        return;
    // Sorted for the binary search below. Duplicate names do no harm, since each graph input is
    // tested once and so appended at most once by this call.
    std::sort(names.begin(), names.end());
    for (const auto& [uid, input] : graph.inputs) {
        // The null test comes first because a string_view must not be built from a null pointer.
        if (input->identifier && std::binary_search(names.begin(), names.end(), std::string_view(input->identifier)))
            pass.referencedInputs.push_back(uid ^ salt);
    }
}

bool mergeGraphs(CookPassContext& pass)
{
    pass.root = std::make_unique<GraphStruct>(pass.baseParameters);
    GraphStruct& cooked = *pass.root;
    cooked.url = QStringLiteral("static");

    std::size_t nodeCount = 0;
    std::size_t outputCount = 0;
    std::size_t inputCount = 0;
    for (const auto& graph : pass.loadedGraphs) {
        if (!graph->isLoaded())
            continue;
        nodeCount += graph->nodes.size();
        outputCount += graph->outputs.size();
        inputCount += graph->inputs.size();
    }
    // These counts are only a starting capacity: removed value bridges make the node list shorter,
    // while converters and built-in inputs can make the lists longer.
    cooked.nodes.reserve(nodeCount);
    cooked.outputs.reserve(outputCount);
    cooked.inputs.reserve(inputCount);

    bool exposed[std::size(builtinInputs)];
    for (std::size_t i = 0; i < std::size(builtinInputs); ++i)
        exposed[i] = pass.context.exposedParameters.count(builtinInputs[i].parameter) != 0;

    for (const auto& graph : pass.loadedGraphs) {
        if (graph->isLoaded())
            mergeGraph(pass, *graph, cooked, exposed);
    }

    // The error is only recorded; the result stays true and the later passes still run.
    if (cooked.outputNodes.empty())
        pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                QCoreApplication::translate("Zelk::Cooker", "Cannot find outputs to cook"));
    return true;
}

} // namespace Zelk::Cooker::Detail

// The compiled graph that serves an instanced graph, and the rebuild of its nodes, output
// nodes and format conversions.

#include "cooker/import/AssemblyDocument.h"

#include "cooker/parameters/InputBridges.h"
#include "package/nodes/Filters.h"

#include <QCoreApplication>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>
#include <set>

namespace Zelk::Cooker::Detail {

namespace {

QString importTr(const char* text)
{
    return QCoreApplication::translate("Zelk::Cooker::AssemblyDocument", text);
}

// The cook puts a value converter (a value processor handing on the one value it reads) before
// every value output, and puts it there again when the rebuilt graph is cooked: the output is
// fed from what the stored converter reads, so that the converter is not doubled.
CompNodeStruct* rebuiltValueOutputSource(CompNodeStruct* node)
{
    if (!node->filter || node->filter->typeId != QLMData::Desc::VALUEPROCESSOR || node->inputs.size() != 1)
        return node;
    const ParamStruct* function = node->findParameter("function");
    const auto* body = function ? boost::get<std::shared_ptr<FuncGraphStruct>>(&function->value) : nullptr;
    if (!body || !*body || (*body)->nodes.size() != 1)
        return node;
    const FuncNodeStruct& get = (*body)->nodes.front();
    const std::string* name = get.data ? boost::get<std::string>(&get.data->value) : nullptr;
    CompNodeStruct* read = name ? node->getInputNode(name->c_str()) : nullptr;
    return read && read->type == node->type ? read : node;
}

// The converter the cook makes instead of the stored one follows the graph's size: without a
// size of its own, the graph takes the stored converter's (the rebuilt nodes carry theirs).
void adoptStoredConverterSize(GraphStruct& graph, const CompNodeStruct& converter)
{
    const ParamStruct* size = converter.findParameter("outputsize");
    const auto* log2 = size && size->type != DynamicParamValue ? boost::get<Data::Vec<int, 2>>(&size->value) : nullptr;
    if (log2 && !graph.findParameter("outputsize"))
        setParameterInt2(graph, "outputsize", (*log2)[0], (*log2)[1]);
}

} // namespace

// ---- WordCursor ----

const std::uint8_t* WordCursor::span(std::uint64_t offset, std::uint64_t length) const
{
    if (!m_data->data || !m_data->contains(offset, length))
        throw MalformedAssembly("data at offset " + std::to_string(offset) + " (" + std::to_string(length) +
                                " bytes) lies outside the assembly data");
    return m_data->data + offset;
}

const std::uint8_t* WordCursor::take(std::uint64_t bytes)
{
    const std::uint8_t* at = span(m_offset, bytes);
    m_offset += bytes;
    return at;
}

std::uint32_t WordCursor::u32()
{
    const std::uint8_t* b = take(4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

float WordCursor::f32()
{
    const std::uint32_t word = u32();
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

std::uint16_t WordCursor::u16()
{
    const std::uint8_t* b = take(2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint8_t WordCursor::u8()
{
    return *take(1);
}

void WordCursor::skip(std::uint64_t bytes)
{
    take(bytes);
}

// ---- AssemblyDocument ----

AssemblyDocument::AssemblyDocument(const QLMData::Desc::Filters& filters, const QLMData::Desc::Functions& functions,
                                   InputBridgeStack* registry, const std::uint8_t* bytes, std::uint64_t size)
    : filters(filters)
    , functions(functions)
    , registry(registry)
{
    // An empty buffer would be read as one of unstated length.
    if (bytes && size)
        Dyx::Vuv::readAssembly(entries, messages, bytes, size, 0);
    formatVersion = entries.formatVersion;
}

bool AssemblyDocument::rebuildGraph(GraphStruct& graph, unsigned nodeTable)
{
    std::set<std::uint32_t> wanted;
    for (const GraphOutputStructPtr& output : graph.outputs)
        wanted.insert(output->uid);
    for (const auto& entry : entries.definitions) {
        const std::set<std::uint32_t> offered(entry->definition.outputs.begin(), entry->definition.outputs.end());
        if (!std::includes(offered.begin(), offered.end(), wanted.begin(), wanted.end()))
            continue;
        if (nodeTable >= entry->definition.variants.size()) {
            m_failure = importTr("the compiled graph has no node table %1").arg(nodeTable);
            return false;
        }
        GraphRebuildContext context(*this, graph);
        // Data that points outside the assembly fails the graph alone: what was made so far is
        // dropped with it.
        try {
            return context.rebuildGraph(*entry, nodeTable, entry->formatVersion);
        } catch (const std::exception& error) {
            m_failure = QString::fromStdString(error.what());
        }
        graph.nodes.clear();
        graph.inputNodes.clear();
        graph.outputNodes.clear();
        return false;
    }
    return false;
}

// ---- GraphRebuildContext ----

GraphRebuildContext::GraphRebuildContext(AssemblyDocument& document, GraphStruct& graph)
    : document(document)
    , functions(document.functions)
    , graph(graph)
{
}

bool GraphRebuildContext::rebuildGraph(const Dyx::Vuv::LoadedDefinition& entry, unsigned table, std::uint32_t version)
{
    m_entry = &entry;
    m_table = table;
    const Dyx::Vuv::DefinitionVariant& nodeTable = entry.definition.variants.at(table);
    nodes.clear();
    nodes.resize(nodeTable.nodes.size());

    // Value inputs that arrive through connections are read through bridges by the function
    // graphs of the nodes; image inputs come through input nodes instead.
    if (document.registry)
        for (const auto& [uid, input] : graph.inputs)
            if (input->showAsPin && input->engineType != 255 && input->engineType != 5)
                document.registry->registerBridgeInput(*input);

    for (std::uint32_t i = 0; i < nodes.size(); ++i)
        rebuildNode(i, version);

    const QLMData::Desc::Filters& filters = document.filters;
    for (const GraphOutputStructPtr& output : graph.outputs) {
        const std::uint32_t u = output->uid;
        const auto& uids = entry.definition.outputs;
        const std::size_t position = std::size_t(std::find(uids.begin(), uids.end(), u) - uids.begin());
        if (position >= nodeTable.outputs.size())
            throw MalformedAssembly("no output record for output " + std::to_string(u));
        const std::uint32_t sourceIndex = nodeTable.outputs[position].node;
        if (sourceIndex >= nodes.size())
            throw MalformedAssembly("output " + std::to_string(u) + " names node " + std::to_string(sourceIndex));
        CompNodeStruct* stored = nodes[sourceIndex].node.get();
        CompNodeStruct* source = rebuiltValueOutputSource(stored);
        if (source != stored)
            adoptStoredConverterSize(graph, *stored);

        CompNodeStructPtr out(new CompNodeStruct(graph.commonParameters));
        out->graph = &graph;
        out->uid = u ^ RebuiltOutputUid;
        out->bridgeUid = u;
        out->kind = CompNodeStruct::OutputBridge;
        out->type = 0;
        out->inputs.push_back({"", source->uid, 0, source});
        graph.outputNodes.push_back({out, -1, output.get()});

        const auto wanted = document.wantedFormats.find(u);
        const std::uint32_t format = wanted == document.wantedFormats.end() ? 0 : wanted->second;
        if (format != 0 && (source->kind == CompNodeStruct::InputBridge || source->type != format)) {
            CompNodeStructPtr conversion(new CompNodeStruct(graph.commonParameters));
            conversion->graph = &graph;
            conversion->uid = u ^ RebuiltConversionUid;
            conversion->kind = CompNodeStruct::FilterNode;
            conversion->type = format;
            const bool fromInput = source->kind == CompNodeStruct::InputBridge;
            const int filter = fromInput        ? QLMData::Desc::TRANSFORMATION
                               : format == 2    ? QLMData::Desc::GRAYSCALECONVERSION
                                                : QLMData::Desc::GRADIENT;
            conversion->filter = filters.getFilter(QLMData::Desc::FiltersEnum(filter)).get();
            if (filter == QLMData::Desc::GRADIENT) {
                conversion->gradient = new GradientStruct;
                conversion->gradient->owner = conversion.get();
                conversion->gradient->keys.push_back({0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f});
                conversion->gradient->keys.push_back({1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f});
                setParameterInt(*conversion, "interpmode", 0);
            }
            conversion->inputs.push_back({"input1", source->uid, 0, source});
            graph.nodes.push_back(conversion);
            out->inputs.front() = {"", conversion->uid, 0, conversion.get()};
        }
        // The node feeding an output follows its graph's pixel size and tiling.
        if (!source->findParameter("pixelsize"))
            setParameterFloat2(*source, "pixelsize", 1.0f, 1.0f).relativeTo = 1;
        if (!source->findParameter("tiling"))
            setParameterInt(*source, "tiling", 0).relativeTo = 1;
    }
    return true;
}

} // namespace Zelk::Cooker::Detail

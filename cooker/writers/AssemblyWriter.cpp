#include "cooker/writers/AssemblyWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/AssemblyVersion.h"
#include "cooker/records/RecordWriter.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/writers/ContentId.h"
#include "cooker/writers/DataBlockBuilder.h"

#include <QCoreApplication>

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

constexpr uint32_t HeaderBlockSize = 52; // header and section table; also the zero word's offset

// Programs go into the builder only while it is being written.
struct BuilderAttachment
{
    ParameterEvaluator& parameters;
    ~BuilderAttachment() { parameters.setBlockBuilder(nullptr); }
};

} // namespace

AssemblyWriter::AssemblyWriter(CookContext& context, GraphStruct& root, ParameterEvaluator& parameters,
                               std::vector<uint32_t>& referencedInputs, std::optional<DataBlockBuilder>& builder,
                               std::optional<uint32_t>& formatVersion)
    : m_context(context)
    , m_root(root)
    , m_parameters(parameters)
    , m_referencedInputs(referencedInputs)
    , m_builder(builder)
    , m_version(formatVersion)
{
}

bool AssemblyWriter::write(std::string& out, uint32_t& contentId, uint32_t cookerBuild)
{
    out.clear();
    for (const auto& node : m_root.nodes)
        node->recordStream = nullptr;
    m_builder.reset();
    DataBlockBuilder& builder = m_builder.emplace(out);
    RecordWriter records(m_context, m_root, m_parameters, builder, m_version, m_referencedInputs);
    m_parameters.setBlockBuilder(&builder);
    const BuilderAttachment attachment{m_parameters};

    uint32_t nodeTable = 0;
    uint32_t outputTable = 0;
    uint32_t inputDefaults = 0;
    BinaryStream* definition = nullptr;
    try {
        m_version.reset(); // nothing raises it before the base version is set
        m_version = computeAssemblyVersion(m_root, m_parameters);
        const DataBlockBuilder::Block header = builder.allocateBlock(HeaderBlockSize);
        builder.allocateBlock(4); // the zero word that every empty stream resolves to
        const bool recordsWritten = records.writeNodeRecords();
        m_jpegBitmapBytes = records.jpegBitmapBytes();
        // A value that could not be written has been reported; its record is wrong.
        if (!recordsWritten || m_parameters.hasFailed()) {
            out.clear();
            return false;
        }
        records.pruneUnreferencedInputs();
        records.applyLimits();
        nodeTable = records.writeNodeTable();
        outputTable = records.writeOutputDescriptors();
        if (!records.writeInputDefaults(inputDefaults)) {
            out.clear();
            return false;
        }
        definition = builder.newStream();
        definition->writeUInt16(uint16_t(std::min<size_t>(m_root.outputNodes.size(), 65535)));
        definition->writeUInt16(uint16_t(std::min<size_t>(m_root.inputs.size(), 65535)));
        records.writeOutputList(*definition);
        records.writeInputList(*definition);
        definition->writeUInt32(uint32_t(m_root.nodes.size()));
        definition->writeFixup(nodeTable);
        definition->writeFixup(outputTable);
        definition->writeFixup(inputDefaults);
        builder.finish(HeaderBlockSize);

        const bool deterministic = m_context.hasOption(CookContext::OptionDeterministic);
        contentId = deterministic ? deterministicContentId(out.data(), out.size()) : clockContentId();
        BlockWriter writer(header);
        writer.writeBytes("QLAM", 4);
        writer.writeUInt32(*m_version << 16);
        writer.writeUInt32(deterministic ? 0 : cookerBuild);
        writer.writeUInt32(contentId);
        writer.writeUInt32(uint32_t(out.size()));
        writer.writeUInt32(28);
        writer.writeUInt32(0);
        writer.writeUInt32(uint32_t(out.size()) - 28);
        writer.writeUInt32(0x10002); // two entries, last section table
        writer.writeUInt32(0);
        writer.writeUInt32(1);
        writer.writeUInt32(builder.offsetOf(definition->slot()) - HeaderBlockSize);
        writer.writeUInt32(2);
    } catch (const boost::bad_get&) {
        return failWith(tr("Cannot write the assembly of graph %1: a value is missing or does not hold its own type"), out);
    } catch (const boost::bad_any_cast&) {
        return failWith(tr("Cannot write the assembly of graph %1: a parameter description has a default of another type"), out);
    }
    return true;
}

bool AssemblyWriter::failWith(const QString& text, std::string& out)
{
    m_context.errors.add(Errors::ErrorLevel, Errors::GraphCode, text.arg(m_root.name()));
    out.clear();
    return false;
}

} // namespace Zelk::Cooker::Detail

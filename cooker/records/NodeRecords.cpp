// The node records of the assembly: dispatch by filter kind, the node table and the image
// source of input bridges and overridden nodes.
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/ResourceStruct.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "package/content/descriptions/DescFilter.h"

#include <QCoreApplication>

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

// Writes a record for each filter node, input bridge and overridden node of the root graph, then a
// table that points to them. Every node passes through the same steps: a new stream, the writer
// for its filter kind, which fills a record context, and the header step, which joins that context
// into the stream. The first failure ends the loop. Writers report through fail or by throwing on
// a wrong type, and both end as an error naming the node. The records also raise the format
// version and collect the uids of the inputs they read.
constexpr int BitmapKind = 17;

} // namespace

RecordWriter::RecordWriter(CookContext& context, GraphStruct& root, ParameterEvaluator& parameters, DataBlockBuilder& builder,
                           std::optional<uint32_t>& formatVersion, std::vector<uint32_t>& referencedInputs)
    : m_context(context)
    , m_root(root)
    , m_parameters(parameters)
    , m_builder(builder)
    , m_version(formatVersion)
    , m_referencedInputs(referencedInputs)
{
}

// The version only goes up and a missing one counts as 0, so callers may ask in any order: 6
// followed by 4 stays 6.
uint32_t RecordWriter::raiseVersion(uint32_t version)
{
    m_version = std::max(m_version.value_or(0), version);
    return *m_version;
}

QString RecordWriter::graphName(const CompNodeStruct& node) const
{
    return node.graph && !node.graph->name().isEmpty() ? node.graph->name() : tr("unknown graph");
}

// Only reports; there is no result, so the caller has to end its own work.
void RecordWriter::refuseResourceKind(const CompNodeStruct& node, const ResourceStruct& resource, const char* parameter,
                                      const char* kind)
{
    m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                         tr("Node %1 of graph %2: its \"%3\" names the resource '%4' of the type '%5', where it reads "
                            "a resource of the type '%6'")
                             .arg(node.uid)
                             .arg(graphName(node), QLatin1String(parameter), resource.name(),
                                  QString::fromStdString(resource.type), QLatin1String(kind)));
}

// Returns false so that a writer can report and leave in one statement.
bool RecordWriter::fail(const CompNodeStruct& node, const QString& what)
{
    m_context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                         tr("Cannot write node %1 of graph %2: %3").arg(node.uid).arg(graphName(node), what));
    return false;
}

bool RecordWriter::writeNodeRecords()
{
    // Has to precede the loop, since what it reads ahead serves the bitmap records written there.
    readBitmapsAhead();
    bool written = true;
    for (const auto& node : m_root.nodes) {
        // Nodes of other kinds keep no stream, and writeNodeTable gives them the zero word.
        if (node->kind != CompNodeStruct::FilterNode && node->kind != CompNodeStruct::InputBridge &&
            node->kind != CompNodeStruct::OverriddenNode)
            continue;
        if (!writeNodeRecord(*node)) {
            // Leaves the loop instead of returning, so the data read ahead is released after a
            // failure too.
            written = false;
            break;
        }
    }
    m_readAhead.clear();
    return written;
}

bool RecordWriter::writeNodeRecord(CompNodeStruct& node)
{
    // Input bridges and overridden nodes have no filter to run here; they go straight to the
    // bitmap writer as an image source.
    const bool imageSource = node.kind != CompNodeStruct::FilterNode;
    // A filter node without a filter gets -1, which has no case in writeFilterRecord and is
    // refused there.
    const int filterKind = imageSource ? BitmapKind : (node.filter ? node.filter->typeId : -1);
    // Created before the writers run, because the header step appends to it and the node table
    // later takes its slot.
    node.recordStream = m_builder.newStream();
    NodeRecordContext record;
    // The writers read variants and boost::any values without testing the type first. A wrong type
    // throws, and the handlers turn that into an error for this node instead of ending the cook.
    try {
        if (imageSource) {
            if (!writeBitmap(node, record))
                return false;
        } else if (!writeFilterRecord(node, filterKind, record)) {
            return false;
        }
        // The header comes after the filter's writer, which supplies the engine code, the sizes
        // and the parts it joins.
        if (!writeNodeRecordHeader(node, record))
            return false;
    } catch (const boost::bad_get&) {
        return fail(node, tr("a parameter or inherited value is missing or holds a value of another type"));
    } catch (const boost::bad_any_cast&) {
        return fail(node, tr("a parameter description has a default of another type"));
    }
    // Taken over only when the whole record is written. Repeated uids may pile up here, as
    // pruneUnreferencedInputs sorts the list and just looks uids up.
    m_referencedInputs.insert(m_referencedInputs.end(), node.uidList.begin(), node.uidList.end());
    return true;
}

// Picks the writer by the filter's type id. A new kind needs a case here: ids without one, such as
// 20, fail the node.
bool RecordWriter::writeFilterRecord(CompNodeStruct& node, int filterKind, NodeRecordContext& record)
{
    switch (filterKind) {
    case 0:
        return writeGradient(node, record);
    case 1:
        return writeBlend(node, record);
    case 2:
        return writeTransformation(node, record);
    case 3:
        return writeGrayscaleConversion(node, record);
    case 4:
        return writeShuffle(node, record);
    case 5:
        return writeFxMap(node, record);
    case 6:
        return writeSvg(node, record);
    case 7:
        return writeUniform(node, record);
    case 8:
        return writeWarp(node, record);
    case 9:
        return writeEmboss(node, record);
    case 10:
        return writeMotionBlur(node, record);
    case 11:
        return writeBlur(node, record);
    case 12:
        return writeDirectionalMotionBlur(node, record);
    case 13:
        return writeDirectionalWarp(node, record);
    case 14:
        return writeSharpen(node, record);
    case 15:
        return writeHsl(node, record);
    case 16:
        return writeLevels(node, record);
    case 17:
        return writeBitmap(node, record);
    case 18:
        return writeText(node, record);
    case 19:
        return writeNormal(node, record);
    case 21:
        return writeDynamicGradient(node, record);
    case 22:
        return writePixelProcessor(node, record);
    case 23:
        return writeDistance(node, record);
    case 24:
        return writeCurve(node, record);
    case 25:
        return writeValueProcessor(node, record);
    default:
        // An empty record would point the engine at the zero word: refuse it loudly.
        return fail(node, tr("its filter kind %1 has no record layout").arg(filterKind));
    }
}

// One word per node in the graph's order, including nodes without a record, so an entry's position
// matches the node's position. Has to run after writeNodeRecords, which creates the streams it
// points to.
uint32_t RecordWriter::writeNodeTable()
{
    const DataBlockBuilder::Block table = m_builder.allocateBlock(4 * uint64_t(m_root.nodes.size()));
    BlockWriter writer(table);
    for (const auto& node : m_root.nodes) {
        // A node without a record (a kind the passes leave out) refers to the zero word.
        if (node->recordStream)
            writer.writeFixup(node->recordStream->slot());
        else
            writer.writeUInt32(0);
    }
    return table.slot;
}

// Returns 1 for a parameter that is absent or null, 2 for a constant and 4 for a dynamic one. Each
// answer is a bit of its own, so a caller can test for several at once.
int RecordWriter::getParameterPresence(CompNodeStruct& node, const char* identifier) const
{
    const auto found = node.parameters.find(identifier);
    if (found == node.parameters.end() || !found->second)
        return 1;
    return found->second->type == DynamicParamValue ? 4 : 2;
}

// Writes the order index of the node linked to this input. Without a link it writes nothing and
// returns false, which leaves the caller free to treat the input as optional.
bool RecordWriter::writeConnectedOrderIndex(CompNodeStruct& node, const char* input, BinaryStream& stream)
{
    const CompNodeStruct* source = node.getInputNode(input);
    if (!source)
        return false;
    stream.writeUInt32(source->orderIndex);
    return true;
}

// The variant for inputs a filter cannot do without: a missing link becomes an error that names
// the input.
bool RecordWriter::writeRequiredIndex(CompNodeStruct& node, const char* input, BinaryStream& stream)
{
    if (writeConnectedOrderIndex(node, input, stream))
        return true;
    return fail(node, tr("its input \"%1\" is not connected").arg(QString::fromLatin1(input)));
}

} // namespace Zelk::Cooker::Detail

// The root graph's interface in the assembly: unreferenced inputs dropped, the limits of
// 65535 outputs and inputs, the output descriptors, the input defaults and the lists of the
// graph section.
#include "cooker/records/CachedValues.h"
#include "cooker/CookerLog.h"
#include "cooker/records/RecordWriter.h"
#include "cooker/records/RootFormats.h"

#include "cooker/CookContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphOutputStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/writers/DataBlockBuilder.h"

#include <QCoreApplication>
#include <QStringList>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace Zelk::Cooker::Detail {

namespace {

// Shapes the root graph's inputs and outputs and writes them as flat tables in which position
// links one table to another. Pruning depends on the input uids that the node records collect, so
// the records come first, then the cut to the limits, then the writing. Descriptors and the output
// list walk the same output vector, defaults and the input list the same input map, so neither
// container may change between those calls. Problems go to the shared error list; only a default
// that does not hold its input's type makes a method here report failure to its caller.
constexpr size_t MaxEntries = 65535;

// Root format code for a node that follows its own format setting. Colour and grey have separate
// codes: format 2 gives 16 for colour and 14 for grey. A format outside 0 to 3 gives 0.
uint32_t formatSelector(int format, bool grayscale)
{
    switch (format) {
    case 0:
        return grayscale ? 2 : 1;
    case 1:
        return grayscale ? 4 : 3;
    case 2:
        return grayscale ? 14 : 16;
    case 3:
        return grayscale ? 15 : 17;
    default:
        return 0;
    }
}

// The engine's pixel format of a root format's code; 8-bit RGBA's for a code that names none.
uint32_t pixelFormatCode(uint32_t selector)
{
    // The lookup may find nothing, so the null case has to be handled before the entry is read.
    const RootFormat* format = findRootFormat(selector);
    return format ? format->pixelFormat : 0;
}

// Kind written for a value output. Booleans (4) and integers (16) share kind 4. Type 256, a single
// float, has no case of its own and gets 0 through the default, as does a type not listed here.
uint32_t valueKindOf(uint32_t nodeType)
{
    switch (nodeType) {
    case 4:
    case 16: return 4;
    case 32: return 8;
    case 64: return 9;
    case 128: return 10;
    case 512: return 1;
    case 1024: return 2;
    case 2048: return 3;
    default: return 0;
    }
}

// Components of a value kind; 0 for strings and paths.
int kindComponents(uint32_t kind)
{
    switch (kind) {
    case 0:
    case 4: return 1;
    case 1:
    case 8: return 2;
    case 2:
    case 9: return 3;
    case 3:
    case 10: return 4;
    default: return 0;
    }
}

// The value kind a stored default of this type fills; -1 for types that write nothing.
int kindOfDefaultType(uint32_t type)
{
    // Unlike valueKindOf, this names 256 explicitly, so that a float (0) can be told from a type
    // without a stored default (-1). The listed types must stay the same as those
    // writeValueDefault writes.
    switch (type) {
    case 4:
    case 16: return 4;
    case 32: return 8;
    case 64: return 9;
    case 128: return 10;
    case 256: return 0;
    case 512: return 1;
    case 1024: return 2;
    case 2048: return 3;
    default: return -1;
    }
}

// Writes the bare components with no type or length before them. boost::get throws bad_get when
// the variant holds something other than the type claims; writeInputDefaults catches that.
void writeValueDefault(BinaryStream& stream, const ParamStruct& value)
{
    switch (value.type) {
    // A boolean is stored as an unsigned integer, and any nonzero number is written as 1.
    case 4: stream.writeUInt32(boost::get<unsigned int>(value.value) != 0 ? 1 : 0); break;
    case 16: stream.writeUInt32(boost::get<unsigned int>(value.value)); break;
    case 32: stream.writeVec(boost::get<Data::Vec<int, 2>>(value.value)); break;
    case 64: stream.writeVec(boost::get<Data::Vec<int, 3>>(value.value)); break;
    case 128: stream.writeVec(boost::get<Data::Vec<int, 4>>(value.value)); break;
    case 256: stream.writeFloat(boost::get<float>(value.value)); break;
    case 512: stream.writeVec(boost::get<Data::Vec<float, 2>>(value.value)); break;
    case 1024: stream.writeVec(boost::get<Data::Vec<float, 3>>(value.value)); break;
    case 2048: stream.writeVec(boost::get<Data::Vec<float, 4>>(value.value)); break;
    default: break;
    }
}

} // namespace

// Must run after writeNodeRecords, which appends the uids each node reads; run earlier, it would
// drop inputs that are still in use.
void RecordWriter::pruneUnreferencedInputs()
{
    // binary_search needs sorted data. Duplicates, which arise when several nodes read one input,
    // do no harm.
    std::sort(m_referencedInputs.begin(), m_referencedInputs.end());
    decltype(m_root.inputs) kept;
    // The inputs are walked in uid order, so the end is the right hint for each insertion.
    for (const auto& [uid, input] : m_root.inputs)
        if (std::binary_search(m_referencedInputs.begin(), m_referencedInputs.end(), uid))
            kept.emplace_hint(kept.end(), uid, input);
    if (kept.size() < m_root.inputs.size())
        m_root.inputs = std::move(kept);
}

// Cut before anything is written, so the descriptors and defaults pair with the lists.
void RecordWriter::applyLimits()
{
    // An excess is reported as an error, yet the list is still shortened, so the later steps work
    // on a list within the limit. The outputs at the front stay.
    if (m_root.outputNodes.size() > MaxEntries) {
        m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                             tr("Too many outputs in graph: %1. (The maximum is %2)")
                                 .arg(m_root.outputNodes.size())
                                 .arg(MaxEntries));
        m_root.outputNodes.resize(MaxEntries);
    }
    // Inputs lose entries at the front instead: with 65537 of them the two lowest uids go.
    if (m_root.inputs.size() > MaxEntries) {
        m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                             tr("Too many inputs in graph: %1. (The maximum is %2)")
                                 .arg(m_root.inputs.size())
                                 .arg(MaxEntries));
        // The inputs with the highest uids stay.
        m_root.inputs.erase(m_root.inputs.begin(), m_root.inputs.begin() + (m_root.inputs.size() - MaxEntries));
    }
}

// Checks an output's requested format and reports why it does not fit. The caller goes on with the
// node's own format after a false, so this does not stop the descriptors.
bool RecordWriter::rootFormatFits(uint32_t selector, bool grayscale, const GraphOutputStruct& output)
{
    // A grey output accepts every known format; a colour output accepts only those that are not
    // grey.
    const RootFormat* known = findRootFormat(selector);
    if (known && (grayscale || !known->grey()))
        return true;
    QStringList choices{QStringLiteral("0 (the node's format)")};
    // Entries that are a form of another format are left out, which keeps the message short; it
    // mentions them in general words.
    for (const RootFormat& format : rootFormats)
        if (!format.formOf)
            choices << QStringLiteral("%1 (%2)").arg(format.code).arg(QLatin1String(format.name));
    // An output without an identifier is named by its uid, and one without a graph is reported
    // under the root graph.
    const QString named = output.identifier ? QString::fromUtf8(output.identifier) : QString::number(output.uid);
    const QString graph = output.graph ? output.graph->name() : m_root.name();
    m_context.errors.add(
        Errors::ErrorLevel, Errors::ResourceCode,
        (!known
             ? tr("Graph %1: the root output of '%2' has the format %3, which is none of its formats: %4 (and "
                  "other forms of 1 to 3, examples/NODES.md)")
                   .arg(graph, named)
                   .arg(selector)
                   .arg(choices.join(QStringLiteral(", ")))
             : tr("Graph %1: the root output of '%2' has the format %3 (%4), which would drop the colour channels of "
                  "the output: give it a colour format or 0 (the node's format)")
                   .arg(graph, named)
                   .arg(selector)
                   .arg(QLatin1String(known->name))));
    return false;
}

// Writes two words per output, the packed description and the node's order index, hence 8 bytes
// each. It also copies the chosen values back into the output structures, so they agree with what
// was written.
uint32_t RecordWriter::writeOutputDescriptors()
{
    const DataBlockBuilder::Block block = m_builder.allocateBlock(8 * uint64_t(m_root.outputNodes.size()));
    BlockWriter writer(block);
    for (const OutputNodeEntry& entry : m_root.outputNodes) {
        CompNodeStruct& node = *entry.node;
        uint32_t word;
        // Types 1 and 2 are images, colour and grey; the others are values and take the second
        // layout.
        if (node.type & 3) {
            // The count shares the word with the format and has four bits, so it is capped at 15.
            // An entry without an output structure gets 1.
            const uint32_t mipmaps = entry.output ? std::min(entry.output->mipmaps, 15u) : 1;
            uint32_t selector = entry.output ? entry.output->rootFormat : 0;
            // A refused format becomes 0, which the next step replaces with the node's own format.
            if (selector != 0 && !rootFormatFits(selector, node.type == 2, *entry.output))
                selector = 0;
            if (selector == 0)
                selector = formatSelector(cachedInt(node, "format"), node.type == 2);
            // Codes 14 to 17 are those formatSelector gives for node formats 2 and 3; they need
            // version 5, whether requested or taken from the node.
            if (selector >= 14 && selector <= 17)
                raiseVersion(5);
            const uint32_t format = pixelFormatCode(selector);
            // Bits 0-3 hold the mipmaps, the pixel format starts at bit 4, and bit 16 marks a size
            // known only at run time. Mipmaps 12 with pixel format 3 and a dynamic size give
            // 0x1003C.
            word = mipmaps | format << 4 | (cachedIsDynamic(node, "outputsize") ? 0x10000u : 0u);
            if (entry.output) {
                entry.output->engineType = 5;
                entry.output->type = node.type;
                entry.output->format = format;
                entry.output->mipmaps = mipmaps;
            }
        } else {
            const uint32_t kind = valueKindOf(node.type);
            // Bit 17 marks a value output, with the kind in the low bits: a two-component float
            // gives 0x20001.
            word = 0x20000u | kind;
            if (entry.output) {
                entry.output->type = node.type;
                entry.output->engineType = kind;
                entry.output->format = 0;
                entry.output->mipmaps = 0;
            }
        }
        writer.writeUInt32(word);
        writer.writeUInt32(node.orderIndex);
    }
    return block.slot;
}

// The defaults follow one another without uid or offset, so a reader can find one only by adding
// up the sizes before it. Each input must therefore write exactly what its kind calls for.
bool RecordWriter::writeInputDefaults(uint32_t& slot)
{
    BinaryStream* stream = m_builder.newStream();
    // Set before the loop, so the caller has the slot even when the result is false.
    slot = stream->slot();
    for (const auto& [uid, input] : m_root.inputs) {
        const ParamStruct* value = input->defaultValue.get();
        const uint32_t kind = input->engineType;
        const QString name = input->identifier ? QString::fromUtf8(input->identifier) : QString::number(uid);
        const auto mismatch = [&] {
            m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                                 tr("The default value of input \"%1\" of graph %2 does not hold its type")
                                     .arg(name, m_root.name()));
            return false;
        };
        try {
            if (kind == 5 || kind == 255) {
                // Image inputs write nothing below version 8. The version is read here, so
                // whatever raises it to 8 must have run before.
                if (m_version.value_or(0) < 8)
                    continue;
                // Kind 5 holds one float, placed in the first component, and kind 255 holds four.
                // Both take four floats in the stream.
                Data::Vec<float, 4> colour;
                if (value && kind == 5)
                    colour[0] = boost::get<float>(value->value);
                else if (value)
                    colour = boost::get<Data::Vec<float, 4>>(value->value);
                stream->writeVec(colour);
            } else if (!value) {
                // An input without a default still takes its full width: kind 9 writes three zero
                // words, a string kind none.
                for (int i = 0; i < kindComponents(kind); ++i)
                    stream->writeUInt32(0);
            } else {
                // A default of another shape than its input would shift every later default.
                const int valueKind = kindOfDefaultType(value->type);
                // Component counts are compared: a two-component default (type 512) on a
                // three-component input (kind 2) is refused.
                if (valueKind >= 0 && kindComponents(uint32_t(valueKind)) != kindComponents(kind))
                    return mismatch();
                writeValueDefault(*stream, *value);
            }
        } catch (const boost::bad_get&) {
            return mismatch();
        }
    }
    return true;
}

// One word per output, in the order of the descriptors, so entry n here belongs to descriptor n.
void RecordWriter::writeOutputList(BinaryStream& section)
{
    for (const OutputNodeEntry& entry : m_root.outputNodes)
        section.writeUInt32(uint32_t(entry.requestedOutput));
}

void RecordWriter::writeInputList(BinaryStream& section)
{
    for (const auto& [uid, input] : m_root.inputs) {
        // Kind 255 is internal to the cook: it is written as 5, like the other image inputs.
        section.writeUInt32(input->engineType == 255 ? 5 : input->engineType);
        section.writeUInt32(uid);
    }
}

} // namespace Zelk::Cooker::Detail

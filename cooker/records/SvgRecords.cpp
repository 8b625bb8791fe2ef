// Records of the SVG filter and the vector masks of blends: the document is cooked into the
// binary command list of the SVG pipeline (svg/), stored as a data block of the assembly.
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/ResourceBytes.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/ResourceStruct.h"
#include "cooker/svg/SvgPipeline.h"
#include "cooker/writers/DataBlockBuilder.h"

#include <QBuffer>
#include <QCoreApplication>

#include <boost/variant/get.hpp>

namespace Zelk::Cooker::Detail {

namespace {

constexpr unsigned SvgBackgroundOption = 7; // defaults left out, constants inline, evaluation option off

// Cooker level of an SVG message: warnings become level 1, errors level 2.
int svgMessageLevel(int svgLevel)
{
    switch (svgLevel) {
    case 0: return Errors::WarningLevel;
    case 1: return Errors::ErrorLevel;
    default: return 0;
    }
}

} // namespace

bool RecordWriter::writeSvg(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 10);
    const bool grayscale = node.type == 2;
    const auto found = node.parameters.find("vectorresourcepath");
    ParamStruct* path = found == node.parameters.end() ? nullptr : found->second.get();
    // Without its document the node would draw nothing and say nothing.
    const auto* resource = path ? boost::get<std::shared_ptr<ResourceStruct>>(&path->value) : nullptr;
    const bool namesResource = path && (path->type == DynamicParamValue || (resource && *resource));
    if (!node.dataBlob && !namesResource)
        return fail(node, tr("its \"vectorresourcepath\" names no SVG resource of the package: an SVG node draws "
                             "the document it names"));
    writeSvgResource(node, path, false, grayscale, record.staticPart);
    uint32_t backgroundSource = 3;
    if (!writeConnectedOrderIndex(node, "background", record.parameterPart)) {
        backgroundSource = uint32_t(
            grayscale ? m_parameters.writeGrayscaleParameter(node, node, SvgBackgroundOption, "background",
                                                             record.parameterPart, nullptr)
                      : m_parameters.writeColorParameter(node, node, SvgBackgroundOption, "background",
                                                         record.parameterPart, nullptr));
    }
    record.flagWord |= backgroundSource << 25;
    return true;
}

void RecordWriter::writeSvgResource(CompNodeStruct& node, ParamStruct* pathParameter, bool mask, bool grayscale,
                                    BinaryStream& record)
{
    // A node rebuilt from a compiled assembly carries its command list as it was cooked.
    if (node.dataBlob) {
        BinaryStream* block = m_builder.newStream();
        block->writeBytes(node.dataBlob, size_t(node.dataBlobSize));
        record.writeFixup(block->slot());
        return;
    }
    if (pathParameter && pathParameter->type != DynamicParamValue) {
        const std::shared_ptr<ResourceStruct> resource =
            boost::get<std::shared_ptr<ResourceStruct>>(pathParameter->value);
        if (resource && resource->type != "svg") {
            refuseResourceKind(node, *resource, mask ? "maskvectorresourcepath" : "vectorresourcepath", "svg");
        } else if (resource) {
            const ResourceBytes source = readResourceBytes(*resource, m_context.uvTile);
            if (source.listener && !source.bytes.isEmpty()) {
                QByteArray bytes = source.bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly | QIODevice::Text);
                SvgCookSettings settings;
                settings.flatteningStep = resource->cookedQuality <= 0.1f ? 4.0f : resource->cookedQuality;
                settings.mask = mask;
                settings.greyscale = grayscale;
                settings.documentName = source.filePath.toStdString();
                std::vector<Svg::SvgMessage> messages;
                // Cooked aside first: a failed document leaves no block in the assembly.
                BinaryStream commands;
                const bool cooked = cookSvgResource(commands, &buffer, settings, &messages);
                for (const Svg::SvgMessage& message : messages)
                    m_context.errors.add(svgMessageLevel(message.level), Errors::ResourceCode,
                                         QString::fromStdString(message.text));
                if (cooked) {
                    BinaryStream* block = m_builder.newStream();
                    block->append(commands);
                    record.writeFixup(block->slot());
                    return;
                }
            }
            // An error: what the graph draws without its document is not what it says.
            m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                                 tr("Can't load resource:\n   Url: %1\n   File Path: %2\n   From Graph: %3")
                                     .arg(resource->name(), source.filePath, graphName(node)));
        }
    }
    // No usable document: an empty command list (its end word).
    const DataBlockBuilder::Block empty = m_builder.allocateBlock(4);
    record.writeFixup(empty.slot);
}

} // namespace Zelk::Cooker::Detail

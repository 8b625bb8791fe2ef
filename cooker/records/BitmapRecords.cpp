// Bitmap records: the image of "bitmap" nodes and of input bridges that show a bitmap
// resource, decoded into the engine's pixel layout and stored once per assembly.
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/import/AssemblyDocument.h"
#include "cooker/CookerLog.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/ResourceBytes.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/ResourceStruct.h"
#include "core/archives/ArchiveManager.h"
#include "core/urls/Url.h"
#include "package/content/descriptions/DescFilter.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/controllers/elements/TreeController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Why a file a package names is not there, where a slip of its writer explains it: a '\\'
// between folders, or a file whose name differs only in case.
QString unreadablePathHint(const QString& path)
{
    // Looks for the backslash first, since the folder of such a path may not resolve at all.
    // Otherwise a request for Wood.png in a folder that holds wood.png names the latter. A folder
    // that does not exist lists no files, so the hint stays empty.
    if (path.contains(QLatin1Char('\\')))
        return QCoreApplication::translate("RecordWriter", " (its folders are separated by '\\': write '/')");
    const QFileInfo file(path);
    const QStringList near = file.dir().entryList(QDir::Files);
    for (const QString& name : near)
        if (name.compare(file.fileName(), Qt::CaseInsensitive) == 0 && name != file.fileName())
            return QCoreApplication::translate("RecordWriter", " (names are told apart by case: the folder holds '%1')").arg(name);
    return QString();
}

// Goes into the record's flag word in place of a format code when no image could be written.
constexpr uint32_t FailedImageCode = 3;

// Only these three exact spellings turn the option off; "False" or "00" would turn it on.
bool fullFrameRequested(const std::string& option)
{
    return !option.empty() && option != "0" && option != "false";
}

// A path with an alias is opened as it stands, while a plain one is first turned into a local-file
// URL.
Archive::FileEntryPtr archiveEntryOf(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    return Archive::ArchiveManager::instance().openFile(
        Core::Url::hasAlias(Core::Url::upperCaseDriveLetter(path)) ? path : Core::Url::fromLocalFile(path),
        Archive::ArchiveManager::AllowDefaultArchive);
}

// The format the file's name or, for embedded bytes, the resource names.
QByteArray formatHintOf(const Archive::FileEntryPtr& entry, const ResourceBytes& source)
{
    // The suffix of the archive entry wins over that of the path. The listener is the last resort,
    // so callers must have checked that it is not null.
    QByteArray hint = entry ? entry->suffix.toLatin1() : QFileInfo(source.filePath).suffix().toLatin1();
    if (hint.isEmpty())
        hint = source.listener->getFormat().toLatin1();
    return hint;
}

// The bitmap resource a node's record decodes; null for any other node.
std::shared_ptr<ResourceStruct> bitmapResourceOf(const CompNodeStruct& node)
{
    // Pixels already held by the node take precedence, so no resource is looked up for them.
    if (node.bitmap && node.bitmap->data)
        return nullptr;
    const auto found = node.parameters.find("bitmapresourcepath");
    if (found == node.parameters.end() || !found->second)
        return nullptr;
    // This form of get throws boost::bad_get when the parameter holds something other than a
    // resource; readBitmapsAhead catches it.
    return boost::get<std::shared_ptr<ResourceStruct>>(found->second->value);
}

// Goes by the eight signature bytes, so a file's suffix plays no part.
bool isPngFile(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

} // namespace

// The result keeps the data pointer along with the hash, so the buffer has to outlive it. A
// missing alpha plane is passed with length zero.
RecordWriter::BitmapBytes RecordWriter::hashBitmapBytes(const char* data, uint64_t length)
{
    const XXH128_hash_t hash = XXH3_128bits(data, size_t(length));
    return BitmapBytes{data, length, hash.low64, hash.high64};
}

bool RecordWriter::writeBitmap(CompNodeStruct& node, NodeRecordContext& record)
{
    // The size context comes first because writeImageSource reads the size and format from the
    // record.
    fillNodeSizeContext(node, record, 32);
    return writeImageSource(node, record);
}

// Input bridges without a resource and overridden nodes refer to their graph input; bitmap
// nodes and bridges showing a resource store its decoded image.
bool RecordWriter::writeImageSource(CompNodeStruct& node, NodeRecordContext& record)
{
    // A filter node counts as having a resource even when none is found; it then gets the failure
    // code, not a graph input. A bridge counts only when node values are cached and its parameter
    // holds a non-null resource.
    bool hasResource = node.kind == CompNodeStruct::FilterNode;
    if (node.kind == CompNodeStruct::InputBridge && m_context.hasOption(CookContext::OptionCacheNodeValues)) {
        const auto found = node.parameters.find("bitmapresourcepath");
        if (found != node.parameters.end() && found->second)
            hasResource = boost::get<std::shared_ptr<ResourceStruct>>(found->second->value) != nullptr;
    }
    if (hasResource) {
        const std::optional<uint32_t> code =
            writeBitmapResource(node, record.outputSizeLog2, node.type != 2, record.format, record.staticPart);
        // The zero word takes the place of the block reference that a stored image would have
        // written.
        if (!code)
            record.staticPart.writeUInt32(0);
        const uint32_t formatCode = code.value_or(FailedImageCode);
        // The code occupies the bits from 24 upwards, so the failure code 3 adds 0x03000000. The
        // call still returns true: read and decode errors have already gone to the context's error
        // list.
        record.flagWord |= formatCode << 24;
        record.sizeFixed = formatCode != 0;
        return true;
    }
    const auto input = m_root.inputs.find(node.bridgeUid);
    if (input == m_root.inputs.end())
        return fail(node, tr("Cannot find input description"));
    record.staticPart.writeUInt32(node.bridgeUid);
    node.uidList.push_back(node.bridgeUid);
    // The graph input learns the format of the node that shows it.
    input->second->imageFormat = uint32_t(record.format);
    return true;
}

// Tries the cheapest way first: pixels held by the node, an entry made from an equal request, the
// PNG file carried as it is, and last a decode whose result may still match a stored image.
// outputFormat works both ways: it goes in as the requested depth and comes back as the depth
// stored. An empty result means no image was written, and the caller fills the record.
std::optional<uint32_t> RecordWriter::writeBitmapResource(CompNodeStruct& node, const int sizeLog2[2], bool colour,
                                                          int& outputFormat, BinaryStream& record)
{
    // Pixels of a node rebuilt from a compiled assembly are stored again as they were read.
    if (node.bitmap && node.bitmap->data)
        return writeRawBitmap(*node.bitmap, record);
    const std::shared_ptr<ResourceStruct> resource = bitmapResourceOf(node);
    if (!resource)
        return std::nullopt;
    if (resource->type != "bitmap") {
        refuseResourceKind(node, *resource, "bitmapresourcepath", "bitmap");
        return std::nullopt;
    }
    ResourceBytes source = readResourceBytes(*resource, m_context.uvTile);
    if (!source.listener)
        return std::nullopt;
    // A bitmap the package names but the cook cannot read fails the cook: a blank image in its
    // place would be written as if it were the package's.
    if (source.bytes.isEmpty()) {
        m_context.errors.add(
            Errors::ErrorLevel, Errors::ResourceCode,
            tr("Can't load resource:\n   Url: %1\n   File Path: %2%3\n   From Graph: %4\n   Node: %5")
                .arg(resource->name(), source.filePath, unreadablePathHint(source.filePath), graphName(node))
                .arg(node.uid));
        return std::nullopt;
    }

    BitmapDecodeRequest request;
    // The request points into the bytes of source, so these must not be released before the last
    // use of the request's data.
    request.setSource(source.bytes.constData(), source.bytes.size());
    request.outputSize[0] = sizeLog2[0];
    request.outputSize[1] = sizeLog2[1];
    request.colour = colour;
    request.linearFilter = m_parameters.readParameter<int>(node, "resizemethod") == 0;
    request.outputKind = int(resource->cookedFormat);
    request.quality = resource->cookedQuality;
    request.depth = uint32_t(outputFormat);
    request.colourEngine = m_context.colorEngine;
    request.colourSpace = resource->colorSpace;
    request.premultiplied = resource->premultipliedAlpha;
    // Kept apart from source, which is released before the decode errors below are put together.
    const QString path = source.filePath;
    const Archive::FileEntryPtr entry = archiveEntryOf(path);
    request.formatHint = formatHintOf(entry, source);
    // Canvas placement needs both metadata entries as well as the resource's own "fullframe"
    // setting; otherwise the image is decoded without it. A missing "clearcolorblack" reads as
    // false.
    if (entry && entry->metadata.contains(QStringLiteral("supportsize")) &&
        entry->metadata.contains(QStringLiteral("offset")) &&
        fullFrameRequested(QLMDataControl::TreeController(source.listener->getTree()).getValueStr("fullframe"))) {
        request.canvasSize = entry->metadata.value(QStringLiteral("supportsize")).toSize();
        request.canvasOffset = entry->metadata.value(QStringLiteral("offset")).toPoint();
        request.clearToBlack = entry->metadata.value(QStringLiteral("clearcolorblack")).toBool();
    }

    // Writes one reference, or two when there is an alpha block.
    const auto writeReferences = [&record](const BitmapEntry& stored) {
        record.writeFixup(stored.firstBlock->slot);
        if (stored.secondBlock)
            record.writeFixup(stored.secondBlock->slot);
    };
    // Two nodes that ask for the same image in the same way share one entry, which saves the
    // second decode. Entries of kind 1 come from raw pixels and carry no request to compare.
    for (const BitmapEntry& stored : m_embedded.bitmapEntries) {
        if (stored.kind == 0 && stored.request == request) {
            releaseResourceBytes(source);
            writeReferences(stored);
            outputFormat = int(stored.outputFormat);
            return stored.formatCode;
        }
    }

    if (m_context.hasOption(CookContext::OptionCarryPngFiles)) {
        if (const std::optional<uint32_t> code = writePngFile(request, record)) {
            // Cleared before the bytes go, so that the request does not keep a pointer into
            // released memory.
            request.data = nullptr;
            releaseResourceBytes(source);
            outputFormat = 0;
            return code;
        }
    }

    DecodedBitmap decoded;
    bool compressionFailed = false;
    // The read-ahead store is handed over so that an image decoded there can be used here.
    const bool decodedOk = decodeBitmap(decoded, request, &compressionFailed, &m_readAhead);
    request.data = nullptr;
    releaseResourceBytes(source);
    if (!decodedOk) {
        if (compressionFailed) {
            m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                                 tr("Cannot compress bitmap as JPEG:\n   Url: %1\n   File Path: %2\n   From Graph: %3")
                                     .arg(resource->name(), path, graphName(node)));
            return std::nullopt;
        }
        m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                             tr("Can't decode bitmap:\n   Url: %1\n   File Path: %2\n   From Graph: %3\n   Node: %4")
                                 .arg(resource->name(), path, graphName(node))
                                 .arg(node.uid));
        return std::nullopt;
    }
    // The record must describe the pixels as decoded, which may differ from the depth asked for.
    outputFormat = int(decoded.depth);
    const BitmapBytes pixels = hashBitmapBytes(decoded.pixelData(), decoded.pixelSize());
    const BitmapBytes alpha = hashBitmapBytes(decoded.alpha.data(), decoded.alpha.size());
    // Different requests can decode to the same bytes, for example when two files hold the same
    // picture. The format code must agree as well, because the record states it and the same bytes
    // would read differently under another code.
    if (BitmapEntry* same = findBitmapEntryByContent(pixels, alpha);
        same && same->formatCode == uint32_t(decoded.format)) {
        writeReferences(*same);
        same->kind = 0;
        same->request = request;
        return same->formatCode;
    }
    // Counted only when a new entry is about to be stored, so an image shared by several nodes
    // adds its size once.
    if (request.outputKind == 4)
        m_embedded.jpegBitmapBytes += decoded.pixels.size() + decoded.alpha.size();
    BitmapEntry& stored = m_embedded.bitmapEntries.emplace_back();
    stored.kind = 0;
    stored.request = request;
    stored.outputFormat = decoded.depth;
    stored.formatCode = uint32_t(decoded.format);
    stored.firstBlock = storeBitmapBlock(pixels);
    // With no alpha the second block stays unset, which findBitmapEntryByContent relies on to tell
    // the two sorts of image apart.
    if (!decoded.alpha.empty())
        stored.secondBlock = storeBitmapBlock(alpha);
    writeReferences(stored);
    return stored.formatCode;
}

// Gathers the distinct bitmap resources of the filter nodes and passes their bytes to the
// read-ahead store in one call, before the records ask for them one by one. Nothing is reported or
// written here, and a bridge that shows a resource is left to its own record.
void RecordWriter::readBitmapsAhead()
{
    // A node whose resource cannot be read is reported by its record.
    std::vector<std::shared_ptr<ResourceStruct>> resources;
    for (const auto& node : m_root.nodes) {
        if (node->kind != CompNodeStruct::FilterNode || !node->filter || node->filter->typeId != QLMData::Desc::BITMAP)
            continue;
        try {
            const std::shared_ptr<ResourceStruct> resource = bitmapResourceOf(*node);
            if (resource && resource->type == "bitmap" &&
                std::find(resources.begin(), resources.end(), resource) == resources.end())
                resources.push_back(resource);
        } catch (const boost::bad_get&) {
        }
    }
    // A single image gains nothing from being read ahead.
    if (resources.size() < 2)
        return;
    std::vector<ResourceBytes> files;
    std::vector<BitmapReadAhead::Source> sources;
    for (const std::shared_ptr<ResourceStruct>& resource : resources) {
        try {
            ResourceBytes source = readResourceBytes(*resource, m_context.uvTile);
            if (!source.listener || source.bytes.isEmpty())
                continue;
            // A PNG file the records may carry is decoded by the engine, if at all here.
            if (m_context.hasOption(CookContext::OptionCarryPngFiles) && isPngFile(source.bytes))
                continue;
            // The hint has to be taken before the move below, because it reads the listener and
            // path from source.
            const QByteArray hint = formatHintOf(archiveEntryOf(source.filePath), source);
            files.push_back(std::move(source));
            // Moving a file keeps its bytes where they are.
            sources.push_back({files.back().bytes.constData(), files.back().bytes.size(), hint});
        } catch (const boost::bad_any_cast&) {
        }
    }
    // Counted again because some resources may have dropped out: of three, one unreadable and one
    // carried PNG leave a single image, which its record decodes.
    if (sources.size() > 1)
        m_readAhead.read(sources);
    // The sources point into these bytes, so they are released only after the read has returned.
    for (ResourceBytes& file : files)
        releaseResourceBytes(file);
}

uint32_t RecordWriter::writeRawBitmap(const RawDataBitmap& raw, BinaryStream& record)
{
    // Both buffers are hashed up front so that raw pixels can share an entry with an image decoded
    // from a file, provided the format codes agree.
    const BitmapBytes first = hashBitmapBytes(reinterpret_cast<const char*>(raw.data), raw.size);
    const BitmapBytes second = hashBitmapBytes(reinterpret_cast<const char*>(raw.secondData), raw.secondSize);
    BitmapEntry* stored = findBitmapEntryByContent(first, second);
    if (!stored || stored->formatCode != raw.format) {
        stored = &m_embedded.bitmapEntries.emplace_back();
        // Kind 1 keeps the entry out of the lookup by request, since it has none.
        stored->kind = 1;
        stored->formatCode = raw.format;
        stored->firstBlock = storeBitmapBlock(first);
        if (raw.secondData)
            stored->secondBlock = storeBitmapBlock(second);
    }
    record.writeFixup(stored->firstBlock->slot);
    if (stored->secondBlock)
        record.writeFixup(stored->secondBlock->slot);
    // Checked for a shared entry as well as a new one, because the record refers to PNG data in
    // either case.
    if (stored->formatCode == PngFileCode || stored->formatCode == PngFileBoxCode)
        raiseVersion(PngFileVersion);
    return stored->formatCode;
}

// Appends without looking for an equal block, so callers search the entries first. The slot
// returned is what fixups and blockAddress work with.
StoredBitmapBlock RecordWriter::storeBitmapBlock(const BitmapBytes& bytes)
{
    const DataBlockBuilder::Block block = m_builder.appendBlock(bytes.data, bytes.length);
    return StoredBitmapBlock{block.slot, bytes.length, bytes.hashLow, bytes.hashHigh};
}

// Compares bytes only and leaves the format code to the caller. Entries are tried in order and the
// first match is returned, or null.
BitmapEntry* RecordWriter::findBitmapEntryByContent(const BitmapBytes& first, const BitmapBytes& second)
{
    const auto matches = [this](const StoredBitmapBlock& block, const BitmapBytes& bytes) {
        // The hashes and length rule out nearly all candidates cheaply; the final byte comparison
        // keeps a hash collision from merging two images. It is skipped for empty buffers, whose
        // pointer may be null.
        return block.hashLow == bytes.hashLow && block.hashHigh == bytes.hashHigh && block.length == bytes.length &&
               (bytes.length == 0 ||
                std::memcmp(m_builder.blockAddress(block.slot), bytes.data, size_t(bytes.length)) == 0);
    };
    for (BitmapEntry& entry : m_embedded.bitmapEntries) {
        if (!entry.firstBlock || !matches(*entry.firstBlock, first))
            continue;
        // Both buffers must agree, the alpha plane's presence included: an image without alpha
        // must not take over another image's alpha plane, nor lose its own.
        if (entry.secondBlock.has_value() != (second.length != 0) ||
            (entry.secondBlock && !matches(*entry.secondBlock, second)))
            continue;
        return &entry;
    }
    return nullptr;
}

} // namespace Zelk::Cooker::Detail

/*
 * Collects layers, groups and a merged image, then writes them out as one PSD file. Callers
 * address records by the ID they got when adding them. write() first checks for refusals, then
 * flattens the layer tree, derives the document-wide values from all images, copies them to the
 * parts that repeat them, and writes the five sections in order. Writing alters the document,
 * since the tree is flattened and the merged image replaced by a composite, so a document goes
 * through it once.
 */
#include "image/psd/PSDDocument.h"

#include "image/codecs/DeviceRefusal.h"

#include <QIODevice>

#include <algorithm>
#include <limits>
#include <new>

using namespace Zelk::Surfaces;

namespace Zelk::PSD {

namespace {

bool recordHasPixels(const LayerRecord& record)
{
    return record.mSurface && record.mSurface->hasPixels();
}

// Counts the channels a record asks of the document. For a format with alpha these are the colour
// channels, one more for each of the two low bits of mChannelOptions, and one for a mask: RGBA
// with both bits set and a mask needs 3 + 1 + 1 + 1 = 6. A record without pixels needs none, so it
// never raises the document's count.
unsigned channelNeed(const LayerRecord& record)
{
    if (!recordHasPixels(record))
        return 0;
    const SurfaceFormat format = record.mSurface->desc.pixelFormat;
    const unsigned c = getChannelCount(format);
    if (hasAlpha(format))
        return c - 1 + ((record.mChannelOptions & 1) ? 1 : 0) + ((record.mChannelOptions & 2) ? 1 : 0)
            + (record.mLayerMask.mMaskSurface ? 1 : 0);
    return c == 1 && (record.mChannelOptions & 1) ? 2 : c;
}

int32_t pixelsPerInch(uint32_t pixels, float centimetres)
{
    // Adding 0.5 before the cast rounds to the nearest whole number: 1000 pixels over 21 cm are
    // 120.95, stored as 121. The size must be above zero, which computeDocumentInfo checks before
    // calling.
    return int32_t(double(pixels) * 2.54 / double(centimetres) + 0.5);
}

} // namespace

// The counter and the context live on the heap and are declared before the members that are given
// raw pointers to them, so they are built first and destroyed last. Keep that order in the class.
// The merged record takes ID 1, so the first layer or group gets 2.
PSDDocument::PSDDocument(void* userData)
    : mLayerIdCounter(std::make_unique<uint16_t>(0)), mContext(std::make_unique<WriterContext>(WriterContext{userData})),
      mImageResources(mContext.get()), mLayerAndMaskInfo(mLayerIdCounter.get(), mContext.get()),
      mMergedRecord(++*mLayerIdCounter, mContext.get())
{
    // With only this bit set, channelNeed counts an RGBA merged image as 3 + 0 + 1 = 4 channels.
    mMergedRecord.mChannelOptions = 2;
}

// Creates a record under the next ID and appends it to the layer list, which shares ownership with
// the returned pointer. Null means the IDs ran out and the list is unchanged.
std::shared_ptr<LayerRecord> PSDDocument::newRecord(const QString& name)
{
    // ID 0 reports failure, so the counter stops at the last ID it can hand out.
    if (*mLayerIdCounter == std::numeric_limits<uint16_t>::max())
        return {};
    auto record = std::make_shared<LayerRecord>(++*mLayerIdCounter, mContext.get());
    record->setName(name);
    mLayerAndMaskInfo.mLayerInfo.mLayerRecords.push_back(record);
    return record;
}

uint16_t PSDDocument::addLayer(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const auto record = newRecord(name);
    return record ? record->layerId() : 0;
}

uint16_t PSDDocument::addGroup(const QString& name)
{
    const auto record = newRecord(name);
    if (!record)
        return 0;
    record->setSectionDivider(OpenFolder);
    return record->layerId();
}

bool PSDDocument::setLayerImage(uint16_t id, const std::shared_ptr<Surface>& surface)
{
    const auto record = mLayerAndMaskInfo.mLayerInfo.findRecord(id);
    if (record)
        record->setSurface(surface);
    return bool(record);
}

bool PSDDocument::setLayerMask(uint16_t id, const std::shared_ptr<Surface>& surface, uint32_t component)
{
    const auto record = mLayerAndMaskInfo.mLayerInfo.findRecord(id);
    if (record)
        record->setMask(surface, component);
    return bool(record);
}

bool PSDDocument::setLayerBlendMode(uint16_t id, BlendMode mode)
{
    const auto record = mLayerAndMaskInfo.mLayerInfo.findRecord(id);
    if (record)
        record->mBlendMode = mode;
    return bool(record);
}

bool PSDDocument::setLayerOpacity(uint16_t id, uint8_t opacity)
{
    const auto record = mLayerAndMaskInfo.mLayerInfo.findRecord(id);
    if (record)
        record->mOpacity = opacity;
    return bool(record);
}

bool PSDDocument::setLayerGroupId(uint16_t id, uint16_t groupId)
{
    const auto record = mLayerAndMaskInfo.mLayerInfo.findRecord(id);
    if (record)
        record->mGroupId = groupId;
    return bool(record);
}

void PSDDocument::setMergedImage(const std::shared_ptr<Surface>& surface)
{
    // This image becomes the topmost one in composeMergedImage; writing then puts the finished
    // composite in its place.
    mMergedRecord.setSurface(surface);
}

void PSDDocument::setPhysicalSize(float width, float height)
{
    // Centimetres, as pixelsPerInch expects. Unless both values are above zero,
    // computeDocumentInfo leaves the resolution at its default.
    mPhysicalSize = {width, height};
}

// Gives the header, image resources, layer section, merged record and each present layer the same
// copy. A record added later lacks it until the next call, and write() computes the values anew,
// replacing whatever was set here.
void PSDDocument::setDocumentInfo(const DocumentInfo& info)
{
    mFileHeader.mDocumentInfo = info;
    mImageResources.mResourcesData.mDocumentInfo = info;
    mLayerAndMaskInfo.mLayerInfo.mDocumentInfo = info;
    mMergedRecord.mDocumentInfo = info;
    for (const auto& record : mLayerAndMaskInfo.mLayerInfo.mLayerRecords)
        record->mDocumentInfo = info;
}

// Takes each maximum on its own over the merged image and all layers: images of 100 x 400 and 300
// x 200 make a document of 300 x 400. It changes nothing, so refusal() can call it ahead of the
// write.
DocumentInfo PSDDocument::computeDocumentInfo() const
{
    DocumentInfo info;
    std::vector<const LayerRecord*> records{&mMergedRecord};
    for (const auto& record : mLayerAndMaskInfo.mLayerInfo.mLayerRecords)
        records.push_back(record.get());

    const auto anyPixels = [&](bool (*test)(SurfaceFormat)) {
        return std::any_of(records.begin(), records.end(), [test](const LayerRecord* r) {
            return recordHasPixels(*r) && test(r->mSurface->desc.pixelFormat);
        });
    };
    // A single colour image makes the whole document RGB, even among grey ones; the mode stays
    // Unknown when no record has pixels.
    info.mColorMode = anyPixels(isColor) ? RGB : anyPixels(isGrayscale) ? Grayscale : Unknown;
    for (const LayerRecord* record : records) {
        info.mChannelCount = uint16_t(std::max<unsigned>(info.mChannelCount, channelNeed(*record)));
        if (!recordHasPixels(*record))
            continue;
        const SurfaceDesc& desc = record->mSurface->desc;
        info.mBitsPerChannel = uint16_t(std::max<unsigned>(info.mBitsPerChannel, getBitsPerChannel(desc.pixelFormat)));
        info.mImageHeightInPixel = std::max(info.mImageHeightInPixel, desc.height);
        info.mImageWidthInPixel = std::max(info.mImageWidthInPixel, desc.width);
    }
    if (mPhysicalSize.first > 0.0f && mPhysicalSize.second > 0.0f) {
        info.mHorizontalResolution = pixelsPerInch(info.mImageWidthInPixel, mPhysicalSize.first);
        info.mVerticalResolution = pixelsPerInch(info.mImageHeightInPixel, mPhysicalSize.second);
    }
    return info;
}

void PSDDocument::updateDocumentInfo()
{
    setDocumentInfo(computeDocumentInfo());
}

// Relies on the info stored in the merged record, so updateDocumentInfo has to run first. The
// canvas has four channels in RGB mode and two otherwise. Null comes back when the document has no
// width or height, or when the canvas cannot be made.
std::shared_ptr<Surface> PSDDocument::composeMergedImage()
{
    const DocumentInfo& info = mMergedRecord.mDocumentInfo;
    const SurfaceFormat format =
        makeFormat(planeFormatForBitDepth(info.mBitsPerChannel), info.mColorMode == RGB ? 4 : 2);
    SurfaceDesc desc(info.mImageWidthInPixel, info.mImageHeightInPixel, format);
    desc.alphaFormat = AF_STRAIGHT;
    desc.colorSpace = CS_SRGB;
    if (desc.width == 0 || desc.height == 0)
        return {};
    std::shared_ptr<Surface> canvas = makeSharedSurface(Surface(desc, 64));
    if (!canvas)
        return {};
    fillSurface(*canvas, 1.0f, 1.0f, 1.0f, 1.0f);
    // Nothing is blended: each image replaces what lies under it, the merged image last.
    const auto place = [&](const std::shared_ptr<Surface>& image) {
        if (!image || !image->hasPixels())
            return;
        Surface converted;
        // Each image is brought to the canvas format first, whatever its own depth or channel
        // count, and then copied to the top left corner.
        image->convert(converted, format, DitherMask());
        converted.copyInto(*canvas, 0, 0);
    };
    for (const auto& record : mLayerAndMaskInfo.mLayerInfo.mLayerRecords)
        place(record->mSurface);
    place(mMergedRecord.mSurface);
    return canvas;
}

bool PSDDocument::writeImageDataSection(QIODevice& device)
{
    // The composite takes over the merged record's surface before the channels are prepared, so
    // they are cut from the composite and not from the image the caller set.
    mMergedRecord.setSurface(composeMergedImage());
    mMergedRecord.prepareChannels();
    bool ok = true;
    for (size_t i = 0; i < mMergedRecord.mChannelInfos.size() && ok; ++i) {
        ImageData& data = *mMergedRecord.mChannelInfos[i].mImageData;
        data.setCompression(0);
        // A PSD's image data section has a single compression code in front of all its planes, so
        // only the first channel writes one. That also means the planes must share one
        // compression, here 0 for raw.
        data.setWriteCompression(i == 0);
        ok = data.write(device);
    }
    return ok;
}

// Runs before anything is changed or written, so a document refused for its device can still be
// written to another one.
std::optional<QString> PSDDocument::refusal(const QIODevice& device) const
{
    if (mWritten)
        return QStringLiteral("the document was written before");
    if (!device.isOpen() || !device.isWritable() || device.isSequential())
        return QStringLiteral("the device cannot write or seek");
    const auto& records = mLayerAndMaskInfo.mLayerInfo.mLayerRecords;
    // Groups count twice against the record limit, once for themselves and once for the end
    // marker: 32000 records of which 800 are groups make 32800, over the 32767 allowed.
    const size_t groups = size_t(std::count_if(records.begin(), records.end(),
                                               [](const auto& r) { return (r->mLayerFlags & 0x10) != 0; }));
    // Every group gets an end marker with an ID of its own.
    if (groups > size_t(std::numeric_limits<uint16_t>::max() - *mLayerIdCounter) || records.size() + groups > kMaxLayerRecords)
        return QStringLiteral("more layers and groups than a PSD file holds (%1)").arg(kMaxLayerRecords);
    const DocumentInfo info = computeDocumentInfo();
    if (info.mImageWidthInPixel > kMaxDocumentDimension || info.mImageHeightInPixel > kMaxDocumentDimension)
        return QStringLiteral("an image of %1 x %2 pixels (a PSD file holds at most %3 a side)")
            .arg(info.mImageWidthInPixel)
            .arg(info.mImageHeightInPixel)
            .arg(kMaxDocumentDimension);
    return std::nullopt;
}

// Returns false so that callers can record the reason and leave in one expression.
bool PSDDocument::fail(const QString& reason)
{
    mFailure = reason;
    return false;
}

bool PSDDocument::write(QIODevice& device)
{
    mFailure.clear();
    if (const std::optional<QString> refused = refusal(device))
        return fail(*refused);
    // Set before the first change to the document; a failure after this point also rules out
    // another attempt.
    mWritten = true;
    try {
        LayerInfo& layers = mLayerAndMaskInfo.mLayerInfo;
        // Flattening comes first, so the identities gathered next and the info spread by
        // updateDocumentInfo cover the final record list.
        layers.flattenLayerTree();
        std::vector<LayerIdentity>& identities = mImageResources.mResourcesData.mLayerIdentities;
        identities.clear();
        for (const auto& record : layers.mLayerRecords)
            identities.emplace_back(record->layerId(), record->mGroupId);
        updateDocumentInfo();

        // The layer section's two size fields are 32-bit: refuse before writing anything.
        layers.prepareRecords();
        const uint64_t length = layers.contentLength();
        // The sum is taken in 64 bits and cannot wrap; the longest content let through is
        // 4294967286 bytes.
        if (length + 1 + 8 > std::numeric_limits<uint32_t>::max())
            return fail(QStringLiteral("a layer section of 4 GiB or more"));
        // The device is asked for its reason only when a section reports failure.
        return writeSections(device) || fail(Image::Codec::deviceRefusal(device));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("no memory for the document's sections"));
    }
}

bool PSDDocument::writeSections(QIODevice& device)
{
    // This is the order the PSD format prescribes, and the first section that fails keeps the
    // later ones from being written.
    return mFileHeader.write(device) && mColorModeData.write(device) && mImageResources.write(device)
        && mLayerAndMaskInfo.write(device) && writeImageDataSection(device);
}

} // namespace Zelk::PSD

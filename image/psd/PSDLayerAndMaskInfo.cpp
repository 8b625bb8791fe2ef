/*
 * Writes the layer records, the channel data and the enclosing sizes of the layer and mask
 * section. LayerInfo::write first has each LayerRecord turn its surfaces into ChannelInfo entries
 * with an ImageData each, then writes all records, then all planes in the same order. The records
 * announce the length of every plane before any plane is written, so the preparation has to come
 * first and the ImageData objects have to stay the same in between. A record's surface, mask,
 * divider type and document info must therefore be settled before prepareRecords, or before write
 * when that was not called.
 */
#include "image/psd/PSDLayerAndMaskInfo.h"

#include <QBuffer>
#include <QIODevice>

using namespace Zelk::Surfaces;

namespace Zelk::PSD {

namespace {

// Indexed by BlendMode, so the order has to follow the enumeration: Multiply is 4 and gives "mul
// ". Short keys carry a trailing space because a key takes four bytes.
const char* const kBlendModeKeys[] = {
    "pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn", "div ", "lddg", "lgCl", "over",
    "sLit", "hLit", "vLit", "lLit", "pLit", "hMix", "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum ",
};

bool surfaceHasPixels(const std::shared_ptr<Surface>& surface)
{
    return surface && surface->hasPixels();
}

QRect surfaceRect(const std::shared_ptr<Surface>& surface)
{
    // A missing surface gives a rectangle of zero width and height, which later keeps opaqueAlpha
    // from making a plane.
    return surface ? QRect(0, 0, int(surface->desc.width), int(surface->desc.height)) : QRect(0, 0, 0, 0);
}

// A size field around its content: 00 00 00 00 for an empty block.
bool writeEmptySizedBlock(QIODevice& device)
{
    SectionSizeField<uint32_t> size(device);
    return size.finish();
}

} // namespace

const char* blendModeToKey(BlendMode mode)
{
    return uint32_t(mode) < std::size(kBlendModeKeys) ? kBlendModeKeys[mode] : kBlendModeKeys[PassThrough];
}

bool TaggedBlock::writeBlock(QIODevice& device)
{
    if (!writeCString(device, "8BIM") || !writeBytes(device, mKey))
        return false;
    SectionSizeField<uint32_t> size(device);
    const bool ok = write(device) && size.pad(2);
    // finish comes first so that the size field is completed even after a failed write.
    return size.finish() && ok;
}

bool TaggedBlockUnicodeLayerName::write(QIODevice& device)
{
    // The count is in UTF-16 code units, not characters: "Ab" counts 2, while a character outside
    // the basic plane counts 2 by itself. No terminator is written.
    return writeBigEndian(device, uint32_t(mUnicodeName.size()))
        && writeArray(device, reinterpret_cast<const uint16_t*>(mUnicodeName.utf16()), mUnicodeName.size());
}

bool TaggedBlockLayerID::write(QIODevice& device)
{
    return writeBigEndian(device, uint32_t(mLayerId));
}

bool TaggedBlockSectionDivider::write(QIODevice& device)
{
    return writeBigEndian(device, uint32_t(mType));
}

bool TaggedBlockProtectedSetting::write(QIODevice& device)
{
    return writeBigEndian(device, uint32_t(0));
}

bool AdditionalLayerMaskInfo::write(QIODevice& device)
{
    // A block that was never created counts as success and leaves no bytes. The protected setting
    // is a plain member, so it is written for every record.
    return (!mUnicodeLayerName || mUnicodeLayerName->writeBlock(device))
        && (!mLayerIdBlock || mLayerIdBlock->writeBlock(device))
        && (!mSectionDivider || mSectionDivider->writeBlock(device)) && mProtectedSetting.writeBlock(device);
}

bool LayerMask::write(QIODevice& device)
{
    SectionSizeField<uint32_t> size(device);
    bool ok = true;
    // Without mask pixels the content is left out and only the size field remains.
    if (present()) {
        ok = writeRect(device, mRectangle) && writeBigEndian(device, mDefaultColor) && writeBigEndian(device, mFlags);
        // Bit 4 announces the optional parameters, and each of the low four bits of
        // mMaskParametersFlags adds one value. With flags 5 the user and vector densities follow,
        // 1 + 1 + 1 = 3 bytes with the flags byte; with flags 2 a feather follows as a double, 1 +
        // 8 = 9 bytes.
        if (ok && (mFlags & 0x10)) {
            ok = writeBigEndian(device, mMaskParametersFlags)
                && (!(mMaskParametersFlags & 1) || writeBigEndian(device, mMaskParameterUserMaskDensity))
                && (!(mMaskParametersFlags & 2) || writeBigEndian(device, mMaskParameterUserMaskFeather))
                && (!(mMaskParametersFlags & 4) || writeBigEndian(device, mMaskParameterVectorMaskDensity))
                && (!(mMaskParametersFlags & 8) || writeBigEndian(device, mMaskParameterVectorMaskFeather));
        }
        if (ok && device.pos() - size.contentStart() == 20)
            ok = writeBigEndian(device, uint16_t(0));
        else if (ok)
            ok = writeBigEndian(device, mRealFlags) && writeBigEndian(device, mRealUserMaskBackground)
                && writeRect(device, mRectangle);
    }
    return size.finish() && ok;
}

bool LayerBlendingRanges::write(QIODevice& device)
{
    return writeEmptySizedBlock(device);
}

bool GlobalLayerMaskInfo::write(QIODevice& device)
{
    return writeEmptySizedBlock(device);
}

ChannelInfo::ChannelInfo(WriterContext* context, int32_t channelId, std::shared_ptr<Surface> surface,
                         uint32_t component, const QRect& region, uint32_t bitDepth)
    : mContext(context), mChannelId(channelId), mSurface(std::move(surface)), mComponent(component),
      mRegion(region), mBitDepth(bitDepth)
{
}

bool ChannelInfo::write(QIODevice& device)
{
    // The ID is signed: -1 goes out as FF FF and -2 as FF FE.
    return writeBigEndian(device, int16_t(mChannelId)) && writeBigEndian(device, getChannelDataLengthInBytes());
}

std::shared_ptr<ImageData> ChannelInfo::createImageData() const
{
    auto data = std::make_shared<ImageData>();
    data->setSurface(mSurface);
    data->setComponent(mComponent);
    data->setRegion(mRegion);
    data->setBitDepth(mBitDepth);
    // The surface's own format decides, not mBitDepth: 8 bits per channel asks for run-length
    // encoding (1), anything else is raw (0). The pixel test comes first because mSurface may be
    // null.
    const bool eightBit = surfaceHasPixels(mSurface) && getBitsPerChannel(mSurface->desc.pixelFormat) == 8;
    data->setCompression(eightBit ? 1 : 0);
    return data;
}

uint32_t ChannelInfo::getChannelDataLengthInBytes() const
{
    // Without image data just the two bytes of the compression field are announced.
    return mImageData ? 2 + mImageData->getDataLengthInBytes() : 2;
}

LayerRecord::LayerRecord(uint16_t layerId, WriterContext* context)
    : mContext(context)
{
    // Every record starts with an ID block; layerId falls back to 0 only if that block is removed
    // later.
    mAdditionalInfo.mLayerIdBlock = std::make_unique<TaggedBlockLayerID>();
    mAdditionalInfo.mLayerIdBlock->mLayerId = layerId;
}

uint16_t LayerRecord::layerId() const
{
    return mAdditionalInfo.mLayerIdBlock ? mAdditionalInfo.mLayerIdBlock->mLayerId : 0;
}

void LayerRecord::setName(const QString& name)
{
    // The name is kept twice, as the record's Pascal string and in the Unicode block, so it should
    // be changed through this method to keep both in step.
    mLayerName.mName = name;
    if (!mAdditionalInfo.mUnicodeLayerName)
        mAdditionalInfo.mUnicodeLayerName = std::make_unique<TaggedBlockUnicodeLayerName>();
    mAdditionalInfo.mUnicodeLayerName->mUnicodeName = name;
}

void LayerRecord::setSectionDivider(SectionDividerType type)
{
    // Adds the two group bits and leaves the other flags alone. The block is made on the first
    // call; later calls only replace its type.
    mLayerFlags |= kGroupLayerFlags;
    if (!mAdditionalInfo.mSectionDivider)
        mAdditionalInfo.mSectionDivider = std::make_unique<TaggedBlockSectionDivider>();
    mAdditionalInfo.mSectionDivider->mType = type;
}

SectionDividerType LayerRecord::sectionDivider() const
{
    return mAdditionalInfo.mSectionDivider ? mAdditionalInfo.mSectionDivider->mType : NoSectionDivider;
}

void LayerRecord::setSurface(const std::shared_ptr<Surface>& surface)
{
    mSurface = surface;
    mRectangle = surfaceRect(surface);
    // The mask's rectangle is overwritten too. A mask of a different size therefore needs its
    // setMask call after this one.
    mLayerMask.mRectangle = mRectangle;
}

void LayerRecord::setMask(const std::shared_ptr<Surface>& surface, uint32_t component)
{
    mLayerMask.mMaskSurface = surface;
    mLayerMask.mMaskComponent = component;
    mLayerMask.mRectangle = surfaceRect(surface);
}

std::vector<ChannelInfo> LayerRecord::buildChannelInfos()
{
    std::vector<ChannelInfo> channels;
    const uint32_t depth = mDocumentInfo.mBitsPerChannel;
    // Depth and colour mode come from the record's own mDocumentInfo, which has to be filled in by
    // now. The null test lets a record without a surface pass through here.
    const bool alpha = mSurface && hasAlpha(mSurface->desc.pixelFormat);
    const auto add = [&](int32_t id, const std::shared_ptr<Surface>& surface, uint32_t component) {
        channels.emplace_back(mContext, id, surface, component, mRectangle, depth);
    };
    // A group or end marker without pixels still gets a transparency entry, but no opaque plane is
    // made for it.
    if (sectionDivider() != NoSectionDivider) {
        if (!surfaceHasPixels(mSurface))
            add(-1, mSurface, 0);
    } else if (!(mChannelOptions & 2)) {
        // An ordinary layer gets a transparency channel either way: component 3 of its surface, or
        // a generated opaque plane when the format has no alpha.
        if (alpha)
            add(-1, mSurface, 3);
        else
            add(-1, opaqueAlpha(), 0);
    }
    add(0, mSurface, 0);
    if (mDocumentInfo.mColorMode == RGB) {
        // A grey surface in an RGB document supplies component 0 three times, so red, green and
        // blue are equal. An RGB layer without a mask thus has four channels, -1, 0, 1 and 2; a
        // grayscale one has two, -1 and 0.
        const bool grey = surfaceHasPixels(mSurface) && isGrayscale(mSurface->desc.pixelFormat);
        add(1, mSurface, grey ? 0 : 1);
        add(2, mSurface, grey ? 0 : 2);
    }
    // The same option bit suppressed the transparency entry above, so the alpha goes out once,
    // under ID 3 in place of -1.
    if ((mChannelOptions & 2) && alpha)
        add(3, mSurface, 3);
    // The mask bypasses the helper because its region is the mask's own rectangle, not the
    // layer's.
    if (mLayerMask.mMaskSurface)
        channels.emplace_back(mContext, -2, mLayerMask.mMaskSurface, mLayerMask.mMaskComponent,
                              mLayerMask.mRectangle, depth);
    return channels;
}

std::shared_ptr<Surface> LayerRecord::opaqueAlpha()
{
    // The first plane made is kept, so rectangle and depth have to be final before the first call.
    // An empty rectangle leaves the result null.
    if (!mOpaqueAlpha && mRectangle.width() > 0 && mRectangle.height() > 0) {
        SurfaceDesc desc(uint32_t(mRectangle.width()), uint32_t(mRectangle.height()),
                         planeFormatForBitDepth(mDocumentInfo.mBitsPerChannel));
        desc.alphaFormat = AF_OPAQUE;
        auto plane = makeSharedSurface(Surface(desc, 64));
        // Only a plane that really has pixels is stored; after a failed allocation the member
        // stays null and the next call tries again.
        if (plane && plane->hasPixels()) {
            fillSurface(*plane, 1.0f, 1.0f, 1.0f, 1.0f);
            mOpaqueAlpha = plane;
        }
    }
    return mOpaqueAlpha;
}

void LayerRecord::prepareChannels()
{
    // Replaces any earlier entries, so changes to the surface, mask or options take effect at the
    // next preparation.
    mChannelInfos = buildChannelInfos();
    for (ChannelInfo& channel : mChannelInfos)
        channel.mImageData = channel.createImageData();
}

bool LayerRecord::write(QIODevice& device)
{
    // The count is taken from the prepared entries; before prepareChannels has run, the record
    // would announce no channels.
    bool ok = writeRect(device, mRectangle) && writeBigEndian(device, uint16_t(mChannelInfos.size()));
    // Each entry is a 2-byte ID and a 4-byte length, so four channels take 24 bytes.
    for (ChannelInfo& channel : mChannelInfos)
        ok = ok && channel.write(device);
    ok = ok && writeCString(device, "8BIM") && writeCString(device, blendModeToKey(mBlendMode))
        && writeBigEndian(device, mOpacity) && writeBigEndian(device, mClipping)
        && writeBigEndian(device, mLayerFlags) && writeBigEndian(device, uint8_t(0));
    if (!ok)
        return false;
    // From here on the content has variable length. The order of mask, blending ranges, name and
    // tagged blocks is fixed by the format, and the size field lets a reader skip them together.
    SectionSizeField<uint32_t> extra(device);
    ok = mLayerMask.write(device) && mBlendingRanges.write(device) && mLayerName.write(device)
        && mAdditionalInfo.write(device);
    return extra.finish() && ok;
}

LayerInfo::LayerInfo(uint16_t* layerIdCounter, WriterContext* context)
    : mLayerIdCounter(layerIdCounter), mContext(context)
{
}

std::shared_ptr<LayerRecord> LayerInfo::findRecord(uint16_t layerId) const
{
    for (const auto& record : mLayerRecords) {
        // The ID 0 also matches a record without an ID block, since layerId returns 0 for it.
        if (record->layerId() == layerId)
            return record;
    }
    return {};
}

void LayerInfo::prepareRecords()
{
    for (const auto& record : mLayerRecords)
        record->prepareChannels();
    // Tells write to keep these entries, so the lengths already measured are the ones written.
    mRecordsPrepared = true;
}

uint64_t LayerInfo::contentLength()
{
    // The records are small: writing them to memory measures them exactly, and the channel
    // lengths they announce are computed once and kept for the real write.
    uint64_t length = 2;
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    for (const auto& record : mLayerRecords) {
        // The same buffer is reused from its start for each record. An earlier, longer record may
        // leave bytes behind, so the position and not the buffer's size gives the length: after
        // records of 200 and 150 bytes it stands at 150.
        scratch.seek(0);
        static_cast<void>(record->write(scratch)); // memory takes every byte
        length += uint64_t(scratch.pos());
        // Adds each plane with its 2-byte compression field. The starting value of 2 stands for
        // the layer count that write puts first.
        for (const ChannelInfo& channel : record->mChannelInfos)
            length += 2 + (channel.mImageData ? channel.mImageData->dataLength() : 0);
    }
    return length;
}

bool LayerInfo::write(QIODevice& device)
{
    if (!mRecordsPrepared)
        prepareRecords();
    // Cleared before anything is written, so the next write prepares the records afresh even if
    // this one fails.
    mRecordsPrepared = false;
    SectionSizeField<uint32_t> size(device);
    bool ok = writeBigEndian(device, int16_t(mLayerRecords.size()));
    for (const auto& record : mLayerRecords)
        ok = ok && record->write(device);
    // A second pass, because the planes follow after the last record. Readers match planes to
    // entries by position alone, so both loops must use the same record and channel order.
    // Preparation gave every channel its mImageData, which is used here without a null test.
    for (const auto& record : mLayerRecords) {
        for (ChannelInfo& channel : record->mChannelInfos)
            ok = ok && channel.mImageData->write(device);
    }
    ok = ok && size.pad(2);
    return size.finish() && ok;
}

LayerAndMaskInfo::LayerAndMaskInfo(uint16_t* layerIdCounter, WriterContext* context)
    : mLayerInfo(layerIdCounter, context)
{
}

bool LayerAndMaskInfo::write(QIODevice& device)
{
    // The outer size spans the layer information, with its own size field, and the global mask
    // block after it. If the layers fail, the mask block is skipped but the outer field is still
    // finished.
    SectionSizeField<uint32_t> size(device);
    const bool ok = mLayerInfo.write(device) && mGlobalLayerMaskInfo.write(device);
    return size.finish() && ok;
}

} // namespace Zelk::PSD

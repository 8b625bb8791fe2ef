/*
 * Builds the data of the image resource section and writes it block by block. ImageResources lists
 * its member blocks in file order and gives each a pointer to the shared ResourcesData; its write
 * then calls writeBlock on them in that order, and writeBlock frames whatever the subclass's own
 * write puts out. The constant blocks get their bytes from the helper functions at construction,
 * while the others work theirs out at write time. Resolutions, colour mode and layer identities
 * therefore have to be filled in before ImageResources::write runs.
 */
#include "image/psd/PSDImageResources.h"

#include <QIODevice>

#include <algorithm>

namespace Zelk::PSD {

namespace {

void appendU16(std::vector<uint8_t>& bytes, uint16_t value)
{
    // High byte first whatever the host's byte order: 0x1234 is stored as 12 34.
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    appendU16(bytes, uint16_t(value >> 16));
    appendU16(bytes, uint16_t(value));
}

// A halftone screen: 16.16 frequency, unit 1 (lines per inch), 16.16 angle, shape 6 (line),
// then the accurate-screen and default flags.
void appendScreen(std::vector<uint8_t>& bytes, uint32_t frequency, uint32_t angle)
{
    // One screen takes 4 + 2 + 4 + 2 + 6 = 18 bytes. The high half of a 16.16 value is the whole
    // part, so a frequency of 0x00350000 means 53 lines per inch.
    appendU32(bytes, frequency);
    appendU16(bytes, 1);
    appendU32(bytes, angle);
    appendU16(bytes, 6);
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 1});
}

// A transfer function: the identity curve (0, then eleven unset points) and an override of 1000.
void appendTransferFunction(std::vector<uint8_t>& bytes)
{
    // Fourteen 16-bit values, 28 bytes in all: 0, eleven times FF FF, 1000 (03 E8) and a closing
    // 0.
    appendU16(bytes, 0);
    for (int i = 0; i < 11; ++i)
        appendU16(bytes, 0xFFFF);
    appendU16(bytes, 1000);
    appendU16(bytes, 0);
}

std::vector<uint8_t> u32Data(uint32_t value)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, value);
    return bytes;
}

std::vector<uint8_t> grayscaleHalftone()
{
    std::vector<uint8_t> bytes;
    appendScreen(bytes, 0x00350000, 0x002D0000);
    return bytes;
}

std::vector<uint8_t> colorHalftone()
{
    std::vector<uint8_t> bytes;
    // Four screens make 72 bytes. 0x002F6666 is 47 + 26214/65536, about 47.4 lines per inch, and
    // 0x006C6666 is about 108.4 degrees.
    appendScreen(bytes, 0x002F6666, 0x006C6666);
    appendScreen(bytes, 0x002F6666, 0x00A1999A);
    appendScreen(bytes, 0x00320000, 0x005A0000);
    appendScreen(bytes, 0x00350000, 0x002D0000);
    return bytes;
}

std::vector<uint8_t> transferFunctions(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        appendTransferFunction(bytes);
    return bytes;
}

std::vector<uint8_t> pixelAspectRatio()
{
    return {0, 0, 0, 1, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
}

// The PSD colour-space identifier of a colour-space code.
uint16_t psdColorSpaceId(uint32_t code)
{
    // The two numberings agree up to 2 and part after it: Lab goes from 3 to 7 and grey from 4 to
    // 8. Code 0 and any unknown code come out as 0, which is RGB.
    switch (code) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 7;
    case 4: return 8;
    default: return 0;
    }
}

} // namespace

bool ColorStructure::write(QIODevice& device) const
{
    return writeBigEndian(device, psdColorSpaceId(mColorSpace)) && writeArray(device, mColor.data(), 4);
}

bool ResourceBlock::writeBlock(QIODevice& device)
{
    // A failure in these leading fields returns before a size field has been opened, so there is
    // nothing to finish.
    if (!writeCString(device, "8BIM") || !writeBigEndian(device, mId) || !mResourceName.write(device))
        return false;
    SectionSizeField<uint32_t> size(device);
    const bool ok = write(device) && size.pad(2);
    // finish stands to the left of && so that it runs even when the data failed; the failure is
    // still reported through ok.
    return size.finish() && ok;
}

bool ConstantResourceBlock::write(QIODevice& device)
{
    return writeBytes(device, mData);
}

GrayscaleAndMultichannelHalftoningInformation::GrayscaleAndMultichannelHalftoningInformation()
    : ConstantResourceBlock(1012, grayscaleHalftone())
{
}
ColorHalftoningInformation::ColorHalftoningInformation() : ConstantResourceBlock(1013, colorHalftone()) {}
GrayscaleAndMultichannelTransferFunction::GrayscaleAndMultichannelTransferFunction()
    : ConstantResourceBlock(1015, transferFunctions(1))
{
}
ColorTransferFunctions::ColorTransferFunctions() : ConstantResourceBlock(1016, transferFunctions(4)) {}
GlobalAngle::GlobalAngle() : ConstantResourceBlock(1037, u32Data(120)) {}
GlobalAltitude::GlobalAltitude() : ConstantResourceBlock(1049, u32Data(30)) {}
Captiondigest::Captiondigest() : ConstantResourceBlock(1061, std::vector<uint8_t>(16, 0)) {}
PixelAspectRatio::PixelAspectRatio() : ConstantResourceBlock(1064, pixelAspectRatio()) {}

// 16.16 fixed point one unit below the resolution (72 is 00 47 FF FF), pixels per
// centimetre and centimetres as units.
bool ResolutionInfo::write(QIODevice& device)
{
    const DocumentInfo& info = mResourcesData->mDocumentInfo;
    return writeBigEndian(device, (uint32_t(info.mHorizontalResolution) << 16) - 1u)
        && writeBigEndian(device, uint16_t(2)) && writeBigEndian(device, uint16_t(2))
        && writeBigEndian(device, (uint32_t(info.mVerticalResolution) << 16) - 1u)
        && writeBigEndian(device, uint16_t(2)) && writeBigEndian(device, uint16_t(2));
}

bool AlphaChannelsNames::write(QIODevice& device)
{
    return PascalString(QStringLiteral("Transparency"), 2).write(device);
}

bool DisplayInfo::write(QIODevice& device)
{
    // Colour modes other than the two tested below keep the default colour: code 0 with FFFF,
    // FFFF, FFFF, 0000.
    ColorStructure colour;
    if (mResourcesData->mDocumentInfo.mColorMode == Grayscale)
        colour = ColorStructure(4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    else if (mResourcesData->mDocumentInfo.mColorMode == RGB)
        colour = ColorStructure(0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    // Opacity 100, kind 0 (colour selected), one padding byte.
    return colour.write(device) && writeBigEndian(device, uint16_t(100)) && writeBigEndian(device, uint8_t(0))
        && writeBigEndian(device, uint8_t(0));
}

bool LayerStateInformation::write(QIODevice& device)
{
    return writeBigEndian(device, mTargetLayerIndex);
}

bool LayerGroupInformation::write(QIODevice& device)
{
    // One 16-bit group ID per layer record, in record order: three records give 6 bytes, an empty
    // list gives no data at all.
    for (const LayerIdentity& identity : mResourcesData->mLayerIdentities) {
        if (!writeBigEndian(device, identity.mGroupId))
            return false;
    }
    return true;
}

bool CopyrightFlag::write(QIODevice& device)
{
    return writeBigEndian(device, uint8_t(mFlag ? 1 : 0));
}

bool DocumentSpecificIDsSeedNumber::write(QIODevice& device)
{
    // Starting from 0 makes an empty list give a seed of 1. The sum below is taken in 32 bits, so
    // a largest ID of 65535 gives 65536 and does not wrap to 0.
    uint16_t largest = 0;
    for (const LayerIdentity& identity : mResourcesData->mLayerIdentities)
        largest = std::max(largest, identity.mLayerId);
    return writeBigEndian(device, uint32_t(largest) + 1u);
}

// The last record alone is selected.
bool LayerSelectionIDs::write(QIODevice& device)
{
    const std::vector<LayerIdentity>& identities = mResourcesData->mLayerIdentities;
    // Without records the data is the zero count alone; back() further down needs a non-empty
    // list.
    if (identities.empty())
        return writeBigEndian(device, uint16_t(0));
    return writeBigEndian(device, uint16_t(1)) && writeBigEndian(device, uint32_t(identities.back().mLayerId));
}

bool LayerGroupsEnabledID::write(QIODevice& device)
{
    // Only the number of records matters here, not their content. Three records give 3 bytes, an
    // odd length that writeBlock pads.
    for (size_t i = 0; i < mResourcesData->mLayerIdentities.size(); ++i) {
        if (!writeBigEndian(device, uint8_t(1)))
            return false;
    }
    return true;
}

ImageResources::ImageResources(WriterContext* context)
    : mContext(context)
{
    // This order is the order in the file. The addresses are taken in the constructor body because
    // the blocks are declared after mBlocks and are constructed by now.
    mBlocks = {&mResolutionInfo,     &mAlphaChannelsNames, &mDisplayInfo,        &mLayerStateInformation,
               &mLayerGroupInformation, &mGrayscaleHalftoning, &mColorHalftoning, &mGrayscaleTransfer,
               &mColorTransfer,      &mCopyrightFlag,      &mGlobalAngle,        &mIdsSeedNumber,
               &mGlobalAltitude,     &mCaptionDigest,      &mPixelAspectRatio,   &mLayerSelectionIds,
               &mLayerGroupsEnabled};
    for (ResourceBlock* block : mBlocks) {
        block->mContext = mContext;
        block->mResourcesData = &mResourcesData;
    }
}

bool ImageResources::write(QIODevice& device)
{
    SectionSizeField<uint32_t> size(device);
    bool ok = true;
    // After the first failure the remaining blocks are skipped, but the loop still ends at finish.
    for (ResourceBlock* block : mBlocks)
        ok = ok && block->writeBlock(device);
    return size.finish() && ok;
}

} // namespace Zelk::PSD

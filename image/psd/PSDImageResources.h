/*
 * Declares the resource blocks and the section object that owns them. A block knows its ID and
 * writes only its own data; the base class adds the framing, so a new block needs an ID, a write
 * method and a place in ImageResources' list. ImageResources holds the blocks as members together
 * with one ResourcesData, and its constructor connects the two by pointers. The caller fills
 * mResourcesData and then calls ImageResources::write, which visits the blocks through mBlocks.
 */
#pragma once
// The image resource section of a layered PSD file.

#include "image/psd/PSDSerialization.h"

#include <array>

// Section 3 of a layered PSD file: seventeen image resource blocks, most of them constant,
// six reading the document's resolutions, colour mode and layer list.
namespace Zelk::PSD {

struct WriterContext;

// One entry per layer record of the layer information, in record order.
struct LayerIdentity
{
    LayerIdentity() = default;
    explicit LayerIdentity(uint16_t layerId) : mLayerId(layerId) {}
    LayerIdentity(uint16_t layerId, uint16_t groupId) : mLayerId(layerId), mGroupId(groupId) {}

    // Kept in 16 bits here; the seed-number and selection blocks widen it to 32 bits when they
    // write it.
    uint16_t mLayerId = 0;
    // Stays 0 when the identity is made from a layer ID alone.
    uint16_t mGroupId = 0;
};

// The input shared by the blocks. It lives in ImageResources and the blocks only point to it, so a
// change made before writing is seen by all blocks that read it.
struct ResourcesData
{
    DocumentInfo mDocumentInfo;
    std::vector<LayerIdentity> mLayerIdentities;
};

// A colour of the display information: a colour-space code (0 RGB, 1 HSB, 2 CMYK, 3 Lab,
// 4 grey) and four components.
struct ColorStructure
{
    ColorStructure() = default;
    ColorStructure(uint32_t colorSpace, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3)
        : mColorSpace(colorSpace), mColor{c0, c1, c2, c3}
    {
    }
    [[nodiscard]] bool write(QIODevice& device) const;

    // Holds the code, not the PSD identifier, because write translates it: grey is stored as 4 and
    // goes out as 8.
    uint32_t mColorSpace = 0;
    std::array<uint16_t, 4> mColor = {0xFFFF, 0xFFFF, 0xFFFF, 0x0000};
};

// An image resource: "8BIM", the ID, an empty name, the data size and the data padded to
// an even length. Subclasses write the data alone.
class ResourceBlock
{
public:
    explicit ResourceBlock(uint16_t id) : mId(id) {}
    virtual ~ResourceBlock() = default;
    // Overrides write data without size or padding. Calling this directly gives an unframed block;
    // writeBlock is the entry point for the section.
    [[nodiscard]] virtual bool write(QIODevice& device) = 0;
    [[nodiscard]] bool writeBlock(QIODevice& device);

    WriterContext* mContext = nullptr;
    // Null until ImageResources' constructor sets it. Blocks whose write reads the document's
    // values dereference it unchecked, so they work only once connected.
    ResourcesData* mResourcesData = nullptr;
    uint16_t mId;
    PascalString mResourceName{2};
};

// The blocks whose data never changes.
class ConstantResourceBlock : public ResourceBlock
{
public:
    // The data is taken by value and moved, so a temporary built by a helper function is not
    // copied again.
    ConstantResourceBlock(uint16_t id, std::vector<uint8_t> data) : ResourceBlock(id), mData(std::move(data)) {}
    [[nodiscard]] bool write(QIODevice& device) override;

private:
    std::vector<uint8_t> mData;
};

struct ResolutionInfo : ResourceBlock { ResolutionInfo() : ResourceBlock(1005) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct AlphaChannelsNames : ResourceBlock { AlphaChannelsNames() : ResourceBlock(1006) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct DisplayInfo : ResourceBlock { DisplayInfo() : ResourceBlock(1007) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct LayerStateInformation : ResourceBlock
{
    LayerStateInformation() : ResourceBlock(1024) {}
    [[nodiscard]] bool write(QIODevice& device) override;
    // Written unchanged as two bytes; 0 unless it is set before writing.
    uint16_t mTargetLayerIndex = 0;
};
struct LayerGroupInformation : ResourceBlock { LayerGroupInformation() : ResourceBlock(1026) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct GrayscaleAndMultichannelHalftoningInformation : ConstantResourceBlock { GrayscaleAndMultichannelHalftoningInformation(); };
struct ColorHalftoningInformation : ConstantResourceBlock { ColorHalftoningInformation(); };
struct GrayscaleAndMultichannelTransferFunction : ConstantResourceBlock { GrayscaleAndMultichannelTransferFunction(); };
struct ColorTransferFunctions : ConstantResourceBlock { ColorTransferFunctions(); };
struct CopyrightFlag : ResourceBlock
{
    CopyrightFlag() : ResourceBlock(1034) {}
    [[nodiscard]] bool write(QIODevice& device) override;
    // Goes out as one byte, 1 or 0, which writeBlock then pads to an even length.
    bool mFlag = false;
};
struct GlobalAngle : ConstantResourceBlock { GlobalAngle(); };
struct DocumentSpecificIDsSeedNumber : ResourceBlock { DocumentSpecificIDsSeedNumber() : ResourceBlock(1044) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct GlobalAltitude : ConstantResourceBlock { GlobalAltitude(); };
struct Captiondigest : ConstantResourceBlock { Captiondigest(); };
struct PixelAspectRatio : ConstantResourceBlock { PixelAspectRatio(); };
struct LayerSelectionIDs : ResourceBlock { LayerSelectionIDs() : ResourceBlock(1069) {} [[nodiscard]] bool write(QIODevice& device) override; };
struct LayerGroupsEnabledID : ResourceBlock { LayerGroupsEnabledID() : ResourceBlock(1072) {} [[nodiscard]] bool write(QIODevice& device) override; };

class ImageResources : public ISerializable
{
public:
    explicit ImageResources(WriterContext* context);
    // Copying is ruled out because mBlocks points to this object's own members and the blocks
    // point to its mResourcesData; a memberwise copy would keep referring to the source object.
    // Declaring these also means there is no implicit move.
    ImageResources(const ImageResources&) = delete;
    ImageResources& operator=(const ImageResources&) = delete;

    [[nodiscard]] bool write(QIODevice& device) override;

    WriterContext* mContext;
    ResourcesData mResourcesData;
    // Non-owning pointers to the private members below, in file order. A block that is a member
    // but not listed here is neither connected nor written.
    std::vector<ResourceBlock*> mBlocks;

private:
    ResolutionInfo mResolutionInfo;
    AlphaChannelsNames mAlphaChannelsNames;
    DisplayInfo mDisplayInfo;
    LayerStateInformation mLayerStateInformation;
    LayerGroupInformation mLayerGroupInformation;
    GrayscaleAndMultichannelHalftoningInformation mGrayscaleHalftoning;
    ColorHalftoningInformation mColorHalftoning;
    GrayscaleAndMultichannelTransferFunction mGrayscaleTransfer;
    ColorTransferFunctions mColorTransfer;
    CopyrightFlag mCopyrightFlag;
    GlobalAngle mGlobalAngle;
    DocumentSpecificIDsSeedNumber mIdsSeedNumber;
    GlobalAltitude mGlobalAltitude;
    Captiondigest mCaptionDigest;
    PixelAspectRatio mPixelAspectRatio;
    LayerSelectionIDs mLayerSelectionIds;
    LayerGroupsEnabledID mLayerGroupsEnabled;
};

} // namespace Zelk::PSD

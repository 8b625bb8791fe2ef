#pragma once
// The layer and mask section of a layered PSD file: layer records and their channel data.

#include "image/psd/PSDImageData.h"
#include "image/psd/PSDSerialization.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

// Section 4 of a layered PSD file: the layer records (bounds, channels, blend mode,
// opacity, mask, name, tagged blocks), then the channel data of every record.
namespace Zelk::PSD {

struct WriterContext;

enum BlendMode : uint32_t {
    PassThrough = 0,
    Normal = 1,
    Dissolve = 2,
    Darken = 3,
    Multiply = 4,
    ColorBurn = 5,
    LinearBurn = 6,
    DarkerColor = 7,
    Lighten = 8,
    Screen = 9,
    ColorDodge = 10,
    LinearDodge = 11,
    LighterColor = 12,
    Overlay = 13,
    SoftLight = 14,
    HardLight = 15,
    VividLight = 16,
    LinearLight = 17,
    PinLight = 18,
    HardMix = 19,
    Difference = 20,
    Exclusion = 21,
    Subtract = 22,
    Divide = 23,
    Hue = 24,
    Saturation = 25,
    Color = 26,
    Luminosity = 27,
};

// The four-byte key of a blend mode; "pass" outside the enumeration.
const char* blendModeToKey(BlendMode mode);

enum SectionDividerType : uint32_t {
    NoSectionDivider = 0,       // an ordinary layer
    OpenFolder = 1,             // the record of a group, after its members
    BoundingSectionDivider = 3, // the end marker "</Layer group>", before the members
};

// Layer flags: bits 3 and 4 mark group and end-marker records.
constexpr uint8_t kGroupLayerFlags = 0x18;

// "8BIM", the key, the data size and the data padded to an even length.
class TaggedBlock
{
public:
    explicit TaggedBlock(const char* key) : mKey(key) {}
    virtual ~TaggedBlock() = default;
    [[nodiscard]] virtual bool write(QIODevice& device) = 0;
    [[nodiscard]] bool writeBlock(QIODevice& device);

    std::string mKey;
};

struct TaggedBlockUnicodeLayerName : TaggedBlock
{
    TaggedBlockUnicodeLayerName() : TaggedBlock("luni") {}
    [[nodiscard]] bool write(QIODevice& device) override;
    QString mUnicodeName;
};

struct TaggedBlockLayerID : TaggedBlock
{
    TaggedBlockLayerID() : TaggedBlock("lyid") {}
    [[nodiscard]] bool write(QIODevice& device) override;
    uint16_t mLayerId = 0;
};

struct TaggedBlockSectionDivider : TaggedBlock
{
    TaggedBlockSectionDivider() : TaggedBlock("lsct") {}
    [[nodiscard]] bool write(QIODevice& device) override;
    SectionDividerType mType = NoSectionDivider;
};

struct TaggedBlockProtectedSetting : TaggedBlock
{
    TaggedBlockProtectedSetting() : TaggedBlock("lspf") {}
    [[nodiscard]] bool write(QIODevice& device) override;
};

// The tagged blocks of a record, in writing order.
class AdditionalLayerMaskInfo : public ISerializable
{
public:
    [[nodiscard]] bool write(QIODevice& device) override;

    std::unique_ptr<TaggedBlockUnicodeLayerName> mUnicodeLayerName;
    std::unique_ptr<TaggedBlockLayerID> mLayerIdBlock;
    std::unique_ptr<TaggedBlockSectionDivider> mSectionDivider;
    TaggedBlockProtectedSetting mProtectedSetting;
};

class LayerMask : public ISerializable
{
public:
    [[nodiscard]] bool write(QIODevice& device) override;
    bool present() const { return mMaskSurface && mMaskSurface->hasPixels(); }

    QRect mRectangle;
    uint8_t mDefaultColor = 255;
    uint8_t mFlags = 0;
    uint8_t mMaskParametersFlags = 0;
    uint8_t mMaskParameterUserMaskDensity = 0;
    double mMaskParameterUserMaskFeather = 0.0;
    uint8_t mMaskParameterVectorMaskDensity = 0;
    double mMaskParameterVectorMaskFeather = 0.0;
    uint8_t mRealFlags = 1;
    uint8_t mRealUserMaskBackground = 255;
    std::shared_ptr<Surfaces::Surface> mMaskSurface;
    uint32_t mMaskComponent = 3;
};

// An empty block: its size 0.
class LayerBlendingRanges : public ISerializable
{
public:
    [[nodiscard]] bool write(QIODevice& device) override;
};

class GlobalLayerMaskInfo : public ISerializable
{
public:
    [[nodiscard]] bool write(QIODevice& device) override;
};

// One channel of a record: its PSD ID (-1 transparency, -2 user mask, 0..2 colour, 3 alpha),
// where its plane comes from, and its image data once the section is written.
class ChannelInfo : public ISerializable
{
public:
    ChannelInfo(WriterContext* context, int32_t channelId, std::shared_ptr<Surfaces::Surface> surface,
                uint32_t component, const QRect& region, uint32_t bitDepth);

    // The channel ID and the announced data length.
    [[nodiscard]] bool write(QIODevice& device) override;
    std::shared_ptr<ImageData> createImageData() const;
    // The compression field and the plane: 2 + the image data's length.
    uint32_t getChannelDataLengthInBytes() const;

    WriterContext* mContext;
    int32_t mChannelId;
    std::shared_ptr<Surfaces::Surface> mSurface;
    uint32_t mComponent;
    QRect mRegion;
    uint32_t mBitDepth;
    std::shared_ptr<ImageData> mImageData;
};

class LayerRecord : public ISerializable
{
public:
    LayerRecord(uint16_t layerId, WriterContext* context);

    [[nodiscard]] bool write(QIODevice& device) override;

    // The ID held by the record's layer-ID block; 0 without one.
    uint16_t layerId() const;
    void setName(const QString& name);
    QString name() const { return mLayerName.mName; }
    // Marks the record as a group (open folder) or a group's end marker.
    void setSectionDivider(SectionDividerType type);
    SectionDividerType sectionDivider() const;
    // The layer's pixels; the record's and its mask's rectangles become the surface's.
    void setSurface(const std::shared_ptr<Surfaces::Surface>& surface);
    void setMask(const std::shared_ptr<Surfaces::Surface>& surface, uint32_t component);

    std::vector<ChannelInfo> buildChannelInfos();
    // A plane of the record's rectangle at the document's depth, fully opaque; made once.
    std::shared_ptr<Surfaces::Surface> opaqueAlpha();
    void prepareChannels();

    WriterContext* mContext;
    BlendMode mBlendMode = Normal;
    uint8_t mOpacity = 255;
    uint8_t mClipping = 0;
    uint8_t mLayerFlags = 0;
    LayerMask mLayerMask;
    LayerBlendingRanges mBlendingRanges;
    PascalString mLayerName{4};
    AdditionalLayerMaskInfo mAdditionalInfo;
    DocumentInfo mDocumentInfo;
    QRect mRectangle;
    std::shared_ptr<Surfaces::Surface> mSurface;
    std::shared_ptr<Surfaces::Surface> mOpaqueAlpha;
    uint16_t mGroupId = 0;
    uint8_t mChannelOptions = 0; // bit 1: the alpha goes out as channel 3, not as transparency
    std::vector<ChannelInfo> mChannelInfos;
};

// The record list: records enter in creation order and are put into file order, with
// group framing, by flattenLayerTree before they are written.
class LayerInfo : public ISerializable
{
public:
    LayerInfo(uint16_t* layerIdCounter, WriterContext* context);

    [[nodiscard]] bool write(QIODevice& device) override;

    // Channel entries and image data of every record (done by write when not done before).
    void prepareRecords();
    // The bytes write will put after the section's size field, before padding; needs
    // prepared records.
    uint64_t contentLength();

    void flattenLayerTree();
    // The record list holds the first record with the ID; null when none.
    std::shared_ptr<LayerRecord> findRecord(uint16_t layerId) const;

    uint16_t* mLayerIdCounter;
    WriterContext* mContext;
    std::vector<std::shared_ptr<LayerRecord>> mLayerRecords;
    DocumentInfo mDocumentInfo;

private:
    bool mRecordsPrepared = false;
};

class LayerAndMaskInfo : public ISerializable
{
public:
    LayerAndMaskInfo(uint16_t* layerIdCounter, WriterContext* context);

    [[nodiscard]] bool write(QIODevice& device) override;

    LayerInfo mLayerInfo;
    GlobalLayerMaskInfo mGlobalLayerMaskInfo;
};

} // namespace Zelk::PSD

#pragma once
// A layered PSD document in memory, written once to a seekable device.

#include "image/psd/PSDImageResources.h"
#include "image/psd/PSDLayerAndMaskInfo.h"

#include <memory>
#include <optional>
#include <utility>

// A layered PSD document in memory: its five sections, the layer list and the merged
// image, written once to a seekable device as a PSD file of version 1.
namespace Zelk::PSD {

struct WriterContext
{
    void* mUserData = nullptr;
};

// What the format and this writer can hold: PSD version 1 images are at most 30000
// pixels wide and high, the layer count is a signed 16-bit field, IDs are 16-bit.
constexpr uint32_t kMaxDocumentDimension = 30000;
constexpr size_t kMaxLayerRecords = 32767;

class PSDDocument
{
public:
    explicit PSDDocument(void* userData);
    PSDDocument(const PSDDocument&) = delete;
    PSDDocument& operator=(const PSDDocument&) = delete;

    // The new record's ID; 0, adding nothing, for an empty name or when IDs run out.
    uint16_t addLayer(const QString& name);
    uint16_t addGroup(const QString& name);
    // False, changing nothing, for an ID the document did not hand out.
    [[nodiscard]] bool setLayerImage(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface);
    [[nodiscard]] bool setLayerMask(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface, uint32_t component);
    [[nodiscard]] bool setLayerBlendMode(uint16_t id, BlendMode mode);
    [[nodiscard]] bool setLayerOpacity(uint16_t id, uint8_t opacity);
    [[nodiscard]] bool setLayerGroupId(uint16_t id, uint16_t groupId);
    void setMergedImage(const std::shared_ptr<Surfaces::Surface>& surface);
    void setPhysicalSize(float width, float height);
    std::pair<float, float> physicalSize() const { return mPhysicalSize; }
    void* userData() const { return mContext ? mContext->mUserData : nullptr; }
    void setDocumentInfo(const DocumentInfo& info);

    // Writes the file at the device's current position. False, with nothing written, for
    // a device that is not open for writing or cannot seek, a document the format cannot
    // hold, or a second write; false when the device failed part way. failure() says which.
    [[nodiscard]] bool write(QIODevice& device);
    const QString& failure() const { return mFailure; }

    // The values every section repeats, from the records and the merged image.
    DocumentInfo computeDocumentInfo() const;
    void updateDocumentInfo();
    // The layers copied over opaque white at the document's size and depth, then the merged image.
    std::shared_ptr<Surfaces::Surface> composeMergedImage();
    [[nodiscard]] bool writeImageDataSection(QIODevice& device);

    const std::vector<std::shared_ptr<LayerRecord>>& layerRecords() const { return mLayerAndMaskInfo.mLayerInfo.mLayerRecords; }
    const LayerRecord& mergedRecord() const { return mMergedRecord; }
    const ImageResources& imageResources() const { return mImageResources; }
    const FileHeader& fileHeader() const { return mFileHeader; }

private:
    std::shared_ptr<LayerRecord> newRecord(const QString& name);
    // Why the document is not written to the device; none when it can be.
    [[nodiscard]] std::optional<QString> refusal(const QIODevice& device) const;
    bool fail(const QString& reason);
    [[nodiscard]] bool writeSections(QIODevice& device);

    std::unique_ptr<uint16_t> mLayerIdCounter;
    std::unique_ptr<WriterContext> mContext;
    FileHeader mFileHeader;
    ColorModeData mColorModeData;
    ImageResources mImageResources;
    LayerAndMaskInfo mLayerAndMaskInfo;
    LayerRecord mMergedRecord;
    std::pair<float, float> mPhysicalSize{0.0f, 0.0f};
    bool mWritten = false;
    QString mFailure;
};

} // namespace Zelk::PSD

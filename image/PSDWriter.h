#pragma once

#include "image/PSDLayerAndMaskInfo.h"

#include <memory>
#include <utility>

// Builds a layered PSD document from shared surfaces and writes it once to a device:
// layers and groups by name (each gets a 16-bit ID), their pixels, masks, blend modes,
// opacities and groups by ID, the merged image and the physical size.
namespace Zelk::PSD {

class PSDDocument;

class PSDWriter
{
public:
    explicit PSDWriter(void* userData = nullptr);
    ~PSDWriter();
    PSDWriter(const PSDWriter&) = delete;
    PSDWriter& operator=(const PSDWriter&) = delete;

    uint16_t addLayer(const QString& name);
    uint16_t addGroup(const QString& name);
    bool setLayerImage(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface);
    bool setLayerMask(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface, uint32_t component);
    bool setLayerBlendMode(uint16_t id, BlendMode mode);
    bool setLayerOpacity(uint16_t id, uint8_t opacity);
    bool setLayerGroupId(uint16_t id, uint16_t groupId);
    bool setMergedImage(const std::shared_ptr<Surfaces::Surface>& surface);
    bool setPhysicalSize(float widthCm, float heightCm);
    std::pair<float, float> physicalSize() const;
    void* userData() const;
    // True when the device took the whole file (see PSDDocument::write).
    bool write(QIODevice& device);

    PSDDocument& document() { return *mDocument; }

private:
    std::unique_ptr<PSDDocument> mDocument;
};

} // namespace Zelk::PSD

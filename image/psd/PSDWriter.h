#pragma once
// The layered PSD writer: layers, groups, masks and the merged image, written once.

#include "image/psd/PSDDocument.h"

// Builds a layered PSD document from shared surfaces and writes it once to a device:
// layers and groups by name (each gets a 16-bit ID), their pixels, masks, blend modes,
// opacities and groups by ID, the merged image and the physical size.
namespace Zelk::PSD {

// The document's public face: every operation is the document's own, without the section
// access and document information that tests and the document's sections use.
class PSDWriter : private PSDDocument
{
public:
    explicit PSDWriter(void* userData = nullptr)
        : PSDDocument(userData)
    {
    }

    using PSDDocument::addGroup;
    using PSDDocument::addLayer;
    using PSDDocument::physicalSize;
    using PSDDocument::setLayerBlendMode;
    using PSDDocument::setLayerGroupId;
    using PSDDocument::setLayerImage;
    using PSDDocument::setLayerMask;
    using PSDDocument::setLayerOpacity;
    using PSDDocument::setMergedImage;
    using PSDDocument::setPhysicalSize;
    using PSDDocument::userData;
    // True when the device took the whole file, failure() saying why not (see PSDDocument::write).
    using PSDDocument::failure;
    using PSDDocument::write;

    PSDDocument& document() { return *this; }
};

} // namespace Zelk::PSD

#pragma once

#include "image/Surface.h"

#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

// A layered PSD document and its serialisation: one colour image per layer with an
// optional transparency source, and the merged (composite) image. Depth follows the
// merged image: 8 or 16 bits, 32-bit float for the floating-point formats.
struct PSDDocument;

struct PSDDocumentDeleter
{
    void operator()(PSDDocument* document) const;
};
using PSDDocumentHolder = std::unique_ptr<PSDDocument, PSDDocumentDeleter>;

struct PSDFileOptions; // no options are defined yet

PSDDocumentHolder createPSDFile(const PSDFileOptions* options);
// The new layer's id (the first layer gets 2); 0 and nothing added for an empty name.
uint16_t addPSDLayer(PSDDocument* document, const QString& name);
bool setPSDLayerImage(PSDDocument* document, uint16_t layerId, const std::shared_ptr<Zelk::Surfaces::Surface>& surface);
bool setPSDLayerChannelSource(PSDDocument* document, uint16_t layerId,
                              const std::shared_ptr<Zelk::Surfaces::Surface>& surface, unsigned channel);
bool setPSDMergedImage(PSDDocument* document, const std::shared_ptr<Zelk::Surfaces::Surface>& surface);
// False when the document cannot be represented (no merged image, sizes beyond the
// format's 30000-pixel limit, layers of another size) or the device takes less than all.
bool writePSDFile(PSDDocument* document, QIODevice* device);

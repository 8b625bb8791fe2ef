/*
 * Forwards each call to the one PSDDocument the writer creates and owns. The document holds all
 * the state, so layers and groups are added first, the setters refer to them by the returned IDs,
 * and write comes last.
 */
#include "image/PSDWriter.h"

#include "image/PSDDocument.h"

namespace Zelk::PSD {

// The writer keeps no copy of userData; userData() asks the document for it.
PSDWriter::PSDWriter(void* userData)
    : mDocument(std::make_unique<PSDDocument>(userData))
{
}

// Defined here because unique_ptr needs the complete PSDDocument to delete it, and the header only
// declares that class.
PSDWriter::~PSDWriter() = default;

uint16_t PSDWriter::addLayer(const QString& name) { return mDocument->addLayer(name); }
uint16_t PSDWriter::addGroup(const QString& name) { return mDocument->addGroup(name); }
bool PSDWriter::setLayerImage(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface)
{
    return mDocument->setLayerImage(id, surface);
}
bool PSDWriter::setLayerMask(uint16_t id, const std::shared_ptr<Surfaces::Surface>& surface, uint32_t component)
{
    return mDocument->setLayerMask(id, surface, component);
}
bool PSDWriter::setLayerBlendMode(uint16_t id, BlendMode mode) { return mDocument->setLayerBlendMode(id, mode); }
bool PSDWriter::setLayerOpacity(uint16_t id, uint8_t opacity) { return mDocument->setLayerOpacity(id, opacity); }
bool PSDWriter::setLayerGroupId(uint16_t id, uint16_t groupId) { return mDocument->setLayerGroupId(id, groupId); }
bool PSDWriter::setMergedImage(const std::shared_ptr<Surfaces::Surface>& surface)
{
    return mDocument->setMergedImage(surface);
}
bool PSDWriter::setPhysicalSize(float widthCm, float heightCm) { return mDocument->setPhysicalSize(widthCm, heightCm); }
std::pair<float, float> PSDWriter::physicalSize() const { return mDocument->physicalSize(); }
void* PSDWriter::userData() const { return mDocument->userData(); }
bool PSDWriter::write(QIODevice& device) { return mDocument->write(device); }

} // namespace Zelk::PSD

#pragma once
// What the layered PSD writer's tests share: byte texts, surfaces from bytes, a written file split
// up.

#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <memory>
#include <vector>

// Helpers of the layered PSD writer's tests: byte texts, surfaces from bytes, and a
// written file split into its five sections.
namespace PSDTest {

// "00 47 FF FF" -> the bytes.
QByteArray hex(const char* text);

// A surface of the format holding the given bytes row after row (zeros when none are given).
std::shared_ptr<Zelk::Surfaces::Surface> surfaceOf(Zelk::Surfaces::SurfaceFormat format, uint32_t width,
                                                   uint32_t height, const std::vector<uint8_t>& bytes = {});

// What one serialisable object writes to a fresh buffer.
template <typename Object>
QByteArray written(Object& object)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(object.write(buffer));
    return buffer.data();
}

uint32_t be32(const QByteArray& bytes, qsizetype offset);
uint16_t be16(const QByteArray& bytes, qsizetype offset);

// A PSD file cut at its section lengths; each section with its length field.
struct PSDSections
{
    QByteArray header, colourMode, resources, layers, imageData;
};
PSDSections splitSections(const QByteArray& file);

// The layer records of a layer and mask section: name, layer ID, channel IDs with their
// announced lengths, blend key, opacity, flags, divider type and the extra data's length.
struct RecordView
{
    QByteArray rectangle;
    std::vector<std::pair<int16_t, uint32_t>> channels;
    QByteArray blendKey;
    uint8_t opacity = 0, flags = 0;
    uint32_t extraLength = 0;
    QByteArray extra;
    QString name;
    uint32_t layerId = 0, dividerType = 0;
};
std::vector<RecordView> readRecords(const QByteArray& layerSection);

// The image resource blocks: ID and data as framed (the padding byte included).
std::vector<std::pair<uint16_t, QByteArray>> readResourceBlocks(const QByteArray& resourceSection);

} // namespace PSDTest

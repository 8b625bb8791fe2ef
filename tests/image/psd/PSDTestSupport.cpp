/*
 * Builds small test surfaces and takes written PSD bytes apart again without calling the writer's
 * own code. splitSections cuts a file at its length fields; its layers part then goes to
 * readRecords and its resources part to readResourceBlocks, each still led by its 4-byte length.
 * Numbers go through be16 and be32, which check no ranges, so the input must be complete.
 */
#include "PSDTestSupport.h"

#include <cstring>

using namespace Zelk::Surfaces;

namespace PSDTest {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

std::shared_ptr<Surface> surfaceOf(SurfaceFormat format, uint32_t width, uint32_t height,
                                   const std::vector<uint8_t>& bytes)
{
    auto surface = makeSharedSurface(Surface(SurfaceDesc(width, height, format), 64));
    const uint32_t row = surface->getRowSize();
    for (uint32_t y = 0; y < height; ++y) {
        // The given bytes are packed without row padding, so height * row of them are needed.
        if (bytes.empty())
            std::memset(surface->row(y), 0, row);
        else
            std::memcpy(surface->row(y), bytes.data() + size_t(y) * row, row);
    }
    return surface;
}

uint32_t be32(const QByteArray& bytes, qsizetype offset)
{
    // The bytes pass through uint8_t because a negative char such as 0xFF would spread ones over
    // the higher bytes.
    return uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16
        | uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint32_t(uint8_t(bytes[offset + 3]));
}

uint16_t be16(const QByteArray& bytes, qsizetype offset)
{
    return uint16_t(uint8_t(bytes[offset]) << 8 | uint8_t(bytes[offset + 1]));
}

PSDSections splitSections(const QByteArray& file)
{
    PSDSections s;
    qsizetype at = 26;
    s.header = file.left(at);
    const auto next = [&](QByteArray& section) {
        const qsizetype length = 4 + qsizetype(be32(file, at));
        section = file.mid(at, length);
        at += length;
    };
    next(s.colourMode);
    next(s.resources);
    next(s.layers);
    s.imageData = file.mid(at);
    return s;
}

std::vector<RecordView> readRecords(const QByteArray& layers)
{
    std::vector<RecordView> records;
    // The section length and the layer info length take the first 8 bytes. A negative count yields
    // no records.
    const int16_t count = int16_t(be16(layers, 8));
    qsizetype at = 10;
    for (int16_t i = 0; i < count; ++i) {
        RecordView r;
        r.rectangle = layers.mid(at, 16);
        const uint16_t channels = be16(layers, at + 16);
        at += 18;
        for (uint16_t c = 0; c < channels; ++c, at += 6)
            r.channels.emplace_back(int16_t(be16(layers, at)), be32(layers, at + 2));
        r.blendKey = layers.mid(at + 4, 4);
        r.opacity = uint8_t(layers[at + 8]);
        r.flags = uint8_t(layers[at + 10]);
        r.extraLength = be32(layers, at + 12);
        r.extra = layers.mid(at + 16, r.extraLength);
        at += 16 + r.extraLength;
        // Mask block, blending ranges, Pascal name (padded to 4), then tagged blocks.
        qsizetype e = 4 + be32(r.extra, 0);
        e += 4 + be32(r.extra, e);
        const int nameLength = uint8_t(r.extra[e]);
        // Count byte and text are rounded up to 4: "Layer" takes 1 + 5 = 6, so 8 bytes.
        e += (1 + nameLength + 3) / 4 * 4;
        while (e + 12 <= r.extra.size()) {
            const QByteArray key = r.extra.mid(e + 4, 4);
            const uint32_t size = be32(r.extra, e + 8);
            const QByteArray data = r.extra.mid(e + 12, size);
            // The name is read from this UTF-16 block because the Pascal name holds at most 255
            // bytes.
            if (key == "luni") {
                const uint32_t units = be32(data, 0);
                for (uint32_t u = 0; u < units; ++u)
                    r.name += QChar(be16(data, 4 + 2 * u));
            } else if (key == "lyid") {
                r.layerId = be32(data, 0);
            } else if (key == "lsct") {
                r.dividerType = be32(data, 0);
            }
            e += 12 + size;
        }
        records.push_back(r);
    }
    return records;
}

std::vector<std::pair<uint16_t, QByteArray>> readResourceBlocks(const QByteArray& resources)
{
    std::vector<std::pair<uint16_t, QByteArray>> blocks;
    qsizetype at = 4;
    while (at + 12 <= resources.size()) {
        const uint16_t id = be16(resources, at + 4);
        const uint32_t size = be32(resources, at + 8);
        blocks.emplace_back(id, resources.mid(at + 12, size));
        // The 12 bytes are signature, ID, an empty name of 2 bytes and the size. No padding is
        // added, so the stored sizes have to be even.
        at += 12 + size;
    }
    return blocks;
}

} // namespace PSDTest

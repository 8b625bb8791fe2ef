#include "image/PSDWriter.h"

#include <QIODevice>

#include <bit>
#include <vector>

using namespace Zelk::Surfaces;

namespace {

constexpr uint32_t kMaxPSDDimension = 30000;

struct PSDLayer
{
    uint16_t id = 0;
    QString name;
    std::shared_ptr<Surface> image;
    std::shared_ptr<Surface> transparencySource;
    unsigned transparencyChannel = 3;
};

class ByteWriter
{
public:
    QByteArray bytes;

    void u8(uint8_t v) { bytes.append(char(v)); }
    void u16(uint16_t v) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)); u16(uint16_t(v)); }
    void raw(const char* text, int n) { bytes.append(text, n); }
    void raw(const QByteArray& b) { bytes.append(b); }
    void pad(int multiple)
    {
        while (bytes.size() % multiple)
            u8(0);
    }
};

// The document's component type: integer depths are kept, halves widen to float.
SurfaceFormat documentComponent(SurfaceFormat format)
{
    const SurfaceFormat c = getComponentType(format);
    return c == PF_LUM16F ? PF_LUM32F : c;
}

unsigned depthOf(SurfaceFormat component)
{
    return component == PF_LUM8 ? 8 : component == PF_LUM16 ? 16 : 32;
}

// The surface in red-first order with the document's component type.
Surface normalised(const Surface& surface, SurfaceFormat component)
{
    Surface out;
    surface.convert(out, makeFormat(component, getChannelCount(surface.desc.pixelFormat)), DitherMask());
    return out;
}

// One channel's rows as big-endian components; an out-of-range channel is opaque.
QByteArray channelData(const Surface& s, unsigned channel, SurfaceFormat component)
{
    const unsigned n = getChannelCount(s.desc.pixelFormat);
    const unsigned size = getBytesPerChannel(component);
    ByteWriter w;
    w.bytes.reserve(int(s.desc.width * s.desc.height * size));
    for (uint32_t y = 0; y < s.desc.height; ++y) {
        const unsigned char* row = s.row(y);
        for (uint32_t x = 0; x < s.desc.width; ++x) {
            const unsigned char* p = row + (size_t(x) * n + channel) * size;
            if (channel >= n) {
                if (component == PF_LUM8) w.u8(0xFF);
                else if (component == PF_LUM16) w.u16(0xFFFF);
                else w.u32(std::bit_cast<uint32_t>(1.0f));
            } else if (size == 1) {
                w.u8(p[0]);
            } else if (size == 2) {
                w.u16(uint16_t(p[0] | p[1] << 8));
            } else {
                w.u32(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
            }
        }
    }
    return w.bytes;
}

struct LayerChannel
{
    int16_t id;
    QByteArray data;
};

std::vector<LayerChannel> layerChannels(const PSDLayer& layer, SurfaceFormat component)
{
    std::vector<LayerChannel> channels;
    if (!layer.image)
        return channels;
    const Surface image = normalised(*layer.image, component);
    const unsigned n = getChannelCount(image.desc.pixelFormat);
    const unsigned colours = n >= 3 ? 3 : 1;
    for (unsigned c = 0; c < colours; ++c)
        channels.push_back({int16_t(c), channelData(image, c, component)});
    if (layer.transparencySource) {
        const Surface source = normalised(*layer.transparencySource, component);
        const unsigned sn = getChannelCount(source.desc.pixelFormat);
        // A source without that channel gives an opaque layer rather than a colour as alpha.
        const unsigned c = layer.transparencyChannel < sn && hasAlpha(source.desc.pixelFormat) ? layer.transparencyChannel
                           : hasAlpha(source.desc.pixelFormat)                                   ? sn - 1
                                                                                                 : sn;
        channels.push_back({int16_t(-1), channelData(source, c, component)});
    } else if (hasAlpha(image.desc.pixelFormat)) {
        channels.push_back({int16_t(-1), channelData(image, n - 1, component)});
    }
    return channels;
}

QByteArray layerInfo(const std::vector<PSDLayer>& layers, SurfaceFormat component)
{
    ByteWriter records, channelImages;
    records.u16(uint16_t(layers.size()));
    for (const PSDLayer& layer : layers) {
        const std::vector<LayerChannel> channels = layerChannels(layer, component);
        const uint32_t w = layer.image ? layer.image->desc.width : 0;
        const uint32_t h = layer.image ? layer.image->desc.height : 0;
        records.u32(0);
        records.u32(0);
        records.u32(h);
        records.u32(w);
        records.u16(uint16_t(channels.size()));
        for (const LayerChannel& c : channels) {
            records.u16(uint16_t(c.id));
            records.u32(uint32_t(c.data.size() + 2));
            channelImages.u16(0); // raw data
            channelImages.raw(c.data);
        }
        records.raw("8BIMnorm", 8);
        records.u8(255); // opacity
        records.u8(0);   // clipping
        records.u8(0);   // flags
        records.u8(0);   // filler
        ByteWriter extra;
        extra.u32(0); // no layer mask
        extra.u32(0); // no blending ranges
        const QByteArray latin = layer.name.toLatin1().left(255);
        extra.u8(uint8_t(latin.size()));
        extra.raw(latin);
        extra.pad(4);
        ByteWriter unicode;
        unicode.u32(uint32_t(layer.name.size()));
        for (QChar ch : layer.name)
            unicode.u16(ch.unicode());
        unicode.pad(4);
        extra.raw("8BIMluni", 8);
        extra.u32(uint32_t(unicode.bytes.size()));
        extra.raw(unicode.bytes);
        records.u32(uint32_t(extra.bytes.size()));
        records.raw(extra.bytes);
    }
    records.raw(channelImages.bytes);
    records.pad(2);
    return records.bytes;
}

} // namespace

struct PSDDocument
{
    std::vector<PSDLayer> layers;
    std::shared_ptr<Surface> merged;
    uint16_t layerIdCounter = 1; // the merged image record holds id 1
};

void PSDDocumentDeleter::operator()(PSDDocument* document) const
{
    delete document;
}

PSDDocumentHolder createPSDFile(const PSDFileOptions*)
{
    return PSDDocumentHolder(new PSDDocument());
}

uint16_t addPSDLayer(PSDDocument* document, const QString& name)
{
    if (!document || name.isEmpty())
        return 0;
    PSDLayer layer;
    layer.id = ++document->layerIdCounter;
    layer.name = name;
    document->layers.push_back(layer);
    return layer.id;
}

static PSDLayer* findLayer(PSDDocument* document, uint16_t id)
{
    if (!document)
        return nullptr;
    for (PSDLayer& layer : document->layers)
        if (layer.id == id)
            return &layer;
    return nullptr;
}

bool setPSDLayerImage(PSDDocument* document, uint16_t layerId, const std::shared_ptr<Surface>& surface)
{
    PSDLayer* layer = findLayer(document, layerId);
    if (!layer)
        return false;
    layer->image = surface;
    return true;
}

bool setPSDLayerChannelSource(PSDDocument* document, uint16_t layerId, const std::shared_ptr<Surface>& surface,
                              unsigned channel)
{
    PSDLayer* layer = findLayer(document, layerId);
    if (!layer)
        return false;
    layer->transparencySource = surface;
    layer->transparencyChannel = channel;
    return true;
}

bool setPSDMergedImage(PSDDocument* document, const std::shared_ptr<Surface>& surface)
{
    if (!document)
        return false;
    document->merged = surface;
    return true;
}

bool writePSDFile(PSDDocument* document, QIODevice* device)
{
    if (!document || !device || !document->merged || !document->merged->pixels)
        return false;
    const Surface& merged = *document->merged;
    const uint32_t width = merged.desc.width, height = merged.desc.height;
    const unsigned channels = getChannelCount(merged.desc.pixelFormat);
    if (channels == 0 || width == 0 || height == 0 || width > kMaxPSDDimension || height > kMaxPSDDimension)
        return false;
    for (const PSDLayer& layer : document->layers) {
        for (const auto& s : {layer.image, layer.transparencySource})
            if (s && (!s->pixels || s->desc.width != width || s->desc.height != height))
                return false;
    }
    const SurfaceFormat component = documentComponent(merged.desc.pixelFormat);

    ByteWriter file;
    file.raw("8BPS", 4);
    file.u16(1);
    file.raw(QByteArray(6, '\0'));
    file.u16(uint16_t(channels));
    file.u32(height);
    file.u32(width);
    file.u16(uint16_t(depthOf(component)));
    file.u16(channels >= 3 ? 3 : 1); // RGB or grayscale
    file.u32(0);                     // colour mode data
    file.u32(0);                     // image resources

    // 16- and 32-bit layers live in an "Lr16"/"Lr32" block after an empty layer info.
    const QByteArray layers = layerInfo(document->layers, component);
    ByteWriter section;
    if (component == PF_LUM8) {
        section.u32(uint32_t(layers.size()));
        section.raw(layers);
        section.u32(0); // global layer mask
    } else {
        section.u32(0);
        section.u32(0);
        section.raw(component == PF_LUM16 ? "8BIMLr16" : "8BIMLr32", 8);
        section.u32(uint32_t(layers.size()));
        section.raw(layers);
    }
    file.u32(uint32_t(section.bytes.size()));
    file.raw(section.bytes);

    const Surface image = normalised(merged, component);
    file.u16(0); // raw merged image, planar
    for (unsigned c = 0; c < channels; ++c)
        file.raw(channelData(image, c, component));
    return device->write(file.bytes) == file.bytes.size();
}

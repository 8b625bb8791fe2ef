#pragma once

// The base of a codec that reads and writes its own format on a device, and the factory that
// creates it.

#include "image/codecs/SurfaceCodecFactory.h"

namespace Zelk::Image::Codec {

// Reads or writes one image on the device it was created for (not owned).
class DeviceSurfaceCodec : public SurfaceCodec
{
public:
    // The format is the one the factory was asked for; such a codec knows only its own.
    DeviceSurfaceCodec(QIODevice* device, const QByteArray&) : device(device) {}

protected:
    QIODevice* device;
};

// Creates Codec for a device; what it reads are the formats it writes.
template <class Codec>
class DeviceSurfaceCodecFactory : public SurfaceCodecFactory
{
public:
    QSharedPointer<SurfaceCodec> create(QIODevice* device, const QByteArray& format) override
    {
        return QSharedPointer<SurfaceCodec>(new Codec(device, format));
    }
    FormatList readableFormats() override { return writableFormats(); }
};

} // namespace Zelk::Image::Codec

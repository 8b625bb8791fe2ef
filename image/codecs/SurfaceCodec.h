#pragma once
// Reads or writes one image on the device it was created for.

#include "image/surfaces/Surface.h"

#include <QString>

#include <memory>

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// Reads or writes one image on the device it was created for (not owned).
class SurfaceCodec
{
public:
    virtual ~SurfaceCodec() = default;
    // On true the surface holds the image; it may be empty when the stream holds none. False,
    // with failure() saying why, when the stream holds no image the codec can take.
    [[nodiscard]] virtual bool read(std::shared_ptr<Surfaces::Surface>& surface, SurfaceCodecOptions* options) = 0;
    // False when the image is not written whole, with failure() saying why.
    [[nodiscard]] virtual bool write(const std::shared_ptr<Surfaces::Surface>& surface,
                                     const SurfaceCodecOptions* options) = 0;
    // Why the last read or write failed, in words for the user: for a write the device's own
    // ("No space left on device") when it refused bytes, else what the format or its library
    // refused; for a read what of the file was refused (its header, a damaged part, a bound).
    const QString& failure() const { return failure_; }

protected:
    // Keeps why the read or write failed; false, for it to return.
    bool fail(const QString& reason)
    {
        failure_ = reason;
        return false;
    }

private:
    QString failure_;
};

} // namespace Zelk::Image::Codec

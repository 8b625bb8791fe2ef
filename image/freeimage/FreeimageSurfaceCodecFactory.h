#pragma once
// The factory of the common raster formats read and written through FreeImage.

#include "image/freeimage/FreeImageContext.h"
#include "image/codecs/SurfaceCodecFactory.h"
#include "image/decoders/ImageFileCheck.h"

#include <QVariant>

#include <map>

namespace Zelk::Image::Codec {

// The common raster formats through FreeImage. Seven formats have a short format id and
// declared save options; FreeImage never reads or writes PSD here, that format is ours. It
// reads only the formats whose headers checkImageFile checks before the decoder sees them.
class FreeimageSurfaceCodecFactory : public SurfaceCodecFactory
{
public:
    explicit FreeimageSurfaceCodecFactory(const std::map<QString, QVariant>& defaultOverrides);
    ~FreeimageSurfaceCodecFactory() override;

    int capabilities(QIODevice* device, const QByteArray& format) override;
    QSharedPointer<SurfaceCodec> create(QIODevice* device, const QByteArray& format) override;
    FormatList readableFormats() override;
    FormatList writableFormats() override;
    QByteArray formatForSuffix(const QByteArray& suffix) override;
    FormatList suffixesForFormat(const QByteArray& format) override;

    static QByteArray formatIdForFif(int fif);
    // The header check of a FreeImage format; Unknown for formats FreeImage may not read.
    static Checks::ImageFileKind checkedKind(int fif);
    // The FreeImage format of a checked kind (FIF_UNKNOWN for Unknown).
    static int fifForKind(Checks::ImageFileKind kind);
    static bool canReadFif(int fif);
    static bool canWriteFif(int fif);

private:
    void declareSaveOptions(const std::map<QString, QVariant>& defaultOverrides);

    QSharedPointer<FreeImageContext> context;
};

} // namespace Zelk::Image::Codec

#pragma once

#include "image/FreeImageContext.h"
#include "image/SurfaceCodecFactory.h"

#include <QVariant>

#include <map>

namespace Zelk::Image::Codec {

// The common raster formats through FreeImage. Seven formats have a short format id and
// declared save options; FreeImage never writes PSD here, that format is ours.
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
    static bool canReadFif(int fif);
    static bool canWriteFif(int fif);

private:
    void declareSaveOptions(const std::map<QString, QVariant>& defaultOverrides);

    QSharedPointer<FreeImageContext> context;
};

} // namespace Zelk::Image::Codec

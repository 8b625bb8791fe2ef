#pragma once
// A family of image formats: creates their codecs and keeps their writing settings.

#include "image/codecs/SurfaceCodec.h"
#include "image/codecs/SurfaceCodecOptions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class QIODevice;

namespace Zelk::Image::Codec {

using FormatList = QList<QPair<QString, QString>>; // (suffix, description)

enum CodecCapability { CanRead = 1, CanWrite = 2 };
enum OptionMode { ReadOptions = 0, WriteOptions = 1 };

// Knows a family of formats and creates codecs for them. Keeps, per format, the declared
// writing settings and their current values.
class SurfaceCodecFactory
{
public:
    struct FormatOptions
    {
        SurfaceCodecOptions declared;
        SurfaceCodecOptions current;
    };

    virtual ~SurfaceCodecFactory() = default;
    // CanRead | CanWrite flags for this device and format (a suffix or a format name).
    virtual int capabilities(QIODevice* device, const QByteArray& format) = 0;
    virtual QSharedPointer<SurfaceCodec> create(QIODevice* device, const QByteArray& format) = 0;
    virtual FormatList readableFormats() = 0;
    virtual FormatList writableFormats() = 0;
    virtual QByteArray formatForSuffix(const QByteArray& suffix);
    virtual FormatList suffixesForFormat(const QByteArray& format);

    bool setFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options);
    bool getFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const;
    bool getDefaultFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const;

protected:
    bool registerFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options);

private:
    const FormatOptions* findOptions(int mode, const QByteArray& format) const;

    QHash<QByteArray, FormatOptions> formatOptions[2];
};

} // namespace Zelk::Image::Codec

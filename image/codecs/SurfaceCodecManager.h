#pragma once
// Reads and writes image files through an ordered list of codec factories, saving safely.

#include "image/codecs/SurfaceCodecFactory.h"

#include <QMutex>
#include <QObject>

#include <memory>

namespace Zelk::Image::Codec {

// Reads and writes image files through an ordered list of codec factories. The first
// factory that accepts a device and format wins; the raw surface factory is always first.
// A save writes "<path>.tmp-<pid>" next to the target under a per-path lock and replaces
// the target only with a complete file; such files of processes that no longer run go first.
class SurfaceCodecManager : public QObject
{
    Q_OBJECT
public:
    static SurfaceCodecManager* instance();

    void addFactory(QSharedPointer<SurfaceCodecFactory> factory);
    // Gathered from the factories on the first request after a change: a factory may load
    // its library to answer, which a run that touches no image should not pay for.
    const FormatList& readableFormats() const;
    const FormatList& writableFormats() const;

    QSharedPointer<SurfaceCodec> createReader(QIODevice* device, const QByteArray& format) const;
    QSharedPointer<SurfaceCodec> createWriter(QIODevice* device, const QByteArray& format) const;
    QByteArray formatForSuffix(const QByteArray& suffix) const;
    FormatList suffixesForFormat(const QByteArray& format) const;

    bool getFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const;
    bool getDefaultFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const;
    bool setFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options);

    bool canLoad(const QString& path) const;
    // Null when the file holds no image that is read, with why (the system's words, else the
    // codec's failure()) in `reason` when given, else said as the one line of logImageRefusal.
    std::shared_ptr<Surfaces::Surface> load(const QString& path, SurfaceCodecOptions* options,
                                            QString* reason = nullptr) const;
    std::shared_ptr<Surfaces::Surface> load(QIODevice* device, const QByteArray& format, SurfaceCodecOptions* options,
                                            QString* reason = nullptr) const;
    // False, with why in `reason` when given, when the file cannot be written: the system's
    // words for a write it cut short, else the codec's failure().
    [[nodiscard]] bool save(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                            const SurfaceCodecOptions* options, QString* reason = nullptr) const;

signals:
    void formatsChanged();

private:
    SurfaceCodecManager();
    void gatherFormats() const;
    QSharedPointer<SurfaceCodec> createCodec(QIODevice* device, const QByteArray& format, int wanted) const;
    SurfaceCodecOptions* assembleWriteOptions(const QByteArray& suffix, const SurfaceCodecOptions* given,
                                              SurfaceCodecOptions& storage) const;
    bool writeAndReplace(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                         const SurfaceCodecOptions* options, QString& reason) const;

    QList<QSharedPointer<SurfaceCodecFactory>> factories;
    mutable QMutex formatsMutex;
    mutable bool formatsGathered = false;
    mutable FormatList readableList;
    mutable FormatList writableList;
};

} // namespace Zelk::Image::Codec

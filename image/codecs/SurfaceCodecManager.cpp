#include "image/codecs/SurfaceCodecManager.h"

#include "image/codecs/ImageLimits.h"
#include "image/raw/RawSurfaceCodec.h"

#include "core/files/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace Zelk::Image::Codec {

namespace {

void appendUnique(FormatList& list, const FormatList& formats)
{
    for (const auto& pair : formats) {
        if (!list.contains(pair))
            list.append(pair);
    }
}

// A file that keeps the system's reason of its first failed write: a codec that seeks after
// it (the EXR writer) clears the file's error, which would lose the reason.
class ReasonKeepingFile final : public QFile
{
public:
    QString firstWriteError;

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        errno = 0;
        const qint64 written = QFile::writeData(data, size);
        // A write cut short by the system (a full disk, the file-size limit) may set no error
        // of the file: errno then holds the system's reason.
        if (written < size && firstWriteError.isEmpty()) {
            const int reason = errno;
            firstWriteError = error() != NoError ? errorString() : reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : QString();
        }
        return written;
    }
};

} // namespace

SurfaceCodecManager* SurfaceCodecManager::instance()
{
    static SurfaceCodecManager manager;
    return &manager;
}

SurfaceCodecManager::SurfaceCodecManager()
{
    addFactory(QSharedPointer<SurfaceCodecFactory>(new RawSurfaceCodecFactory()));
}

void SurfaceCodecManager::addFactory(QSharedPointer<SurfaceCodecFactory> factory)
{
    factories.append(std::move(factory));
    {
        QMutexLocker lock(&formatsMutex);
        formatsGathered = false;
    }
    emit formatsChanged();
}

void SurfaceCodecManager::gatherFormats() const
{
    if (formatsGathered)
        return;
    FormatList readable, writable;
    for (const auto& factory : factories) {
        appendUnique(readable, factory->readableFormats());
        appendUnique(writable, factory->writableFormats());
    }
    readableList = readable;
    writableList = writable;
    formatsGathered = true;
}

const FormatList& SurfaceCodecManager::readableFormats() const
{
    QMutexLocker lock(&formatsMutex);
    gatherFormats();
    return readableList;
}

const FormatList& SurfaceCodecManager::writableFormats() const
{
    QMutexLocker lock(&formatsMutex);
    gatherFormats();
    return writableList;
}

QSharedPointer<SurfaceCodec> SurfaceCodecManager::createCodec(QIODevice* device, const QByteArray& format,
                                                             int wanted) const
{
    const auto list = factories;
    for (const auto& factory : list) {
        if (factory->capabilities(device, format) & wanted)
            return factory->create(device, format);
    }
    return {};
}

QSharedPointer<SurfaceCodec> SurfaceCodecManager::createReader(QIODevice* device, const QByteArray& format) const
{
    return createCodec(device, format, CanRead);
}

QSharedPointer<SurfaceCodec> SurfaceCodecManager::createWriter(QIODevice* device, const QByteArray& format) const
{
    return createCodec(device, format, CanWrite);
}

QByteArray SurfaceCodecManager::formatForSuffix(const QByteArray& suffix) const
{
    const auto list = factories;
    for (const auto& factory : list) {
        const QByteArray format = factory->formatForSuffix(suffix);
        if (!format.isEmpty())
            return format;
    }
    return {};
}

FormatList SurfaceCodecManager::suffixesForFormat(const QByteArray& format) const
{
    const auto list = factories;
    for (const auto& factory : list) {
        const FormatList suffixes = factory->suffixesForFormat(format);
        if (!suffixes.isEmpty())
            return suffixes;
    }
    return {};
}

bool SurfaceCodecManager::getFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const
{
    const auto list = factories;
    for (const auto& factory : list) {
        if (factory->getFormatOptions(options, mode, format))
            return true;
    }
    return false;
}

bool SurfaceCodecManager::getDefaultFormatOptions(SurfaceCodecOptions& options, int mode,
                                                  const QByteArray& format) const
{
    const auto list = factories;
    for (const auto& factory : list) {
        if (factory->getDefaultFormatOptions(options, mode, format))
            return true;
    }
    return false;
}

bool SurfaceCodecManager::setFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options)
{
    const auto list = factories;
    for (const auto& factory : list)
        factory->setFormatOptions(mode, format, options);
    return true;
}

bool SurfaceCodecManager::canLoad(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !createReader(&file, QFileInfo(path).suffix().toUtf8()).isNull();
}

namespace {

std::shared_ptr<Surfaces::Surface> refuseLoad(QIODevice* device, const QString& why, QString* reason)
{
    if (reason)
        *reason = why;
    else
        logImageRefusal(device, why);
    return {};
}

} // namespace

std::shared_ptr<Surfaces::Surface> SurfaceCodecManager::load(const QString& path, SurfaceCodecOptions* options,
                                                             QString* reason) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuseLoad(&file, file.errorString(), reason);
    return load(&file, QFileInfo(path).suffix().toUtf8(), options, reason);
}

std::shared_ptr<Surfaces::Surface> SurfaceCodecManager::load(QIODevice* device, const QByteArray& format,
                                                             SurfaceCodecOptions* options, QString* reason) const
{
    QSharedPointer<SurfaceCodec> codec = createReader(device, format);
    if (!codec)
        return refuseLoad(device, QStringLiteral("no image format that is read starts as this file does"), reason);
    std::shared_ptr<Surfaces::Surface> surface;
    try {
        if (!codec->read(surface, options))
            return refuseLoad(device, codec->failure(), reason);
    } catch (const std::bad_alloc&) {
        // The readers check their headers first: no memory is no fault of the file, and the
        // run ends with the out-of-memory line.
        throw;
    } catch (const std::exception& error) {
        return refuseLoad(device, QString::fromUtf8(error.what()), reason);
    }
    return surface;
}

SurfaceCodecOptions* SurfaceCodecManager::assembleWriteOptions(const QByteArray& suffix,
                                                               const SurfaceCodecOptions* given,
                                                               SurfaceCodecOptions& storage) const
{
    bool handed = false;
    const QByteArray format = formatForSuffix(suffix);
    if (!format.isEmpty())
        handed = getFormatOptions(storage, WriteOptions, format);
    if (given) {
        handed = true;
        for (auto it = given->values.cbegin(); it != given->values.cend(); ++it) {
            if (it.value().isValid())
                storage.setValue(it.key(), it.value());
        }
    }
    return handed ? &storage : nullptr;
}

bool SurfaceCodecManager::writeAndReplace(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                                          const SurfaceCodecOptions* options, QString& reason) const
{
    // A target that may not be replaced (read-only, a folder) stays as it is; the owner's
    // write bit counts even for a user whom permissions do not stop. A link is replaced
    // whatever it names.
    const QFileInfo target(path);
    if (!target.isSymLink() && target.exists() &&
        (target.isDir() || !target.isWritable() || !target.permissions().testFlag(QFileDevice::WriteOwner))) {
        reason = target.isDir() ? QStringLiteral("a folder stands there") : QStringLiteral("the file may not be replaced");
        return false;
    }
    Zelk::Core::ReplacingFile replacing;
    const auto systemFailure = [&] {
        reason = QString::fromStdString(replacing.reason());
        return false;
    };
    if (!replacing.open(QFile::encodeName(path).toStdString()))
        return systemFailure();
    ReasonKeepingFile file;
    // Unbuffered, so that every write reaches writeData, which keeps the reason of a failure.
    if (!file.open(replacing.descriptor(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        reason = file.errorString();
        return false;
    }
    const QByteArray suffix = target.suffix().toLatin1();
    bool written = false;
    QString codecFailure;
    {
        QSharedPointer<SurfaceCodec> codec = createWriter(&file, suffix);
        if (!codec) {
            reason = QStringLiteral("no image format is written as '.%1'").arg(QString::fromLatin1(suffix));
        } else {
            SurfaceCodecOptions storage;
            const SurfaceCodecOptions* handed = assembleWriteOptions(suffix, options, storage);
            try {
                written = codec->write(surface, handed);
                codecFailure = codec->failure();
            } catch (const std::bad_alloc&) {
                // No memory is no fault of the image: the run ends with the out-of-memory line.
                throw;
            } catch (const std::exception& error) {
                codecFailure = QString::fromUtf8(error.what());
            }
        }
    }
    // A write the system cut short fails the save, whatever the codec made of it.
    written = written && file.firstWriteError.isEmpty() && file.flush() && file.error() == QFileDevice::NoError;
    // The system's words of a write it cut short come first: the codec's say the same or less.
    if (!written && reason.isEmpty())
        reason = !file.firstWriteError.isEmpty()          ? file.firstWriteError
                 : file.error() != QFileDevice::NoError ? file.errorString()
                 : !codecFailure.isEmpty()               ? codecFailure
                                                         : QStringLiteral("the image cannot be encoded");
    file.close();
    // The rename replaces the target atomically: it holds either the old or the new image.
    return written && (replacing.commit() || systemFailure());
}

bool SurfaceCodecManager::save(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                               const SurfaceCodecOptions* options, QString* reason) const
{
    if (path.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no file name is given");
        return false;
    }
    const QFileInfo target(path);
    QDir::root().mkpath(target.absolutePath());
    // "<path>.tmp-<pid>_<random>": saves of the same file never share one, and what killed
    // saves of it left goes.
    QString why;
    const bool saved = writeAndReplace(surface, target.absoluteFilePath(), options, why);
    if (!saved && reason)
        *reason = why;
    return saved;
}

} // namespace Zelk::Image::Codec

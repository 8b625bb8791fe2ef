/*
 * Hands image reading, writing and format queries to a list of codec factories, asked in the order
 * they were added. Codec creation and suffix lookups take the first factory that answers, while
 * setFormatOptions() goes to all of them. Loading opens the file, picks a codec through
 * createReader() and gives an empty pointer on failure. Saving writes a temporary file beside the
 * target, which writeAndReplace() renames over it only after a complete write. The merged format
 * lists are built at the first query after addFactory() and then kept.
 */
#include "image/SurfaceCodecManager.h"

#include "image/RawSurfaceCodec.h"

#include "core/ProcessTemporaries.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cstdio>
#include <exception>

namespace Zelk::Image::Codec {

namespace {

// One mutex per temporary path; entries live for the whole process.
class PathLockRegistry
{
public:
    static PathLockRegistry& instance()
    {
        static PathLockRegistry registry;
        return registry;
    }

    // Blocks until the path is free. The registry's own mutex covers only the lookup and is
    // released before the path's mutex is taken, so waiting for one path does not hold up callers
    // with other paths.
    QSharedPointer<QMutexLocker<QMutex>> lock(const QString& path)
    {
        QSharedPointer<QMutex> pathMutex;
        {
            QMutexLocker guard(&mutex);
            QSharedPointer<QMutex>& entry = mutexes[path];
            if (!entry)
                entry = QSharedPointer<QMutex>::create();
            // Copied while the registry is still locked: entry refers into the hash, and another
            // thread's insertion could move it.
            pathMutex = entry;
        }
        // The holder keeps the path's mutex alive and unlocks it with its last reference.
        return QSharedPointer<QMutexLocker<QMutex>>(new QMutexLocker<QMutex>(pathMutex.data()),
                                                    [pathMutex](QMutexLocker<QMutex>* holder) { delete holder; });
    }

private:
    QHash<QString, QSharedPointer<QMutex>> mutexes;
    QMutex mutex;
};

// Keeps the order of first appearance, so formats of earlier factories come first in the merged
// lists.
void appendUnique(FormatList& list, const FormatList& formats)
{
    for (const auto& pair : formats) {
        if (!list.contains(pair))
            list.append(pair);
    }
}

} // namespace

SurfaceCodecManager* SurfaceCodecManager::instance()
{
    static SurfaceCodecManager manager;
    return &manager;
}

// The raw codec's factory is added first, so it is asked before any factory added later.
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
    // Emitted after formatsMutex is released: a directly connected slot may call readableFormats()
    // or writableFormats(), which take that non-recursive mutex again.
    emit formatsChanged();
}

// Expects formatsMutex to be held by the caller and does not lock it itself.
void SurfaceCodecManager::gatherFormats() const
{
    if (formatsGathered)
        return;
    // Gathered into locals, with the flag set last: if a factory throws, the kept lists are
    // untouched and the next query gathers again.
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

// wanted is a bit mask, and one shared bit is enough for a match. The first matching factory
// decides: if its create() gives a null pointer, later factories are not tried.
QSharedPointer<SurfaceCodec> SurfaceCodecManager::createCodec(QIODevice* device, const QByteArray& format,
                                                             int wanted) const
{
    // The loop walks a copy, so a factory added during one of these calls does not disturb the
    // iteration.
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

// Does not stop at the first factory, unlike the getters above.
bool SurfaceCodecManager::setFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options)
{
    const auto list = factories;
    for (const auto& factory : list)
        factory->setFormatOptions(mode, format, options);
    return true;
}

// Only looks for a codec and decodes nothing, so a damaged file can pass here and still fail in
// load().
bool SurfaceCodecManager::canLoad(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !createReader(&file, QFileInfo(path).suffix().toUtf8()).isNull();
}

std::shared_ptr<Surfaces::Surface> SurfaceCodecManager::load(const QString& path, SurfaceCodecOptions* options) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "FileTextureLoader >> Loading " << path << " Failed";
        return {};
    }
    // The file lives on this stack frame, and the codec made in the other overload is released
    // before it closes.
    return load(&file, QFileInfo(path).suffix().toUtf8(), options);
}

std::shared_ptr<Surfaces::Surface> SurfaceCodecManager::load(QIODevice* device, const QByteArray& format,
                                                             SurfaceCodecOptions* options) const
{
    QSharedPointer<SurfaceCodec> codec = createReader(device, format);
    if (!codec) {
        qWarning() << "FileTextureLoader >> " << "Can't find image codec";
        return {};
    }
    std::shared_ptr<Surfaces::Surface> surface;
    bool ok = false;
    try {
        ok = codec->read(surface, options);
    } catch (const std::exception&) {
        // A damaged header may ask for more memory than there is: that is a bad file.
        ok = false;
    }
    // A surface the codec filled in part before failing is dropped here, so callers get a whole
    // image or an empty pointer.
    if (!ok) {
        qWarning() << "FileTextureLoader >> " << "Can't load io device: corrupted or bad format ?";
        return {};
    }
    return surface;
}

// Layers the write options: the format's own go into storage first, then the valid values of given
// on top, so the caller has the last word. An invalid value in given is skipped and leaves the
// format's own in place. The result points to storage, which must outlive its use, or is null when
// neither source supplied options.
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
                                          const QString& tempPath, const SurfaceCodecOptions* options) const
{
    QFile file(tempPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Taken from path, because the temporary name has a different suffix: "a.png" gives "png",
    // while "a.png.tmp-123" would give "tmp-123".
    const QByteArray suffix = QFileInfo(path).suffix().toLatin1();
    bool written = false;
    {
        // The inner scope drops this reference to the codec before the file is flushed and closed
        // below.
        QSharedPointer<SurfaceCodec> codec = createWriter(&file, suffix);
        if (codec) {
            SurfaceCodecOptions storage;
            const SurfaceCodecOptions* handed = assembleWriteOptions(suffix, options, storage);
            try {
                written = codec->write(surface, handed);
            } catch (const std::exception&) {
                written = false;
            }
        }
    }
    // QFile buffers its writes, so a full disk may show only at the flush. Checking here keeps a
    // truncated image from replacing a good one.
    written = written && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    // A target that may not be replaced (read-only, a folder) stays as it is; the owner's
    // write bit counts even for a user whom permissions do not stop.
    const QFileInfo target(path);
    if (written && target.exists() &&
        (target.isDir() || !target.isWritable() || !target.permissions().testFlag(QFileDevice::WriteOwner)))
        written = false;
    // rename() replaces the target atomically: it holds either the old or the new image.
    if (written && std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    // Reached when encoding, the target check or the rename failed; the previous target is still
    // in place.
    QFile::remove(tempPath);
    return false;
}

bool SurfaceCodecManager::save(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                               const SurfaceCodecOptions* options) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    // The result is not checked here: if the folder cannot be made, opening the temporary file in
    // it fails and save() returns false.
    QDir::root().mkpath(target.absolutePath());
    // "<path>.tmp-<pid>": saves of the same file by two runs never share one, and what killed
    // saves of it left goes.
    const std::string prefix = target.fileName().toStdString() + ".tmp-";
    Zelk::Core::removeStaleTemporaries(target.absolutePath().toStdString(), prefix);
    // Placed in the target's own folder, since rename() cannot move a file across file systems.
    const QString tempPath =
        target.absoluteDir().absoluteFilePath(QString::fromStdString(Zelk::Core::processTemporaryName(prefix)));
    // Threads of one process get the same temporary name for a path, so the lock is held through
    // both the writing and the rename.
    const auto lock = PathLockRegistry::instance().lock(tempPath);
    return writeAndReplace(surface, path, tempPath, options);
}

} // namespace Zelk::Image::Codec

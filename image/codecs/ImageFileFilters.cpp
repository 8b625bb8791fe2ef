/*
 * Turns the codec manager's pairs of id and description into file-dialog filters and texts, and
 * passes single-file checks, loads and saves to the same manager. The filter lists come from one
 * grouping function steered by access bits; the text lists and the PNG default are built from its
 * results and so share its order. Nothing is cached here: each call asks the manager again.
 */
#include "image/codecs/ImageFileFilters.h"

#include "image/codecs/SurfaceCodecManager.h"

#include <map>

namespace Zelk::Image::Codec {

QList<Zelk::Core::FileFilter> imageFileFilters(int access)
{
    const SurfaceCodecManager* manager = SurfaceCodecManager::instance();
    FormatList pairs;
    if (access & 1)
        pairs += manager->readableFormats();
    if (access & 2)
        pairs += manager->writableFormats();
    // QString's own order: UTF-16 code units, upper case before lower case.
    std::map<QString, QStringList> groups;
    // Formats that share a description merge into one filter, their ids in the order the manager
    // lists them: "jpg" and "jpeg", both described as "JPEG", give one filter with two extensions.
    for (const auto& [id, description] : pairs)
        groups[description].append(id);
    QList<Zelk::Core::FileFilter> filters;
    for (const auto& [description, ids] : groups)
        filters.append(Zelk::Core::FileFilter(description, ids));
    return filters;
}

QList<Zelk::Core::FileFilter> readableImageFileFilters()
{
    return imageFileFilters(1);
}

QList<Zelk::Core::FileFilter> writableImageFileFilters()
{
    return imageFileFilters(2);
}

QList<Zelk::Core::FileFilter> allImageFileFilters()
{
    return imageFileFilters(3);
}

QStringList readableImageFormatTexts()
{
    QStringList texts;
    for (const Zelk::Core::FileFilter& filter : readableImageFileFilters())
        texts.append(QStringLiteral("%1 (%2)").arg(filter.name, filter.extensions.join(u' ')));
    return texts;
}

QStringList writableImageFilterTexts()
{
    QStringList texts;
    for (const Zelk::Core::FileFilter& filter : writableImageFileFilters())
        texts.append(filter.toString());
    return texts;
}

Zelk::Core::FileFilter defaultWritableImageFileFilter()
{
    // The match is exact and case-sensitive; if several filters list the id, the first in
    // description order wins.
    for (const Zelk::Core::FileFilter& filter : writableImageFileFilters())
        if (filter.extensions.contains(QStringLiteral("png")))
            return filter;
    return Zelk::Core::FileFilter();
}

bool canReadImageFile(const QString& path)
{
    return SurfaceCodecManager::instance()->canLoad(path);
}

std::shared_ptr<Surfaces::Surface> loadImageFile(const QString& path)
{
    return SurfaceCodecManager::instance()->load(path, nullptr);
}

bool saveImageFile(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                   const SurfaceCodecOptions* options)
{
    return SurfaceCodecManager::instance()->save(surface, path, options);
}

} // namespace Zelk::Image::Codec

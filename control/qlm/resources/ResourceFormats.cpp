/*
 * Keeps two tables of file filters, one for reading and one for writing, and answers lookups by
 * kind or by filter. Fonts and SVG are entered on construction, while the bitmap filters are
 * fetched from the codecs by the first lookup, whichever it is. Every public lookup therefore
 * calls gatherBitmaps() before it touches a table; adding formats does not.
 */
#include "control/qlm/resources/ResourceFormats.h"

#include "image/codecs/ImageFileFilters.h"

#include <QObject>

namespace Zelk::QLMDataControl {

using Core::FileFilter;

ResourceFormats& ResourceFormats::instance()
{
    static ResourceFormats formats;
    return formats;
}

// No scene loader manager exists in this program, so no "scene" kind is made.
ResourceFormats::ResourceFormats()
{
    const QList<FileFilter> fonts{FileFilter(QObject::tr("TrueType Font"), {QStringLiteral("ttf")}),
                                  FileFilter(QObject::tr("OpenType Font"), {QStringLiteral("otf")})};
    addReadableFormats("font", fonts);
    addWritableFormats("font", fonts);
    const QList<FileFilter> svg{FileFilter(QObject::tr("SVG"), {QStringLiteral("svg")})};
    addReadableFormats("svg", svg);
    addWritableFormats("svg", svg);
}

// Const because the lookups that call it are const; the tables and the flag are mutable for its
// sake.
void ResourceFormats::gatherBitmaps() const
{
    if (bitmapsGathered)
        return;
    // Set before the codecs are asked, so a lookup made while they answer returns at once instead
    // of gathering again.
    bitmapsGathered = true;
    // Codec formats go in front of those already added: with A and B from the codecs and X added
    // earlier, the list becomes A, B, X.
    readable["bitmap"] = Image::Codec::readableImageFileFilters() + readable["bitmap"];
    writable["bitmap"] = Image::Codec::writableImageFileFilters() + writable["bitmap"];
}

QList<FileFilter> ResourceFormats::formatsOf(const Table& table, const std::string& kind)
{
    if (!kind.empty()) {
        // find() and not [], so asking for an unknown kind gives an empty list and leaves no entry
        // behind.
        const auto found = table.find(kind);
        return found == table.end() ? QList<FileFilter>() : found->second;
    }
    QList<FileFilter> all;
    for (const auto& entry : table)
        all += entry.second;
    return all;
}

QList<FileFilter> ResourceFormats::readableFormats(const std::string& kind) const
{
    gatherBitmaps();
    return formatsOf(readable, kind);
}

QList<FileFilter> ResourceFormats::writableFormats(const std::string& kind) const
{
    gatherBitmaps();
    return formatsOf(writable, kind);
}

void ResourceFormats::addReadableFormats(const std::string& kind, const QList<FileFilter>& formats)
{
    // Creates the kind when it is new. Nothing is compared, so adding the same format twice lists
    // it twice.
    readable[kind] += formats;
}

void ResourceFormats::addWritableFormats(const std::string& kind, const QList<FileFilter>& formats)
{
    writable[kind] += formats;
}

std::string ResourceFormats::kindIn(const Table& table, const FileFilter& format)
{
    // The map's order settles ties: a filter that meets formats of both "bitmap" and "svg" is
    // reported as "bitmap".
    for (const auto& [kind, formats] : table)
        for (const FileFilter& stored : formats)
            if (stored.intersects(format))
                return kind;
    return std::string();
}

std::string ResourceFormats::kindOf(const FileFilter& format) const
{
    gatherBitmaps();
    std::string kind = kindIn(readable, format);
    // The writable table counts only when no readable format matches.
    return kind.empty() ? kindIn(writable, format) : kind;
}

} // namespace Zelk::QLMDataControl

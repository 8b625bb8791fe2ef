/*
 * Carries out one resource edit of a package, either a relocation to another file or the setting
 * of one attribute. editResource cuts the argument into path, attribute and value, listenerAt
 * turns the path into the resource's listener, and the change goes through that listener rather
 * than to the resource directly. A refusal comes back as a text and success as an empty optional.
 */
#include "GraphEditResources.h"

#include "package/content/Package.h"
#include "package/nodes/ColorSpaces.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/PkgUrl.h"
// This tool is built without Qt's keyword macros; the resource listener's header uses one.
#define signals Q_SIGNALS
#include "control/qlm/resources/ResourceListener.h"
#undef signals

#include <QStringList>

namespace VornikGraph {

using Zelk::QLMDataControl::ResourceListener;

namespace {

// Null covers both a path that resolves to nothing and one that names another kind of object,
// because the dynamic_cast gives null for either; editResource reports both with the same text.
ResourceListener* listenerAt(Zelk::QLMData::Content::Package& package, const QString& path)
{
    auto* resource = dynamic_cast<Zelk::QLMData::Content::Resource*>(
        Zelk::QLMDataControl::PkgUrl::resolve(&package, Zelk::QLMDataControl::PkgUrl::prefix() + path).get());
    return resource ? ResourceListener::sGetListener(ResourceListener::ResourceBox(resource)) : nullptr;
}

std::optional<QString> setAttribute(ResourceListener& resource, const QString& attribute, const QString& value)
{
    bool ok = true;
    if (attribute == QLatin1String("colorSpace")) {
        // A name outside the list is refused by every road that reads the bitmap: it is not written.
        if (!Zelk::QLMData::Desc::findColorSpaceName(value.toStdString())) {
            QStringList known;
            for (const std::string& name : Zelk::QLMData::Desc::getColorSpaceNames())
                known << QLatin1Char('\'') + QString::fromStdString(name).trimmed() + QLatin1Char('\'');
            return QStringLiteral("no colour space %1: the known ones are %2 (in any case)")
                .arg(value, known.join(QStringLiteral(", ")));
        }
        resource.setColorSpace(value.toStdString());
    } else if (attribute == QLatin1String("cookedFormat")) {
        // toUInt clears ok on text it cannot read, such as -1 or 0x10, and the setter is then
        // skipped; the shared return at the end turns the cleared flag into the refusal.
        const unsigned int format = value.toUInt(&ok);
        if (ok)
            resource.setCookedFormat(format);
    } else if (attribute == QLatin1String("cookedQuality")) {
        const float quality = value.toFloat(&ok);
        if (ok)
            resource.setCookedQuality(quality);
    } else if (attribute == QLatin1String("premultipliedAlpha")) {
        ok = value == QLatin1String("true") || value == QLatin1String("false") || value == QLatin1String("1") ||
             value == QLatin1String("0");
        if (ok)
            resource.setPremultipliedAlpha(value == QLatin1String("true") || value == QLatin1String("1"));
    } else {
        return QStringLiteral("unknown resource attribute %1").arg(attribute);
    }
    return ok ? std::nullopt : std::optional<QString>(QStringLiteral("not a value of %1: %2").arg(attribute, value));
}

} // namespace

std::optional<QString> editResource(Zelk::QLMData::Content::Package& package, const QString& option, const QString& argument)
{
    const bool relocation = option == QLatin1String("--relocate");
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // The attribute's colon is sought backwards from the first equals sign, so the path may hold
    // colons and the value may hold colons and equals signs. In a/b:cookedFormat=3 the colon is at
    // 3 and the equals sign at 16, which leaves mid(4, 12), cookedFormat. A relocation has no
    // attribute, so its path ends at the equals sign itself.
    const qsizetype colon = relocation ? equals : argument.lastIndexOf(QLatin1Char(':'), equals);
    if (equals < 0 || colon < 0)
        return relocation ? QStringLiteral("expected <resource path>=<file>")
                          : QStringLiteral("expected <resource path>:<attribute>=<value>");
    const QString path = argument.left(colon);
    ResourceListener* resource = listenerAt(package, path);
    if (!resource)
        return QStringLiteral("no resource at %1").arg(path);
    if (relocation) {
        resource->relocate(argument.mid(equals + 1));
        return std::nullopt;
    }
    return setAttribute(*resource, argument.mid(colon + 1, equals - colon - 1), argument.mid(equals + 1));
}

} // namespace VornikGraph

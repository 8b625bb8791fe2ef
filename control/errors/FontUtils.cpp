/*
 * Resolves the font names of text nodes to faces and turns text into the code units that measuring
 * takes. A lookup splits the name and asks the database first; on a miss it reads the family as
 * the URL of a font resource and registers that resource's bytes. Nothing is cached here: the
 * overloads without a database argument fetch the registered one on each call.
 */
#include "control/errors/FontUtils.h"

#include "core/components/ComponentsTable.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/ObjectFromUrl.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ResourceResolver.h"

#include <QUrl>

#include <algorithm>

namespace Zelk::QLMDataControl::FontUtils {

void splitFontName(const QString& name, QString& family, QString& style)
{
    // Searching from the end lets the family itself contain a bar: "A|B|Bold" gives family "A|B"
    // and style "Bold". A trailing separator, as in "A|", gives an empty style, because "Regular"
    // is filled in just when no separator is found.
    qsizetype at = name.lastIndexOf(QLatin1Char('|'));
    if (at < 0)
        at = name.indexOf(QChar(0x1F));
    family = at < 0 ? name : name.left(at);
    style = at < 0 ? QStringLiteral("Regular") : name.mid(at + 1);
}

QString joinFontName(const QString& family, const QString& style)
{
    return style.isEmpty() ? family : family + QLatin1Char('|') + style;
}

Font::FontHandle findFont(const QSharedPointer<Font::FontDatabase>& database, const QString& name)
{
    if (name.isEmpty() || !database)
        return nullptr;
    QString family;
    QString style;
    splitFontName(name, family, style);
    if (Font::FontHandle font = database->findFont(family, style))
        return font;
    const QUrl url(family, QUrl::TolerantMode);
    Data::BaseObject* object = getObjectFromUrl(url.toString());
    auto* resource = dynamic_cast<QLMData::Content::Resource*>(object);
    // A resource that has left the data tree is turned down before a listener is asked for.
    if (!resource || !resource->isInDataTree())
        return nullptr;
    ResourceListener* listener = ResourceListener::sGetListener(ResourceListener::ResourceBox(resource));
    auto* resolver = listener ? resolverAs<ResourceResolver>(listener->getResolver(Core::UVTileCoordinate::invalid)) : nullptr;
    if (!resolver)
        return nullptr;
    // The style plays no part on this path, and the key is the family text as split from the name,
    // not the URL as QUrl rewrote it.
    return database->addFontFromData(family, resolver->getData());
}

Font::FontHandle findFont(const QString& name)
{
    return findFont(Core::ComponentsTable::get<Font::FontDatabase>(), name);
}

QString defaultFontName()
{
    return QStringLiteral("DejaVu Sans|Book");
}

QString getDefaultFontFamily()
{
    const QSharedPointer<Font::FontDatabase> database = Core::ComponentsTable::get<Font::FontDatabase>();
    if (!database)
        return {};
    const QStringList families = database->families();
    // QString compares by code unit, not by locale, so "Zeta" sorts before "arial".
    const auto smallest = std::min_element(families.begin(), families.end());
    return smallest == families.end() ? QString() : *smallest;
}

void measureText(Font::FontHandle font, float size, int alignment, const std::vector<uint32_t>& codeUnits, float& x,
                 float& y, float& width, float& height)
{
    // x, y, width and height keep the caller's values here, so they must be initialised before the
    // call.
    if (!font)
        return;
    Font::measureText(font, size, alignment, codeUnits.data(), unsigned(codeUnits.size()), x, y, width, height);
}

std::vector<uint32_t> toCodeUnits(const QString& text)
{
    std::vector<uint32_t> units;
    units.reserve(std::size_t(text.size()));
    // A character beyond U+FFFF takes two elements: U+1F600 becomes 0xD83D, 0xDE00.
    for (const QChar unit : text)
        units.push_back(unit.unicode());
    return units;
}

std::vector<uint32_t> toCodeUnits(const std::string& text)
{
    return toCodeUnits(QString::fromStdString(text));
}

} // namespace Zelk::QLMDataControl::FontUtils

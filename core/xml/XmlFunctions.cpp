/*
 * Finds elements by name in a DOM tree or an XML stream. The stream helpers advance the caller's
 * reader, so successive calls see only later siblings, and an element skipped once cannot be read
 * again.
 */
#include "core/xml/XmlFunctions.h"

#include <QXmlStreamReader>

namespace Zelk::Core {

QDomElement getChildElementByPath(QDomElement start, std::initializer_list<QString> names)
{
    for (const QString& name : names) {
        start = start.firstChildElement(name);
        if (start.isNull())
            return {};
    }
    return start;
}

QString readChildValue(QXmlStreamReader& reader, const QString& name)
{
    while (!reader.atEnd() && reader.readNextStartElement()) {
        if (reader.name() == name) {
            QString value = reader.attributes().value(QLatin1String("v")).toString();
            // Null is kept for a child that was not found, so a found child without the attribute
            // must not return it.
            if (value.isNull())
                value = QLatin1String("");
            reader.skipCurrentElement();
            return value;
        }
        reader.skipCurrentElement();
    }
    return {};
}

bool findNextStartElement(QXmlStreamReader& reader, const QStringList& names)
{
    while (!reader.atEnd() && reader.readNextStartElement()) {
        // The matched element is left open: a further call made before it is read or skipped would
        // search inside it.
        if (names.contains(reader.name()))
            return true;
        reader.skipCurrentElement();
    }
    return false;
}

bool findNextStartElement(QXmlStreamReader& reader, const QString& name)
{
    return findNextStartElement(reader, QStringList{name});
}

bool isValidElementName(const QString& name)
{
    QXmlStreamReader reader(QLatin1Char('<') + name + QLatin1String("/>"));
    return reader.readNextStartElement();
}

} // namespace Zelk::Core

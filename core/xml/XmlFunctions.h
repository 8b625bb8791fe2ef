#pragma once

// Small helpers over Qt's DOM and XML stream reader for documents whose leaf values are
// empty elements carrying the value in the attribute "v".

#include <QDomElement>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QXmlStreamReader;

namespace Zelk::Core {

// Follows the first child element of each name in turn (an empty name takes the first
// child element of any name); null as soon as one is missing, start itself for no names.
QDomElement getChildElementByPath(QDomElement start, std::initializer_list<QString> names);

// Reader inside an element: the "v" of its first child called name (the reader then stands
// at that child's end), or a null text when the element ends or the input fails first.
QString readChildValue(QXmlStreamReader& reader, const QString& name);

// Reader inside an element: skips whole children up to the start tag of one of the names,
// true when the reader stands on it.
[[nodiscard]] bool findNextStartElement(QXmlStreamReader& reader, const QStringList& names);
[[nodiscard]] bool findNextStartElement(QXmlStreamReader& reader, const QString& name);

// Whether "<name/>" is a well-formed empty element.
bool isValidElementName(const QString& name);

} // namespace Zelk::Core

#pragma once

// Reading content from XML text, writing it back and comparing documents element by
// element.

#include "data/xml/XmlDataReader.h"
#include "data/xml/XmlDataWriter.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <memory>

namespace QlmContentTest {

struct ReadResult
{
    int code = -1;
    QString error;
    QStringList skipped; // "element in parent" for each element the read passed over
};

// Reads text into object; a thrown error gives code -2.
inline ReadResult readXml(const QString& text, Zelk::Data::ContainerStruct& object)
{
    Zelk::Data::XmlDataReader reader(text);
    ReadResult result;
    try {
        result.code = reader.read(&object);
    } catch (const std::exception& error) {
        result.code = -2;
        result.error = QString::fromUtf8(error.what());
        return result;
    }
    result.error = reader.errorString();
    for (const auto& element : reader.skippedElements())
        result.skipped << element.name + QStringLiteral(" in ") + element.parent;
    return result;
}

inline QString writeXml(const Zelk::Data::BaseObject& object)
{
    QString text;
    Zelk::Data::XmlDataWriter writer(&text);
    writer.writeDocument(&object);
    return text;
}

// The path of the first difference between two element trees (names, attributes and
// child elements in order; white space ignored), or empty when they are equal.
inline QString firstDifference(const QDomElement& a, const QDomElement& b, const QString& path = {})
{
    const QString here = path + QLatin1Char('/') + a.tagName();
    if (a.tagName() != b.tagName())
        return here + QStringLiteral(" vs ") + b.tagName();
    const QDomNamedNodeMap attributesA = a.attributes();
    const QDomNamedNodeMap attributesB = b.attributes();
    if (attributesA.count() != attributesB.count())
        return here + QStringLiteral(": attribute count");
    for (int i = 0; i < attributesA.count(); ++i) {
        const QDomAttr attribute = attributesA.item(i).toAttr();
        if (b.attribute(attribute.name(), QStringLiteral("\x01missing")) != attribute.value())
            return here + QStringLiteral(": ") + attribute.name() + QStringLiteral("=") + attribute.value() +
                   QStringLiteral(" vs ") + b.attribute(attribute.name());
    }
    QDomElement childA = a.firstChildElement();
    QDomElement childB = b.firstChildElement();
    int index = 0;
    for (; !childA.isNull() && !childB.isNull();
         childA = childA.nextSiblingElement(), childB = childB.nextSiblingElement(), ++index) {
        const QString difference = firstDifference(childA, childB, here + QStringLiteral("[%1]").arg(index));
        if (!difference.isEmpty())
            return difference;
    }
    if (!childA.isNull())
        return here + QStringLiteral(": extra child ") + childA.tagName() + QStringLiteral(" on the left");
    if (!childB.isNull())
        return here + QStringLiteral(": extra child ") + childB.tagName() + QStringLiteral(" on the right");
    return {};
}

inline QString documentDifference(const QString& a, const QString& b)
{
    QDomDocument documentA;
    QDomDocument documentB;
    if (!documentA.setContent(a))
        return QStringLiteral("left side is not XML");
    if (!documentB.setContent(b))
        return QStringLiteral("right side is not XML");
    return firstDifference(documentA.documentElement(), documentB.documentElement());
}

// Writes object and returns the written element's child names, in order.
inline QStringList writtenChildren(const Zelk::Data::BaseObject& object)
{
    QDomDocument document;
    document.setContent(writeXml(object));
    QStringList names;
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        names.append(child.tagName());
    return names;
}

} // namespace QlmContentTest

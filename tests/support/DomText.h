#pragma once

// XML documents written into a test as text, and what their selections hold.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace VornikTest {

// The document of the text; text that does not parse fails the test.
inline QDomDocument parseDocument(const char* text)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(QByteArray(text)));
    return document;
}

// Each element's "id" attribute, in order, joined by commas.
inline QString elementIds(const QList<QDomElement>& elements)
{
    QStringList list;
    for (const QDomElement& element : elements)
        list << element.attribute("id");
    return list.join(',');
}

} // namespace VornikTest

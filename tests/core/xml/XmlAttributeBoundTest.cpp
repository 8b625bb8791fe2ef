/*
 * Feeds XML bytes to a scanner that limits the attributes of one start tag, and checks its verdict
 * and its refusal text. Each document goes in byte by byte, in parts of seven bytes and whole,
 * because the scanner has to carry its state across a cut at any place.
 */
#include "core/xml/XmlAttributeBound.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Zelk::Core::XmlAttributeBound;

// The '=' inside each value would double the count if values were scanned as attributes.
QByteArray element(const QByteArray& name, int attributes)
{
    QByteArray text = "<" + name;
    for (int i = 0; i < attributes; ++i)
        text += " a" + QByteArray::number(i) + "='x=y'";
    return text + "/>";
}

// Only the attributes of start tags count: an '=' in a value, a comment, a CDATA section, an
// instruction or a declaration is none; the bound holds however the bytes are cut into parts.
TEST(XmlAttributeBound, countsTheAttributesOfEachStartTagAlone)
{
    const int bound = XmlAttributeBound::MaxAttributes;
    // The quoted '>' must not end the declaration early.
    const QByteArray hidden = "<!-- a=1 b=2 --><![CDATA[ <x a=1> ]]><?pi a=1?><!DOCTYPE d [<!ENTITY e \"a=1>\">]>";
    struct Case
    {
        const char* name;
        QByteArray document;
        bool within;
    };
    const Case cases[] = {
        {"at the bound", "<root>" + element("e", bound) + "</root>", true},
        {"past it", "<root>\n" + element("e", bound + 1) + "</root>", false},
        {"many elements at it", "<root>" + element("e", bound).repeated(20) + "</root>", true},
        {"equals outside start tags", "<root>" + hidden.repeated(bound) + "a=b</root>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qsizetype part : {qsizetype(1), qsizetype(7), c.document.size()}) {
            XmlAttributeBound scan;
            bool fed = true;
            // Feeding stops at the first refusal; the last part is cut to the bytes left.
            for (qsizetype at = 0; at < c.document.size() && fed; at += part)
                fed = scan.feed(QByteArrayView(c.document).sliced(at, std::min(part, c.document.size() - at)));
            EXPECT_EQ(fed, c.within);
            EXPECT_EQ(scan.refusal().isEmpty(), c.within);
        }
    }
    XmlAttributeBound scan;
    EXPECT_FALSE(scan.feed("<root>\n" + element("texture", bound + 1)));
    EXPECT_EQ(scan.refusal(),
              QStringLiteral("the element 'texture' of line 2 has more than 256 attributes, the bound of one element"));
}

} // namespace

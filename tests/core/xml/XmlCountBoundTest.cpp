/*
 * Checks a streaming scanner that enforces three limits: attributes per start tag, counted
 * elements per scope element, and elements per document. Documents are fed in parts of different
 * sizes, and the first refusal ends the feeding and leaves its reason in refusal(). A scanner
 * built without arguments still enforces the attribute and document limits; scopes and counted
 * names are passed in where they are tested.
 */
#include "core/xml/XmlCountBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using Zelk::Core::XmlCountBound;
using Zelk::Core::XmlCountedElement;

// Two attributes give a0='x=y' and a1='x=y': distinct names, with an '=' in each value that must
// not be counted.
QByteArray element(const QByteArray& name, int attributes)
{
    QByteArray text = "<" + name;
    for (int i = 0; i < attributes; ++i)
        text += " a" + QByteArray::number(i) + "='x=y'";
    return text + "/>";
}

// Only the attributes of start tags count: an '=' in a value, a comment, a CDATA section, an
// instruction or a declaration is none; the bound holds however the bytes are cut into parts.
TEST(XmlCountBound, CountsTheAttributesOfEachStartTagAlone)
{
    const int bound = XmlCountBound::MaxAttributes;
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
        // One-byte parts cut every token, seven-byte parts cut at shifting places, and the last
        // size feeds the document whole.
        for (const qsizetype part : {qsizetype(1), qsizetype(7), c.document.size()}) {
            XmlCountBound scan;
            bool fed = true;
            for (qsizetype at = 0; at < c.document.size() && fed; at += part)
                fed = scan.feed(QByteArrayView(c.document).sliced(at, std::min(part, c.document.size() - at)));
            EXPECT_EQ(fed, c.within);
            EXPECT_EQ(scan.refusal().isEmpty(), c.within);
        }
    }
    XmlCountBound scan;
    EXPECT_FALSE(scan.feed("<root>\n" + element("texture", bound + 1)));
    EXPECT_EQ(scan.refusal(),
              QStringLiteral("the element 'texture' of line 2 has more than 256 attributes, the bound of one element"));
}

// The elements of a scope are counted in the innermost one open, named by its first
// "identifier" child; an empty scope element opens none; elements outside every scope and
// end tags count for nothing; the document's elements are bounded however they nest.
TEST(XmlCountBound, CountsTheElementsOfEachScopeAndOfTheDocument)
{
    static constexpr std::array<std::string_view, 1> scopes{"graph"};
    // At most 3 node elements per graph. Both word forms are given because the refusal uses the
    // plural, as in "more than 3 nodes".
    static constexpr std::array<XmlCountedElement, 1> counted{{{"node", "nodes", 3}}};
    // Self-closing, with an end tag, and with an attribute: each form counts once, so the end tag
    // must not add a fourth.
    const QByteArray three = "<node/><node></node><node a='1'/>";
    struct Case
    {
        const char* name;
        QByteArray document;
        QString refusal;
    };
    // Each open graph keeps its own count. Nested graphs with three nodes each pass although six
    // are open to the outer one, and after the inner graph closes the outer count resumes at 3, so
    // one more node is refused. The line reported is that of the graph's start tag, not of the
    // node that went too far.
    const Case cases[] = {
        {"at the bound", "<p><graph><identifier v='g'/>" + three + "</graph><graph>" + three + "</graph></p>", {}},
        {"past it", "<p>\n<graph><identifier v='g'/>" + three + "<node/></graph></p>",
         "the graph 'g' of line 2 has more than 3 nodes, the bound of one graph"},
        {"nested, each alone",
         "<p><graph>" + three + "<graph><identifier v='inner'/>" + three + "</graph></graph></p>",
         {}},
        {"past it after an inner scope", "<p><graph>" + three + "<graph>" + three + "</graph><node/></graph></p>",
         "the 'graph' of line 1 has more than 3 nodes, the bound of one graph"},
        {"a grandchild identifier names none", "<p><graph><x><identifier v='no'/></x>" + three + "<node/></graph></p>",
         "the 'graph' of line 1 has more than 3 nodes, the bound of one graph"},
        {"outside any scope", "<p><graph/>" + three + three + "</p>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qsizetype part : {qsizetype(1), c.document.size()}) {
            XmlCountBound scan({scopes, counted});
            bool fed = true;
            for (qsizetype at = 0; at < c.document.size() && fed; at += part)
                fed = scan.feed(QByteArrayView(c.document).sliced(at, std::min(part, c.document.size() - at)));
            EXPECT_EQ(fed, c.refusal.isEmpty());
            EXPECT_EQ(scan.refusal(), c.refusal);
        }
    }
    const QByteArray elements = "<r>" + QByteArray("<e/>").repeated(int(XmlCountBound::MaxElements - 1));
    XmlCountBound within;
    EXPECT_TRUE(within.feed(elements + "</r>"));
    XmlCountBound past;
    EXPECT_FALSE(past.feed(elements + "\n<e/></r>"));
    EXPECT_EQ(past.refusal(),
              QStringLiteral("the element 'e' of line 2 is past 4000000 elements, the bound of one document"));
}

} // namespace

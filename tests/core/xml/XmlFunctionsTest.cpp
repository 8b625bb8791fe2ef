/*
 * Checks element paths as selectors over a DOM tree and as patterns matched against each other,
 * then the helpers that descend by child names, scan a stream reader and validate names. Selected
 * elements are compared through their id attributes joined by commas, which checks their order
 * too. In the stream test the calls build on one another, since each leaves the reader where the
 * next one starts.
 */
#include "core/xml/XmlElementPath.h"
#include "core/xml/XmlFunctions.h"
#include "tests/support/DomText.h"

#include <QDomDocument>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Zelk::Core;

namespace {

using VornikTest::elementIds;
using VornikTest::parseDocument;

// t1 to t4 sit in a resource somewhere below a content element. The others are decoys: x has an
// extra element around it, y is in a graph, and z is in a resource outside content.
const char* const Package = R"(<package>
 <content>
  <resource id="r1"><type id="t1"/><type id="t2"/></resource>
  <group><content><resource id="r2"><type id="t3"/><other><type id="x"/></other></resource></content></group>
  <graph><type id="y"/></graph>
 </content>
 <content><group><resource><type id="t4"/></resource></group></content>
 <resource><type id="z"/></resource>
</package>)";

} // namespace

TEST(XmlElementPath, SelectsByStepsAndWildcards)
{
    const QDomDocument document = parseDocument(Package);
    struct Case
    {
        const char* path;
        const char* ids;
    };
    // When selecting, '*' spans any number of elements, none included: between content and
    // resource t1 has none, t4 has group, t3 has group and content. An empty step takes exactly
    // one element, so it finds y below graph but not t3.
    const Case cases[] = {
        {"/package/content/*/resource/type", "t1,t2,t3,t4"},
        {"/content/*/resource/type", "t1,t2,t3,t4"}, // the root's step may be left out
        {"package/content/resource/type", "t1,t2"},
        {"/package/resource/type", "z"},
        {"/package/content//type", "t1,t2,y"}, // an empty step takes any element
        {"", ""},
    };
    for (const Case& c : cases) {
        QList<QDomElement> found;
        findElements(document, XmlElementPath(c.path), found);
        EXPECT_EQ(elementIds(found), c.ids) << c.path;
    }
    // A trailing "*": everything below, children before their parents; appended to the list.
    const QDomDocument tree = parseDocument(R"(<r><a id="a"><b id="b"><c id="c"/></b><d id="d"/></a><e id="e"/></r>)");
    // The list starts with the root, which has no id; it yields the empty entry before the first
    // comma and shows that results are appended.
    QList<QDomElement> found{tree.documentElement()};
    findElements(tree, XmlElementPath("/*"), found);
    EXPECT_EQ(elementIds(found), ",c,b,d,a,e");
    found.clear();
    // The first step names the start element itself, not one of its children, so a's descendants
    // are found but not a.
    findElements(tree.documentElement().firstChildElement(), XmlElementPath("a/*"), found);
    EXPECT_EQ(elementIds(found), "c,b,d");
}

TEST(XmlElementPath, MatchesAndCursor)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool matches;
    };
    const Case cases[] = {
        {"a/*/c", "a/c", false}, {"a/*/c", "a/x/y/c", true}, {"*", "a/b/c", true}, {"a/*", "a", false},
        {"a/*", "a/b/c", true},  {"a/*/c", "a/*/c", true},    {"a/b", "a/B", false}, {"a/*/c/*", "a/x/c/d/e", true},
    };
    // Matching must not depend on which side holds the wildcard, so each pair is tried both ways.
    for (const Case& c : cases) {
        EXPECT_EQ(XmlElementPath(c.a).matches(XmlElementPath(c.b)), c.matches) << c.a << " ~ " << c.b;
        EXPECT_EQ(XmlElementPath(c.b).matches(XmlElementPath(c.a)), c.matches) << c.b << " ~ " << c.a;
    }
    XmlElementPath none("a");
    none.steps.clear();
    XmlElementPath other("a");
    other.steps.clear();
    EXPECT_TRUE(none.matches(other));
    EXPECT_FALSE(none.matches(XmlElementPath("*")));

    // The leading slash makes an empty first step, so there are four steps and the cursor starts
    // on the last, index 3. Moving past the end returns false and sets it to -1, from where next()
    // enters at 0. toString() follows the cursor: the whole path at 3, nothing at -1.
    XmlElementPath path("/package/*/type");
    EXPECT_EQ(path.steps, QStringList({"", "package", "*", "type"}));
    EXPECT_EQ(path.current, 3);
    EXPECT_EQ(path.toString(), "//package/*/type");
    EXPECT_FALSE(path.hasNext());
    EXPECT_FALSE(path.next());
    EXPECT_EQ(path.current, -1);
    EXPECT_EQ(path.toString(), "");
    EXPECT_TRUE(path.next());
    EXPECT_EQ(path.current, 0);
    EXPECT_FALSE(path.previous());
    EXPECT_TRUE(path.setCurrent(2));
    EXPECT_TRUE(path.isWildcard());
    EXPECT_TRUE(path.hasNext());
    EXPECT_FALSE(path.setCurrent(4));
    EXPECT_TRUE(path.first());
    EXPECT_EQ(XmlElementPath("a//b").steps, QStringList({"a", "", "b"}));

    const QDomDocument document = parseDocument("<a><b><c>text</c></b></a>");
    const QDomNode text = document.documentElement().firstChild().firstChild().firstChild();
    // The text node adds no step of its own; the path consists of the elements above it.
    EXPECT_EQ(XmlElementPath(text).steps, QStringList({"a", "b", "c"}));
    EXPECT_EQ(XmlElementPath(QDomNode()).steps, QStringList({""}));
}

TEST(XmlFunctions, ChildElementByPath)
{
    const QDomDocument document = parseDocument("<a><b><c id='1'/></b><x><c id='2'/></x></a>");
    const QDomElement root = document.documentElement();
    EXPECT_EQ(getChildElementByPath(root, {"b", "c"}).attribute("id"), "1");
    // An empty name takes any child, and b comes before x, so the c with id 1 is found.
    EXPECT_EQ(getChildElementByPath(root, {"", "c"}).attribute("id"), "1");
    EXPECT_TRUE(getChildElementByPath(root, {"missing", "c"}).isNull());
    EXPECT_TRUE(getChildElementByPath(root, {"b", "missing", "c"}).isNull());
    EXPECT_EQ(getChildElementByPath(root, {}), root);
}

TEST(XmlFunctions, StreamScanning)
{
    QXmlStreamReader reader(QStringLiteral("<p><a v='1'><v v='no'/></a><b/><c v='3'/><d><e/></d><f v='6'/></p>"));
    ASSERT_TRUE(reader.readNextStartElement());
    // Passing over a must also skip the v nested in it, as only direct children of p count.
    EXPECT_EQ(readChildValue(reader, "b"), ""); // present without "v": empty, not null
    EXPECT_EQ(readChildValue(reader, "c"), "3");
    EXPECT_TRUE(findNextStartElement(reader, QStringList{"x", "f"}));
    EXPECT_EQ(reader.name(), QStringLiteral("f"));
    // The search leaves the reader on f's start tag. Skipping to its end makes the next search go
    // on among p's children instead of inside f.
    reader.skipCurrentElement();
    EXPECT_FALSE(findNextStartElement(reader, "z"));
    EXPECT_TRUE(reader.isEndElement());
    EXPECT_EQ(reader.name(), QStringLiteral("p"));

    QXmlStreamReader none(QStringLiteral("<p><a/><b v='2'/></p>"));
    ASSERT_TRUE(none.readNextStartElement());
    // A missing child gives a null string and uses up the parent, leaving the reader on p's end
    // tag. A child without the attribute gives an empty, non-null string instead.
    const QString missing = readChildValue(none, "z");
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(none.isEndElement());
    EXPECT_EQ(none.name(), QStringLiteral("p"));

    QXmlStreamReader empty(QStringLiteral("<p><b/></p>"));
    ASSERT_TRUE(empty.readNextStartElement());
    const QString value = readChildValue(empty, "b");
    EXPECT_FALSE(value.isNull());
    EXPECT_TRUE(value.isEmpty());
}

TEST(XmlFunctions, ValidElementNames)
{
    // Whatever completes a well-formed empty start tag passes, attributes included.
    for (const char* name : {"a", "_x", "a-b.c", "name attr='1'"})
        EXPECT_TRUE(isValidElementName(name)) << name;
    // The reader checks namespaces: a prefix needs a declaration.
    for (const char* name : {"", "1a", "a b", "a/b", "-x", "dc:title"})
        EXPECT_FALSE(isValidElementName(name)) << name;
}

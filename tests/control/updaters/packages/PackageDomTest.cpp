/*
 * Checks how package parts are found in a DOM tree and how value attributes are rewritten by a
 * list of rules. Ids on the elements of a small package turn both the choice and the order of
 * found elements into one short string to compare. The rules are tried on plain strings first and
 * then on elements; QDomElement is a shared handle, so the listed elements show what was written
 * into the document.
 */
#include "control/updaters/packages/PackageDom.h"
#include "tests/support/DomText.h"

#include <gtest/gtest.h>

using Zelk::QLMDataControl::PackageDom;

namespace {

using VornikTest::elementIds;
using VornikTest::parseDocument;

} // namespace

TEST(PackageDom, FindsThePackageParts)
{
    // Several elements are near misses: a filename under an element that is no dependency, a
    // dependency without a filename, a filename without a value, a path without a value and an
    // instance without a path.
    QDomDocument document = parseDocument(R"(<package>
 <dependencies>
  <dependency id="d1"><filename id="f1" v="a.qlm"/></dependency>
  <other><filename id="no"/></other>
  <dependency id="d2"/>
  <dependency id="d3"><filename id="f3"/></dependency>
 </dependencies>
 <content>
  <compInstance id="c1"><path><value id="v1"/></path>
   <compInstance id="c2"><path><value id="v2"/></path></compInstance>
  </compInstance>
  <group><compInstance id="c3"><path/></compInstance><compInstance id="c4"/></group>
  <compInstance id="c5"><path><value id="v5"/></path></compInstance>
 </content>
</package>)");
    const PackageDom dom(&document);
    EXPECT_EQ(dom.packageElement(), document.documentElement());
    EXPECT_EQ(dom.contentElement().tagName(), "content");
    EXPECT_EQ(elementIds(dom.dependencyElements()), "d1,d2,d3");
    EXPECT_EQ(elementIds(dom.dependencyFileNameElements()), "f1,f3");
    // Direct matches first, then below each child depth first; a match is searched below too.
    EXPECT_EQ(elementIds(dom.compInstancePathValueElements()), "v1,v5,v2");
    // The direct children c1 and c5 come first, then c2 from below c1, then c3 and c4 from below
    // the group. Plain document order would give c1,c2,c3,c4,c5.
    EXPECT_EQ(elementIds(PackageDom::findElements(dom.contentElement(), "compInstance", true)), "c1,c5,c2,c3,c4");
    // The group has no id, hence the empty entry before the comma. It leads although it stands
    // after c1, so results follow the order of the names given; without the deep search c2, c3 and
    // c4 stay out.
    EXPECT_EQ(elementIds(PackageDom::findElements(dom.contentElement(), QStringList{"group", "compInstance"}, false)),
              ",c1,c5");
    EXPECT_TRUE(PackageDom::findElements(document.documentElement(), "content/compInstance", true).isEmpty())
        << "a tag name is never split";
    EXPECT_EQ(PackageDom::valueAttribute(dom.dependencyFileNameElements()[0]), "a.qlm");
    EXPECT_EQ(PackageDom::valueAttribute(dom.dependencyFileNameElements()[1]), "");

    // Missing parts give null elements and empty lists, so callers can chain the lookups without
    // testing for presence first.
    QDomDocument bare = parseDocument("<package><content/></package>");
    const PackageDom empty(&bare);
    EXPECT_TRUE(empty.dependenciesElement().isNull());
    EXPECT_TRUE(empty.dependencyFileNameElements().isEmpty());
    EXPECT_TRUE(empty.compInstancePathValueElements().isEmpty());
    QDomDocument other = parseDocument("<qlmdescription/>");
    EXPECT_TRUE(PackageDom(&other).contentElement().isNull());
}

TEST(PackageDom, ReplacesValuesByTheFirstMatchingRule)
{
    const PackageDom::Rules rules{
        {"pkg://a?", "pkg://b?", PackageDom::Prefix},
        {"exact", "replaced", PackageDom::Exact},
        {"pkg://", "never", PackageDom::Prefix},
        {"same", "same", PackageDom::Exact},
        {"odd", "odd mode", PackageDom::MatchMode(7)},
    };
    struct Case
    {
        const char* text;
        const char* out; // null: no rule matches
    };
    const Case cases[] = {
        {"pkg://a?dependency=1", "pkg://b?dependency=1"},
        {"pkg://ax", "neverax"}, // the earlier rule fails, a later one decides
        {"exact", "replaced"},
        {"exactly", nullptr},
        {"EXACT", nullptr},
        {"odd", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The preset text shows that the output is left alone when no rule matches.
        QString out = "untouched";
        EXPECT_EQ(PackageDom::findReplacement(rules, out, c.text), c.out != nullptr) << c.text;
        EXPECT_EQ(out, c.out ? QString(c.out) : QString("untouched")) << c.text;
    }
    QString out;
    // An empty prefix matches even a null string, so the replacement becomes the whole result.
    EXPECT_TRUE((PackageDom::ValueReplacement{"", "all:", PackageDom::Prefix}).apply(out, QString()));
    EXPECT_EQ(out, "all:");

    QDomDocument document = parseDocument(R"(<r><e v="exact"/><e v="same"/><e/><e v="other"/></r>)");
    QList<QDomElement> elements;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        elements << e;
    // One match in the list is enough for true, although the third and fourth elements match
    // nothing.
    EXPECT_TRUE(PackageDom::replaceValues(elements, rules));
    EXPECT_EQ(elements[0].attribute("v"), "replaced");
    EXPECT_FALSE(elements[2].hasAttribute("v")) << "no rule matched the missing value";
    EXPECT_TRUE(PackageDom::replaceValues({elements[1]}, rules)) << "a match counts even when the text stays";
    EXPECT_FALSE(PackageDom::replaceValues({elements[3]}, rules));
    // A missing value reads as empty, which the empty prefix matches, so the attribute is created.
    EXPECT_TRUE(PackageDom::replaceValues({elements[2]}, {{"", "set", PackageDom::Prefix}}));
    EXPECT_EQ(elements[2].attribute("v"), "set");
}

/*
 * Checks the lookups that read a description's XML: whether it belongs to an assembly, how single
 * attributes are converted, and how child lists are collected. The attribute readers return an
 * optional, so an absent or unreadable attribute differs from one that holds an empty or false
 * value. The named lookups add rules of their own, such as the rewriting of a graph's URL.
 */
#include "package/io/description/QLMASMDescription.h"
#include "tests/package/io/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zelk::QLMDataControl;
namespace Desc = Zelk::QLMDataControl::QLMASMDescription;

namespace {

// The caller keeps the document, since setting new content replaces the tree an earlier element
// came from; checks that need two elements at once use two documents.
QDomElement element(QDomDocument& document, const QString& xml)
{
    document.setContent(xml);
    return document.documentElement();
}

} // namespace

TEST(DescriptionNames, PairingByContentId)
{
    struct Case
    {
        QByteArray assembly;
        const char* description;
        bool match;
    };
    // The id is compared as a decimal number: 0x12345678 equals 305419896 but is refused in that
    // spelling. A matching id is not enough either: the root element, the four leading letters and
    // a complete header must be right too.
    const Case cases[] = {
        {VornikTest::assemblyHead(305419896), "<qlmdescription asmuid=\"305419896\"/>", true},
        {VornikTest::assemblyHead(305419896), "<qlmdescription asmuid=\"0x12345678\"/>", false},
        {VornikTest::assemblyHead(305419896), "<qlmdescription asmuid=\"305419897\"/>", false},
        {VornikTest::assemblyHead(7), "<package asmuid=\"7\"/>", false},
        {VornikTest::assemblyHead(7, "QLAX"), "<qlmdescription asmuid=\"7\"/>", false},
        {VornikTest::assemblyHead(7).left(15), "<qlmdescription asmuid=\"7\"/>", false},
    };
    for (const Case& c : cases) {
        QLMASMDocument document;
        document.assemblyData = c.assembly;
        document.description.setContent(QString::fromLatin1(c.description));
        EXPECT_EQ(matchAssemblyDescription(document), c.match) << c.description;
    }
}

TEST(DescriptionNames, AttributeReaders)
{
    QDomDocument document;
    const QDomElement e = element(document,
        "<graph a=\"yes\" b=\"off\" c=\"Yes\" d=\"true\" e=\"1\" n=\"4294967295\" m=\"4294967296\" f=\"1.5\" z=\"\""
        " pkgurl=\"pkg://a/b\" physicalSize=\"1.5,2,3\" bad=\"1,2\"/>");
    // Here yes and off are read as flags, whereas Yes, true and 1 give no value, so case and
    // spelling matter.
    EXPECT_EQ(readFlagAttribute(e, "a"), true);
    EXPECT_EQ(readFlagAttribute(e, "b"), false);
    for (const char* name : {"c", "d", "e", "missing"})
        EXPECT_EQ(readFlagAttribute(e, name), std::nullopt) << name;
    // 4294967295 is the largest 32-bit value; one more does not wrap to 0 but gives no value.
    EXPECT_EQ(readUIntAttribute(e, "n"), 4294967295u);
    for (const char* name : {"m", "f", "z", "missing"})
        EXPECT_EQ(readUIntAttribute(e, name), std::nullopt) << name;
    EXPECT_EQ(readStringAttribute(e, "z"), QString()) << "an empty attribute is there";
    EXPECT_EQ(readStringAttribute(QDomElement(), "z"), std::nullopt) << "a null element has none";

    EXPECT_EQ(Desc::getPkgUrl(e), "pkg:///a/b");
    EXPECT_EQ(Desc::getPhysicalSize(e), (std::array<float, 3>{1.5f, 2.f, 3.f}));
    QDomDocument other;
    EXPECT_EQ(Desc::getPhysicalSize(element(other, "<graph physicalSize=\"1,2,3,4\"/>")), std::nullopt);

    QDomDocument inputDocument;
    const QDomElement input = element(inputDocument, "<input pkgurl=\"pkg://x\" alteroutputs=\"1,,2\"/>");
    EXPECT_EQ(Desc::getPkgUrl(input), "pkg://x") << "only a graph's URL is rewritten";
    // The empty entry between the two commas is skipped, not read as 0.
    EXPECT_EQ(Desc::getAlterOutputs(input), (std::vector<unsigned>{1, 2}));
}

TEST(DescriptionNames, ListsKeepOnlyTheirTagInOrder)
{
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<qlmdescription asmuid=\"1\"><graphs><graph label=\"A\"/><other/><graph label=\"B\"/></graphs></qlmdescription>"));
    const QDomElement root = Desc::getRoot(document);
    const QList<QDomElement> graphs = Desc::getGraphs(root).children();
    ASSERT_EQ(graphs.size(), 2);
    EXPECT_EQ(graphs[1].attribute("label"), "B");
    EXPECT_TRUE(Desc::getInputs(graphs[0]).container.isNull()) << "a missing list has a null container";
    EXPECT_TRUE(Desc::getInputs(graphs[0]).children().isEmpty());

    QDomDocument cooked;
    EXPECT_EQ(Desc::getHideInLibrary(element(cooked, "<graph hideInLibrary=\"on\"/>")), true)
        << "the spelling the cooker writes is read too";
}

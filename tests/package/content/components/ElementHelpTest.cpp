// Help records of package-level elements and GUI objects.

#include "tests/package/content/EditTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/components/ElementHelp.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::DataPointerBox;
using Zelk::Data::BaseObject;

// Builds elements inside a live package and checks the help record returned for each, from the
// blank-text rule up to the choice of title. The first test goes through getElementHelp, which
// takes a box of the base type, and compares it with the typed calls for graphs and packages. The
// second covers GUI objects, whose title follows from their type and a visibility flag.
TEST(ElementHelp, BlankTextsBecomeEmptyInBuiltRecords)
{
    // Spaces and newlines count as blank, a tab does not. Text with other characters comes back
    // untrimmed, so " a " keeps both its spaces.
    EXPECT_EQ(blankToEmpty(QStringLiteral("   ")), QString());
    EXPECT_EQ(blankToEmpty(QStringLiteral(" \n ")), QString());
    EXPECT_EQ(blankToEmpty(QStringLiteral(" a ")), QStringLiteral(" a "));
    EXPECT_EQ(blankToEmpty(QStringLiteral("\t")), QStringLiteral("\t"));

    LivePackage live;
    Graph* graph = createGraph(QStringLiteral("wood"), QStringLiteral("Planks"));
    graph->attributes.label.setValueWithoutHistory("   ");
    live.package->content.pushBackWithoutHistory(graph);
    ElementHelp help = getElementHelp(DataPointerBox<BaseObject>(graph));
    EXPECT_EQ(help.title, QStringLiteral("Graph"));
    EXPECT_EQ(help.help, QStringLiteral("A Quelm must contain at least one Graph"));
    EXPECT_EQ(help.identifier, QStringLiteral("wood"));
    EXPECT_EQ(help.description, QStringLiteral("Planks"));
    EXPECT_EQ(help.label, QString());
    graph->attributes.label.setValueWithoutHistory(" a ");
    EXPECT_EQ(getGraphHelp(graph).label, QStringLiteral(" a "));

    // A value inside a function has the function's record.
    Function* function = createFunction(QStringLiteral("f"), QString());
    live.package->content.pushBackWithoutHistory(function);
    // The box points at a member of the function, not at the function itself, so the record has to
    // come from the owner.
    help = getElementHelp(DataPointerBox<BaseObject>(&function->paramValue));
    EXPECT_EQ(help.title, QStringLiteral("Function"));
    EXPECT_EQ(help.identifier, QStringLiteral("f"));

    EXPECT_EQ(getPackageHelp(live.package, QStringLiteral("mat.qlm")).identifier, QStringLiteral("mat.qlm"));
    EXPECT_EQ(getElementHelp(DataPointerBox<BaseObject>(&live.root)).title, QStringLiteral("Packages"));
    // A node that stands in no graph gives a record with an empty title, not a failure.
    CompNode node;
    EXPECT_EQ(getElementHelp(DataPointerBox<BaseObject>(&node)).title, QString());
}

TEST(ElementHelp, GuiObjectKinds)
{
    LivePackage live;
    Graph* graph = createGraph(QStringLiteral("g"), QString());
    live.package->content.pushBackWithoutHistory(graph);
    auto* pin = createGUIObject(1, "", "PIN", "");
    auto* frame = createGUIObject(2, "", "COMMENT", "");
    // Frame and comment share the type COMMENT; this flag alone separates their titles.
    frame->isFrameVisible.setValueWithoutHistory(true);
    auto* comment = createGUIObject(3, "", "COMMENT", "");
    for (GUIObject* object : {pin, frame, comment})
        graph->GUIObjects.pushBackWithoutHistory(object);
    EXPECT_EQ(getGUIObjectHelp(pin).title, QStringLiteral("Pin"));
    EXPECT_EQ(getGUIObjectHelp(frame).title, QStringLiteral("Frame"));
    EXPECT_EQ(getGUIObjectHelp(comment).title, QStringLiteral("Comment"));
    GUIObject detached;
    EXPECT_EQ(getGUIObjectHelp(&detached).title, QString());
}

/*
 * Checks the functions that turn parts of a graph description into package content, by calling
 * them on objects built in memory. Content objects are appended to lists that hand out names and
 * uids, and URL segments lead to the folder that receives an object. For inputs, text becomes a
 * boost::any, which becomes a typed default value, while the GUI element decides the widget and
 * its options. The type number given to the parser and the constant class given to the setter have
 * to agree, or the setter throws.
 */
#include "core/components/ComponentsTable.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/io/description/BuildingBlocks.h"
#include "package/io/description/InputWidgets.h"
#include "package/io/description/ValueFromText.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Zelk::QLMDataControl;
namespace Content = Zelk::QLMData::Content;

namespace {

std::vector<std::string> identifiers(const Content::Content& list)
{
    std::vector<std::string> names;
    for (const Zelk::Data::BaseObject* object : list)
        names.push_back(static_cast<const Content::ContentObjectBase*>(object)->identifier.value());
    return names;
}

QStringList widgetOptions(const Content::ParamInput& input)
{
    QStringList texts;
    for (const Zelk::Data::BaseObject* object : input.defaultWidget.options) {
        const auto* option = static_cast<const Content::Option*>(object);
        texts << QString::fromStdString(option->name.value() + "=" + option->value.value());
    }
    return texts;
}

} // namespace

// The suffix is added to the whole requested name and counts up past names already taken: the
// second Graph finds Graph_1 used and becomes Graph_2, while the second Graph_1 becomes Graph_1_1.
// Names are compared with case, so graph stays as it is.
TEST(BuildingBlocks, AppendedObjectsGetFreshUidsAndUniqueIdentifiers)
{
    std::unique_ptr<Content::Package> package(Content::createPackage("p", QString()));
    for (const char* name : {"Graph", "Graph_1", "Graph", "Graph", "Graph_1", "graph"}) {
        auto* graph = Content::createGraph(name, QString());
        // Every graph starts with the same uid 7, so the later checks show that appending draws a
        // new one even when the list is still empty.
        graph->uid.setValueWithoutHistory(7);
        appendContentObject(package->content, graph);
    }
    EXPECT_EQ(identifiers(package->content),
              (std::vector<std::string>{"Graph", "Graph_1", "Graph_2", "Graph_3", "Graph_1_1", "graph"}));
    std::set<uint32_t> uids;
    for (const Zelk::Data::BaseObject* object : package->content)
        uids.insert(static_cast<const Content::ContentObjectBase*>(object)->uid.value());
    EXPECT_EQ(uids.size(), 6u) << "each gets its own fresh uid";
    EXPECT_EQ(uids.count(7), 0u);
}

TEST(BuildingBlocks, ParentFoldersFollowTheUrl)
{
    std::unique_ptr<Content::Package> package(Content::createPackage("p", QString()));
    EXPECT_EQ(parsePackageUrl("pkg:///a/b/g?dependency=3"), (QStringList{"a", "b", "g"}));
    EXPECT_EQ(parsePackageUrl("file:///a"), std::nullopt);

    // The last segment names the object itself, so {a, b, g} makes folders a and b but nothing
    // called g, and a path ending in h leads to the same b.
    Content::Content& b = findOrCreateParentFolder(package->content, {"a", "b", "g"});
    Content::Content& again = findOrCreateParentFolder(package->content, {"a", "b", "h"});
    EXPECT_EQ(&b, &again) << "folders are made once";
    EXPECT_EQ(&findOrCreateParentFolder(package->content, {"g"}), &package->content);
    EXPECT_EQ(&findOrCreateParentFolder(package->content, {}), &package->content);

    // The walk for r/x/g meets a resource where it needs a folder, so it stops and yields the list
    // reached so far, here the package's own, without making x.
    appendContentObject(package->content, Content::createResource("r", "", "png", 0, QString()));
    EXPECT_EQ(&findOrCreateParentFolder(package->content, {"r", "x", "g"}), &package->content)
        << "a resource ends the walk";
    EXPECT_EQ(identifiers(package->content), (std::vector<std::string>{"a", "r"}));
}

TEST(BuildingBlocks, DefaultValuesFromParsedText)
{
    Content::ParamInput input;
    boost::any value;
    ASSERT_TRUE(valueFromString("0.5,0.25,1|7,blue", 1024, ',', value));
    setDefaultValueFromAny<Content::ConstantValueFloat3>(&input, value);
    EXPECT_EQ(input.spotColorInfo.spotColorId.value(), "blue");
    // The three numbers replace the default, but without a part after the bar the book 7 from the
    // first text remains.
    ASSERT_TRUE(valueFromString("1,2,3", 1024, ',', value));
    setDefaultValueFromAny<Content::ConstantValueFloat3>(&input, value);
    EXPECT_EQ(input.spotColorInfo.spotColorBookId.value(), 7u) << "a plain vector leaves the spot colour";
    const auto* before = input.defaultValue.value();

    // Type 16 does not yield a bool, so the cast throws before the old default is replaced.
    ASSERT_TRUE(valueFromString("1", 16, ',', value));
    EXPECT_THROW(setDefaultValueFromAny<Content::ConstantValueBool>(&input, value), boost::bad_any_cast);
    EXPECT_EQ(input.defaultValue.value(), before) << "a refused value keeps the previous default";

    for (const char* bad : {"1,2", "1,x,3", "1,2,3|x,y"})
        EXPECT_FALSE(valueFromString(bad, 1024, ',', value)) << bad;
    ASSERT_TRUE(valueFromString("FALSE", 4, ',', value));
    EXPECT_FALSE(boost::any_cast<bool>(value));
    for (const char* bad : {"yes", "flase", "2", ""})
        EXPECT_FALSE(valueFromString(bad, 4, ',', value)) << bad;
}

TEST(BuildingBlocks, WidgetOptions)
{
    struct Case
    {
        const char* gui;
        const char* defaultText;
        QStringList options;
    };
    // Options can come from several child elements together: min from the slider, max and unit
    // from the angle. Values outside the accepted ones, such as clamp="true" or the unit grads,
    // are dropped. A combo box starts with the index of its default item: 30 matches neither 10
    // nor 20 and gives 0, while an empty default counts as 0 and finds item 2, whose value is 0.
    const Case cases[] = {
        {"<inputgui/>", "", {"editorID=slider"}},
        {"<inputgui widget=\"color\"><guiimage/></inputgui>", "", {"editorID=color"}},
        {"<inputgui><guislider min=\"0\" clamp=\"true\"/><guiangle max=\"1\" unit=\"turns\"/></inputgui>", "",
         {"editorID=slider", "min=0", "max=1", "unit=turns"}},
        {"<inputgui><guiangle unit=\"grads\" clamp=\"off\"/></inputgui>", "", {"editorID=angle", "clamp=0"}},
        {"<inputgui><guicombobox><guicomboboxitem value=\"10\" text=\"A\"/><guicomboboxitem value=\"20\" "
         "text=\"B\"/></guicombobox></inputgui>",
         "30", {"editorID=dropdownlist", "parameters=0;10;A;20;B"}},
        {"<inputgui><guicombobox><guicomboboxitem value=\"5\" text=\"A\"/><guicomboboxitem value=\"6\" text=\"B\"/>"
         "<guicomboboxitem value=\"0\" text=\"C\"/></guicombobox></inputgui>",
         "", {"editorID=dropdownlist", "parameters=2;5;A;6;B;0;C"}},
    };
    for (const Case& c : cases) {
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString::fromLatin1(c.gui)));
        const QDomElement gui = document.documentElement();
        Content::ParamInput input;
        ASSERT_TRUE(readInputWidget(&input, gui, inputWidgetName(gui, 256), c.defaultText)) << c.gui;
        EXPECT_EQ(widgetOptions(input), c.options) << c.gui;
    }
    QDomDocument document;
    document.setContent(QStringLiteral("<inputgui><guicombobox><guicomboboxitem value=\"1\"/></guicombobox></inputgui>"));
    Content::ParamInput input;
    EXPECT_FALSE(readInputWidget(&input, document.documentElement(), "dropdownlist", ""))
        << "an item without text fails the combo box";
}

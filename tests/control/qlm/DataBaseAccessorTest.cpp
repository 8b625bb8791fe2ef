// Walks, metadata searches and text replacements over the data tree of an open package.

#include "HelpRecordsPackage.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/GuiObject.h"
#include "control/qlm/DataBaseAccessor.h"
#include "control/qlm/controllers/elements/PackageController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;

namespace {

// The inherited fixture opens the help_records package and finds its graph. This class adds one
// GUI object of that graph as the starting point of the walks and replacements.
class DataBaseAccessorTest : public VornikTest::HelpRecordsPackageTest
{
protected:
    void SetUp() override
    {
        // The base method uses ASSERT macros, which return only from that method. After a failed
        // load, execution still arrives here, so the graph is checked before it is dereferenced.
        HelpRecordsPackageTest::SetUp();
        if (graph)
            comment = static_cast<GUIObject*>(graph->GUIObjects.at(1));
    }

    // Whether a text attribute holding the text is found below the object.
    static bool findText(BaseObject& object, const std::string& text, const std::vector<QString>& names,
                         const std::vector<QString>& allowed = {}, const std::vector<QString>& excluded = {},
                         bool packageFilter = false)
    {
        // The predicate decides on the text, while the name lists decide which attributes are
        // offered to it and which branches are entered. Both must agree for a hit.
        return DataBaseAccessor::findMetaData(
            [&text](BaseObject& found) {
                // The search hands over objects of differing types as BaseObject. The cast gives
                // null for anything that is not a string attribute, which then counts as no match.
                auto* attribute = dynamic_cast<Zelk::Data::Attribute<std::string>*>(&found);
                return attribute && attribute->value() == text;
            },
            names, object, allowed, excluded, packageFilter);
    }

    // Points into the graph's own GUIObjects list, so it must not be used once the package is
    // closed.
    GUIObject* comment = nullptr;
};

TEST_F(DataBaseAccessorTest, PostOrderWalkStopsAtTheFirstFalse)
{
    std::vector<const BaseObject*> seen;
    EXPECT_TRUE(DataBaseAccessor::sRecForAllChildren(DataBaseAccessor::ObjectBox(comment), [&seen](const auto& box) {
        seen.push_back(box.get());
        return true;
    }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), comment) << "the object after its children";
    // layout and gpos are members embedded in the object, so their addresses identify them among
    // the visited pointers. gpos lies inside layout and has to come first in a post-order walk.
    const auto layout = std::find(seen.begin(), seen.end(), &comment->layout);
    const auto position = std::find(seen.begin(), seen.end(), &comment->layout.gpos);
    EXPECT_LT(position, layout);

    std::vector<const BaseObject*> beforeStop;
    // The callback answers false at gpos. That ends the whole walk, not just this branch, and the
    // false becomes the result, so neither layout nor the comment is reached.
    EXPECT_FALSE(DataBaseAccessor::sRecForAllChildren(DataBaseAccessor::ObjectBox(comment), [&](const auto& box) {
        beforeStop.push_back(box.get());
        return box.get() != &comment->layout.gpos;
    }));
    EXPECT_EQ(beforeStop.back(), &comment->layout.gpos);
    EXPECT_EQ(std::count(beforeStop.begin(), beforeStop.end(), &comment->layout), 0) << "its parent is not called";
}

TEST_F(DataBaseAccessorTest, SearchesPruneByBindingName)
{
    BaseObject& root = *package;
    struct Case
    {
        const char* what;
        std::vector<QString> names, allowed, excluded;
        bool packageFilter;
        bool found;
    };
    const QString name = QStringLiteral("GUIName");
    // The rows search from the package down to a GUIName nested under GUIObjects. Excluding the
    // branch, or giving an allowed list that lacks it, hides the text even though the searched
    // name is right.
    const std::vector<Case> cases = {
        {"found by its name", {name}, {}, {}, false, true},
        {"no names find nothing", {}, {}, {}, false, false},
        {"another name", {QStringLiteral("title")}, {}, {}, false, false},
        {"an excluded branch hides it", {name}, {}, {QStringLiteral("GUIObjects")}, false, false},
        {"an excluded name is not matched", {name}, {}, {name}, false, false},
        {"an allowed list without the branch hides it", {name}, {QStringLiteral("content")}, {}, false, false},
        {"a searchable package is searched", {name}, {}, {}, true, true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(findText(root, "On the uniform", test.names, test.allowed, test.excluded, test.packageFilter), test.found)
            << test.what;
    // The searchable flag has an effect only when the caller asks for the package filter: the same
    // search fails with it and succeeds without it.
    PackageListener::sGetListener(*package)->setSearchable(false);
    EXPECT_FALSE(findText(root, "On the uniform", {name}, {}, {}, true)) << "a filtered package";
    EXPECT_TRUE(findText(root, "On the uniform", {name})) << "without the filter";

    bool called = false;
    // This goes through the const overload. With an empty name list the predicate must not run at
    // all, since it would answer true for the first object offered.
    EXPECT_FALSE(DataBaseAccessor::findMetaData(
        [&called](const BaseObject&) {
            called = true;
            return true;
        },
        {}, static_cast<const BaseObject&>(root), {}, {}, false));
    EXPECT_FALSE(called);
}

TEST_F(DataBaseAccessorTest, ReplacementsAreRecordedChangesOfTheModification)
{
    struct Case
    {
        const char* what;
        std::string value;
        std::list<std::pair<QString, QString>> pairs;
        bool partial;
        std::string expected;
        int messages;
    };
    const auto pair = [](const char* from, const char* to) { return std::make_pair(QString::fromLatin1(from), QString::fromLatin1(to)); };
    // In the first row "a" becomes "b" and then "c", two writes and so two message items. In the
    // "abcb" row both letters are replaced in one write, giving one item.
    const std::vector<Case> cases = {
        {"later pairs see earlier results", "a", {pair("a", "b"), pair("b", "c")}, false, "c", 2},
        {"a part needs allowPartial", "abc", {pair("b", "x")}, false, "abc", 0},
        {"a part with allowPartial, every occurrence", "abcb", {pair("b", "x")}, true, "axcx", 1},
        {"case-sensitive", "ABC", {pair("b", "x")}, true, "ABC", 0},
        {"an empty value is never changed", "", {pair("", "x")}, true, "", 0},
        {"no pairs", "a", {}, true, "a", 0},
    };
    for (const Case& test : cases) {
        // The start value is set before the counter is attached, so this write is not counted
        // among the messages.
        comment->title.setValueWithoutHistory(test.value);
        int messages = 0;
        Zelk::Data::ListenerBridge<5, 2> counter;
        // Items are summed rather than calls, because one message can carry several changes.
        counter.connect([&messages](const Zelk::Data::DataMessage& message) { messages += static_cast<int>(message.items.size()); });
        comment->title.addListener(&counter);
        commands.clear();
        edit([&](Zelk::Data::ModificationContext& context) {
            DataBaseAccessor::replaceMetaDataValue(context, test.pairs, *graph, test.partial);
        });
        EXPECT_EQ(comment->title.value(), test.expected) << test.what;
        EXPECT_EQ(messages, test.messages) << test.what;
        // The counter lives for one round of the loop while the title lives on, so it is detached
        // before it goes out of scope.
        comment->title.removeListener(&counter);
    }
    // Undone with the command it ran in.
    comment->title.setValueWithoutHistory("a");
    // Clearing first makes the last recorded command the one of the replacement below.
    commands.clear();
    edit([&](Zelk::Data::ModificationContext& context) {
        DataBaseAccessor::replaceMetaDataValue(context, {pair("a", "b")}, *graph, false);
    });
    commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    EXPECT_EQ(comment->title.value(), "a");
}

// A string attribute naming a dependency is collected unless it keeps its default.
TEST_F(DataBaseAccessorTest, DependencyUrlAttributesAreCollected)
{
    QList<DataBaseAccessor::StringAttributeBox> found;
    EXPECT_TRUE(collectDependencyUrlAttributes(DataBaseAccessor::ObjectBox(graph), found));
    std::vector<std::string> values;
    for (const auto& attribute : found)
        values.push_back(attribute->value());
    // The whole list is compared, so a further attribute, such as one still at its default, would
    // fail the test.
    EXPECT_EQ(values, std::vector<std::string>{"pkg:///textures/wood?dependency=7"});
}

} // namespace

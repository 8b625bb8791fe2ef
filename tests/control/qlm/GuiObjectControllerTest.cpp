// GUI object controller: the kinds and dependencies of the fixture's comments, frames and
// pins, objects made from the settings of each kind, and edits as single commands with one
// dataChanged each.

#include "HelpRecordsPackage.h"

#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/elements/GuiObjectController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;

namespace {

// Looks the stored objects up by uid, so the tests do not depend on their order in the graph's
// list.
class GuiObjectControllerTest : public VornikTest::HelpRecordsPackageTest
{
protected:
    // Returns an empty box when no object has the uid, so callers assert on the box before using
    // it. The cast relies on the list holding GUI objects only.
    GuiObjectController::GuiObjectBox object(unsigned int uid) const
    {
        for (BaseObject* child : graph->GUIObjects)
            if (static_cast<GUIObject*>(child)->uid.value() == uid)
                return static_cast<GUIObject*>(child);
        return {};
    }
};

TEST_F(GuiObjectControllerTest, KindsAndDependenciesOfStoredObjects)
{
    using Type = GuiObjectController::GuiObjectType;
    struct Case
    {
        unsigned int uid;
        Type kind;     // sGetGuiObjectType
        Type typeText; // getType: the type text alone
        bool parses;
        const char* url;
        unsigned int node;
        float x, y; // the absolute position in the graph
    };
    // Object 3 shows why two kinds are listed: a frame is stored with the type text of a comment,
    // so getType answers Comment while sGetGuiObjectType answers Frame. A dependency that does not
    // parse, as in 4 to 6, reads as an empty URL and node 0. Object 7 parses, so URL and uid 77
    // are kept, but its position comes out as 0, 0.
    const std::vector<Case> cases = {
        {1, Type::Pin, Type::Pin, true, "", 0, 5, 6},
        {2, Type::Comment, Type::Comment, true, "NODE", 10, 101, 48},
        {3, Type::Frame, Type::Comment, true, "", 0, 0, 0},
        {4, Type::Comment, Type::Comment, false, "", 0, 0, 0},  // two "?"
        {5, Type::Comment, Type::Comment, false, "", 0, 0, 0},  // no "?"
        {6, Type::Comment, Type::Comment, false, "", 0, 0, 0},  // letters after the "?"
        {7, Type::Comment, Type::Comment, true, "NODE", 77, 0, 0}, // a node the graph lacks
    };
    // The position lookup takes the graph's controller besides the object, because an object can
    // depend on a node of that graph.
    const CompGraphController* controller = GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph));
    ASSERT_TRUE(controller);
    for (const Case& test : cases) {
        const GuiObjectController::GuiObjectBox box = object(test.uid);
        ASSERT_TRUE(box) << test.uid;
        GuiObjectController guiObject(box);
        EXPECT_EQ(GuiObjectController::sGetGuiObjectType(box), test.kind) << test.uid;
        EXPECT_EQ(guiObject.getType(), test.typeText) << test.uid;
        // Both variables start with values no row expects, but only the returned flag is compared
        // here. The parsed parts are checked through the two dependency getters that follow.
        unsigned int uid = 99;
        std::string url = "stale";
        EXPECT_EQ(GuiObjectController::sParseDependency(box->dependency.value(), uid, url), test.parses) << test.uid;
        EXPECT_EQ(guiObject.getDependencyUrl().toStdString(), test.url) << test.uid;
        EXPECT_EQ(guiObject.getDependencyNodeUid(), test.node) << test.uid;
        const Zelk::Data::Vec<float, 3> position = GuiObjectController::sGetAbsolutePosition(*controller, box);
        EXPECT_EQ(position[0], test.x) << test.uid;
        EXPECT_EQ(position[1], test.y) << test.uid;
    }
    GuiObjectController frame(object(3));
    EXPECT_EQ(frame.getTitle(), QStringLiteral("Mixer"));
    EXPECT_EQ(frame.getSize(), QSizeF(200, 80));
    EXPECT_EQ(frame.getFrameColor(), QColor::fromRgbF(1, 0.5f, 0, 0.25f)) << "components clamped to 0..1";
    EXPECT_EQ(frame.getDescriptionMarkupType(), Zelk::QLMData::Desc::GUIObject::Html);
    EXPECT_EQ(GuiObjectController(object(7)).getDescriptionMarkupType(), Zelk::QLMData::Desc::GUIObject::None);
    EXPECT_EQ(GuiObjectController::sGetGuiObjectTypeLabel(Type::Frame), QStringLiteral("Frame"));
    // A number without a label and the Invalid kind both give an empty text rather than some
    // default label.
    EXPECT_EQ(GuiObjectController::sGetGuiObjectTypeLabel(static_cast<Type>(3)), QString());
    EXPECT_EQ(GuiObjectController::sGetGuiObjectTypeLabel(Type::Invalid), QString());
}

TEST_F(GuiObjectControllerTest, ObjectsMadeFromTheSettingsOfEachKind)
{
    // The box refers to the list inside the open graph, so each object added below becomes part of
    // that graph.
    GuiObjectController::GuiObjectListBox list(&graph->GUIObjects);
    GuiObjectController::GUIobjectData frameData(GuiObjectController::Frame);
    frameData.dependencyUrl = "NODE"; // no node uid: no dependency stored
    const GuiObjectController::GuiObjectBox frame = GuiObjectController::sAddGuiObject(list, frameData);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type.value(), "COMMENT");
    EXPECT_EQ(frame->GUIName.value(), "");
    EXPECT_EQ(frame->title.value(), "Frame");
    EXPECT_EQ(frame->dependency.value(), "");
    const Zelk::Data::Vec<float, 4> color = frame->frameColor.value();
    // The colour is stored as floats, so the byte values are divided by 255 and compared with a
    // small tolerance instead of exactly.
    EXPECT_FLOAT_EQ(color[0], 26 / 255.0f);
    EXPECT_FLOAT_EQ(color[1], 141 / 255.0f);
    EXPECT_FLOAT_EQ(color[2], 1.0f);
    EXPECT_FLOAT_EQ(color[3], 64 / 255.0f);
    EXPECT_EQ(GuiObjectController::sGetSize(frame), QSizeF(100, 100));
    EXPECT_TRUE(frame->isFrameVisible.value() && frame->isTitleVisible.value());
    // The new frame behaves like the stored one: its kind is Frame although its type text, and so
    // getType, says Comment.
    EXPECT_EQ(GuiObjectController::sGetGuiObjectType(frame), GuiObjectController::Frame);
    EXPECT_EQ(GuiObjectController(frame).getType(), GuiObjectController::Comment);

    GuiObjectController::GUIobjectData pinData(GuiObjectController::Pin);
    pinData.dependencyUrl = "NODE";
    pinData.dependencyNodeUid = 10;
    // URL and node uid are joined with a "?" when stored, so "NODE" and 10 become "NODE?10", the
    // form sParseDependency reads back.
    const GuiObjectController::GuiObjectBox pin = GuiObjectController::sAddGuiObject(list, pinData);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->type.value(), "PIN");
    EXPECT_EQ(pin->GUIName.value(), "Navigation Pin");
    EXPECT_EQ(pin->dependency.value(), "NODE?10");
    EXPECT_FALSE(pin->isFrameVisible.value() || pin->isTitleVisible.value());

    const GuiObjectController::GuiObjectBox comment =
        GuiObjectController::sAddGuiObject(list, GuiObjectController::GUIobjectData(GuiObjectController::Comment));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->GUIName.value(), "Comment");
    const Zelk::Data::Vec<float, 4> none = comment->frameColor.value();
    EXPECT_EQ((std::vector<float>{none[0], none[1], none[2], none[3]}), (std::vector<float>{0, 0, 0, 1}));
    // A comment made without a size reports -1 by -1, which is also what an invalid QSizeF holds,
    // while a frame starts at 100 by 100.
    EXPECT_EQ(GuiObjectController::sGetSize(comment), QSizeF(-1, -1));

    // Fresh uids, each addition one command, an empty list box none.
    EXPECT_NE(frame->uid.value(), pin->uid.value());
    // SetUp cleared the list after loading, so the three commands are exactly the frame, the pin
    // and the comment. The assertion also protects the front() call below.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands.front()->getName(), QStringLiteral("Add Gui Object"));
    // A default-made list box refers to no list. The call then returns an empty box and the count
    // stays at three.
    GuiObjectController::GuiObjectListBox empty;
    EXPECT_FALSE(GuiObjectController::sAddGuiObject(empty, pinData));
    EXPECT_EQ(commands.size(), 3u);
}

TEST_F(GuiObjectControllerTest, EditsAreCommandsThatTellTheirField)
{
    GuiObjectController controller(object(2));
    using Field = GuiObjectController::FieldID;
    std::vector<Field> spy;
    // The controller reports each change with the field it concerns. The list keeps them in order,
    // so an extra or repeated signal shows as well.
    QObject::connect(&controller, &GuiObjectController::dataChanged, [&spy](Field field) { spy.push_back(field); });
    struct Case
    {
        std::function<void()> edit;
        const char* command;
        Field field;
    };
    // All rows act on the same object, one after the other, and later checks read what they leave
    // behind, such as the title "T". The last row yields a command only because the object still
    // holds the dependency "NODE?10" at that point.
    const std::vector<Case> cases = {
        {[&] { controller.setPosition(QPointF(12.5, -3)); }, "Set Comment Position", Field::Position},
        {[&] { controller.setSize(QSizeF(30, 40)); }, "Set Comment Size", Field::Size},
        {[&] { controller.setTitle(QStringLiteral("T")); }, "Set Comment title", Field::Title},
        {[&] { controller.setDescription(QStringLiteral("D")); }, "Set Comment Description", Field::Description},
        {[&] { controller.setFrameColor(QColor(255, 0, 0)); }, "Set Comment Frame Color", Field::FrameColor},
        {[&] { controller.setFrameVisible(true); }, "Set Comment Frame Visible", Field::FrameVisible},
        {[&] { controller.setTitleVisible(true); }, "Set Comment Title Visible", Field::TitleVisible},
        {[&] { controller.setDescriptionMarkupType(Zelk::QLMData::Desc::GUIObject::Html); }, "Set Description Markup Type",
         Field::DescriptionMarkupType},
        {[&] { controller.resetDependency(); }, "Set Comment Dependency", Field::Dependency},
    };
    for (const Case& test : cases) {
        // Both records are emptied for each row, so one command and one signal can be credited to
        // that edit alone.
        commands.clear();
        spy.clear();
        test.edit();
        // Stops the test when nothing was recorded, since front() on an empty vector is undefined.
        ASSERT_EQ(commands.size(), 1u) << test.command;
        EXPECT_EQ(commands.front()->getName(), QString::fromLatin1(test.command));
        EXPECT_EQ(spy, std::vector<Field>{test.field}) << test.command;
    }
    const Zelk::Data::Vec<float, 3> position = object(2)->layout.gpos.value();
    // setPosition takes two coordinates, and the third one of the stored position stays 0. The
    // negative y is kept as given.
    EXPECT_EQ((std::vector<float>{position[0], position[1], position[2]}), (std::vector<float>{12.5f, -3, 0}));
    EXPECT_EQ(controller.getFrameColor(), QColor(255, 0, 0));
    EXPECT_EQ(controller.getDependency(), QString());

    // Nothing to reset: no command, no signal.
    commands.clear();
    // The dependency was removed by the last row, so this second reset finds an empty value.
    spy.clear();
    controller.resetDependency();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(spy.empty());
    // An undo is told as well.
    controller.setTitle(QStringLiteral("again"));
    spy.clear();
    // The undo runs on the command and not through the controller, yet the signal arrives. The
    // controller therefore reports changes of the data itself, whoever makes them. The title
    // returns to "T", the value from the table.
    commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    EXPECT_EQ(controller.getTitle(), QStringLiteral("T"));
    EXPECT_EQ(spy, std::vector<Field>{Field::Title});
    EXPECT_TRUE(controller.isValid());
}

} // namespace

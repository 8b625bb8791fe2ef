/*
 * Drives a preset controller and its input controllers against a preset built through data edits,
 * checking the signals they emit, the commands they issue and the type a value comes back as. Each
 * test builds its preset inside edit() and then clears the recorded commands, so later command
 * checks see only what the controller did. The controller is made after the inputs exist and has
 * to pick them up on construction.
 */
#include "ParamsTestSupport.h"

#include "package/content/values/ColorValue.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/values/Preset.h"
#include "control/qlm/controllers/parameters/PresetController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ParamsTest;
using Zelk::Data::Color;
using Zelk::Data::DataPointerBox;
using Zelk::Data::Vec;

TEST_F(ParamsTest, PresetInputsFollowTheirListAndKeepTheirValues)
{
    Preset* preset = nullptr;
    edit([&](Zelk::Data::ModificationContext& context) {
        preset = Zelk::QLMData::addPreset(context, DataPointerBox<Graph>(graph), "first");
        for (unsigned int uid : {1u, 2u, 3u, 4u})
            Zelk::QLMData::addPresetInput(context, DataPointerBox<Preset>(preset), uid, "in", boost::any(true), 4);
    });
    commands.clear();
    PresetController controller{DataPointerBox<Preset>(preset)};
    ASSERT_EQ(controller.getPresetInputCount(), 4u);
    EXPECT_EQ(controller.getPresetInputController(2)->getUid(), 3u);
    // Four inputs occupy indexes 0 to 3, so index 4 is one past the end and must answer null.
    EXPECT_EQ(controller.getPresetInputController(4), nullptr);

    std::vector<std::size_t> removed;
    std::vector<std::size_t> moved;
    int changed = 0;
    controller.presetInputRemoved.connect([&](std::size_t i) { removed.push_back(i); });
    controller.presetInputMoved.connect([&](std::size_t i) { moved.push_back(i); });
    controller.presetChanged.connect([&] { ++changed; });

    PresetInputController* fourth = controller.getPresetInputController(3);
    // The move takes a relative offset: index 3 with -2 lands at index 1. The signal carries the
    // index that was left, and the controller object travels with its input instead of being made
    // anew.
    edit([&](Zelk::Data::ModificationContext& context) { preset->presetinputs.move(context, 3, -2); });
    EXPECT_EQ(moved, std::vector<std::size_t>{3});
    EXPECT_EQ(controller.getPresetInputController(1), fourth);

    // A uid that is already there: the new, last preset input answers.
    PresetInputController* added = controller.addPresetInput(2, "again", boost::any(true), 256);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added, controller.getPresetInputController(4));
    EXPECT_EQ(controller.getPresetInputControllerByUid(2), added);
    // An initial value that does not fit the type does not stop the addition; the input exists,
    // but without a value.
    EXPECT_TRUE(added->getValue().empty()) << "a bool does not fit a float input";
    undoLast();
    EXPECT_EQ(removed, std::vector<std::size_t>{4});
    EXPECT_EQ(controller.getPresetInputCount(), 4u);

    commands.clear();
    // Writing back the present label still issues a command. The counter has been connected since
    // before the move, the addition and the undo, and yet its total is expected to be 2.
    controller.setLabel(controller.getLabel());
    controller.setUsertags("tag");
    EXPECT_EQ(commandNames(), (QStringList{QStringLiteral("Set preset label"), QStringLiteral("Set preset usertags")}));
    EXPECT_EQ(changed, 2);
}

TEST_F(ParamsTest, PresetInputValuesByHeldType)
{
    Preset* preset = nullptr;
    edit([&](Zelk::Data::ModificationContext& context) {
        preset = Zelk::QLMData::addPreset(context, DataPointerBox<Graph>(graph), "values");
        Zelk::QLMData::addPresetInput(context, DataPointerBox<Preset>(preset), 9, "tint",
                                      boost::any(Color<Vec<float, 3>>{{{1.f, 0.f, 0.f}}, 5, "red"}), 1024);
    });
    commands.clear();
    PresetController controller{DataPointerBox<Preset>(preset)};
    PresetInputController* input = controller.getPresetInputController(0);
    const boost::any colour = input->getValue();
    ASSERT_NE((boost::any_cast<Color<Vec<float, 3>>>(&colour)), nullptr);
    EXPECT_EQ((boost::any_cast<Color<Vec<float, 3>>>(colour).spotColorId), "red");

    input->setValue(boost::any(Vec<float, 3>{{0.f, 1.f, 0.f}}));
    EXPECT_EQ(commandNames(), QStringList{QStringLiteral("Set presetinput value")});
    // The value is replaced in place by one command; the input is not removed and added again.
    EXPECT_EQ(preset->presetinputs.size(), 1u);
    const boost::any plain = input->getValue();
    EXPECT_NE((boost::any_cast<Vec<float, 3>>(&plain)), nullptr) << "a plain vector clears the spot colour";

    // An unsigned 7 comes back as a Vec<int, 1>, so a reader must not expect the exact type that
    // was set.
    input->setValue(boost::any(7u));
    const boost::any number = input->getValue();
    ASSERT_NE((boost::any_cast<Vec<int, 1>>(&number)), nullptr);
    EXPECT_EQ((boost::any_cast<Vec<int, 1>>(number)[0]), 7);
    input->setType(256);
    EXPECT_NE((boost::any_cast<Vec<int, 1>>(&number)), nullptr);

    const std::size_t before = commands.size();
    input->setValue(boost::any(1.0));
    input->setValue(boost::any());
    EXPECT_EQ(commands.size(), before) << "unsupported values change nothing";
    // Since the two unsupported values added no command, the last one is still setType(256), and
    // undoing it brings back 1024.
    undoLast();
    EXPECT_EQ(input->getType(), 1024u);
}

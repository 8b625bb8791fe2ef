/*
 * Drives EntryInputController through a series of edits on a graph input and checks the values,
 * the signals and the recorded command names. The edits build on one another and the signal
 * counters are never reset, so a step added in the middle shifts the expectations after it.
 */
#include "ParamsTestSupport.h"

#include "qlm/content/ParamInput.h"
#include "qlm/control/controllers/InputController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ParamsTest;

TEST_F(ParamsTest, EntryInputEditsAndSignals)
{
    edit([&](Zelk::Data::ModificationContext& context) {
        // Two inputs are needed so that the controlled one, at index 1, has a neighbour whose name
        // it can clash with.
        for (const char* identifier : {"source", "mask"}) {
            auto* input = new ParamInput;
            input->identifier.setValueWithoutHistory(identifier);
            input->isConnectable.setValueWithoutHistory(true);
            input->type.setValueWithoutHistory(1);
            graph->paraminputs.pushBack(context, input);
        }
    });
    // Drops what the setup recorded, because the names are checked by position further down.
    commands.clear();
    auto* mask = static_cast<ParamInput*>(graph->paraminputs.at(1));
    EntryInputController controller(mask);
    QStringList told;
    int changed = 0;
    int types = 0;
    controller.identifierChanged.connect([&](const QString& identifier) { told.append(identifier); });
    controller.labelChanged.connect([&](const QString& label) { told.append(QStringLiteral("label:") + label); });
    controller.changed.connect([&] { ++changed; });
    controller.typeChanged.connect([&] { ++types; });

    // Setting its own name again keeps it and still signals, whereas the neighbour's name gets a
    // suffix. The unchanged, empty label signals too.
    controller.setIdentifier(QStringLiteral("mask"));
    controller.setIdentifier(QStringLiteral("source"));
    controller.setLabel(controller.getLabel());
    EXPECT_EQ(told, (QStringList{QStringLiteral("mask"), QStringLiteral("source_1"), QStringLiteral("label:")}));
    EXPECT_EQ(changed, 3);

    controller.setGroup(QStringLiteral("Masks"));
    controller.setVisibleIfCondition(QStringLiteral("false"));
    controller.setType(2);
    // Skips the two renames; the empty name belongs to the visibility condition.
    EXPECT_EQ(commandNames().mid(2), (QStringList{QStringLiteral("Debug: set label of input"),
                                                  QStringLiteral("Debug: set group of param Input"), QString(),
                                                  QStringLiteral("Debug: set type of entry")}));
    EXPECT_EQ(told.size(), 3) << "the group has no signal of its own";
    EXPECT_EQ(types, 1);
    EXPECT_EQ(controller.getType(), 2u);
    EXPECT_EQ(controller.getGroup(), QStringLiteral("Masks"));

    controller.setIdentifier(QString());
    EXPECT_EQ(controller.getIdentifier(), QString()) << "an empty identifier is stored as it is";
    EXPECT_NE(controller.getUsagesController(), nullptr);
}

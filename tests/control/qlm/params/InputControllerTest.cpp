/*
 * Exercises graph inputs through their controllers: entry inputs, which are connectable, tweak
 * inputs, which carry a default value and a widget, and the list controller that splits one shared
 * input list into these two kinds. Edits are made through a controller or straight on the data
 * with edit(), and the tests then compare the data, the signals gathered so far and the names of
 * the recorded commands. Positions given to or told by the list controller count inputs of one
 * kind, not places in the shared list.
 */
#include "ParamsTestSupport.h"

#include "package/content/values/ParamInput.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/parameters/InputController.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ParamsTest;

TEST_F(ParamsTest, EntryInputEditsAndSignals)
{
    edit([&](Zelk::Data::ModificationContext& context) {
        for (const char* identifier : {"source", "mask"}) {
            auto* input = new ParamInput;
            // The new input is filled without history before it joins the list, so the setup
            // leaves no separate step for each field.
            input->identifier.setValueWithoutHistory(identifier);
            input->isConnectable.setValueWithoutHistory(true);
            input->type.setValueWithoutHistory(1);
            graph->paraminputs.pushBack(context, input);
        }
    });
    // Drops the commands of the setup, so that the indices into commandNames() below start at the
    // controller's first edit.
    commands.clear();
    auto* mask = static_cast<ParamInput*>(graph->paraminputs.at(1));
    EntryInputController controller(mask);
    // Identifiers and labels go into one list, which also checks the order of the two signals.
    QStringList told;
    int changed = 0;
    int types = 0;
    controller.identifierChanged.connect([&](const QString& identifier) { told.append(identifier); });
    controller.labelChanged.connect([&](const QString& label) { told.append(QStringLiteral("label:") + label); });
    controller.changed.connect([&] { ++changed; });
    controller.typeChanged.connect([&] { ++types; });

    // The input already bears the name "mask", and its own name does not count as taken, so it
    // stays "mask" and is still told. "source" belongs to the first input and becomes "source_1".
    // The label is set to the empty text it already has and is told too, which makes three changes
    // from three edits.
    controller.setIdentifier(QStringLiteral("mask"));
    controller.setIdentifier(QStringLiteral("source"));
    controller.setLabel(controller.getLabel());
    EXPECT_EQ(told, (QStringList{QStringLiteral("mask"), QStringLiteral("source_1"), QStringLiteral("label:")}));
    EXPECT_EQ(changed, 3);

    controller.setGroup(QStringLiteral("Masks"));
    controller.setVisibleIfCondition(QStringLiteral("false"));
    controller.setType(2);
    // mid(2) skips the two identifier commands. The empty name in the third place belongs to the
    // visibility condition, whose command has no text.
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

namespace {

// Lists the options as "name=value" in their stored order, so the expectations below check order
// and content together.
QStringList widgetOptions(const ParamInput& input)
{
    QStringList options;
    for (const Zelk::Data::BaseObject* child : input.defaultWidget.options) {
        const auto* option = static_cast<const Option*>(child);
        options.append(QString::fromStdString(option->name.value() + "=" + option->value.value()));
    }
    return options;
}

// The "urls" fixture with graph inputs added by the test.
class InputsTest : public ParamsTest
{
protected:
    // Appends a graph input to the graph's list as one recorded edit.
    ParamInput* addInput(const char* identifier, unsigned int type, bool connectable, unsigned int uid)
    {
        ParamInput* added = nullptr;
        edit([&](Zelk::Data::ModificationContext& context) {
            auto* input = new ParamInput;
            input->identifier.setValueWithoutHistory(identifier);
            // The uid is taken as given and not checked against the list; a test that looks inputs
            // up by uid must hand in distinct ones.
            input->uid.setValueWithoutHistory(uid);
            input->type.setValueWithoutHistory(type);
            input->isConnectable.setValueWithoutHistory(connectable);
            graph->paraminputs.pushBack(context, input);
            added = input;
        });
        return added;
    }
};

TEST_F(InputsTest, TweakInputWidgetPropertiesAndDropDownItems)
{
    ParamInput* input = addInput("scale", 0x100, false, 900);
    TweakInputController tweak(input);
    // The first row below expects max before min although min is written first here: the options
    // follow the order of the keys, not of this initializer.
    tweak.setGuiProperties({{"min", QStringLiteral("0")}, {"max", QStringLiteral("1")}});
    // Keys are applied in their order. Each row applies to what the rows before it left.
    struct GuiRow
    {
        GraphInputCopy::GuiProperties properties;
        std::string widget;
        QStringList options;
    };
    // "editorID" sets the widget's name and never shows up among the options; each other key
    // becomes an option. Keys that a row does not mention stay as they are, a known key gets its
    // new value in place, and removing a key that is absent changes nothing but still returns
    // true.
    const GuiRow guiRows[] = {
        {{{"editorID", QStringLiteral("slider")}, {"step", QStringLiteral("0.1")}}, "slider", {"max=1", "min=0", "step=0.1"}},
        {{{"max", QString()}}, "slider", {"min=0", "step=0.1"}}, // an empty value removes
        {{{"absent", QString()}}, "slider", {"min=0", "step=0.1"}},
        {{{"min", QStringLiteral("0.5")}}, "slider", {"min=0.5", "step=0.1"}},
    };
    for (const GuiRow& row : guiRows) {
        EXPECT_TRUE(tweak.setGuiProperties(row.properties));
        EXPECT_EQ(input->defaultWidget.name.value(), row.widget);
        EXPECT_EQ(widgetOptions(*input), row.options);
    }
    EXPECT_TRUE(commandNames().contains(QString())) << "tweak edits have no command text";

    struct DropDownRow
    {
        const char* widget;
        const char* parameters; // null: no "parameters" option
        std::vector<std::pair<int, std::string>> items;
    };
    // The text is cut at each ';'. The first field is skipped, and the rest is read as pairs of a
    // number and a label. In "x;a;One;2;Two;" the pair a/One is dropped because "a" is no number,
    // and reading goes on with 2/Two. The last row has a valid text but gives no items, as its
    // widget is not a drop-down list.
    const DropDownRow dropDownRows[] = {
        {"dropdownlist", "x;1;One;2;Two;", {{1, "One"}, {2, "Two"}}},
        {"dropdownlist", "x;a;One;2;Two;", {{2, "Two"}}},
        {"dropdownlist", "0;1;One;2;Two", {{1, "One"}, {2, "Two"}}}, // no ';' after the last field
        {"dropdownlist", "0;1;One;2", {{1, "One"}}},                  // a pair cut short
        {"dropdownlist", nullptr, {}},
        {"slider", "x;1;One;", {}},
    };
    for (const DropDownRow& row : dropDownRows) {
        // All rows share one tweak input. A null text is passed as an empty value, which removes
        // the option left by the row before.
        tweak.setGuiProperties({{"editorID", QString::fromLatin1(row.widget)},
                                {"parameters", row.parameters ? QString::fromLatin1(row.parameters) : QString()}});
        EXPECT_EQ(tweak.getDropDownListItems(), row.items) << row.widget << " " << (row.parameters ? row.parameters : "-");
        EXPECT_EQ(tweak.getDropDownListItemCount(), row.items.size());
    }
}

TEST_F(InputsTest, TweakInputRebuiltFromAParameterDescription)
{
    ParamInput* input = addInput("tint", 0x800, false, 901);
    TweakInputController tweak(input);
    tweak.setGuiProperties({{"old", QStringLiteral("x")}});
    // Every row rebuilds from a description named "tint". The input's own identifier
    // counts: while the input bears that name, it comes back numbered.
    struct Row
    {
        unsigned int descriptionType;
        boost::any defaultValue;
        unsigned int inputTypeAfter;
        std::string identifierAfter;
    };
    // The rows build on each other. The input starts as "tint", so the first row makes it
    // "tint_1"; that frees "tint" for the second row, and in the third the name is borne again and
    // gets its number back. The type goes from 0x800 to 0x100 in the second row.
    const Row rows[] = {
        {0x903, Zelk::Data::Vec<float, 4>{{1, 0, 0, 1}}, 0x800, "tint_1"},
        {0x102, Zelk::Data::Vec<float, 1>{{0.25f}}, 0x100, "tint"},
        {0x100, Zelk::Data::Vec<float, 1>{{0.5f}}, 0x100, "tint_1"}, // any other type leaves the input's type
    };
    for (const Row& row : rows) {
        // Label and default value come in through describe(); the help text and the widget
        // properties are set by hand on top of it.
        auto description = describe("tint", row.descriptionType, row.defaultValue);
        description->helpText = "How much";
        description->guiProperties = {{"editorID", QStringLiteral("color")}, {"min", QStringLiteral("0")}, {"empty", QString()}};
        tweak.setTweakFromParameterDesc(*description);
        EXPECT_EQ(tweak.getType(), row.inputTypeAfter) << row.identifierAfter;
        EXPECT_EQ(tweak.getIdentifierStdString(), row.identifierAfter);
        EXPECT_EQ(tweak.getLabel(), QStringLiteral("tint label"));
        EXPECT_EQ(tweak.getDescription(), QStringLiteral("How much"));
        EXPECT_EQ(input->defaultWidget.name.value(), "color");
        EXPECT_EQ(widgetOptions(*input), QStringList{QStringLiteral("min=0")}) << "old options go, empty values are not added";
    }
    // boost::any has no comparison of its own, so both sides are turned into variants first. The
    // value is that of the last row.
    EXPECT_EQ(anyToVariant(tweak.getDefaultValue()), anyToVariant(Zelk::Data::Vec<float, 1>{{0.5f}}));

    // The record round trip: copied out, changed, written back in one command.
    GraphInputCopy record = tweak.getParamInputStruct();
    // The copy joins the widget's name, under the key "editorID", and the options in one map, the
    // same form that setGuiProperties takes.
    EXPECT_EQ(record.guiProperties, (GraphInputCopy::GuiProperties{{"editorID", QStringLiteral("color")},
                                                                     {"min", QStringLiteral("0")}}));
    record.identifier = QStringLiteral("renamed");
    record.guiProperties = {{"editorID", QStringLiteral("slider")}, {"max", QStringLiteral("2")}};
    commands.clear();
    tweak.setTweakFromParamInputStruct(record);
    // Name, widget and options must share one command, as the single undo below has to bring the
    // old widget and its options back together.
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(tweak.getIdentifier(), QStringLiteral("renamed"));
    // Writing a record back replaces the whole set of options: "min" is not in the record and
    // goes. setGuiProperties, in contrast, leaves the keys it is not given.
    EXPECT_EQ(widgetOptions(*input), QStringList{QStringLiteral("max=2")});
    undoLast();
    EXPECT_EQ(input->defaultWidget.name.value(), "color");
    EXPECT_EQ(widgetOptions(*input), QStringList{QStringLiteral("min=0")});
}

TEST_F(InputsTest, TweakInputDefaultValueSignals)
{
    ParamInput* input = addInput("amount", 0x100, false, 902);
    TweakInputController tweak(input);
    std::vector<QString> told;
    int plainSignals = 0;
    // Values are gathered as text, since a boost::any can not be compared directly.
    tweak.tweakDefaultValueChanged.connect(
        [&told](const boost::any& value) { told.push_back(variantToString(anyToVariant(value))); });
    tweak.defaultValueChanged.connect([&plainSignals] { ++plainSignals; });

    EXPECT_TRUE(tweak.setDefaultValue(Zelk::Data::Vec<float, 1>{{0.75f}}));
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("0.75")});
    // Takes the value away on the data itself, past the controller. The plain signal fires for
    // this as it did for the set before, hence two in all, while the signal that carries a value
    // stays silent.
    edit([input](Zelk::Data::ModificationContext& context) { input->defaultValue.setValue(context, nullptr); });
    EXPECT_EQ(told.size(), 1u) << "a removal alone is no new default value";
    EXPECT_EQ(plainSignals, 2);

    // The type alone changes: a stored value of another kind then reads empty.
    tweak.setDefaultValue(Zelk::Data::Vec<float, 1>{{0.5f}});
    tweak.setType(0x4000);
    EXPECT_EQ(tweak.getType(), 0x4000u);
    EXPECT_TRUE(tweak.getDefaultValue().empty());
    // The stored object is still there: the empty answer comes from reading it by the new type,
    // not from deleting it.
    EXPECT_NE(input->defaultValue.value(), nullptr);
}

TEST_F(InputsTest, InputsControllerSplitsKindsAndFollowsTheList)
{
    // E0 T0 E1 X T1 E2: X, a colour value, gets no controller.
    const std::vector<std::tuple<const char*, unsigned int, bool>> inputs = {
        {"E0", 1, true}, {"T0", 0x100, false}, {"E1", 2, true}, {"X", 1, false}, {"T1", 0x4000, false}, {"E2", 1, true}};
    // The uids run on from 910 in list order, so E1 has 912 and X has 913. The lookups by uid
    // below rest on this.
    unsigned int uid = 910;
    for (const auto& [identifier, type, connectable] : inputs)
        addInput(identifier, type, connectable, uid++);
    const InputsController::ListBox list(&graph->paraminputs);
    QSharedPointer<InputsController> controller = InputsController::sGetController(list);
    // While a holder is alive, asking again for the same list gives the same controller and not a
    // second one.
    EXPECT_EQ(InputsController::sGetController(list), controller);
    // Captures the controller variable by reference and reads it on each call, so the result shows
    // the state after the latest edit.
    const auto entries = [&] {
        QStringList names;
        for (unsigned int i = 0; i < controller->getEntryInputCount(); ++i)
            names.append(controller->getEntryInputAt(i)->getIdentifier());
        return names.join(' ');
    };
    const auto tweaks = [&] {
        QStringList names;
        for (unsigned int i = 0; i < controller->getTweakInputCount(); ++i)
            names.append(controller->getTweakInputAt(i)->getIdentifier());
        return names.join(' ');
    };
    EXPECT_EQ(entries(), QStringLiteral("E0 E1 E2"));
    EXPECT_EQ(tweaks(), QStringLiteral("T0 T1"));
    EXPECT_EQ(controller->getEntryInputByUid(912), controller->getEntryInputAt(1));
    EXPECT_EQ(controller->getTweakInputByIdentifierString("T1"), controller->getTweakInputAt(1));
    // E0 is in the list, but the lookup for tweak inputs looks among its own kind only.
    EXPECT_EQ(controller->getTweakInputByIdentifier(QStringLiteral("E0")), nullptr);
    EXPECT_EQ(controller->getEntryInputByUid(913), nullptr) << "X has no controller";

    QStringList events;
    const auto moved = [&events](char kind) {
        // The kind is captured by value because it is a parameter of the outer lambda and is gone
        // by the time a signal arrives. A move of entry input 0 to 2 is written as "e0>2".
        return [&events, kind](unsigned int from, unsigned int to) {
            events.append(QStringLiteral("%1%2>%3").arg(kind).arg(from).arg(to));
        };
    };
    const auto changedAt = [&events](const char* what) {
        return [&events, what](unsigned int at) { events.append(QString::fromLatin1(what) + QString::number(at)); };
    };
    controller->entryInputMoved.connect(moved('e'));
    controller->tweakInputMoved.connect(moved('t'));
    controller->entryInputInserted.connect(changedAt("e+"));
    controller->entryInputRemoved.connect(changedAt("e-"));
    controller->tweakInputInserted.connect(changedAt("t+"));
    controller->tweakInputRemoved.connect(changedAt("t-"));
    controller->inputsChanged.connect([&events] { events.append(QStringLiteral("changed")); });

    struct MoveRow
    {
        char kind;
        unsigned int from;
        unsigned int to;
        QString entriesAfter;
        QString tweaksAfter;
        QStringList events;
    };
    // In the first row E0 has to pass T0, E1, X, T1 and E2 in the shared list, yet this is told as
    // one move from 0 to 2 among the entry inputs, and no tweak signal is sent since T0 and T1
    // keep their order. Moving to the same position tells nothing.
    const MoveRow moves[] = {
        {'e', 0, 2, "E1 E2 E0", "T0 T1", {"e0>2", "changed"}},
        {'e', 2, 0, "E2 E0 E1", "T0 T1", {"e2>0", "changed"}},
        {'t', 0, 1, "E0 E1 E2", "T1 T0", {"t0>1", "changed"}},
        {'t', 1, 1, "E0 E1 E2", "T0 T1", {}},
    };
    for (const MoveRow& row : moves) {
        // Clearing here also drops the signals that the undo of the row before has sent.
        events.clear();
        commands.clear();
        if (row.kind == 'e')
            controller->moveEntryInput(row.from, row.to);
        else
            controller->moveTweakInput(row.from, row.to);
        EXPECT_EQ(entries(), row.entriesAfter) << row.kind << row.from << row.to;
        EXPECT_EQ(tweaks(), row.tweaksAfter) << row.kind << row.from << row.to;
        EXPECT_EQ(events, row.events) << row.kind << row.from << row.to;
        // A move that records no command must not be undone: undoLast() would then take back an
        // earlier edit, such as the setup of the list.
        if (!commands.empty())
            undoLast();
        EXPECT_EQ(entries(), QStringLiteral("E0 E1 E2"));
        EXPECT_EQ(tweaks(), QStringLiteral("T0 T1"));
    }

    // Moves made on the list itself: past inputs of the other kind only, or of an input
    // without controller, change no position.
    events.clear();
    // E0 passes only T0, so its position among the entry inputs stays 0 and the move is told as
    // "e0>0". The list is then T0 E0 E1 X T1 E2, and moving X from 3 to 1 passes only entry
    // inputs, which gives a bare "changed".
    edit([this](Zelk::Data::ModificationContext& context) { graph->paraminputs.move(context, 0, 1); });
    edit([this](Zelk::Data::ModificationContext& context) { graph->paraminputs.move(context, 3, 1); });
    EXPECT_EQ(events, (QStringList{"e0>0", "changed", "changed"}));

    // New tweak inputs: names made unique, inserted after the last tweak input.
    events.clear();
    commands.clear();
    // An empty name stands for "input", and the second one is numbered because the first has taken
    // it.
    TweakInputController* first = controller->addTweakInput(0x100, QString());
    TweakInputController* second = controller->addTweakInput(0x100, QString());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getIdentifier(), QStringLiteral("input"));
    EXPECT_EQ(second->getIdentifier(), QStringLiteral("input_1"));
    controller->addTweakInput(0x10, QStringLiteral("gain_3"));
    // A name that already ends in a number is counted on from there: "gain_3" becomes "gain_4",
    // not "gain_3_1".
    EXPECT_EQ(controller->addTweakInput(0x10, QStringLiteral("gain_3"))->getIdentifier(), QStringLiteral("gain_4"));
    EXPECT_EQ(controller->addTweakInput(0x1, QStringLiteral("colour")), nullptr) << "a colour value makes no tweak input";
    // Two tweak inputs were there, so the four new ones land at 2 to 5. The colour input gets no
    // controller but does join the list, which accounts for the lone "changed" at the end and for
    // the size of 6 + 5 = 11.
    EXPECT_EQ(events, (QStringList{"t+2", "changed", "t+3", "changed", "t+4", "changed", "t+5", "changed", "changed"}));
    EXPECT_EQ(commandNames().first(), QStringLiteral("Add Input Tweak"));
    EXPECT_EQ(graph->paraminputs.size(), 11u);

    events.clear();
    // T0 goes from position 0, and the undo puts it back there. Fetch the controller again after
    // such a step, as the earlier pointer does not stand for the restored input.
    controller->removeTweakInput(controller->getTweakInputAt(0));
    EXPECT_EQ(events, (QStringList{"t-0", "changed"}));
    EXPECT_EQ(commandNames().last(), QStringLiteral("Remove Input Tweak"));
    undoLast();
    EXPECT_EQ(controller->getTweakInputAt(0)->getIdentifier(), QStringLiteral("T0")) << "undo brings a new controller";

    // The controller dies with its last holder; a later lookup builds a fresh one.
    controller.reset();
    QSharedPointer<InputsController> fresh = InputsController::sGetController(list);
    // Six are T0, T1 and the four added above; the fresh controller leaves out the colour input
    // just as the first did.
    EXPECT_EQ(fresh->getTweakInputCount(), 6u);
}

} // namespace

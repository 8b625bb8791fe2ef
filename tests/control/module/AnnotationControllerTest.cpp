/*
 * Checks how the module graph's annotations are read, created and removed through controllers, how
 * ranges limit an exposed parameter, and how the input listener reports changes. An annotation
 * controller can exist without a stored annotation and then answers with the default; setting
 * another value creates the annotation, and setting the default again deletes it. Range
 * controllers follow the same idea and are shared with the ranged value controller of an exposed
 * node, which corrects value and soft range together. The tests work on both sides, the stored
 * graph and its controller, and compare them.
 */
#include "ModuleControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphIOListener.h"
#include "control/module/ModuleParametersController.h"
#include "control/module/ModuleRangedValueController.h"
#include "control/module/OperandValues.h"

#include <limits>

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;
using namespace ModuleControlTest;
using Zelk::Data::ModificationContext;
using Zelk::Module::Type;
using Zelk::Module::Value;
using Zelk::Module::ValueRange;

namespace {

class AnnotationControllerTest : public ModuleControlFixture
{
protected:
    void SetUp() override
    {
        ModuleControlFixture::SetUp();
        chain = addChainGraph();
        graph = controller("chain");
    }

    QStringList stepNames()
    {
        QStringList result;
        for (const Step& step : takeSteps())
            result.append(step.name);
        return result;
    }

    // The stored graph and, below, the controller that stands for it. Tests change one and look at
    // the other to see that both agree.
    MDLGraph* chain = nullptr;
    ModuleGraphController* graph = nullptr;
};

TEST_F(AnnotationControllerTest, AbsentAnnotationsStandForTheirDefault)
{
    const auto list = graph->getAnnotations();
    EXPECT_EQ(list->getDescription(), QString());
    // Asking for the author yields a controller although nothing is stored. It is kept, so later
    // requests and the lookup by name return the same object and its signal connections stay
    // useful.
    const auto author = list->author();
    EXPECT_EQ(list->findController("author"), author);
    EXPECT_EQ(list->author(), author);
    EXPECT_FALSE(author->hasAnnotation());
    EXPECT_TRUE(author->setValue(Value(std::string()))); // the default: nothing recorded
    EXPECT_TRUE(takeSteps().empty());

    int signalCount = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(author.get(), &ModuleAnnotationController::signalValueChanged, &scope, [&signalCount] { ++signalCount; });
    EXPECT_TRUE(author->setValue(Value(std::string("Vornik"))));
    EXPECT_TRUE(author->hasAnnotation());
    EXPECT_EQ(author->getValue().get<std::string>(), "Vornik");
    EXPECT_TRUE(author->setValue(Value(std::string("Vornik")))); // unchanged: nothing recorded
    EXPECT_TRUE(author->setValue(Value(std::string("Zelk"))));
    EXPECT_TRUE(author->setValue(Value(std::string()))); // back to the default removes it
    EXPECT_FALSE(author->hasAnnotation());
    EXPECT_FALSE(author->setValue(Value(3))); // another type is refused, nothing recorded
    // A lower limit: creating, changing and removing must each be announced, but further signals
    // are allowed.
    EXPECT_GE(signalCount, 3);

    std::vector<Step> recorded = takeSteps();
    // Of the calls above, three changed something: create with "Vornik", change to "Zelk", remove
    // by the empty text. The unchanged value, the default on an absent annotation and the refused
    // integer left no step.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Edit Module annotation"));
    EXPECT_EQ(recorded[0].names(), (QStringList{"Create new anno"}));
    EXPECT_EQ(recorded[1].names(), (QStringList{"Change Module node value"}));
    EXPECT_EQ(recorded[2].name, QStringLiteral("Remove Module annotation"));
    // Steps are undone newest first, since an older step expects the state it left behind: "Zelk"
    // must be back before the change to it can be reverted.
    recorded[2].undo();
    EXPECT_EQ(author->getValue().get<std::string>(), "Zelk");
    recorded[1].undo();
    recorded[0].undo();
    EXPECT_FALSE(author->hasAnnotation());
    EXPECT_TRUE(chain->annotations.empty());
    // Repeats the creation alone, so the value is that of the first step and not the later "Zelk".
    recorded[0].redo();
    EXPECT_EQ(author->getValue().get<std::string>(), "Vornik");
}

TEST_F(AnnotationControllerTest, ListControllersAndRangeAnnotations)
{
    // An annotation list read at construction: typed annotations get controllers, the range
    // names range controllers, an annotation without a typed operand none.

    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [this](ModificationContext& context) {
            // The annotation is filled while it is still outside the graph, so its path and
            // operand need no history of their own; only the final append goes through the
            // context.
            const auto add = [&](const std::string& path, MDLOperandBase* operand) {
                auto* annotation = new MDLAnnotation();
                annotation->mdlPath.setValueWithoutHistory(path);
                if (operand)
                    annotation->operands.pushBackWithoutHistory(operand);
                chain->annotations.pushBack(context, annotation);
            };
            add("author", makeOperandValue("", Value(std::string("Vornik")), false, false));
            // The bounds are stored in falling order on purpose: the range read below must come
            // out as 2 to 5.
            add("soft_range", makeOperandValue("", Value(std::array<float, 2>{5.0f, 2.0f}), false, false));
            add("display_name", makeOperandValue("", Value(std::string("Chain")), false, false));
            add("description::", makeOperandValue("", Value(std::string("Named with a scope end")), false, false));
            add("in_group", makeOperandValue("", Value(std::string("/a//b/")), false, false));
            add("empty", nullptr);
            return true;
        },
        QStringLiteral("test edit"), QString());
    // Built after the edit, so it has to read what is already stored instead of being told by
    // change messages.
    ModuleAnnotationListController list(ModuleAnnotationListController::ListBox(&chain->annotations));
    EXPECT_NE(list.findController("author"), nullptr);
    // The lookup finds "description::" under the plain name, so the scope end is left out of the
    // controller's key.
    EXPECT_NE(list.findController("description"), nullptr);
    EXPECT_EQ(list.findController("empty"), nullptr);
    EXPECT_TRUE(list.hasRangeController(true));
    EXPECT_FALSE(list.hasRangeController(false));
    EXPECT_EQ(list.getDisplayName(), QStringLiteral("Chain"));
    // Splitting "/a//b/" at the slashes gives empty pieces at both ends and in the middle; these
    // are dropped, which leaves a and b.
    EXPECT_EQ(list.getGroupPath(), (std::vector<std::string>{"a", "b"}));

    // In this class true stands for the soft range and false for the hard one. The two-float type
    // describes the pair of bounds, not one bound.
    const auto soft = list.getRangeController(true, Type(Zelk::Module::KindFloat2));
    EXPECT_EQ(soft->getRange(), ValueRange(Value(2.0f), Value(5.0f)));
    std::vector<bool> added;
    QObject::connect(&list, &ModuleAnnotationListController::signalRangeAdded, [&added](bool isSoft) { added.push_back(isSoft); });
    const auto hard = list.getRangeController(false, Type(Zelk::Module::KindFloat2));
    // The second request must return the existing controller without another signal, so added
    // holds a single false.
    list.getRangeController(false, Type(Zelk::Module::KindFloat2));
    EXPECT_EQ(added, (std::vector<bool>{false}));
    EXPECT_EQ(hard->getBoundType().kind, Zelk::Module::KindFloat);
    // An absent range reads as unlimited. The lower end is lowest(), because min() of a float is
    // the smallest positive normal number and would shut out zero and negatives.
    EXPECT_EQ(hard->getRange(), ValueRange(Value(std::numeric_limits<float>::lowest()), Value(std::numeric_limits<float>::max())));
    hard->setRange(ValueRange(Value(-1.0f), Value(1.0f)));
    EXPECT_TRUE(hard->hasAnnotation());
    EXPECT_EQ(hard->getRange(), ValueRange(Value(-1.0f), Value(1.0f)));

    Zelk::Module::Annotations annotations;
    // Filled in beforehand to show that the call also erases entries for which the list has no
    // annotation.
    annotations.entries["description"] = "replaced";
    list.fillPropertyAnnotations(annotations);
    EXPECT_EQ(annotations.entries["displayName"], "Chain");
    // The group is passed on as it was stored, with all its slashes, unlike the split path checked
    // above.
    EXPECT_EQ(annotations.entries["group"], "/a//b/");
    // The "description::" entry is not the "description" annotation: it reads as absent.
    EXPECT_EQ(annotations.entries.count("description"), 0u);
    // Index 0 holds the hard minimum and index 3 the soft maximum, here -1 and 5.
    EXPECT_EQ(annotations.values[0], Value(-1.0f));
    EXPECT_EQ(annotations.values[3], Value(5.0f));
}

TEST_F(AnnotationControllerTest, ExposedNodeKeepsItsParameterInsideItsRanges)
{
    ModuleNodeController* b = nodeController(graph, 20);
    // A ranged value controller exists only once the node is exposed as a graph input, so null is
    // a regular answer before that.
    EXPECT_EQ(b->getRangedValueController(), nullptr);
    b->setIsGraphInput(true);
    const auto ranged = b->getRangedValueController();
    ASSERT_NE(ranged, nullptr);
    const auto entry = graph->getGraphInputEntry(b);
    ASSERT_NE(entry, nullptr);
    const auto roughness = b->getParametersController()->getParameterController(0);
    ASSERT_EQ(roughness->getName(), "roughness");
    // Without range annotations a check reports the missing hard range; nothing is written.
    EXPECT_TRUE(ranged->getRangeStatus() & Zelk::Module::RangeCheck::hardRangeMissing);
    takeSteps();

    std::vector<bool> rangeSignals;
    const QObject scope; // the connections end with the test
    QObject::connect(ranged.get(), &ModuleRangedValueController::signalRangeValueChanged, &scope,
                     [&rangeSignals](bool isSoft) { rangeSignals.push_back(isSoft); });
    // The hard range is written before the soft one, so that 0.1 to 0.2 already has 0 to 0.5 to
    // lie in.
    entry->annotations->getRangeController(false, Type(Zelk::Module::KindFloat2))
        ->setRange(ValueRange(Value(0.0f), Value(0.5f)));
    entry->annotations->getRangeController(true, Type(Zelk::Module::KindFloat2))
        ->setRange(ValueRange(Value(0.1f), Value(0.2f)));
    EXPECT_FALSE(rangeSignals.empty());

    // A value above the hard maximum is clamped to it, and the soft range widened up to it.
    ASSERT_TRUE(roughness->setValue(Value(0.9f), false));
    EXPECT_FLOAT_EQ(roughness->getValue().get<float>(), 0.5f);
    EXPECT_FALSE(roughness->getIsDefaultValue());
    // The lookup returns the common annotation controller type, so the range has to be reached
    // through a cast.
    const auto soft = std::dynamic_pointer_cast<ModuleRangeAnnotationController>(entry->annotations->findController("soft_range"));
    EXPECT_EQ(soft->getRange(), ValueRange(Value(0.1f), Value(0.5f)));
    // Zero means that no flag is left: both ranges exist and the corrected value fits them.
    EXPECT_EQ(ranged->getRangeStatus(), 0);
}

// Puts the listener's signals into one text list, so the order across different signals is checked
// as well as their arguments. On an insertion the top priority signal comes first, then the plain
// one, then the list signal; other changes send their own signal followed by the list signal.
TEST_F(AnnotationControllerTest, GraphInputListenerMirrorsTheInputs)
{
    const ModuleGraphIOListener& inputs = graph->getInputsListener();
    std::vector<std::string> events;
    const QObject scope; // the connections end with the test
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIOAddedTopPriority, &scope,
                     [&events](const ModuleGraphIOListener::GraphIO&, std::size_t pos) { events.push_back("top " + std::to_string(pos)); });
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIOAdded, &scope,
                     [&events](const ModuleGraphIOListener::GraphIO& io, std::size_t pos) {
                         events.push_back("added " + io.name + " " + std::to_string(pos));
                     });
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIORemoved, &scope,
                     [&events](const ModuleGraphIOListener::GraphIO& io, std::size_t pos) {
                         // The suffix appears if the entry still points at its node controller.
                         // The expected text has none, so the pointer must be cleared by the time
                         // a removal is announced.
                         events.push_back("removed " + io.name + " " + std::to_string(pos) + (io.nodeController ? " set" : ""));
                     });
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIOMoved, &scope,
                     [&events](const ModuleGraphIOListener::GraphIO& io, std::size_t from, std::size_t to) {
                         events.push_back("moved " + io.name + " " + std::to_string(from) + " " + std::to_string(to));
                     });
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIORenamed, &scope,
                     [&events](const ModuleGraphIOListener::GraphIO&, std::string old) { events.push_back("renamed " + old); });
    QObject::connect(&inputs, &ModuleGraphIOListener::graphIOListChanged, &scope, [&events] { events.push_back("list"); });

    // Both nodes expose a parameter called roughness. Node 10 comes first and gets the plain name,
    // so node 20 becomes "roughness_1".
    nodeController(graph, 10)->setIsGraphInput(true);
    nodeController(graph, 20)->setIsGraphInput(true);
    // The graph hands out its listener as const, and moving needs write access. Entry 0 goes to
    // position 1, so node 20's input is now in front.
    const_cast<ModuleGraphIOListener&>(inputs).moveGraphIO(0, 1);
    ASSERT_EQ(inputs.getGraphIOs().size(), 2u);
    EXPECT_EQ(inputs.getGraphIOs().front().name, "roughness_1");
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [this](ModificationContext& context) {
            // Renames the stored input directly, past the listener, which has to pick up the
            // change from the data. After the move, item 1 belongs to node 10.
            chain->inputs.itemAt(1)->identifier.setValue(context, "base");
            return true;
        },
        QStringLiteral("test edit"), QString());
    EXPECT_EQ(inputs.findGraphIO("base")->nodeController, nodeController(graph, 10));
    EXPECT_EQ(inputs.findGraphIOByNodeUid(20)->getIdentifier(), "roughness_1");
    // Node 10's entry now sits at index 1 under its new name, which explains "removed base 1" in
    // the expected events.
    nodeController(graph, 10)->setIsGraphInput(false);
    EXPECT_EQ(events, (std::vector<std::string>{"top 0", "added roughness 0", "list", "top 1", "added roughness_1 1", "list",
                                                "moved roughness 0 1", "list", "renamed roughness", "list",
                                                "removed base 1", "list"}));
}

} // namespace

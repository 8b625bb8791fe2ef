// Nodes instancing a compositing (QLM) graph: connectors following the bridging lists and
// the graph's outputs, MDL types per output kind, input types, the defaults taken from the
// graph in one undo step, and the answers without the graph.

#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/mdl/nodes/QLMInstanceDefaultsSync.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/module/UndoableModification.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/InputController.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "tests/control/mdl/MDLControlTestSupport.h"

#include <QStringList>

#include <algorithm>

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Names = std::vector<std::string>;
using ModuleControlTest::inputIdentifiers;
using ModuleControlTest::outputIdentifiers;
using Kind = MDLGraphNodeControllerQLMGraphInstance::OutputKind;

// The text that tells the node's own synchronisation step from the other steps on the stack. If it
// stopped matching the recorded text, the count of one in the defaults test would fail, but the
// check that no such step exists without the graph would go on passing.
const QString qlmSyncText = QStringLiteral("Synchronize QLM Graph instance input's default values");

// Each test names the MDL graph that holds the instance it needs. The helpers reach that instance
// from two sides: instance() gives the node controller, content() the stored data behind it, so a
// test can edit one side and read the result on the other.
class QLMGraphInstanceNodeControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        // A fatal failure here keeps googletest from running the test body, so the tests can rely
        // on the loaded controls.
        ASSERT_TRUE(loadControls(QStringLiteral("qlm_instances.qlm")));
    }

    MDLGraphNodeControllerQLMGraphInstance* instance(const std::string& graphName)
    {
        // The cast gives null when the node is of another kind, so tests assert the result before
        // using it. The 1 here and the position 0 in content() must lead to the same node, or the
        // two sides would describe different instances.
        return dynamic_cast<MDLGraphNodeControllerQLMGraphInstance*>(node(mdlController(graphName), 1));
    }
    MDLGraphNodeImplementationQLMInstance* content(const std::string& graphName) const
    {
        return graph(graphName)->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    }
    MDLParameter* qlmParameter(const std::string& graphName, const std::string& name) const
    {
        for (Zelk::Data::BaseObject* child : content(graphName)->qlmParameters)
            if (auto* parameter = static_cast<MDLParameter*>(child); parameter->name.value() == name)
                return parameter;
        return nullptr;
    }
    QStringList stepNames() const
    {
        QStringList names;
        for (const Step& step : steps())
            names.append(step.name);
        return names;
    }
    static void edit(const std::function<void(Zelk::Data::ModificationContext&)>& step)
    {
        // Everything done inside one call becomes a single undo step. The tests that count steps
        // depend on this: three calls of edit() are expected to leave three steps, even when the
        // controllers change further data in answer.
        Dyx::ModuleDataControl::modifyUndoable(step, QStringLiteral("edit"));
    }
    static Zelk::QLMData::Content::OutputBridging* bridging(unsigned int uid, const std::string& identifier)
    {
        // The fields are set without history because the object is not in the data tree yet. What
        // undo has to take back is the insertion, which the caller makes with its own context.
        auto* made = new Zelk::QLMData::Content::OutputBridging;
        made->uid.setValueWithoutHistory(uid);
        made->identifier.setValueWithoutHistory(identifier);
        return made;
    }
    // Both arguments are strings, so their order matters: first the connector's name on the node,
    // such as "$4", then the identifier of the graph input it stands for, such as "detail".
    static InputBridging* inputBridging(const std::string& local, const std::string& identifier)
    {
        auto* made = new InputBridging;
        made->localIdentifier.setValueWithoutHistory(local);
        made->identifier.setValueWithoutHistory(identifier);
        return made;
    }
    static std::string typeName(const MDLGraphNodeController::OutputType& output)
    {
        // A missing type becomes a readable text, so a comparison fails with a message instead of
        // dereferencing null.
        return output.type ? output.type->getName() : std::string("<none>");
    }
    static std::string typeName(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) { return type ? type->getName() : "<none>"; }
};

// Reads the value alternative of a parameter as text, whatever its kind.
template <class Value>
auto valueOf(const MDLParameter* parameter)
{
    // An absent parameter and a parameter holding another kind of value both give nullopt.
    // Comparing with a plain value therefore checks the kind as well: an expected empty string is
    // not met by a parameter that is missing or holds a float.
    const auto* value = parameter ? parameter->value.valueAs<Value>() : nullptr;
    return value ? std::optional(value->value()) : std::nullopt;
}

TEST_F(QLMGraphInstanceNodeControllerTest, ConnectorsAndTextsComeFromTheBridgingsAndTheGraph)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    Zelk::QLMDataControl::CompGraphController* layers = qi->getQLMGraphController();
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->getIdentifier(), QStringLiteral("layers"));
    EXPECT_EQ(qi->getReferencedGraphController(), layers);
    EXPECT_EQ(qi->getQLMGraphUrl(), "pkg:///layers");
    EXPECT_EQ(qi->getIdentifier(), QStringLiteral("layers"));
    EXPECT_EQ(qi->getLabel(), QStringLiteral("Layers"));
    EXPECT_EQ(qi->getDescription(), QStringLiteral("Stacked layers"));

    // "$uvw" first, then one input per input bridging; one output per output bridging.
    EXPECT_EQ(inputIdentifiers(*qi), (Names{"$uvw", "$1", "$2", "$3"}));
    EXPECT_EQ(qi->getInputConnectorByIdentifier("$uvw")->getLabel(), QStringLiteral("UVW"));
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "normal", "roughness", "height", "mixed", "caption"}));
    EXPECT_EQ(qi->getOutputConnectorByIdentifier("basecolor")->getLabel(), QStringLiteral("Base Color"));
    // The connector's uid is that of its output bridging, not its position; a bridging inserted
    // with uid 21 in a later test gives a connector with uid 21.
    EXPECT_EQ(qi->getOutputConnectorByIdentifier("basecolor")->getOutputUid(), 11u);

    // Bridging lookups both ways.
    EXPECT_EQ(qi->getBridgedIdentifier("$1"), "mask");
    EXPECT_EQ(qi->getLocalIdentifier("detail"), "$2");
    // An identifier without a bridging answers with an empty string, and the lookup of an empty
    // identifier below answers null, so neither counts as an error.
    EXPECT_EQ(qi->getLocalIdentifier("nothing"), "");
    ASSERT_TRUE(qi->getBridgedQLMEntryInput("$1"));
    EXPECT_EQ(qi->getBridgedQLMEntryInput("$1")->getIdentifier(), QStringLiteral("mask"));
    EXPECT_FALSE(qi->getBridgedQLMEntryInput("$3")); // bridged to an input the graph lacks
    EXPECT_FALSE(qi->getQLMEntryInput("scale")); // a tweak input, not an image input
    EXPECT_FALSE(qi->getQLMEntryInput(""));
    // Graph outputs are found by their identifier in the graph. "normal" is second both in the
    // graph and among the node's connectors.
    EXPECT_EQ(qi->getQLMOutput(QStringLiteral("normal")), layers->getOutputAt(1));

    // Input texts: the graph input's, else the connector's, else left as given.
    struct TextCase
    {
        std::string input;
        QString label;
        QString description;
    };
    // "$2" takes the text of the graph input "detail". "$uvw" has no graph input and falls back to
    // its connector's "UVW". "$3" is bridged to a missing input, so its connector gives "$3". For
    // these three the description is overwritten with an empty text, while "none" has neither
    // source and leaves both strings alone.
    for (const TextCase& c : std::vector<TextCase>{{"$1", "Mask", "Where it shows"},
                                                   {"$2", "detail", ""},
                                                   {"$uvw", "UVW", ""},
                                                   {"$3", "$3", ""},
                                                   {"none", "kept", "kept"}}) {
        // Both strings start with a marker, so a text left untouched can be told from one that was
        // set to empty.
        QString label = QStringLiteral("kept"), description = QStringLiteral("kept");
        qi->getInputGuiInfos(c.input, label, description);
        EXPECT_EQ(label, c.label) << c.input;
        EXPECT_EQ(description, c.description) << c.input;
    }
}

TEST_F(QLMGraphInstanceNodeControllerTest, OutputTypesFollowTheGraphOutputsKinds)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    const std::string textureReturn = Zelk::IRay::toDBName("::base::texture_return");
    struct Case
    {
        int position;
        Kind kind;
        std::string type;
        int gamma;
    };
    // Colour is also the answer when nothing better is known, so the kind alone does not identify
    // a colour output. Rows 0 and 5 share the kind, but row 0 has the type mdl::color with sRGB
    // gamma and row 5 the texture return type with linear gamma. Positions outside the six outputs
    // differ again, by having no gamma applied.
    const std::vector<Case> cases = {
        {0, Kind::Colour, "mdl::color", MDLGraphNodeControllerQLMGraphInstance::GammaSRGB}, // output node: colour
        {1, Kind::Normal, "mdl::float3", MDLGraphNodeControllerQLMGraphInstance::GammaLinear}, // usage "Normal"
        {2, Kind::Grey, "mdl::float", MDLGraphNodeControllerQLMGraphInstance::GammaLinear},
        {3, Kind::Value, "mdl::float", MDLGraphNodeControllerQLMGraphInstance::GammaLinear}, // no output node: own flags
        {4, Kind::Colour, textureReturn, MDLGraphNodeControllerQLMGraphInstance::GammaLinear}, // colour or grey
        {5, Kind::Colour, textureReturn, MDLGraphNodeControllerQLMGraphInstance::GammaLinear}, // a string
        {6, Kind::Colour, textureReturn, MDLGraphNodeControllerQLMGraphInstance::GammaNotApplied}, // past the outputs
        {-1, Kind::Colour, textureReturn, MDLGraphNodeControllerQLMGraphInstance::GammaNotApplied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qi->getOutputKind(c.position), c.kind) << c.position;
        EXPECT_EQ(typeName(qi->getOutputType(c.position)), c.type) << c.position;
        EXPECT_EQ(qi->getOutputColorSpaceMode(c.position, false), c.gamma) << c.position;
    }
    EXPECT_EQ(qi->getGraphOutputTypeDescriptor(3), (Zelk::QLMDataControl::ConnectorType{0, 0x100, {}}));
    // Position 9 lies beyond the six outputs and still gets a descriptor, so callers need no range
    // check of their own.
    EXPECT_EQ(qi->getGraphOutputTypeDescriptor(9), (Zelk::QLMDataControl::ConnectorType{2, 0, {}}));
    // The connector descriptors carry the same MDL type names.
    EXPECT_EQ(qi->getOutputTypeDescriptor("normal").name, "mdl::float3");
}

TEST_F(QLMGraphInstanceNodeControllerTest, InputsTakeOnlyTheirExpectedType)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    const auto texture = Zelk::IRay::MDLTypeTextureReference::create(Zelk::IRay::MDLTypeTextureReference::Shape2D);
    const auto uvwType = qi->getInputType("$uvw");
    ASSERT_TRUE(uvwType);
    EXPECT_EQ(uvwType->getName(), Zelk::IRay::toDBName("::base::texture_coordinate_info"));
    const auto bridged = qi->getExpectedInputType("$1");
    ASSERT_TRUE(bridged);
    EXPECT_EQ(bridged->getName(), texture->getName());
    // The modifier is checked apart from the name, since equal type names do not show whether the
    // input is uniform.
    EXPECT_EQ(bridged->getModifier(), Zelk::IRay::MDLTypeBase::Uniform);
    EXPECT_FALSE(qi->getExpectedInputType("$3")); // its graph input is missing
    EXPECT_FALSE(qi->getExpectedInputType("none"));

    // By connector position: "$uvw", "$1", "$2", "$3".
    struct Case
    {
        int input;
        std::shared_ptr<Zelk::IRay::MDLTypeBase> type;
        bool accepted;
    };
    // A null type is refused even where an input has an expected type. Position 3 is "$3", which
    // has no expected type because its graph input is missing, so it refuses even the texture that
    // "$1" and "$2" take. Positions 4 and -1 have no connector and refuse as well.
    const std::vector<Case> cases = {
        {0, uvwType, true},  {0, texture, false}, {0, nullptr, false}, {1, texture, true},
        {1, uvwType, false}, {1, nullptr, false}, {2, texture, true},  {3, texture, false},
        {4, texture, false}, {-1, texture, false}, {1, Zelk::IRay::MDLTypeColor::create(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qi->acceptsType(c.input, c.type), c.accepted) << c.input << " " << typeName(c.type);

    // "$uvw" only for a parameter named exactly so and holding a value.
    MDLGraphNodeControllerQLMGraphInstance* almost = instance("almost_uvw");
    ASSERT_TRUE(almost);
    EXPECT_EQ(inputIdentifiers(*almost), (Names{"$1"}));
    // Without the connector there is no type to ask for either, so "$uvw" answers null here
    // although the same call succeeds on "material".
    EXPECT_FALSE(almost->getInputType("$uvw"));
}

TEST_F(QLMGraphInstanceNodeControllerTest, DefaultsAreTakenFromTheGraphInOneUndoStep)
{
    ASSERT_TRUE(instance("material"));
    // The graph controller records steps of its own (its standard annotations); one is ours.
    std::vector<Step> recorded;
    for (const Step& step : takeSteps())
        if (step.name == qlmSyncText)
            recorded.push_back(step);
    // Four parameters change, yet exactly one step carries the text. With a step per parameter, a
    // single undo would leave the instance half synchronised.
    ASSERT_EQ(recorded.size(), 1u);

    using Float3 = Zelk::Data::Vec<float, 3>;
    using Int1 = Zelk::Data::Vec<int, 1>;
    using Float1 = Zelk::Data::Vec<float, 1>;
    // Run once after the synchronisation and again after the redo, so the redo must bring back the
    // same four values.
    const auto expectSynchronised = [this] {
        EXPECT_EQ(valueOf<ValueFloat3>(qlmParameter("material", "scale")), (Float3{{0.5f, 0.25f, 1.0f}}));
        EXPECT_EQ(valueOf<ValueInt1>(qlmParameter("material", "count")), (Int1{{7}})); // from an unsigned constant
        EXPECT_EQ(valueOf<ValueString>(qlmParameter("material", "title")), std::string()); // empty, copied too
        EXPECT_EQ(valueOf<ValueBool>(qlmParameter("material", "flip")), true);
    };
    expectSynchronised();
    // Taking a value from the graph leaves the default mark set. Parameters without that mark are
    // passed over, so clearing it here would shut the parameter out of later synchronisations.
    EXPECT_TRUE(qlmParameter("material", "scale")->isDefaultValue.value());
    // Kept: not marked default; only an image input of that name; no input; a lone float default.
    EXPECT_EQ(valueOf<ValueFloat1>(qlmParameter("material", "amount")), (Float1{{0.1f}}));
    EXPECT_EQ(valueOf<ValueFloat1>(qlmParameter("material", "mask")), (Float1{{0.3f}}));
    EXPECT_EQ(valueOf<ValueFloat1>(qlmParameter("material", "ghost")), (Float1{{0.2f}}));
    EXPECT_EQ(valueOf<ValueFloat1>(qlmParameter("material", "lone")), (Float1{{0.4f}}));

    // The values that come back differ from the synchronised ones for all four parameters, for
    // example "old" against an empty title, which shows that each was really written by the step.
    recorded[0].undo();
    EXPECT_EQ(valueOf<ValueFloat3>(qlmParameter("material", "scale")), (Float3{{1.0f, 1.0f, 1.0f}}));
    EXPECT_EQ(valueOf<ValueInt1>(qlmParameter("material", "count")), (Int1{{0}}));
    EXPECT_EQ(valueOf<ValueString>(qlmParameter("material", "title")), std::string("old"));
    EXPECT_EQ(valueOf<ValueBool>(qlmParameter("material", "flip")), false);
    recorded[0].redo();
    expectSynchronised();

    // Values already equal to the defaults record nothing on a later synchronisation.
    Zelk::QLMDataControl::CompGraphController* layers = instance("material")->getQLMGraphController();
    // This has to follow the redo: after the undo alone the stored values would differ from the
    // graph's defaults again. It asks only whether anything is out of date, without synchronising.
    EXPECT_FALSE(hasStaleQLMInstanceDefaults(*content("material"), *layers));
}

TEST_F(QLMGraphInstanceNodeControllerTest, ConnectorsFollowTheBridgingLists)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    MDLGraphNodeImplementationQLMInstance* implementation = content("material");
    // Drops what was recorded while the controls were loaded, so the steps taken further down are
    // those of the edits made in this test.
    commands.clear();
    const auto outputsChanged = countEmissions(qi, &MDLGraphNodeControllerQLMGraphInstance::signalOutputsChanged);

    // An inserted output bridging gets its connector at its own position; a removed one loses exactly its own.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->outputBridgings.insert(context, 1, bridging(21, "extra")); });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "extra", "normal", "roughness", "height", "mixed", "caption"}));
    EXPECT_EQ(qi->getOutputConnectorByIdentifier("extra")->getOutputUid(), 21u);
    // Erases positions 3 and 4, which are "roughness" and "height" now that "extra" has shifted
    // them by one.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->outputBridgings.eraseCount(context, 3, 2); });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "extra", "normal", "mixed", "caption"}));
    // The last argument is an offset and not a target position: "basecolor" goes from 0 to 0 + 2.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->outputBridgings.move(context, 0, 2); });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"extra", "normal", "basecolor", "mixed", "caption"}));
    // One emission per edit and not per bridging: the erasure took away two connectors and still
    // counts once.
    EXPECT_EQ(*outputsChanged, 3);

    // Input bridgings: an inserted one is appended whatever its position; "$uvw" stays first.
    edit([&](Zelk::Data::ModificationContext& context) {
        implementation->inputBridgings.insert(context, 1, inputBridging("$4", "detail"));
    });
    EXPECT_EQ(inputIdentifiers(*qi), (Names{"$uvw", "$1", "$2", "$3", "$4"}));
    // Position 0 of the list is "$1", whose connector stands at position 1 behind "$uvw". The
    // orders differ as well, with the list at $1, $4, $2, $3 and the connectors at $1, $2, $3, $4,
    // so a connector has to be found by its identifier and not by the bridging's position.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->inputBridgings.eraseCount(context, 0, 1); });
    EXPECT_EQ(inputIdentifiers(*qi), (Names{"$uvw", "$2", "$3", "$4"}));
    // The list is now $4, $2, $3, and moving position 2 by -2 makes it $3, $4, $2. The connector
    // "$3" goes to the front of the bridged ones, while "$2" and "$4" keep their own order, so the
    // connectors still do not mirror the list.
    edit([&](Zelk::Data::ModificationContext& context) { implementation->inputBridgings.move(context, 2, -2); });
    EXPECT_EQ(inputIdentifiers(*qi), (Names{"$uvw", "$3", "$2", "$4"}));

    // Undo takes the connectors back with the bridgings.
    std::vector<Step> recorded = takeSteps();
    // Newest first, because each step expects the lists as it left them; the positions in an older
    // step would be wrong while a newer one is still applied.
    for (auto step = recorded.rbegin(); step != recorded.rend(); ++step)
        step->undo();
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "normal", "roughness", "height", "mixed", "caption"}));
    // A re-inserted input bridging's connector is appended, as any new one.
    EXPECT_EQ(inputIdentifiers(*qi), (Names{"$uvw", "$2", "$3", "$1"}));
}

TEST_F(QLMGraphInstanceNodeControllerTest, OutputConnectorsFollowRenamesAndRelabelsOfTheGraphOutputs)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    Zelk::QLMDataControl::CompGraphController* layers = qi->getQLMGraphController();
    commands.clear();
    const auto outputsChanged = countEmissions(qi, &MDLGraphNodeControllerQLMGraphInstance::signalOutputsChanged);

    // The change is made on the graph's output and not on the instance, so the node has to hear of
    // it through the graph. Only the name changes: the connector keeps its third place.
    layers->getOutputAt(2)->setIdentifier(QStringLiteral("gloss"));
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "normal", "gloss", "height", "mixed", "caption"}));
    EXPECT_EQ(*outputsChanged, 1); // once, though every output was followed both at construction and per connector
    layers->getOutputAt(2)->setLabel(QStringLiteral("Glossiness"));
    EXPECT_EQ(qi->getOutputConnectorByIdentifier("gloss")->getLabel(), QStringLiteral("Glossiness"));
    EXPECT_EQ(*outputsChanged, 2);

    // Undoing the rename renames the connector back.
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 2u);
    // The older of the two steps is undone while the relabelling stays applied. That works because
    // the two steps touch different fields of the output.
    recorded[0].undo();
    EXPECT_EQ(qi->getOutputConnectorAt(2)->getIdentifier(), "roughness");
}

TEST_F(QLMGraphInstanceNodeControllerTest, BridgingsFollowOutputsAddedRemovedAndMovedInTheGraph)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi);
    auto& outputs = qi->getQLMGraphController()->getGraph()->graphOutputs;
    MDLGraphNodeImplementationQLMInstance* implementation = content("material");
    // Reads the stored bridgings afresh at every call, with uid and name together, so that a
    // bridging that was kept can be told from one that was removed and made again under the same
    // name.
    const auto bridgings = [implementation] {
        std::vector<std::pair<unsigned int, std::string>> result;
        for (Zelk::Data::BaseObject* child : implementation->outputBridgings) {
            const auto* bridging = static_cast<Zelk::QLMData::Content::OutputBridging*>(child);
            result.emplace_back(bridging->uid.value(), bridging->identifier.value());
        }
        return result;
    };
    const auto before = bridgings();
    commands.clear();

    edit([&](Zelk::Data::ModificationContext& context) {
        auto* output = new Zelk::QLMData::Content::GraphOutput;
        output->identifier.setValueWithoutHistory("sheen");
        // This uid belongs to the graph's output. The bridging made for it gets a uid of its own,
        // which is compared below with those of the bridgings that were there before.
        output->uid.setValueWithoutHistory(606);
        outputs.insert(context, 1, output);
    });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "sheen", "normal", "roughness", "height", "mixed", "caption"}));
    // The new bridging stands at the position of its output, here 1, because the output bridgings
    // keep the order of the graph's outputs.
    const unsigned int sheenUid = bridgings()[1].first;
    for (const auto& [uid, identifier] : before)
        EXPECT_NE(uid, sheenUid) << identifier; // a uid of its own
    edit([&](Zelk::Data::ModificationContext& context) { outputs.eraseCount(context, 0, 1); });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"sheen", "normal", "roughness", "height", "mixed", "caption"}));
    edit([&](Zelk::Data::ModificationContext& context) { outputs.move(context, 0, 2); });
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"normal", "roughness", "sheen", "height", "mixed", "caption"}));
    // The uid is unchanged after the erasure and the move, so the bridging itself was moved and
    // not replaced by a new one.
    EXPECT_EQ(bridgings()[2], std::make_pair(sheenUid, std::string("sheen")));

    // Each edit of the graph is one undo step with the bridgings it changed.
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 3u);
    for (auto step = recorded.rbegin(); step != recorded.rend(); ++step)
        step->undo();
    // Compares uids as well as names, so undoing must bring back the bridging of "basecolor" with
    // its old uid.
    EXPECT_EQ(bridgings(), before);
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"basecolor", "normal", "roughness", "height", "mixed", "caption"}));
    // Redo runs oldest first, the reverse of the undo loop, and must end in the same order as the
    // three edits did.
    for (const Step& step : recorded)
        step.redo();
    EXPECT_EQ(outputIdentifiers(*qi), (Names{"normal", "roughness", "sheen", "height", "mixed", "caption"}));
}

// Makes an input for which the tests below expect the instance to gain a bridging. The caller
// chooses the uid and keeps it distinct within the graph. The fields are set without history since
// the input is not in the tree yet; adding it to a graph is up to the caller.
Zelk::QLMData::Content::ParamInput* connectableInput(const std::string& identifier, unsigned int uid)
{
    auto* input = new Zelk::QLMData::Content::ParamInput;
    input->identifier.setValueWithoutHistory(identifier);
    input->uid.setValueWithoutHistory(uid);
    input->isConnectable.setValueWithoutHistory(true);
    input->type.setValueWithoutHistory(1u);
    return input;
}

// "local=identifier" per input bridging of the instance.
std::string inputBridgings(const MDLGraphNodeImplementationQLMInstance& instance)
{
    std::string text;
    for (const Zelk::Data::BaseObject* child : instance.inputBridgings) {
        const auto* bridging = static_cast<const InputBridging*>(child);
        // Every entry ends with a space, so a search for "$4=grain " cannot match a longer
        // identifier that merely begins with "grain".
        text += bridging->localIdentifier.value() + "=" + bridging->identifier.value() + " ";
    }
    return text;
}

// The graph is followed by the path: deleted, it leaves the node as it is and is taken up
// again once its deletion is undone; another path is another graph, and a path that
// designates none leaves the node idle until it designates one again.
TEST_F(QLMGraphInstanceNodeControllerTest, TheGraphIsFollowedAgainWhenItComesBackOrThePathChanges)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("material");
    ASSERT_TRUE(qi && qi->getQLMGraphController());
    // The data pointer is kept because the controller can no longer be reached once the graph is
    // deleted. The same object returns when the deletion is undone, so the pointer is used again
    // afterwards.
    Zelk::QLMData::Content::Graph* layers = qi->getQLMGraphController()->getGraph().get();
    auto* package = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(layers);
    ASSERT_TRUE(package);
    MDLGraphNodeImplementationQLMInstance* implementation = content("material");
    const std::string before = inputBridgings(*implementation);
    // Makes sure "$4" is still free, so that finding it later proves a new bridging was made.
    ASSERT_EQ(before.find("$4="), std::string::npos);
    const auto addInput = [&](const std::string& identifier, unsigned int uid) {
        edit([&](Zelk::Data::ModificationContext& context) { layers->paraminputs.pushBack(context, connectableInput(identifier, uid)); });
    };
    commands.clear();

    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, layers); });
    const std::vector<Step> deletion = takeSteps();
    ASSERT_EQ(deletion.size(), 1u);
    EXPECT_FALSE(qi->getQLMGraphController());
    // Deleting the graph does not empty the node: its bridgings stay, so nothing has to be rebuilt
    // when the graph returns.
    EXPECT_EQ(inputBridgings(*implementation), before);
    deletion.front().undo();
    // The inputs added from here on go to this same object, so it must be back in the tree first.
    ASSERT_TRUE(layers->isInDataTree());
    addInput("grain", 520);
    EXPECT_NE(inputBridgings(*implementation).find("$4=grain "), std::string::npos) << inputBridgings(*implementation);
    const Names connectors = inputIdentifiers(*qi);
    EXPECT_NE(std::find(connectors.begin(), connectors.end(), "$4"), connectors.end());

    // An input added while the path designates nothing is bridged by the first edit after
    // the path designates the graph again.
    const struct
    {
        const char* path;
        const char* input;
        bool bridged;
    } rows[] = {
        {"pkg:///nowhere", "speck", false},
        {"pkg:///layers", "dust", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        edit([&](Zelk::Data::ModificationContext& context) { implementation->path.setValue(context, row.path); });
        // Read after the path has changed and before the input is added, so the comparison shows
        // the effect of the input alone.
        const std::string unchanged = inputBridgings(*implementation);
        // The difference of the two addresses is the row's index, which gives the inputs the uids
        // 530 and 531. In the first row the graph is still in its package and still edited; only
        // the instance no longer points to it.
        addInput(row.input, 530 + unsigned(&row - rows));
        const std::string now = inputBridgings(*implementation);
        if (row.bridged) {
            EXPECT_NE(now.find("=speck "), std::string::npos) << now;
            EXPECT_NE(now.find("=dust "), std::string::npos) << now;
        } else {
            EXPECT_EQ(now, unchanged);
        }
    }
}

// A graph in a package opened after the instance's node controller exists is followed.
TEST_F(QLMGraphInstanceNodeControllerTest, AGraphOfAPackageOpenedLaterIsFollowed)
{
    MDLGraphNodeControllerQLMGraphInstance* qi = instance("lost");
    ASSERT_TRUE(qi);
    EXPECT_FALSE(qi->getQLMGraphController());
    auto* package = Zelk::QLMData::Content::createPackage(QStringLiteral("late"), QString());
    auto* nowhere = new Zelk::QLMData::Content::Graph;
    nowhere->identifier.setValueWithoutHistory("nowhere");
    nowhere->uid.setValueWithoutHistory(900);
    // The graph offers the "mask" input that the instance's "$1" already names, so registering the
    // package gives no reason to change the bridgings.
    nowhere->paraminputs.pushBackWithoutHistory(connectableInput("mask", 1));
    package->content.pushBackWithoutHistory(nowhere);
    // The package is complete before it is registered. The node controller obtained earlier has to
    // find the graph by itself: the same pointer is asked again below.
    manager->registerPackages({{0, temp.filePath(QStringLiteral("late.qlm")),
                                Zelk::QLMDataControl::PackageDependencyRef::PackageBox(package), {}}});
    ASSERT_TRUE(qi->getQLMGraphController());
    MDLGraphNodeImplementationQLMInstance* implementation = content("lost");
    EXPECT_EQ(inputBridgings(*implementation), "$1=mask ") << "opening changes nothing";
    edit([&](Zelk::Data::ModificationContext& context) { nowhere->paraminputs.pushBack(context, connectableInput("grain", 2)); });
    // The new input is given "$2", the next number after the existing "$1".
    EXPECT_EQ(inputBridgings(*implementation), "$1=mask $2=grain ");
}

TEST_F(QLMGraphInstanceNodeControllerTest, WithoutTheGraphTheNodeKeepsItsConnectorsAndKnowsNoTypes)
{
    const std::string textureReturn = Zelk::IRay::toDBName("::base::texture_return");
    for (const char* name : {"lost", "not_a_qlm_graph"}) {
        MDLGraphNodeControllerQLMGraphInstance* qi = instance(name);
        ASSERT_TRUE(qi) << name;
        EXPECT_FALSE(qi->getQLMGraphController()) << name;
        EXPECT_FALSE(qi->getReferencedGraphController()) << name;
        EXPECT_EQ(qi->getIdentifier(), QStringLiteral("QLM instance")) << name;
        EXPECT_EQ(qi->getLabel(), QString()) << name;
        // The connectors come from the stored bridgings, so they survive without a graph, whereas
        // types and texts need the graph and fall back.
        EXPECT_EQ(inputIdentifiers(*qi), (Names{"$1"})) << name;
        EXPECT_EQ(outputIdentifiers(*qi).front(), "basecolor") << name;
        EXPECT_EQ(typeName(qi->getOutputType(0)), textureReturn) << name;
        EXPECT_FALSE(qi->isNormalOutput(0)) << name;
        EXPECT_EQ(qi->getOutputColorSpaceMode(0, false), MDLGraphNodeControllerQLMGraphInstance::GammaNotApplied) << name;
        EXPECT_FALSE(qi->getExpectedInputType("$1")) << name;
        // With no expected type to compare with, even a uniform texture reference is refused.
        EXPECT_FALSE(qi->acceptsType(0, Zelk::IRay::MDLTypeTextureReference::create(0, Zelk::IRay::MDLTypeBase::Uniform))) << name;
    }
    // No synchronisation is recorded, and the stored defaults stay.
    EXPECT_FALSE(stepNames().contains(qlmSyncText));
    EXPECT_EQ(valueOf<ValueFloat3>(qlmParameter("lost", "scale")), (Zelk::Data::Vec<float, 3>{{1.0f, 1.0f, 1.0f}}));
}


// A graph whose instances never end (it instances itself, directly, through another graph,
// or through a graph it instances) gives the node nothing: no connectors at all, and the
// identifier, label and description of a missing graph.
TEST_F(QLMGraphInstanceNodeControllerTest, AGraphWhoseInstancesNeverEndGivesNoConnectors)
{
    for (const char* name : {"self_loop", "pair_loop", "above_loop"}) {
        MDLGraphNodeControllerQLMGraphInstance* qi = instance(name);
        // The node controller exists even for an endless graph; only what it would take from the
        // graph is withheld.
        ASSERT_TRUE(qi) << name;
        EXPECT_FALSE(qi->getQLMGraphController()) << name;
        EXPECT_FALSE(qi->getReferencedGraphController()) << name;
        EXPECT_EQ(qi->getIdentifier(), QStringLiteral("QLM instance")) << name;
        EXPECT_EQ(qi->getLabel(), QString()) << name;
        EXPECT_EQ(qi->getDescription(), QString()) << name;
        // This differs from a graph that is simply not found, where the node keeps the connectors
        // of its stored bridgings.
        EXPECT_TRUE(inputIdentifiers(*qi).empty()) << name;
        EXPECT_TRUE(outputIdentifiers(*qi).empty()) << name;
    }
}

} // namespace
} // namespace MDLControlTest

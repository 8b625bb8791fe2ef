// The evaluator of MDL graph nodes that instance a QLM graph, over the real graph proxy and
// our CPU engine on the render thread: what the instance delivers, when it renders again, and
// what it reports when its graph cannot be rendered.
#include "tests/export/EvaluationTestSupport.h"

#include "data/modification/DataModifierAsync.h"
#include "image/surfaces/CachedSurface.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "export/IRayFunction.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "export/MDLGraphNodeEvaluatorQLMGraphInstance.h"
#include "export/QLMGraphInstanceRenderInputs.h"
#include "export/QLMGraphOutputData.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "rendering/graph/CookedGraph.h"
#include "rendering/graph/QLMGraphProxy.h"
#include "rendering/graph/QLMGraphProxyMgr.h"
#include "rendering/EngineComponent.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/rendering/EngineFiles.h"

#include <QCoreApplication>

#include <ostream>

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

// Failure lines print as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace EvaluationTest {
namespace {

using Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorQLMGraphInstance;
using Dyx::MDLDataEvaluation::QLMGraphOutputData;

// The packages of tests/data/e2e/qlm_instances (their README describes them) with the engine
// component of the program over our CPU back end.
class QLMGraphInstanceEvaluatorTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The program's image codecs, registered once per process: the package images that
        // feed the graphs' image inputs are decoded.
        static const bool codecs = [] {
            Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(
                new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
            return true;
        }();
        (void)codecs;
        // Bound before the engine component is added. TearDown goes the other way round, first the
        // registry with the component, then the back end.
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(RenderingTest::cpuEnginePath()));
        Zelk::Core::ComponentsTable::instance()->add(new Dyx::DataRendering::EngineComponent(nullptr));
    }
    void TearDown() override
    {
        // The registry's teardown releases the engine context before the back end goes.
        EvaluationFixture::TearDown();
        Dyx::Engine::DynLoad::unbindBackEnd();
    }
    std::string mdlRoot() const override { return VornikTest::dataDir() + "/e2e/qlm_instances/mdl"; }

    // The folder is given relative to the directory the base fixture loads from. The result is
    // kept across takeSteps, so a failed load is still reported to the caller.
    bool loadInstances(const char* package)
    {
        const bool loaded = load(QStringLiteral("../e2e/qlm_instances/") + QLatin1String(package));
        takeSteps();
        return loaded;
    }

    // Null both for a missing evaluator and for one of another class, so one assertion on the
    // result covers both. The pointer is not owned; the caller must hold the shared pointer as
    // long as it is used.
    static MDLGraphNodeEvaluatorQLMGraphInstance* instanceOf(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator)
    {
        return dynamic_cast<MDLGraphNodeEvaluatorQLMGraphInstance*>(evaluator.get());
    }

    // Sets the QLM parameter of the node's implementation as one undoable edit.
    static void setQLMParameter(MDLGraphNodeController* controller, const std::string& name, float value)
    {
        // The assertions leave only this helper, not the test that calls it. After a failed one
        // the parameter is unchanged, and the test's later expectations fail as well.
        auto* node = dynamic_cast<MDLGraphNode*>(controller->getData().get());
        ASSERT_TRUE(node);
        auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
        ASSERT_TRUE(instance);
        ValueFloat1* target = nullptr;
        for (Zelk::Data::BaseObject* child : instance->qlmParameters) {
            auto* parameter = static_cast<MDLParameter*>(child);
            // If a name occurred twice, the last parameter would win. A parameter of the right
            // name that holds no single float leaves the target null, which the assertion after
            // the loop reports with the name.
            if (parameter->name.value() == name)
                target = parameter->value.valueAs<ValueFloat1>();
        }
        ASSERT_TRUE(target) << name;
        const auto modifier = Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>();
        ASSERT_TRUE(modifier);
        Zelk::Data::Vec<float, 1> number;
        number[0] = value;
        // The lambda holds copies of the pointer and the number, so it does not depend on the
        // locals of this function whenever the modifier runs it.
        modifier->modify(
            [target, number](Zelk::Data::ModificationContext& context) {
                target->setValue(context, number);
                return true;
            },
            QStringLiteral("Edit QLM parameter"), QString());
    }
};

// surface_material: texture constructor 1 -> QLM-graph instance 2 of "surface" (outputs
// basecolor, normal, roughness, sheen) -> root 3, each output linked to one root input.
TEST_F(QLMGraphInstanceEvaluatorTest, LinkedOutputsBecomeTextureCallsAndValues)
{
    ASSERT_TRUE(loadInstances("instances.qlm"));
    MDLGraphController* graph = mdlController("surface_material");
    ASSERT_TRUE(graph);
    // Written with this-> because the local variable of the same name is already in scope in its
    // own initializer and would hide the fixture's method.
    const auto evaluator = this->evaluator(graph, 2);
    auto* instance = instanceOf(evaluator);
    ASSERT_TRUE(instance);
    // The render runs on another thread and its result comes back later, so outputs, failure and
    // render count are meaningful only after this wait.
    wait(evaluator);
    EXPECT_FALSE(evaluator->isEvaluationPending());
    EXPECT_EQ(evaluator->getFailure(), std::nullopt);
    // All linked outputs come from one render: four outputs, but a count of 1.
    EXPECT_EQ(instance->getDeliveredRenderCount(), 1);

    const auto& outputs = instance->getOutputs();
    // Fatal, because the indices 0 to 3 are used directly below.
    ASSERT_EQ(outputs.size(), 4u);
    struct Expected
    {
        int kind;
        int gamma;
        // Whether a second call sits on top of the texture lookup. Colour and grey have one that
        // picks the value out of the lookup's result; the normal output is read from the lookup
        // itself.
        bool selector;
    };
    const Expected expected[] = {
        {QLMGraphOutputData::Color, QLMGraphOutputData::GammaSRGB, true},
        {QLMGraphOutputData::Normal, QLMGraphOutputData::GammaLinear, false},
        {QLMGraphOutputData::Grey, QLMGraphOutputData::GammaLinear, true},
    };
    // Covers only the three image outputs. The fourth, sheen, is a plain value without texture and
    // is checked after the loop.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(outputs[std::size_t(index)]);
        const QLMGraphOutputData& record = *outputs[std::size_t(index)];
        EXPECT_EQ(record.getKind(), expected[index].kind);
        EXPECT_EQ(record.getGammaMode(), expected[index].gamma);
        ASSERT_TRUE(record.getTexture());
        ASSERT_TRUE(record.getFunction());
        EXPECT_EQ(bool(record.getSelector()), expected[index].selector);
        // What the material reads: the selector over the file texture, else the normal lookup.
        const auto& read = expected[index].selector ? record.getSelector() : record.getFunction();
        EXPECT_EQ(callName(evaluator->evaluate(index)), read->getDBName());
    }
    ASSERT_TRUE(outputs[3]);
    EXPECT_EQ(outputs[3]->getKind(), QLMGraphOutputData::Value);
    EXPECT_FALSE(outputs[3]->getTexture());
    EXPECT_TRUE(evaluator->evaluate(3));
    EXPECT_TRUE(std::holds_alternative<Zelk::Module::Value>(instance->getOutputResult(3)));
    // Valid indices are 0 to 3, so these are the nearest ones outside on both sides. They must
    // give null instead of reaching past the output list.
    for (const int outside : {-1, 4})
        EXPECT_FALSE(evaluator->evaluate(outside)) << outside;

    // The node's instance is the first image output's texture lookup.
    const auto definition = evaluator->getDefinitionInstance({});
    ASSERT_TRUE(definition);
    // Output 0 is a colour, so evaluate(0) names the selector, as checked in the loop. The
    // definition instance is the lookup beneath it, hence getFunction here and not getSelector.
    EXPECT_EQ(definition->getDBName(), outputs[0]->getFunction()->getDBName());

}

TEST_F(QLMGraphInstanceEvaluatorTest, ABurstOfParameterEditsRendersOnce)
{
    ASSERT_TRUE(loadInstances("instances.qlm"));
    MDLGraphController* graph = mdlController("surface_material");
    ASSERT_TRUE(graph);
    const auto evaluator = this->evaluator(graph, 2);
    auto* instance = instanceOf(evaluator);
    ASSERT_TRUE(instance);
    wait(evaluator);
    // The baseline for the counts below; if the first load had rendered more than once, the later
    // numbers would say nothing about the edits.
    ASSERT_EQ(instance->getDeliveredRenderCount(), 1);
    const auto changes = countOutputChanges(evaluator);

    // The three edits follow each other without a wait in between, so they fall into one pending
    // round. One more render is delivered, count 2 and not 4.
    for (const float amount : {0.1f, 0.2f, 0.3f})
        setQLMParameter(node(graph, 2), "amount", amount);
    // Checked before waiting: the edit itself must mark the evaluation as pending, or the wait
    // below would return at once with the old result.
    EXPECT_TRUE(evaluator->isEvaluationPending());
    wait(evaluator);
    EXPECT_EQ(instance->getDeliveredRenderCount(), 2);
    // Only a lower bound, since the number of announcements during a burst is not part of what is
    // promised; at least one must come so that users of the output read it again.
    EXPECT_GE(*changes, 1);
    EXPECT_EQ(evaluator->getFailure(), std::nullopt);

    // A later edit starts a new round.
    setQLMParameter(node(graph, 2), "amount", 0.4f);
    wait(evaluator);
    EXPECT_EQ(instance->getDeliveredRenderCount(), 3);
}

// failures.qlm: in every MDL graph, QLM-graph instance 1 (output 11) feeds the root 99.
struct FailureCase
{
    // Also the suffix of the generated test name, so it must be unique among the cases and made of
    // letters, digits and underscores.
    const char* graph;
    const char* url;
    // The text after the last colon of the failure line, compared in full.
    const char* cause;
    // False takes the engine component from the registry before the package is loaded.
    bool withEngine;
};

// Found by GoogleTest through the namespace of the type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.graph << " " << failure.url;
}

class QLMGraphInstanceFailureTest : public QLMGraphInstanceEvaluatorTest,
                                    public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(QLMGraphInstanceFailureTest, TheWaitEndsAndTheCauseIsKept)
{
    const FailureCase& failure = GetParam();
    // Done before loading, so that no evaluator or proxy of the package can get hold of the engine
    // first.
    if (!failure.withEngine)
        Zelk::Core::ComponentsTable::instance()->remove(Zelk::Core::ComponentsTable::get<Dyx::DataRendering::EngineComponent>());
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController(failure.graph);
    ASSERT_TRUE(graph);
    const auto root = this->evaluator(graph, 99);
    ASSERT_TRUE(root);
    // Waiting for the root must include the instance that feeds it and must end although no result
    // will ever come. The instance is fetched only afterwards and gets no wait of its own.
    wait(root);
    const auto instance = this->evaluator(graph, 1);
    ASSERT_TRUE(instanceOf(instance));
    EXPECT_FALSE(instance->isEvaluationPending());
    EXPECT_FALSE(instance->evaluate(0));
    // The form of arg with several strings fills all places in one pass, so a percent sign inside
    // a URL or cause could not be mistaken for another place.
    const QString line = QStringLiteral("MDL Graph '%1': node 1 instances the QLM graph '%2', which has no rendered result: %3")
                             .arg(QLatin1String(failure.graph), QLatin1String(failure.url), QLatin1String(failure.cause));
    EXPECT_EQ(instance->getFailure(), line);
    // The exporters find it from the root.
    EXPECT_EQ(Dyx::MDLDataControl::findEvaluatorFailure(root), line);
}

// The cases fail at different stages: finding the graph, checking its kind, cooking it, rendering
// it. The missing graph lists what its package offers, while the graph of the unloaded package has
// no such list. "sound" renders well when an engine is there, as the next test shows, so its
// failure here is due to the removed engine alone.
const FailureCase failureCases[] = {
    {"missing_graph", "pkg:///nothing",
     "the graph is not found: the package's compositing graphs are 'pkg:///flat', 'pkg:///cycle', "
     "'pkg:///passthrough', 'pkg:///switch'",
     true},
    {"unloaded_package", "pkg:///flat?dependency=77", "the graph is not found", true},
    {"self_instance", "pkg:///self_instance", "the URL names an MDL graph, not a QLM graph", true},
    {"failing_cook", "pkg:///cycle", "the cook failed: Connection cycle through node 3 of graph pkg:///cycle", true},
    {"sound", "pkg:///flat", "no render engine is available", false},
};

// Uses the graph name as the name of the case, so a failing one reads as "failing_cook" instead of
// an index.
INSTANTIATE_TEST_SUITE_P(QLMGraphInstance, QLMGraphInstanceFailureTest, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.graph); });

TEST_F(QLMGraphInstanceEvaluatorTest, ARenderableInstanceReportsNoFailure)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("sound");
    ASSERT_TRUE(graph);
    const auto root = this->evaluator(graph, 99);
    wait(root);
    // The counterpart of the failure cases: the same search from the root must come back empty
    // when the instance it passes through has a result.
    EXPECT_EQ(Dyx::MDLDataControl::findEvaluatorFailure(root), std::nullopt);
    const auto instance = this->evaluator(graph, 1);
    ASSERT_TRUE(instanceOf(instance));
    ASSERT_EQ(instanceOf(instance)->getOutputs().size(), 1u);
    EXPECT_TRUE(instanceOf(instance)->getOutputs()[0]);
}

// image_from_instance: the image input "$1" of instance 2 (pkg:///passthrough) is linked to
// the colour output of instance 1, not to a texture_2d: the render leaves the input out, so the
// graph would silently render its own default in place of the linked image.
TEST_F(QLMGraphInstanceEvaluatorTest, AnImageInputLinkedToAnythingButATextureIsReported)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("image_from_instance");
    ASSERT_TRUE(graph);
    const auto root = this->evaluator(graph, 99);
    ASSERT_TRUE(root);
    wait(root);
    const auto instance = this->evaluator(graph, 2);
    ASSERT_TRUE(instanceOf(instance));
    const QString line = QStringLiteral("MDL Graph 'image_from_instance': node 2 cannot take the value linked to its input "
                                        "'$1': a QLM graph's image input takes only a texture_2d of a readable package image");
    EXPECT_EQ(instance->getFailure(), line);
    EXPECT_EQ(Dyx::MDLDataControl::findEvaluatorFailure(root), line);
    // Returns the identifier of the offending input, the same one the failure line quotes. Here
    // the value comes from another instance and is no texture_2d.
    EXPECT_EQ(Dyx::MDLDataEvaluation::findUnusableImageLink(*instanceOf(instance)), "$1");

    // Without the link the graph's default is meant: no failure.
    auto* input = node(graph, 2)->getInputConnectorByIdentifier("$1");
    ASSERT_TRUE(input);
    ASSERT_TRUE(input->disconnect());
    // The same evaluator objects are asked again, so a failure once reported must be cleared when
    // its cause is gone and not stay with the evaluator.
    wait(root);
    EXPECT_EQ(instance->getFailure(), std::nullopt);
    EXPECT_EQ(Dyx::MDLDataControl::findEvaluatorFailure(root), std::nullopt);
}

// bool_output: instance 1 of pkg:///switch, whose one output is a boolean value (true); the
// engine delivers booleans as integers.
TEST_F(QLMGraphInstanceEvaluatorTest, ABooleanOutputGivesTheBoolItIsTypedWith)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("bool_output");
    ASSERT_TRUE(graph);
    const auto evaluator = this->evaluator(graph, 1);
    auto* instance = instanceOf(evaluator);
    ASSERT_TRUE(instance);
    wait(evaluator);
    ASSERT_EQ(instance->getOutputs().size(), 1u);
    ASSERT_TRUE(instance->getOutputs()[0]);
    EXPECT_EQ(instance->getOutputs()[0]->getKind(), QLMGraphOutputData::Value);
    // Needed before the failure message below, which reads the name of this type.
    ASSERT_TRUE(node(graph, 1)->getOutputType(0).type);
    // The cast carries the check: an integer value 1 would give null here, although it stands for
    // the same truth value as the engine's result.
    const auto value = std::dynamic_pointer_cast<Zelk::IRay::MDLBoolean>(evaluator->evaluate(0));
    ASSERT_TRUE(value) << "the output is typed " << node(graph, 1)->getOutputType(0).type->getName();
    EXPECT_TRUE(value->getValue());
}

TEST_F(QLMGraphInstanceEvaluatorTest, OnlyLinkedOutputsAreRendered)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("sound");
    ASSERT_TRUE(graph);
    const auto evaluator = this->evaluator(graph, 1);
    auto* instance = instanceOf(evaluator);
    ASSERT_TRUE(instance);
    wait(evaluator);
    ASSERT_EQ(instance->getDeliveredRenderCount(), 1);
    ASSERT_EQ(instance->getOutputs().size(), 1u);
    EXPECT_TRUE(instance->getOutputs()[0]);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(instance->getOutputResult(0)));

    // Removing the last link of the output renders again without it.
    auto* tint = node(graph, 99)->getInputConnectorByIdentifier("tint");
    ASSERT_TRUE(tint);
    ASSERT_TRUE(tint->disconnect());
    // The change of the link alone must start a new round; nothing else asks for an evaluation
    // here.
    EXPECT_TRUE(evaluator->isEvaluationPending());
    wait(evaluator);
    // A round that has no output left to deliver still counts, so the number goes from 1 to 2.
    EXPECT_EQ(instance->getDeliveredRenderCount(), 2);
    // The list keeps its length and holds null for the unlinked output. That way an index into the
    // list stays the number of the graph's output whatever is linked.
    ASSERT_EQ(instance->getOutputs().size(), 1u);
    EXPECT_FALSE(instance->getOutputs()[0]);
    EXPECT_FALSE(evaluator->evaluate(0));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(instance->getOutputResult(0)));
    // An output nothing uses is no failure.
    EXPECT_EQ(evaluator->getFailure(), std::nullopt);
}

TEST_F(QLMGraphInstanceEvaluatorTest, AUsageColourSpaceChangeSetsTheTextureGammaWithoutRendering)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("sound");
    ASSERT_TRUE(graph);
    const auto evaluator = this->evaluator(graph, 1);
    auto* instance = instanceOf(evaluator);
    ASSERT_TRUE(instance);
    wait(evaluator);
    ASSERT_EQ(instance->getOutputs().size(), 1u);
    // Holds the record itself, not a copy of its contents. The checks below read the new gamma
    // through this pointer, so the change must reach the existing record and may not just put
    // another one in its place.
    const std::shared_ptr<QLMGraphOutputData> record = instance->getOutputs()[0];
    ASSERT_TRUE(record);
    // "flat" declares its colour output Linear.
    EXPECT_EQ(record->getGammaMode(), QLMGraphOutputData::GammaLinear);

    // The manager hands out the proxy by URL, so this is the one the instance under test listens
    // to. An edit of its graph controller therefore reaches the evaluator.
    const auto proxy = Dyx::DataRendering::QLMGraphProxyMgr::sGetOrCreate()->getProxy("pkg:///flat");
    ASSERT_TRUE(proxy && proxy->getGraphController());
    auto* usages = proxy->getGraphController()->getOutputAt(0)->getUsagesController();
    ASSERT_EQ(usages->getUsageControllers().size(), 1u);
    Zelk::QLMDataControl::UsageController* usage = usages->getUsageControllers().front();
    const auto changes = countOutputChanges(evaluator);
    // No wait follows, so the gamma and the announcement have to be in place when this call
    // returns.
    usage->setColorSpace("sRGB");
    EXPECT_EQ(record->getGammaMode(), QLMGraphOutputData::GammaSRGB);
    EXPECT_EQ(*changes, 1);
    // The same colour space again changes nothing.
    usage->setColorSpace("sRGB");
    // Still 1, as the value was already sRGB. Announcing it again would make users of the output
    // evaluate anew for nothing.
    EXPECT_EQ(*changes, 1);
}

TEST_F(QLMGraphInstanceEvaluatorTest, AnEvaluatorDestroyedWithARenderInFlightIsLeftAlone)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    MDLGraphController* graph = mdlController("sound");
    ASSERT_TRUE(graph);
    // The first evaluator has the shared proxy cook and link the graph.
    const auto first = this->evaluator(graph, 1);
    ASSERT_TRUE(instanceOf(first));
    wait(first);
    ASSERT_EQ(instanceOf(first)->getDeliveredRenderCount(), 1);

    // A second evaluation shares the linked graph and posts its render at once; it goes
    // before the render has (most likely) come back.
    auto other = std::make_shared<Dyx::MDLDataControl::MDLGraphNodeEvaluationContext>(context->sdkContext);
    auto second = Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(pathOf(graph, 1), other);
    ASSERT_TRUE(instanceOf(second));
    // Drops the evaluator and then the context, so nothing in the test keeps them alive when the
    // render's result arrives.
    second.reset();
    other.reset();

    // Everything posted to the render thread so far, and its continuations, run out.
    auto engine = Zelk::Core::ComponentsTable::get<Dyx::DataRendering::EngineComponent>();
    // An empty task sent after the render; once it has run, the work posted before it is through.
    // Its result is awaited by polling, because blocking this thread would keep the continuations
    // that need its event loop from running.
    auto drained = engine->runWithEngineContext([](Dyx::DataRendering::EngineContext&) { return true; });
    while (!drained.ready())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass for events that were posted while the loop was ending.
    QCoreApplication::processEvents();
    // The abandoned render must neither crash nor be credited to the surviving evaluator of the
    // same node, which stays at its single delivery.
    EXPECT_EQ(instanceOf(first)->getDeliveredRenderCount(), 1);
}

// A parameter of the given value, as a node stores it.
template <class ValueClass, class Stored>
std::unique_ptr<MDLParameter> parameterOf(const Stored& stored)
{
    auto parameter = std::make_unique<MDLParameter>();
    auto* value = new ValueClass;
    // Setting without history needs no modification context, which would not be available in a
    // plain test without fixture.
    value->setValueWithoutHistory(stored);
    parameter->value.setValueWithoutHistory(value);
    return parameter;
}

template <class T, int N>
Zelk::Data::Vec<T, N> vec(std::initializer_list<T> values)
{
    // The size cannot be deduced from the list, so callers name it. They must pass no more than N
    // values, as the index is not checked.
    Zelk::Data::Vec<T, N> result;
    int i = 0;
    for (const T value : values)
        result[i++] = value;
    return result;
}

TEST(QLMGraphInstanceRenderInputs, ParameterValuesBecomeEngineInputsOfTheirType)
{
    struct Case
    {
        std::unique_ptr<MDLParameter> parameter;
        // The engine's number for the type, which does not simply count up: booleans share 4 with
        // single integers, and wider integers go on at 8. A boolean true thus arrives as type 4
        // with the integers 1, 0, 0, 0.
        int type;
        // Arrays are compared as a whole, so unused places must be zero: the pair 1, 2 has to give
        // 1, 2, 0, 0. The arrays and the text that do not belong to the type must stay empty in
        // the same way.
        std::array<int, 4> ints;
        std::array<float, 4> floats;
        std::string text;
    };
    Case cases[] = {
        {parameterOf<ValueBool>(true), 4, {1, 0, 0, 0}, {}, {}},
        {parameterOf<ValueBool>(false), 4, {0, 0, 0, 0}, {}, {}},
        {parameterOf<ValueInt1>(vec<int, 1>({-3})), 4, {-3, 0, 0, 0}, {}, {}},
        {parameterOf<ValueInt2>(vec<int, 2>({1, 2})), 8, {1, 2, 0, 0}, {}, {}},
        {parameterOf<ValueInt3>(vec<int, 3>({1, 2, 3})), 9, {1, 2, 3, 0}, {}, {}},
        {parameterOf<ValueInt4>(vec<int, 4>({1, 2, 3, 4})), 10, {1, 2, 3, 4}, {}, {}},
        {parameterOf<ValueFloat1>(vec<float, 1>({0.5f})), 0, {}, {0.5f, 0, 0, 0}, {}},
        {parameterOf<ValueFloat2>(vec<float, 2>({0.5f, 1.5f})), 1, {}, {0.5f, 1.5f, 0, 0}, {}},
        {parameterOf<ValueFloat3>(vec<float, 3>({0.5f, 1.5f, 2.5f})), 2, {}, {0.5f, 1.5f, 2.5f, 0}, {}},
        {parameterOf<ValueFloat4>(vec<float, 4>({0.5f, 1.5f, 2.5f, 3.5f})), 3, {}, {0.5f, 1.5f, 2.5f, 3.5f}, {}},
        {parameterOf<ValueString>(std::string("seed")), 6, {}, {}, "seed"},
    };
    // One input serves all cases and sets only its identifier and uid, so the type expected in
    // each result has to come from the parameter's value.
    Dyx::DataRendering::CookedGraphInput input;
    input.identifier = QStringLiteral("amount");
    input.uid = 501;
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.type);
        const auto value = Dyx::MDLDataEvaluation::makeParameterInput(input, *expected.parameter);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->uid, 501u);
        EXPECT_EQ(value->type, expected.type);
        EXPECT_EQ(value->intValues, expected.ints);
        EXPECT_EQ(value->floatValues, expected.floats);
        EXPECT_EQ(value->text, expected.text);
    }
    // A parameter without value gives none.
    EXPECT_FALSE(Dyx::MDLDataEvaluation::makeParameterInput(input, MDLParameter()));
}

// Error lines of one channel while it lives.
class ChannelErrors : public Zelk::Core::Log::AbstractDelegate
{
public:
    explicit ChannelErrors(QString channel) : channel(std::move(channel)) {}
    void message(int level, const QString& from, const QString& text) override
    {
        // Drops warnings and lines of other channels, so a test can compare the whole list with
        // what one exporter is expected to say.
        if (level >= Zelk::Core::Log::Error && from == channel)
            lines.append(text);
    }
    const QString channel;
    QStringList lines;
};

TEST_F(QLMGraphInstanceEvaluatorTest, ExportsOfAnUnrenderedInstanceFailWithTheCauseAndWriteNothing)
{
    ASSERT_TRUE(loadInstances("failures.qlm"));
    const QString line = QStringLiteral("MDL Graph 'failing_cook': node 1 instances the QLM graph 'pkg:///cycle', which "
                                        "has no rendered result: the cook failed: Connection cycle through node 3 of graph pkg:///cycle");
    Zelk::IRay::Context* sdkContext = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>()->getContext();
    Dyx::MDLDataControl::MDLExporter exporter(sdkContext);

    const auto mdleErrors = QSharedPointer<ChannelErrors>::create(QStringLiteral("MDLE Exporter"));
    Zelk::Core::Log::LogMgr::addDelegate(mdleErrors);
    const QString file = temp.filePath(QStringLiteral("failing_cook.mdle"));
    // No evaluator is created or waited for beforehand. The export has to evaluate the graph, wait
    // for the result and notice the failure on its own.
    EXPECT_FALSE(exporter.exportMDLE(mdlController("failing_cook"), file));
    // Removed before the checks, so the list can no longer grow and the second export does not
    // write into it.
    Zelk::Core::Log::LogMgr::removeDelegate(mdleErrors);
    EXPECT_EQ(mdleErrors->lines, QStringList{line});
    // A false return is not enough: a half-written file would look like a finished export to
    // whoever finds it.
    EXPECT_FALSE(QFileInfo::exists(file));

    // The package export stops at the first graph that misses a result, before writing.
    const auto packageErrors = QSharedPointer<ChannelErrors>::create(QStringLiteral("MDL Exporter"));
    Zelk::Core::Log::LogMgr::addDelegate(packageErrors);
    QString exported;
    const QString module = temp.filePath(QStringLiteral("failures.mdl"));
    auto* package = mdlController("failing_cook")->getGraph()->parent();
    // Climbs from the graph to the package that contains it, through however many folders lie
    // between. Without a package the walk ends at null, which the assertion catches, and after it
    // the static_cast is known to be right.
    while (package && !dynamic_cast<Zelk::QLMData::Content::Package*>(package))
        package = package->parent();
    ASSERT_TRUE(package);
    EXPECT_FALSE(exporter.exportMDLPackage(
        exported, Dyx::MDLDataControl::MDLExporter::PackageBox(static_cast<Zelk::QLMData::Content::Package*>(package)), module));
    Zelk::Core::Log::LogMgr::removeDelegate(packageErrors);
    // Two lines, the cause from the graph and then the summary with the target file. The size
    // check is fatal because both are read by index.
    ASSERT_EQ(packageErrors->lines.size(), 2);
    // Only the common part of the line is compared. Several graphs of the package lack a result,
    // and the test does not fix which of them the export meets first.
    EXPECT_TRUE(packageErrors->lines[0].contains(QStringLiteral("which has no rendered result: "))) << packageErrors->lines[0].toStdString();
    EXPECT_EQ(packageErrors->lines[1], QStringLiteral("Export failed to '%1'").arg(module));
    EXPECT_TRUE(exported.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(module));
}

} // namespace
} // namespace EvaluationTest

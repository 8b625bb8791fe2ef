#include "ParamsTestSupport.h"

#include "package/content/graphs/FuncGraph.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/ParametersListener.h"

#include <cmath>
#include <limits>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ErrorRecorder;
using VornikTest::ParamsTest;
using Zelk::Data::Color;
using Zelk::Data::DataPointerBox;
using Zelk::Data::Vec;

namespace {

template <class T>
T valueOf(const ParameterController& controller)
{
    const boost::any value = controller.getValue();
    const T* held = boost::any_cast<T>(&value);
    EXPECT_NE(held, nullptr);
    return held ? *held : T{};
}

const FuncNode* rootNode(const Parameter& parameter)
{
    const auto* graph = dynamic_cast<const FuncGraph*>(parameter.paramValue.value());
    if (!graph)
        return nullptr;
    for (Zelk::Data::BaseObject* item : graph->paramNodes)
        if (static_cast<FuncNode*>(item)->uid.value() == graph->rootnode.value())
            return static_cast<FuncNode*>(item);
    return nullptr;
}

} // namespace

TEST_F(ParamsTest, DefaultsAndInheritanceMethodWithoutContent)
{
    struct Case
    {
        unsigned int flags;
        bool defaultInheritance;
        InheritanceMethod method;
        const char* text;
    };
    const Case cases[] = {
        {0, true, 0, "0.5 1"},
        {0x8, false, 1, "0.5 1"},
        {0x8, true, 2, "0.5 1"},
        {0x8 | 0x20000, true, 2, "0 0"},
        {0x8 | 0x40000, false, 1, "1 1"},
        {0x40000, true, 0, "0.5 1"},
    };
    for (const Case& c : cases) {
        const auto desc = describe("size", 512, Vec<float, 2>{{0.5f, 1.f}}, c.flags);
        ParameterController controller(desc.get(), c.defaultInheritance, 1, parameters);
        EXPECT_FALSE(controller.isFunction());
        EXPECT_FALSE(controller.getParameter());
        EXPECT_EQ(controller.getInheritanceMethod(), c.method) << c.flags;
        EXPECT_EQ(controller.getValueText(), QString::fromLatin1(c.text)) << c.flags;
        EXPECT_TRUE(controller.isDefaultValue());
        EXPECT_FALSE(controller.resetToDefault());
        EXPECT_EQ(controller.getFuncGraphController(), nullptr);
    }
    EXPECT_TRUE(commands.empty());

    const auto flag = describe("flag", 4, true);
    EXPECT_EQ(ParameterController(flag.get(), false, 1, parameters).getValueText(), QStringLiteral("1"));
    // A stored default of another type than the code's reads as zero instead of throwing.
    ErrorRecorder* errors = new ErrorRecorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard{QSharedPointer<ErrorRecorder>(errors)};
    const auto broken = describe("broken", 512, std::string("text"));
    EXPECT_TRUE((valueOf<Vec<float, 2>>(ParameterController(broken.get(), false, 1, parameters)) == Vec<float, 2>{}));
    EXPECT_FALSE(errors->errors.isEmpty());
}

TEST_F(ParamsTest, ConstantStoredOnlyAwayFromTheDefaultAndFollowedThroughUndo)
{
    const auto desc = describe("size", 512, Vec<float, 2>{{0.5f, 1.f}}, 0x8);
    ParameterController controller(desc.get(), false, 1, parameters);
    int changes = 0;
    controller.valueChanged.connect([&changes] { ++changes; });

    controller.switchToConstantValue(boost::any(Vec<float, 2>{{2.f, 3.f}}));
    EXPECT_EQ(commandNames(), QStringList{QStringLiteral("Parameter 'size label' changed")});
    ASSERT_TRUE(controller.getParameter());
    EXPECT_EQ(controller.getParameter()->relativeTo.value(), 1u) << "the default method is stored explicitly";
    EXPECT_TRUE((valueOf<Vec<float, 2>>(controller) == Vec<float, 2>{{2.f, 3.f}}));
    EXPECT_EQ(controller.getValueText(), QStringLiteral("2 3"));
    EXPECT_FALSE(controller.isDefaultValue());
    EXPECT_GT(changes, 0);

    controller.switchToConstantValue(boost::any(Vec<float, 2>{{2.f, 3.f}}));
    EXPECT_EQ(commands.size(), 1u) << "the same value again makes no command";

    controller.switchToConstantValue(ValueVariant(Vec<float, 2>{{0.5f, 1.f}}));
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_FALSE(controller.getParameter()) << "the default value removes the element";
    EXPECT_EQ(parameters->size(), 0u);

    changes = 0;
    undoLast();
    ASSERT_TRUE(controller.getParameter()) << "undo brings the element back and the modifier follows it";
    EXPECT_TRUE((valueOf<Vec<float, 2>>(controller) == Vec<float, 2>{{2.f, 3.f}}));
    EXPECT_GT(changes, 0);
    redoLast();
    EXPECT_FALSE(controller.getParameter());
    undoLast();
    // A single parameter of the name, however often it came back.
    controller.switchToConstantValue(boost::any(Vec<float, 2>{{4.f, 4.f}}));
    EXPECT_EQ(parameters->size(), 1u);
    changes = 0;
    controller.switchToConstantValue(boost::any(Vec<float, 2>{{5.f, 4.f}}));
    EXPECT_EQ(changes, 1) << "one change, one signal, though the element came back twice";
}

TEST_F(ParamsTest, ValueTypeDispatchRefusesOtherHeldTypes)
{
    struct Case
    {
        unsigned int type;
        boost::any defaultValue;
        boost::any value;
        const char* error; // null: stored
    };
    const char* bad = "ParameterModifier: Bad any_cast in switchToConstantValue";
    const char* badVector = "ParameterModifier: Bad any_cast to vector type in switchToConstantValue";
    const Case cases[] = {
        {512, Vec<float, 2>{}, boost::any(), bad},
        {256, Vec<float, 1>{}, boost::any(3u), bad},
        {256, Vec<float, 1>{}, boost::any(Vec<float, 1>{{0.25f}}), nullptr},
        {258, Vec<float, 1>{}, boost::any(Vec<float, 1>{{0.25f}}), nullptr},
        {4084, Vec<float, 1>{}, boost::any(Vec<float, 1>{{0.25f}}), nullptr},
        {2049, Vec<float, 4>{}, boost::any(Vec<float, 3>{}), badVector},
        {2049, Vec<float, 4>{}, boost::any(Vec<float, 4>{{1.f, 0.f, 0.f, 1.f}}), nullptr},
        {16, 0u, boost::any(5), bad},
        {16, 0u, boost::any(5u), nullptr},
        {4, false, boost::any(Vec<int, 1>{{1}}), bad},
        {0x8000, std::string(), boost::any(QStringLiteral("x")), bad},
        {0x8000, std::string(), boost::any(std::string("x.png")), nullptr},
        {1025, Vec<float, 3>{}, boost::any(Vec<float, 3>{{1.f, 1.f, 1.f}}), ""},
        {1, Vec<float, 3>{}, boost::any(Vec<float, 3>{{1.f, 1.f, 1.f}}), ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        const auto desc = describe("p" + std::to_string(index++), c.type, c.defaultValue);
        ParameterController controller(desc.get(), false, 1, parameters);
        auto recorder = QSharedPointer<ErrorRecorder>::create();
        Zelk::Core::Log::ScopedPushLogDelegate guard{recorder};
        const std::size_t before = commands.size();
        EXPECT_TRUE(controller.switchToConstantValue(c.value));
        const bool stored = !c.error;
        EXPECT_EQ(commands.size(), before + (stored ? 1 : 0)) << c.type;
        EXPECT_EQ(recorder->errors, c.error && *c.error ? QStringList{QString::fromLatin1(c.error)} : QStringList())
            << c.type;
    }
}

TEST_F(ParamsTest, SpotColourTravelsWithColourValues)
{
    const auto desc = describe("tint", 1024, Vec<float, 3>{});
    ParameterController controller(desc.get(), false, 1, parameters);
    const Color<Vec<float, 3>> colour{{{1.f, 0.5f, 0.f}}, 7, "blue"};
    controller.switchToConstantValue(boost::any(colour));
    EXPECT_TRUE((valueOf<Color<Vec<float, 3>>>(controller) == colour));
    EXPECT_EQ(controller.getParameter()->spotColorInfo.spotColorId.value(), "blue");

    controller.switchToConstantValue(boost::any(colour.value));
    EXPECT_EQ(commands.size(), 2u) << "dropping the spot colour is an edit though the vector is the same";
    EXPECT_EQ(controller.getParameter()->spotColorInfo.spotColorBookId.value(), 0u);
    EXPECT_TRUE((valueOf<Vec<float, 3>>(controller) == colour.value));
}

TEST_F(ParamsTest, InheritanceMethodChangesStoreTheMethodsDefault)
{
    const auto desc = describe("opacity", 256, Vec<float, 1>{{0.5f}}, 0x8 | 0x40000);
    ParameterController controller(desc.get(), true, 1, parameters);
    controller.switchToConstantValue(boost::any(Vec<float, 1>{{0.25f}}));
    EXPECT_FALSE(controller.setRelativeTo(2)) << "the current method";

    ASSERT_TRUE(controller.setRelativeTo(1));
    EXPECT_EQ(commandNames().last(), QStringLiteral("Parameter 'opacity label' constant"));
    EXPECT_EQ(controller.getInheritanceMethod(), 1u);
    EXPECT_TRUE((valueOf<Vec<float, 1>>(controller) == Vec<float, 1>{{1.f}}));
    EXPECT_TRUE(controller.isDefaultValue());

    ASSERT_TRUE(controller.setRelativeTo(0));
    EXPECT_TRUE((valueOf<Vec<float, 1>>(controller) == Vec<float, 1>{{0.5f}})) << "method 0 reads the stored default";

    ASSERT_TRUE(controller.setRelativeTo(2));
    EXPECT_FALSE(controller.getParameter()) << "back to the default method removes the element";
}

TEST_F(ParamsTest, FunctionValuesAreBuiltReadAndTurnedBack)
{
    const auto desc = describe("amount", 256, Vec<float, 1>{{0.5f}});
    ParameterController controller(desc.get(), false, 1, parameters);
    controller.switchToConstantValue(boost::any(Vec<float, 1>{{0.25f}}));
    ASSERT_TRUE(controller.switchToFuncGraph());
    ASSERT_TRUE(controller.isFunction());
    const FuncNode* node = rootNode(*controller.getParameter());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->function.value(), "const_float1");
    EXPECT_TRUE(controller.getValueText().isEmpty());
    EXPECT_TRUE(controller.isDefaultValue());
    EXPECT_TRUE((valueOf<Vec<float, 1>>(controller) == Vec<float, 1>{{0.5f}})) << "a function reads as the default";

    ASSERT_TRUE(controller.setRelativeTo(1));
    EXPECT_EQ(commandNames().last(), QStringLiteral("Set Parameter 'amount label' dynamic"));
    EXPECT_TRUE(controller.isFunction());

    ASSERT_TRUE(controller.switchFromFuncGraphToConstantValue());
    EXPECT_FALSE(controller.isFunction());
    EXPECT_TRUE((valueOf<Vec<float, 1>>(controller) == Vec<float, 1>{{0.25f}}));
    EXPECT_FALSE(controller.switchFromFuncGraphToConstantValue()) << "not a function";

    const Zelk::QLMData::Desc::InputInfo input{"file", 0x8000, 0, {}, {}, {}};
    ASSERT_TRUE(controller.setFunctionFromInput(input));
    EXPECT_EQ(rootNode(*controller.getParameter())->function.value(), "get_string");
    Zelk::QLMData::Desc::InputInfo read;
    ASSERT_TRUE(controller.getFunctionInputInfo(read));
    EXPECT_EQ(read.identifier, "file");
    EXPECT_EQ(read.type, 256u);

    const FuncGraph* graphBefore = dynamic_cast<const FuncGraph*>(controller.getParameter()->paramValue.value());
    controller.setEmptyFunction();
    const auto* graph = dynamic_cast<const FuncGraph*>(controller.getParameter()->paramValue.value());
    EXPECT_EQ(graph, graphBefore) << "the same graph is emptied";
    EXPECT_EQ(graph->paramNodes.size(), 0u);
    EXPECT_EQ(graph->rootnode.value(), 0u);
    undoLast();
    EXPECT_EQ(rootNode(*controller.getParameter())->function.value(), "get_string");
}

TEST_F(ParamsTest, ParametersListenerTellsInsertionsInListOrder)
{
    ParametersListener* listener = ParametersListener::sGetListener(parameters);
    EXPECT_EQ(ParametersListener::sGetListener(parameters), listener);
    std::vector<std::string> told;
    const boost::signals2::scoped_connection inserting = listener->parameterInserted.connect(
        [&told](DataPointerBox<Parameter>&, const std::string& name) { told.push_back(name); });
    edit([&](Zelk::Data::ModificationContext& context) {
        for (const char* name : {"a", "b", "a"}) {
            auto* parameter = new Parameter;
            parameter->name.setValueWithoutHistory(name);
            parameters->pushBack(context, parameter);
        }
    });
    EXPECT_EQ(told, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(listener->findParameter("a").get(), parameters->at(0));
    EXPECT_FALSE(listener->findParameter("A"));
    edit([&](Zelk::Data::ModificationContext& context) { parameters->erase(context, parameters->at(1)); });
    EXPECT_EQ(told.size(), 3u) << "removals are not told";
}

TEST_F(ParamsTest, ParametersControllerSelectsDescriptionsBySet)
{
    using Zelk::QLMData::Desc::ParametersSet;
    auto common = std::make_shared<ParametersSet>(ParametersSet::Common, "", "", "");
    auto main = std::make_shared<ParametersSet>(ParametersSet::Main, "", "", "");
    auto extra = std::make_shared<ParametersSet>(4, "extra", "", "");
    common->addParameter(describe("shared", 256, Vec<float, 1>{}));
    auto image = describe("input", 2, boost::any());
    image->isConnectable = 1;
    main->addParameter(std::move(image));
    auto shown = describe("shown", 2, boost::any());
    shown->isConnectable = 1;
    shown->guiProperties["showInProperties"] = QStringLiteral("0");
    main->addParameter(std::move(shown));
    main->addParameter(describe("shared", 256, Vec<float, 1>{}));
    extra->addParameter(describe("shared", 256, Vec<float, 1>{}));
    extra->addParameter(describe("own", 16, 0u));

    std::vector<unsigned int> added;
    ParametersController controllers(parameters, {common, main, extra}, false);
    const auto identifiers = [&controllers] {
        std::vector<std::string> result;
        for (ParameterController* controller : controllers.getParameterControllers())
            result.push_back(controller->getDesc()->identifier + "/" + std::to_string(controller->getKind()));
        return result;
    };
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"shared/0", "shown/1", "shared/1", "own/4"}));
    EXPECT_EQ(controllers.getParameterController("shared")->getKind(), 0);
    EXPECT_EQ(controllers.getParameterController("shared", 1)->getKind(), 1);
    EXPECT_EQ(controllers.getParameterController("input"), nullptr);
    EXPECT_EQ(ParametersController::sGetParametersController(parameters), &controllers);

    std::vector<std::string> changed;
    controllers.parameterChanged.connect([&changed](const std::string& identifier) { changed.push_back(identifier); });
    controllers.getParameterController("own")->switchToConstantValue(boost::any(3u));
    EXPECT_EQ(changed.back(), "own");
    EXPECT_EQ(ParameterController::sGetParameterController(controllers.getParameterController("own")->getParameter()),
              controllers.getParameterController("own"));

    std::vector<unsigned int> removed;
    controllers.parameterControllerAboutToBeRemoved.connect([&removed](unsigned int i) { removed.push_back(i); });
    controllers.parameterControllerAdded.connect([&added](unsigned int i) { added.push_back(i); });
    // A slot that reads the list while it is built sees it whole.
    std::vector<qsizetype> seen;
    controllers.parameterControllerAdded.connect(
        [&](unsigned int) { seen.push_back(controllers.getParameterControllers().size()); });
    controllers.resetParameterControllers({main}, false);
    EXPECT_EQ(removed, (std::vector<unsigned int>{0, 0, 0, 0}));
    EXPECT_EQ(added, (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(seen, (std::vector<qsizetype>{2, 2}));

    // Lists whose owner keeps no parameters controller: nothing to find.
    EXPECT_EQ(ParametersController::sGetParametersController({}), nullptr);
    FilterParamsList detached;
    EXPECT_EQ(ParametersController::sGetParametersController(DataPointerBox<ParametersController::ParameterList>(&detached)),
              nullptr);
}

TEST_F(ParamsTest, ParameterOfAFilterNodeFindsItsControllerThroughTheGraph)
{
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* parameter = new Parameter;
        parameter->name.setValueWithoutHistory("outputcolor");
        parameters->pushBack(context, parameter);
    });
    const DataPointerBox<Parameter> parameter(static_cast<Parameter*>(parameters->at(0)));
    ParameterController* controller = ParameterController::sGetParameterController(parameter);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getDesc()->identifier, "outputcolor");
    EXPECT_EQ(ParametersController::sGetParametersController(parameters)->getParameterController(parameter), controller);
}

TEST_F(ParamsTest, ParameterWithoutListReadsItsDefaultAndTakesNoEdit)
{
    const auto desc = describe("size", 512, Vec<float, 2>{{0.5f, 1.f}}, 0x8);
    ParameterController controller(desc.get(), true, 1, {});
    EXPECT_EQ(controller.getValueText(), QStringLiteral("0.5 1"));
    EXPECT_TRUE(controller.switchToConstantValue(boost::any(Vec<float, 2>{{2.f, 2.f}})));
    controller.setEmptyFunction();
    EXPECT_TRUE(controller.switchToFuncGraph());
    EXPECT_FALSE(controller.setRelativeTo(1));
    EXPECT_FALSE(controller.resetToDefault());
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(controller.getParameter());
}

TEST_F(ParamsTest, ParametersInsertedAfterControllersWentReachOnlyLiveOnes)
{
    using Zelk::QLMData::Desc::ParametersSet;
    auto set = std::make_shared<ParametersSet>(4, "extra", "", "");
    set->addParameter(describe("own", 16, 0u));
    std::vector<std::string> changed;
    auto gone = std::make_unique<ParametersController>(parameters, ParametersController::Sets{set}, false);
    ParametersController kept(parameters, {set}, false);
    kept.parameterChanged.connect([&changed](const std::string& identifier) { changed.push_back(identifier); });
    // Controllers rebuilt and a whole parameters controller deleted leave no watcher behind.
    kept.resetParameterControllers({set}, false);
    gone.reset();
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* parameter = new Parameter;
        parameter->name.setValueWithoutHistory("own");
        parameters->pushBack(context, parameter);
    });
    EXPECT_EQ(changed, (std::vector<std::string>{"own"}));
    EXPECT_EQ(kept.getParameterController("own")->getParameter().get(), parameters->at(0));
}

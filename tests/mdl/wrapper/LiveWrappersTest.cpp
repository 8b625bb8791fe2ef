/*
 * Checks the wrapper's annotation, parameter, definition and instance classes against a live MDL
 * runtime. The suite starts the runtime once and loads mdl::w; the tests then make wrappers by
 * database name and compare what they read with the contents of that module, often as text through
 * toString(). The database and the log outlive a single test, so elements made here carry names of
 * their own, and the database counter is compared before and after a step and not with a fixed
 * number. The last test works on a bare parameter and needs no runtime.
 */
#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/resources/Texture.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

using namespace Zelk::IRay;

// The database name carries the parameter types, not their names. In order the parameters are g,
// plain_map, second_map, bump and f, and the tests below use these positions as table indices 0 to
// 4. Only g has no default.
const std::string annotatedName = "mdl::w::annotated(int,texture_2d,texture_2d,texture_2d,float)";
const std::string plainName = "mdl::w::plain(float,int)";
// The parameters are a with the default 1 and b with the default 2.
const std::string pairName = "mdl::w::pair(float,float)";

// The wrappers fixture module (tests/data/mdl/wrappers) with the program's own annotations.
class LiveWrappersTest : public VornikTest::SuiteRuntimeTest<LiveWrappersTest>
{
protected:
    // The base class has to run first, since it provides the runtime used here. If the start
    // failed, the module steps are skipped and SetUp reports the failure for each test.
    static void SetUpTestSuite()
    {
        SuiteRuntimeTest::SetUpTestSuite();
        if (!runtime->started())
            return;
        const auto modules = runtime->context()->getMDLModuleMgr();
        // The paths have to be known before mdl::w is asked for, because the module is searched in
        // them. An empty result means that no path was turned down.
        EXPECT_TRUE(modules
                        ->addSearchPaths(
                            {VornikTest::binDir() + "/resources/view3d/iray", VornikTest::dataDir() + "/mdl/wrappers"})
                        .empty());
        modules->getModule("mdl::w");
    }

    // Asks for the module again before each test, so a failed load shows up in the test that needs
    // it, together with the log gathered so far.
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started());
        ASSERT_TRUE(runtime->context()->getMDLModuleMgr()->getModule("mdl::w")) << ::testing::PrintToString(runtime->log->texts());
    }

    static Context* context() { return runtime->context(); }

    static std::shared_ptr<AnnotationsController> parameterAnnotations(const std::string& dbName, const std::string& name)
    {
        return AnnotationsController::createParameterAnnotations(context(), dbName, name);
    }

    static std::string valueText(const ElementParametersController& parameters, const std::string& name)
    {
        const std::shared_ptr<Data> value = parameters.getParameterValue(name);
        return value ? value->toString() : "<none>";
    }
};

TEST_F(LiveWrappersTest, StandardAnnotationsOfADefinition)
{
    const auto annotations = AnnotationsController::create(context(), annotatedName);
    const auto none = AnnotationsController::create(context(), plainName);
    using Getter = std::optional<std::string> (AnnotationsController::*)() const;
    // The getters share one signature, so a table of member pointers can run each of them twice:
    // on the annotated definition for its text, and on the plain one to show that a missing
    // annotation gives no value, which differs from an empty text.
    const struct
    {
        Getter getter;
        const char* text;
    } texts[] = {
        {&AnnotationsController::getAuthor, "Ann"},
        {&AnnotationsController::getContributor, "Bob"},
        {&AnnotationsController::getCopyrightNotice, "(c) Vornik"},
        {&AnnotationsController::getDescription, "Sums"},
        {&AnnotationsController::getDisplayName, "Annotated"},
        {&AnnotationsController::getEnableIf, "f > 0"},
        {&AnnotationsController::getThumbnail, "./thumb.png"},
    };
    for (const auto& row : texts) {
        EXPECT_EQ((annotations.get()->*row.getter)(), std::optional<std::string>(row.text));
        EXPECT_EQ((none.get()->*row.getter)(), std::nullopt);
    }

    EXPECT_EQ(annotations->getUiOrder(), std::optional(3));
    EXPECT_EQ(annotations->getKeyWords(), (std::optional(std::vector<std::string>{"a", "b"})));

    const auto stampOf = [](const std::optional<AnnotationsController::Stamp>& stamp) {
        return stamp ? std::make_tuple(stamp->first, stamp->second, stamp->third, stamp->text)
                     : std::make_tuple(0, 0, 0, std::string("<none>"));
    };
    EXPECT_EQ(stampOf(annotations->getCreated()), std::make_tuple(2021, 3, 7, std::string("made")));
    EXPECT_EQ(stampOf(annotations->getModified()), std::make_tuple(2022, 4, 8, std::string("changed")));
    EXPECT_EQ(stampOf(annotations->getVersion()), std::make_tuple(1, 2, 3, std::string()));
    EXPECT_FALSE(none->getVersion());

    EXPECT_TRUE(annotations->isHidden());
    EXPECT_EQ(annotations->getUnusedReason(), std::optional<std::string>("old"));
    EXPECT_FALSE(none->isHidden());
    EXPECT_EQ(none->getUnusedReason(), std::nullopt);
    // "::anno::unused()" gives no reason.
    EXPECT_EQ(parameterAnnotations(plainName, "n")->getUnusedReason(), std::optional<std::string>(""));
}

TEST_F(LiveWrappersTest, GroupsRangesAndUsagesOfParameters)
{
    const auto f = parameterAnnotations(annotatedName, "f");
    using Texts = std::vector<std::string>;
    EXPECT_EQ(f->getInGroup(), std::optional(Texts{"Look", "Detail"}));
    EXPECT_EQ(parameterAnnotations(plainName, "x")->getInGroup(), std::optional(Texts{"Only"}));
    EXPECT_EQ(parameterAnnotations(plainName, "n")->getInGroup(), std::nullopt);

    // Joins both limits into one text, so the range from 0.25 to 0.75 reads "0.25 0.75". The
    // limits are reached only when the range exists.
    const auto rangeText = [](const std::optional<AnnotationsController::Range>& range) {
        return range ? range->minimum->toString() + " " + range->maximum->toString() : "<none>";
    };
    EXPECT_EQ(rangeText(f->getHardRange()), "0 1");
    EXPECT_EQ(rangeText(f->getSoftRange()), "0.25 0.75");
    EXPECT_EQ(rangeText(parameterAnnotations(plainName, "x")->getHardRange()), "<none>");

    const auto bump = parameterAnnotations(annotatedName, "bump");
    // With several usages on one parameter, getUsage gives the first and getUsages gives all in
    // their order.
    EXPECT_EQ(bump->getUsage(), std::optional<std::string>("normal"));
    EXPECT_EQ(bump->getUsages(), (std::vector<std::string>{"normal", "mask", "height"}));
    // The annotation has a single argument, "hint" at index 0, so 1 is the first index out of
    // range; it gives null.
    EXPECT_EQ(bump->getAnnotationArgument("::anno::usage(string)", 1), nullptr) << "index equal to the count";
    EXPECT_EQ(bump->getAnnotationArgumentName("::anno::usage(string)", 0), "hint");
}

// A controller keeps added annotations beside the block it reads from the definition. Presence and
// names take in both, while argument counts come from the block alone. What the block already
// holds can be neither added again nor given new arguments.
TEST_F(LiveWrappersTest, AddedAnnotationsCountAsPresent)
{
    const auto annotations = parameterAnnotations(annotatedName, "f");
    EXPECT_FALSE(annotations->addAnnotation(""));
    EXPECT_FALSE(annotations->addAnnotation("::anno::hard_range(float,float)")) << "already in the block";
    EXPECT_FALSE(annotations->setAnnotationArgument("::anno::hard_range(float,float)", "min", MDLFloat::create(2.0f)));
    // This question has to come before the adding: it makes the controller remember that the
    // annotation is absent, which the check after the adding then has to overcome.
    EXPECT_FALSE(annotations->hasAnnotation("::anno::description(string)"));
    EXPECT_TRUE(annotations->addAnnotation("::anno::description(string)"));
    EXPECT_TRUE(annotations->hasAnnotation("::anno::description(string)")) << "the remembered absence does not hide it";
    EXPECT_TRUE(annotations->setAnnotationArgument("::anno::description(string)", "description", MDLString::create("x")));
    EXPECT_EQ(annotations->getAnnotationArgumentCount("::anno::description(string)"), 0) << "arguments read the block";
    std::vector<std::string> names;
    annotations->getAnnotationNames(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "::anno::description(string)");
    // The added name comes first and the four names of the block follow.
    EXPECT_EQ(names.size(), 5u);

    // Another kind reads no block; a material has no return annotations in the runtime.
    const AnnotationsController noBlock(context(), 7, annotatedName);
    // Emptied first, so that names left from the call above cannot reach the check below.
    names.clear();
    noBlock.getAnnotationNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(noBlock.hasAnnotation("::anno::hidden()"));
}

TEST_F(LiveWrappersTest, ParameterTableOfADefinition)
{
    const ElementParametersController parameters(context(), annotatedName);
    const ParameterTable& table = parameters.getParameterTable();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(parameters.getParameterCount(), 5u);
    EXPECT_EQ(parameters.getParameterName(4), "f");
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTypeInteger>(parameters.getParameterType(0)));
    // The valid indices are 0 to 4; the first one past the end gives null and not an error.
    EXPECT_EQ(parameters.getParameter(5), nullptr);
    EXPECT_EQ(table.indexOf("f"), 4);
    EXPECT_EQ(table.findByName("none"), nullptr);
    EXPECT_TRUE(table[1]->isUniform());

    // Texture defaults become private copies, one per parameter; the default stays.
    std::shared_ptr<Data> original;
    // The default is read before and after the copies are looked at, so the later comparison shows
    // that making them left it as it was.
    original = parameters.getDefaultValue("plain_map");
    ASSERT_TRUE(original);
    const auto first = table[1]->getTexture();
    const auto second = table[2]->getTexture();
    ASSERT_TRUE(first && second);
    // Two parameters must not share a copy, or a change to one texture would show in the other.
    EXPECT_NE(first->getDBName(), second->getDBName());
    EXPECT_NE(first->getDBName(), original->toString());
    // Searching backwards from position 0 is a prefix test: a copy's name is the default's name
    // with something appended.
    EXPECT_EQ(first->getDBName().rfind(original->toString(), 0), 0u);
    std::shared_ptr<Data> after;
    after = parameters.getDefaultValue("plain_map");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->toString(), original->toString());
    EXPECT_EQ(table[3]->getTexture(), nullptr) << "an invalid default names no texture";

    // Texture parameters without usage get an added one that the usage readers do not see.
    EXPECT_TRUE(table[1]->getAnnotationsController()->hasAnnotation("::anno::usage(string)"));
    // The controller is made once: what is added to it stays, and the metadata likewise.
    ASSERT_TRUE(table[4]->getAnnotationsController()->addAnnotation("::anno::hidden()"));
    EXPECT_EQ(table[4]->getAnnotationsController(), table[4]->getAnnotationsController());
    EXPECT_TRUE(table[4]->getAnnotationsController()->hasAnnotation("::anno::hidden()"));
    EXPECT_FALSE(table[0]->getAnnotationsController()->hasAnnotation("::anno::usage(string)")) << "not a texture";
    (*table[4]->getMetadata())["k"] = 1;
    EXPECT_EQ(table[4]->getMetadata()->size(), 1u);
    EXPECT_EQ(table[1]->getUsage(), "");
    EXPECT_EQ(table[3]->getUsage(), "normal");
    EXPECT_EQ(table[3]->getUsages(), (std::vector<std::string>{"normal", "mask", "height"}));
    // Only bump is found. The usage annotation added to the other texture parameters plays no part
    // in this search.
    const auto normals = parameters.getParametersByUsage("normal");
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_EQ(normals.front(), table[3]);
    EXPECT_EQ(table[4]->getGammaType(), 2);
    EXPECT_EQ(table[0]->getGammaType(), 3);

    // On a definition, a parameter's value is its default: 0.5 for f, and null for g, which has
    // none.
    std::shared_ptr<Data> value;
    value = parameters.getParameterValue("f");
    EXPECT_TRUE(value);
    EXPECT_EQ(value->toString(), "0.5");
    value = parameters.getParameterValue("g");
    EXPECT_FALSE(value) << "no default";
    EXPECT_FALSE(const_cast<ElementParametersController&>(parameters).setParameterValue("f", MDLFloat::create(1.0f)));
    EXPECT_FALSE(const_cast<ElementParametersController&>(parameters).resetParameterValue("f"));

    // A name that the database does not know still gives a usable controller; it has an empty
    // table, a count of 0 and null for any index tried here.
    const ElementParametersController missing(context(), "mdl::w::no_such(float)");
    EXPECT_TRUE(missing.getParameterTable().empty());
    EXPECT_EQ(missing.getParameterCount(), 0u);
    EXPECT_EQ(missing.getParameter(0), nullptr);
}

TEST_F(LiveWrappersTest, ArgumentsOfACallAreSetAndReset)
{
    // MaterialInstance also wraps calls of plain functions, here one that returns a float. The
    // controller below is made from the element's name, so it works on the element in the database
    // and not through this object.
    const MaterialInstance call(context(), "live_wrappers_pair_call", VornikTest::loadedDefinition(context(), pairName));
    ASSERT_TRUE(call.ownsElement());
    ElementParametersController parameters(context(), call.getDBName());
    ASSERT_EQ(parameters.getParameterTable().size(), 2u);

    EXPECT_TRUE(parameters.setParameterValue("b", MDLFloat::create(5.0f)));
    EXPECT_EQ(valueText(parameters, "b"), "5");
    // Index 1 is b, which was just set to 5. The order matters: with b still at its default, a
    // would become 2.
    EXPECT_TRUE(parameters.setParameterValue("a", MDLParameterReference::create(MDLTypeFloat::create(), 1)));
    EXPECT_EQ(valueText(parameters, "a"), "5") << "a parameter reference copies the current argument";
    // Each refusal gives its reason and its runtime code (0 where the runtime was not asked).
    const std::vector<std::tuple<std::string, std::shared_ptr<Data>, int, std::string>> refused = {
        {"", MDLFloat::create(1.0f), 0, "no parameter was named"},
        {"a", nullptr, 0, "no value was given"},
        {"a", MDLInteger::create(3), -3,
         "the argument's type 'mdl::int' does not match the parameter's type 'mdl::float'"},
        {"none", MDLFloat::create(1.0f), -2, "there is no parameter of the name"},
    };
    // The log is shared by the whole suite, so it is emptied here to let the check after the loop
    // speak for these refusals alone.
    runtime->log->clear();
    for (const auto& [name, value, code, reason] : refused) {
        // A fresh object for each row keeps a code or reason of the row before from passing as
        // this row's answer.
        ArgumentRefusal refusal;
        EXPECT_FALSE(parameters.setParameterValue(name, value, &refusal)) << name;
        EXPECT_EQ(refusal.code, code) << name;
        EXPECT_EQ(refusal.reason, reason) << name;
    }
    EXPECT_TRUE(runtime->log->texts().empty()) << "the caller tells the refusal";
    EXPECT_EQ(valueText(parameters, "a"), "5") << "a refused value leaves the argument";

    EXPECT_TRUE(parameters.resetParameterValue("b"));
    EXPECT_EQ(valueText(parameters, "b"), "2");
    // Moves b away from its default again, so that the reset of all has work to do on both: a goes
    // from 5 to 1 and b from 7 to 2.
    EXPECT_TRUE(parameters.setParameterValue("b", MDLFloat::create(7.0f)));
    EXPECT_TRUE(parameters.resetParameterValues());
    EXPECT_EQ(valueText(parameters, "a") + " " + valueText(parameters, "b"), "1 2");
    EXPECT_TRUE(parameters.isParameterEnabled(0));

    std::shared_ptr<Data> value;
    value = parameters.getDefaultValue("a");
    EXPECT_TRUE(value);
    EXPECT_EQ(value->toString(), "1");
}

TEST_F(LiveWrappersTest, DefinitionsOfBothKinds)
{
    // A wrapper for a definition that does not exist still hands out controllers, so callers need
    // no null check for them. Its return type and its module, however, are null.
    const FunctionDefinition missing(context(), "mdl::w::no_such(float)");
    EXPECT_FALSE(missing.isExported());
    EXPECT_EQ(missing.getModuleDBName(), "");
    EXPECT_EQ(missing.getReturnDesc().type, nullptr);
    EXPECT_TRUE(missing.getAnnotationsController());
    EXPECT_TRUE(missing.getParametersController()->getParameterTable().empty());
    EXPECT_FALSE(moduleOf(missing)) << "no module";
    EXPECT_FALSE(missing.isFieldAccess());

    const FunctionDefinition plain(context(), plainName);
    EXPECT_TRUE(plain.isExported());
    EXPECT_EQ(plain.getModuleDBName(), "mdl::w");
    EXPECT_EQ(plain.getReturnDesc().type->getName(), "mdl::float");
    // Asks twice on purpose: the pointers are equal only if the description keeps one controller
    // and does not make a new one at each request.
    EXPECT_EQ(plain.getReturnDesc().annotations, plain.getReturnDesc().annotations);
    EXPECT_EQ(plain.getParametersController()->getParameterTable().size(), 2u);
    const MDLModule::SPtr module = moduleOf(plain);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->getDBName(), "mdl::w");
    // The overloads found for a definition include the definition itself, so a function without
    // others gives a list of one.
    ASSERT_EQ(module->findOverloads(plain).size(), 1u);
    EXPECT_EQ(module->findOverloads(plain).front()->getDBName(), plainName);

    // A function wrapper over a material still names the material's module.
    EXPECT_EQ(FunctionDefinition(context(), "mdl::w::mat").getModuleDBName(), "mdl::w");
    const MaterialDefinition material(context(), "mdl::w::mat");
    EXPECT_TRUE(material.isExported());
    EXPECT_EQ(material.getModuleDBName(), "mdl::w");
    ASSERT_TRUE(material.getReturnDesc().type);
    EXPECT_EQ(material.getReturnDesc().type->getName(), "mdl::material");
    EXPECT_EQ(material.getReturnDesc().type->getModifier(), 0);
    std::vector<std::string> names;
    material.getReturnDesc().annotations->getAnnotationNames(names);
    EXPECT_TRUE(names.empty());
    // The element exists but is a function, and a material wrapper over it reads as not exported.
    EXPECT_FALSE(MaterialDefinition(context(), plainName).isExported()) << "not a material";
}

TEST_F(LiveWrappersTest, ArgumentsOfANewCallStoreNothing)
{
    // The definition's texture defaults are copied once, with its own table: the arguments of
    // every further call are read from that table and store no texture copy of their own.
    const FunctionDefinition annotated(context(), annotatedName);
    // This first call is made for its side effect: it builds the definition's table and stores the
    // texture copies. Without it they would be stored between the two counter readings and the
    // comparison would fail.
    argumentsWithoutGaps(context(), annotated);
    const std::uint64_t before = context()->getDatabase()->getCounter();
    const auto arguments = argumentsWithoutGaps(context(), annotated);
    EXPECT_EQ(context()->getDatabase()->getCounter(), before);
    ASSERT_EQ(arguments.size(), 5u);
    // Only a parameter without a default is filled in. For the other four the entry is null, which
    // leaves them to their defaults.
    ASSERT_TRUE(arguments[0]) << "'g' has no default";
    EXPECT_EQ(arguments[0]->toString(), "0");
    EXPECT_TRUE(std::none_of(arguments.begin() + 1, arguments.end(), [](const auto& argument) { return argument != nullptr; }));
}

TEST_F(LiveWrappersTest, ACallsParameterTableIsMadeAtItsFirstRequest)
{
    // A call whose values are only set, reset and read makes no table, so copies no texture
    // default; the table made later gives no copy to a parameter whose texture went before.
    MaterialInstance call(context(), "live_wrappers_annotated_call", VornikTest::loadedDefinition(context(), annotatedName),
                          {MDLInteger::create(2), nullptr, nullptr, nullptr, nullptr});
    ASSERT_TRUE(call.ownsElement());
    EXPECT_TRUE(call.setParameterValue("f", MDLFloat::create(0.25f)));
    // Resetting a texture parameter before there is a table has to be remembered, since the table
    // made below must then leave plain_map without a copy.
    EXPECT_TRUE(call.resetParameter("plain_map"));
    // A name that only starts another parameter's is no parameter to reset, and drops nothing of it.
    EXPECT_FALSE(call.resetParameter("second"));
    std::shared_ptr<Data> value;
    value = call.getParameterValue("f");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "0.25");
    // Neither the controller nor a parameter's name needs the table. The counter is read after
    // both, so the rise that follows belongs to getParameterTable().
    const auto parameters = call.getParametersController();
    EXPECT_EQ(parameters->getParameterName(4), "f");

    const std::uint64_t before = context()->getDatabase()->getCounter();
    const ParameterTable& table = parameters->getParameterTable();
    EXPECT_GT(context()->getDatabase()->getCounter(), before) << "second_map's default is copied now";
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1]->getTexture(), nullptr) << "plain_map's texture went before";
    ASSERT_TRUE(table[2]->getTexture());
    // The call and its table give the same texture object, not two copies of it.
    EXPECT_EQ(call.getTexture("second_map"), table[2]->getTexture());
    // Once the table is made, the parameter's own texture goes.
    EXPECT_TRUE(call.resetParameter("second_map"));
    // The table handed out earlier shows the change; it need not be fetched again after a reset.
    EXPECT_EQ(table[2]->getTexture(), nullptr);
}

TEST_F(LiveWrappersTest, SemanticsOfFunctionDefinitions)
{
    const auto functions = runtime->context()->getFunctionDefinitionMgr();
    using Test = bool (FunctionDefinition::*)() const;
    // The order of this list is what the "holds" column below refers to, so a test may only be
    // moved or inserted together with those numbers.
    const Test tests[] = {&FunctionDefinition::isArrayConstructor, &FunctionDefinition::isCastOperator,
                          &FunctionDefinition::isArrayIndexOperator, &FunctionDefinition::isTernaryOperator,
                          &FunctionDefinition::isFieldAccess, &FunctionDefinition::isArrayLengthOperator};
    const struct
    {
        std::string dbName;
        int holds; // index into tests, -1 for none
        bool dynamic;
    } cases[] = {
        {functions->getArrayConstructor()->getDBName(), 0, true},
        {functions->getCastOperator()->getDBName(), 1, true},
        {functions->getArrayIndexOperator()->getDBName(), 2, true},
        {functions->getTernaryOperator()->getDBName(), 3, true},
        {"mdl::w::s.v(::w::s)", 4, false},
        {functions->getArrayLengthOperator()->getDBName(), 5, true},
        {plainName, -1, false},
    };
    // Each definition goes through all six tests, which shows both that its own holds and that the
    // others do not. The cast operator, with holds 1, must pass tests[1] alone; the plain
    // function, with -1, matches no index and must fail all six.
    for (const auto& row : cases) {
        const FunctionDefinition definition(context(), row.dbName);
        for (int i = 0; i < int(std::size(tests)); ++i)
            EXPECT_EQ((definition.*tests[i])(), i == row.holds) << row.dbName << " test " << i;
        EXPECT_EQ(definition.hasDynamicParameterTypes(), row.dynamic) << row.dbName;
    }

    // A dollar sign alone makes no version, something has to follow it before the parameter list:
    // "f$1(float)" has a suffix and "f$(float)" has none.
    const struct
    {
        const char* dbName;
        bool versioned;
    } versions[] = {
        {"mdl::tex::width$1.6(texture_2d,int2)", true},
        {"mdl::w::f$(float)", false},
        {"mdl::w::f$1(float)", true},
        {"mdl::w::f(float)", false},
    };
    for (const auto& row : versions)
        EXPECT_EQ(FunctionDefinition(context(), row.dbName).hasVersionSuffix(), row.versioned) << row.dbName;
}

// Releasing a wrapper marks its element for removal in one counted transaction; a
// definition of a loaded module stays readable.
TEST_F(LiveWrappersTest, ReleasedDefinitionOfALoadedModuleStaysReadable)
{
    auto wrapper = std::make_shared<FunctionDefinition>(context(), plainName);
    // Counting begins after the wrapper is made, so transactions of its construction stay out of
    // the number.
    int transactions = 0;
    const QMetaObject::Connection counting =
        QObject::connect(context(), &Context::signalTransactionTimeStampChanged, [&] { ++transactions; });
    // This is the only owner, so the destructor runs within this line and its signal is counted
    // before the next.
    wrapper.reset();
    // The handler refers to a local counter while the context outlives the test, so the connection
    // has to be cut here. It also keeps the reads below out of the count.
    QObject::disconnect(counting);
    EXPECT_EQ(transactions, 1);
    EXPECT_TRUE(DefinitionDetails::read(context(), plainName).valid);
    const FunctionDefinition again(context(), plainName);
    EXPECT_EQ(again.getParametersController()->getParameterCount(), 2u);
}

TEST_F(LiveWrappersTest, InstancesDescribeWhatTheyReturn)
{
    MaterialInstance call(context(), "live_wrappers_return_call", VornikTest::loadedDefinition(context(), pairName));
    const MaterialInstance material(context(), "live_wrappers_return_material", VornikTest::loadedDefinition(context(), "mdl::w::mat"));
    // With neither a definition nor an element of that name the object can still be made; its
    // return type and its annotations controller are null.
    const MaterialInstance nothing(context(), "live_wrappers_nothing", nullptr);
    ASSERT_TRUE(call.getParametersController() && material.getParametersController());
    EXPECT_EQ(call.getReturnDesc().type->getName(), "mdl::float");
    EXPECT_TRUE(call.getReturnDesc().annotations);
    EXPECT_EQ(material.getReturnDesc().type->getName(), "mdl::material");
    EXPECT_EQ(material.getReturnDesc().type->getModifier(), 0);
    EXPECT_EQ(nothing.getReturnDesc().type, nullptr);
    EXPECT_EQ(nothing.getAnnotationsController(), nullptr);
    EXPECT_TRUE(call.getMetadata() && call.getMetadata()->empty());

    // Both arguments leave their defaults first. The single reset then brings a from 4 back to 1,
    // and the reset of all brings b from 6 back to 2.
    EXPECT_TRUE(call.setParameterValue("a", MDLFloat::create(4.0f)));
    EXPECT_TRUE(call.setParameterValue("b", MDLFloat::create(6.0f)));
    EXPECT_TRUE(call.resetParameter("a"));
    EXPECT_FALSE(call.resetParameter("no_such")) << "a reset that cannot be made is told";
    std::shared_ptr<Data> value;
    value = call.getParameterValue("a");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "1");
    EXPECT_TRUE(call.resetParameterValues());
    value = call.getParameterValue("b");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "2");
}

// Follows a parameter whose default refers to another parameter, then the ways an instance finds
// its definition when it is given none.
TEST_F(LiveWrappersTest, InstancesFindTheirDefinitionAndResetToChainedDefaults)
{
    ASSERT_TRUE(context()->getMDLModuleMgr()->getModule("mdl::chain"));
    const std::string chainedName = "mdl::chain::chained(float,float)";
    // Arguments given at construction win over the defaults, so b starts as 5 although its default
    // would give 3.
    MaterialInstance call(context(), "live_wrappers_chained", VornikTest::loadedDefinition(context(), chainedName),
                          {MDLFloat::create(3.0f), MDLFloat::create(5.0f)});
    ASSERT_TRUE(call.getParametersController());
    std::shared_ptr<Data> value;
    value = call.getParameterValue("b");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "5");
    // "b = a": the default takes a's current argument, on a reset and after a refused value.
    EXPECT_TRUE(call.resetParameterValue("b"));
    value = call.getParameterValue("b");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "3");
    // The value 7 makes the outcome of the refusal visible. After it b is 3, so a refused value on
    // an instance puts the default back, whereas the controller's own setter, tested further up,
    // leaves the argument as it was.
    EXPECT_TRUE(call.setParameterValue("b", MDLFloat::create(7.0f)));
    ArgumentRefusal refusal;
    EXPECT_FALSE(call.setParameterValue("b", MDLInteger::create(1), &refusal));
    EXPECT_EQ(refusal.code, -3);
    value = call.getParameterValue("b");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "3");

    // Without a definition, an existing element's is found through the definition managers.
    const MaterialInstance wrapped(context(), call.getDBName(), nullptr);
    EXPECT_FALSE(wrapped.ownsElement());
    EXPECT_EQ(wrapped.getDefinitionDBName(), chainedName);
    const MaterialInstance material(context(), "live_wrappers_lookup_material", VornikTest::loadedDefinition(context(), "mdl::w::mat"));
    ASSERT_TRUE(material.getParametersController());
    EXPECT_EQ(MaterialInstance(context(), material.getDBName(), nullptr).getDefinitionDBName(), "mdl::w::mat");
    // No element has this name, so there is nothing to look a definition up from, and both the
    // definition and the controller stay null.
    const MaterialInstance nothing(context(), "live_wrappers_no_element", nullptr);
    EXPECT_FALSE(nothing.getDefinition());
    EXPECT_FALSE(nothing.getParametersController());
}

TEST(ParameterTest, SetTextureSignalsOnlyChanges)
{
    ElementParameter parameter("map", MDLTypeTextureReference::create(0));
    int aboutToChange = 0;
    int changed = 0;
    QObject::connect(&parameter, &ElementParameter::signalTextureAboutToChanged, [&] { ++aboutToChange; });
    QObject::connect(&parameter, &ElementParameter::signalTextureChanged, [&] {
        // The announcement has to come before the change. At the first change aboutToChange is
        // already 1 while changed is still 0, and that lead of one holds for each later pair as
        // well.
        EXPECT_EQ(aboutToChange, changed + 1);
        ++changed;
    });
    // The parameter starts without a texture, so setting null is no change and must send no
    // signal.
    parameter.setTexture(nullptr);
    EXPECT_EQ(changed, 0) << "none again";
    EXPECT_TRUE(parameter.getMetadata() && parameter.getMetadata()->empty());
    EXPECT_TRUE(parameter.isTexture());
    EXPECT_FALSE(parameter.isUniform());
}

} // namespace

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/TypeTests.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace Zelk::IRay {
namespace {

// Overloads that differ in parameter count, names, types and return type.
const char* const overloadModule = R"(mdl 1.7;

export float pick(float a) { return a; }
export float pick(float a, int b) { return a; }
export int pick(int a, int b) { return a; }
export float pick(float a = 1.0, float b = 2.0, float c = 3.0) { return a + b + c; }
export float3 pick(float3 v, uniform float s) { return v * s; }
export float other(float a) { return a; }
)";

const std::string pickFloat = "mdl::ovl::pick(float)";
const std::string pickFloatInt = "mdl::ovl::pick(float,int)";
const std::string pickIntInt = "mdl::ovl::pick(int,int)";
const std::string pickThree = "mdl::ovl::pick(float,float,float)";
const std::string pickVector = "mdl::ovl::pick(float3,float)";

class OverloadSearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        runtime = std::make_unique<VornikTest::StartedWrapperRuntime>();
        folder = std::make_unique<QTemporaryDir>();
        QFile file(folder->filePath(QStringLiteral("ovl.mdl")));
        if (runtime->started() && file.open(QIODevice::WriteOnly)) {
            file.write(overloadModule);
            file.close();
            EXPECT_EQ(runtime->context()->getMDLModuleMgr()->addSearchPath(folder->path().toStdString()), std::nullopt);
        }
    }
    static void TearDownTestSuite()
    {
        runtime.reset();
        folder.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        module = runtime->context()->getMDLModuleMgr()->getModule("mdl::ovl");
        ASSERT_TRUE(module) << ::testing::PrintToString(runtime->log->entries());
    }

    std::shared_ptr<FunctionDefinition> definition(const std::string& name) const
    {
        return module->getFunctionDefinition(name);
    }

    static std::unique_ptr<VornikTest::StartedWrapperRuntime> runtime;
    static std::unique_ptr<QTemporaryDir> folder;
    MDLModule::SPtr module;
};

std::unique_ptr<VornikTest::StartedWrapperRuntime> OverloadSearchTest::runtime;
std::unique_ptr<QTemporaryDir> OverloadSearchTest::folder;

std::shared_ptr<MDLTypeBase> floatType(int modifier = 0)
{
    return MDLTypeFloat::create(modifier);
}

OverloadFilter countFilter(std::uint64_t count)
{
    OverloadFilter filter;
    filter.checkParameterCount = true;
    filter.parameterCount = count;
    return filter;
}

OverloadFilter returnFilter(std::shared_ptr<MDLTypeBase> type)
{
    OverloadFilter filter;
    filter.checkReturnType = true;
    filter.returnType = std::move(type);
    return filter;
}

OverloadFilter parameterFilter(std::unordered_map<std::string, std::shared_ptr<MDLTypeBase>> types)
{
    OverloadFilter filter;
    filter.checkParameterTypes = true;
    filter.parameterTypes = std::move(types);
    return filter;
}

TEST_F(OverloadSearchTest, FiltersKeepOnlyMatchingOverloadsInRuntimeOrder)
{
    OverloadFilter countAndReturn = countFilter(2);
    countAndReturn.checkReturnType = true;
    countAndReturn.returnType = floatType();
    const struct
    {
        const char* what;
        OverloadFilter filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"default filter", {}, {pickFloat, pickFloatInt, pickIntInt, pickThree, pickVector}},
        {"two parameters", countFilter(2), {pickFloatInt, pickIntInt, pickVector}},
        {"no overload of that count", countFilter(4), {}},
        {"returns int", returnFilter(MDLTypeInteger::create()), {pickIntInt}},
        {"returns float", returnFilter(floatType()), {pickFloat, pickFloatInt, pickThree}},
        {"returns float3", returnFilter(MDLTypeVector::createFloat(3)), {pickVector}},
        {"count and return together", countAndReturn, {pickFloatInt}},
        {"b is an int", parameterFilter({{"b", MDLTypeInteger::create()}}), {pickFloatInt, pickIntInt}},
        {"a float and b int", parameterFilter({{"a", floatType()}, {"b", MDLTypeInteger::create()}}), {pickFloatInt}},
        {"a parameter only one overload has", parameterFilter({{"c", floatType()}}), {pickThree}},
        {"a parameter no overload has", parameterFilter({{"z", floatType()}}), {}},
        {"a uniform parameter takes its base type", parameterFilter({{"s", floatType()}}), {pickVector}},
        {"a uniform parameter takes a uniform type", parameterFilter({{"s", floatType(MDLTypeBase::Uniform)}}), {pickVector}},
        {"a uniform parameter refuses a varying type", parameterFilter({{"s", floatType(MDLTypeBase::Varying)}}), {}},
        {"a plain parameter takes a uniform type", parameterFilter({{"c", floatType(MDLTypeBase::Uniform)}}), {pickThree}},
        {"a wanted type without a runtime form", returnFilter(MDLTypeCall::create()), {}},
        {"no wanted return type", returnFilter(nullptr), {}},
        {"an empty wanted parameter type", parameterFilter({{"a", nullptr}}), {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(VornikTest::namesOf(module->findOverloads(std::string("mdl::ovl::pick"), test.filter)), test.expected) << test.what;

    // A definition lists the overloads of its own name.
    const auto pick = definition(pickIntInt);
    ASSERT_TRUE(pick);
    EXPECT_EQ(VornikTest::namesOf(module->findOverloads(*pick, countFilter(1))), std::vector<std::string>{pickFloat});
    // A name of another module is not looked up.
    EXPECT_TRUE(module->findOverloads(std::string("mdl::math::lerp")).empty());
}

TEST_F(OverloadSearchTest, ArgumentTypesChooseTheFirstOverloadTheRuntimeLists)
{
    const auto pick = definition(pickFloat);
    ASSERT_TRUE(pick);
    const struct
    {
        const char* what;
        ArgumentTypes arguments;
        std::string expected; // empty: none
    } cases[] = {
        {"no arguments: only defaults fit", {}, pickThree},
        {"one float", {{"a", floatType()}}, pickFloat},
        {"float and int", {{"a", floatType()}, {"b", MDLTypeInteger::create()}}, pickFloatInt},
        {"two ints", {{"a", MDLTypeInteger::create()}, {"b", MDLTypeInteger::create()}}, pickIntInt},
        {"three floats", {{"a", floatType()}, {"b", floatType()}, {"c", floatType()}}, pickThree},
        {"modifiers are dropped", {{"v", MDLTypeVector::createFloat(3, MDLTypeBase::Varying)}, {"s", floatType(MDLTypeBase::Uniform)}},
         pickVector},
        {"no overload takes a string", {{"a", MDLTypeString::create()}}, ""},
        {"an unknown parameter name", {{"z", floatType()}}, ""},
        {"an empty type", {{"a", nullptr}}, ""},
        {"a type without a runtime form", {{"a", MDLTypeParameterReference::create()}}, ""},
    };
    for (const auto& test : cases) {
        const auto found = module->findOverloadForArguments(*pick, test.arguments);
        EXPECT_EQ(found ? found->getDBName() : std::string(), test.expected) << test.what;
        if (found) {
            EXPECT_EQ(found, definition(test.expected)) << "the module's own wrapper";
        }
    }
    // A definition of another module is not this module's to resolve.
    const auto math = runtime->context()->getMDLModuleMgr()->getModule("mdl::math");
    ASSERT_TRUE(math);
    ASSERT_FALSE(math->getFunctionDefinitions().empty());
    EXPECT_FALSE(module->findOverloadForArguments(*math->getFunctionDefinitions().front(), {}));
}

TEST_F(OverloadSearchTest, TypeTestsStripAliasesAndTestModifiersApart)
{
    const auto floats = [](int size) { return MDLTypeArray::create(floatType(), size); };
    const struct
    {
        const char* what;
        std::shared_ptr<MDLTypeBase> source;
        std::shared_ptr<MDLTypeBase> target;
        bool assignable;
        bool same;
    } cases[] = {
        {"equal types", floatType(), floatType(), true, true},
        {"a plain value feeds a uniform target", floatType(), floatType(MDLTypeBase::Uniform), true, true},
        {"a uniform value feeds a plain target", floatType(MDLTypeBase::Uniform), floatType(), true, true},
        {"a varying value never feeds a uniform target", floatType(MDLTypeBase::Varying), floatType(MDLTypeBase::Uniform), false, true},
        {"other types", MDLTypeInteger::create(), floatType(), false, false},
        {"a sized array fits a deferred-size one", floats(3), MDLTypeArray::createDeferredSize(floatType()), true, true},
        {"a deferred-size array does not feed a sized one", MDLTypeArray::createDeferredSize(floatType()), floats(3), false,
         false},
        {"sizes must agree", floats(3), floats(4), false, false},
        {"the same sized array", floats(2), floats(2), true, true},
        {"an array never feeds its element", floats(2), floatType(), false, false},
    };
    Context* context = runtime->context();
    for (const auto& test : cases) {
        EXPECT_EQ(isTypeAssignable(context, *test.source, *test.target), test.assignable) << test.what;
        EXPECT_EQ(isSameType(context, *test.source, *test.target), test.same) << test.what;
    }
    EXPECT_FALSE(isTypeAssignable(context, *MDLTypeCall::create(), *floatType())) << "no runtime form";
    EXPECT_FALSE(isSameType(nullptr, *floatType(), *floatType())) << "no runtime";
}

TEST_F(OverloadSearchTest, KnownArgumentTypesChooseOverloadsAndDeduceTheOthers)
{
    const auto pick = definition(pickFloatInt);
    ASSERT_TRUE(pick);
    const auto typeName = [](const std::shared_ptr<MDLTypeBase>& type) {
        return type ? type->getName() + (type->getModifier() & MDLTypeBase::Uniform ? " uniform" : "") : std::string("-");
    };
    const struct
    {
        const char* what;
        ArgumentTypeList arguments;
        std::shared_ptr<MDLTypeBase> required;
        std::vector<std::string> matches;
        std::vector<std::string> deduced; // argument types after the call
        std::string result;
    } cases[] = {
        {"a float first", {floatType(), nullptr}, nullptr, {pickFloatInt}, {"mdl::float", "mdl::int"}, "mdl::float"},
        {"nothing known", {nullptr, nullptr}, nullptr, {pickFloatInt, pickIntInt, pickVector}, {"-", "-"}, "-"},
        {"no overload takes a string", {MDLTypeString::create(), nullptr}, nullptr, {}, {"-", "-"}, "-"},
        {"an int result is required", {nullptr, nullptr}, MDLTypeInteger::create(), {pickIntInt}, {"mdl::int", "mdl::int"},
         "-"},
        {"a uniform parameter is deduced uniform", {MDLTypeVector::createFloat(3), nullptr}, nullptr, {pickVector},
         {"mdl::float3", "mdl::float uniform"}, "mdl::float3"},
        {"a varying value never feeds a uniform parameter", {MDLTypeVector::createFloat(3), floatType(MDLTypeBase::Varying)},
         nullptr, {}, {"-", "-"}, "-"},
    };
    const auto runCases = [&](const char* pass) {
        SCOPED_TRACE(pass);
        for (const auto& test : cases) {
            SCOPED_TRACE(test.what);
            ArgumentTypeList arguments = test.arguments;
            FunctionDefinitionList matches;
            std::shared_ptr<MDLTypeBase> result;
            if (test.required)
                matchFunctionOverloads(runtime->context(), matches, *pick, arguments, test.required, false);
            else
                deduceFunctionTypes(runtime->context(), matches, *pick, arguments, result, false);
            EXPECT_EQ(VornikTest::namesOf(matches), test.matches);
            std::vector<std::string> deduced;
            for (const auto& type : arguments)
                deduced.push_back(typeName(type));
            EXPECT_EQ(deduced, test.deduced);
            EXPECT_EQ(typeName(result), test.result);
            // A type the caller gave and the match kept is still the caller's object.
            for (std::size_t i = 0; !matches.empty() && i < arguments.size(); ++i)
                if (test.arguments[i]) {
                    EXPECT_EQ(arguments[i], test.arguments[i]) << "argument " << i;
                }
        }
    };
    runCases("read from the runtime");
    {
        // A scope answers a repeated resolution from its memory: the same answers.
        const OverloadReadScope scope;
        runCases("first in a scope");
        runCases("remembered");
        // A resolution remembered without its result still gives the result to one that asks.
        ArgumentTypeList arguments{floatType(), nullptr};
        FunctionDefinitionList matches;
        matchFunctionOverloads(runtime->context(), matches, *pick, arguments, nullptr, false);
        arguments = {floatType(), nullptr};
        std::shared_ptr<MDLTypeBase> result;
        deduceFunctionTypes(runtime->context(), matches, *pick, arguments, result, false);
        EXPECT_EQ(typeName(result), "mdl::float");
        EXPECT_EQ(typeName(arguments[1]), "mdl::int");
    }

    // By name, the same choice; a name of no module empties the matches only.
    ArgumentTypeList arguments{floatType(), nullptr};
    FunctionDefinitionList matches;
    std::shared_ptr<MDLTypeBase> result;
    deduceFunctionTypesByName(runtime->context(), matches, "mdl::ovl::pick", arguments, result);
    EXPECT_EQ(VornikTest::namesOf(matches), std::vector<std::string>{pickFloatInt});
    EXPECT_EQ(typeName(arguments[1]), "mdl::int");
    matchFunctionOverloadsByName(runtime->context(), matches, "mdl::nowhere::pick", arguments, nullptr);
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(typeName(arguments[1]), "mdl::int");
}

TEST_F(OverloadSearchTest, OperatorsTakeTheirTypesFromTheOperands)
{
    Context* context = runtime->context();
    const auto ternary = context->getFunctionDefinitionMgr()->getTernaryOperator();
    ASSERT_TRUE(ternary);
    FunctionDefinitionList matches;
    std::shared_ptr<MDLTypeBase> result;
    ArgumentTypeList arguments{nullptr, nullptr, floatType()};
    deduceFunctionTypes(context, matches, *ternary, arguments, result, false);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches.front()->getDBName(), ternary->getDBName());
    ASSERT_TRUE(arguments[0] && arguments[1] && result);
    EXPECT_EQ(arguments[0]->getName(), "mdl::bool");
    EXPECT_EQ(arguments[1]->getName(), "mdl::float");
    EXPECT_EQ(result->getName(), "mdl::float");
    // A condition that is no bool, or branches that do not agree: no match.
    for (ArgumentTypeList wrong : {ArgumentTypeList{MDLTypeInteger::create(), nullptr, nullptr},
                                   ArgumentTypeList{nullptr, MDLTypeString::create(), floatType()}}) {
        deduceFunctionTypes(context, matches, *ternary, wrong, result, false);
        EXPECT_TRUE(matches.empty());
        EXPECT_EQ(wrong, (ArgumentTypeList{nullptr, nullptr, nullptr}));
    }

    const auto length = context->getFunctionDefinitionMgr()->getArrayLengthOperator();
    ASSERT_TRUE(length);
    arguments = {MDLTypeArray::create(floatType(), 3)};
    deduceFunctionTypes(context, matches, *length, arguments, result, false);
    ASSERT_EQ(matches.size(), 1u);
    const auto* array = dynamic_cast<const MDLTypeArray*>(arguments[0].get());
    ASSERT_TRUE(array);
    EXPECT_TRUE(array->isDeferredSize()) << "any size";
    EXPECT_EQ(result->getName(), "mdl::int");
}

TEST_F(OverloadSearchTest, SignaturesFindDefinitionsAndNameInstances)
{
    Context* context = runtime->context();
    const auto found = [context](const std::string& signature) {
        const auto definition = findFunctionDefinition(context, signature);
        return definition ? definition->getDBName() : std::string("-");
    };
    EXPECT_EQ(found(pickIntInt), pickIntInt);
    EXPECT_EQ(found("mdl::ovl::pick(double,double)"), pickFloatInt) << "first visible overload with two parameters";
    EXPECT_EQ(found("mdl::ovl::pick(double,double,double,double)"), "-");
    EXPECT_EQ(found("mdl::nowhere::pick(float)"), "-");

    const auto pick = definition(pickFloatInt);
    ASSERT_TRUE(pick);
    EXPECT_EQ(getFirstOverload(*pick), definition(pickFloat));
    EXPECT_EQ(buildInstanceSignature(context, *definition(pickFloat), "T"), "pick(float)");
    EXPECT_EQ(buildInstanceSignature(context, *pick, "T"), "pick(T,T)");
}

} // namespace
} // namespace Zelk::IRay

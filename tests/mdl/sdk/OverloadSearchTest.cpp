/*
 * Searches the overloads of one function name in a small module written to a temporary folder,
 * first by filters and then by the types of given arguments. The runtime and the folder are shared
 * by the suite, while each test fetches the module afresh. Filter searches return every match in
 * the order the runtime lists the overloads; argument searches return a single definition or none.
 * Both run from tables that compare database names, in which the parameter types tell the
 * overloads apart.
 */
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/IRayContext.h"
#include "mdl/sdk/MDLModule.h"
#include "mdl/sdk/MDLModuleMgr.h"
#include "mdl/sdk/MDLType.h"

#include "tests/mdl/sdk/RuntimeTestSupport.h"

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
// The module declares the second parameter uniform, but the name carries the bare type, so
// modifiers cannot be read from it.
const std::string pickVector = "mdl::ovl::pick(float3,float)";

std::vector<std::string> namesOf(const MDLModule::FunctionList& definitions)
{
    std::vector<std::string> names;
    for (const auto& definition : definitions)
        names.push_back(definition->getDBName());
    return names;
}

class OverloadSearchTest : public ::testing::Test
{
protected:
    // Failures are not asserted here. If the runtime did not start or the file could not be
    // written, the search path is not added, and the checks in SetUp stop each test with the log
    // entries.
    static void SetUpTestSuite()
    {
        runtime = std::make_unique<VornikTest::StartedRuntime>();
        folder = std::make_unique<QTemporaryDir>();
        QFile file(folder->filePath(QStringLiteral("ovl.mdl")));
        if (runtime->started() && file.open(QIODevice::WriteOnly)) {
            file.write(overloadModule);
            // Closing flushes the text to disk before the runtime is told where to look for the
            // module.
            file.close();
            runtime->context()->getMDLModuleMgr()->addSearchPath(folder->path().toStdString());
        }
    }
    static void TearDownTestSuite()
    {
        // The runtime goes first, so the folder with its module file is still there while it shuts
        // down.
        runtime.reset();
        folder.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        // The file name "ovl.mdl" in the search path makes the module "::ovl", which the database
        // lists with the "mdl" prefix.
        module = runtime->context()->getMDLModuleMgr()->getModule("mdl::ovl");
        ASSERT_TRUE(module) << ::testing::PrintToString(runtime->log->entries());
    }

    std::shared_ptr<FunctionDefinition> definition(const std::string& name) const
    {
        return module->getFunctionDefinition(name);
    }

    static std::unique_ptr<VornikTest::StartedRuntime> runtime;
    static std::unique_ptr<QTemporaryDir> folder;
    MDLModule::SPtr module;
};

// Empty until the suite's set-up fills them, and emptied again by its tear-down, so neither lives
// on into static destruction.
std::unique_ptr<VornikTest::StartedRuntime> OverloadSearchTest::runtime;
std::unique_ptr<QTemporaryDir> OverloadSearchTest::folder;

std::shared_ptr<Type> floatType(int modifier = 0)
{
    return MDLTypeFloat::create(modifier);
}

// Each criterion of a filter has a switch beside its value. The helpers turn on one switch each
// and leave the others at their defaults, so a case tests a single criterion unless it combines
// them itself.
OverloadFilter countFilter(std::uint64_t count)
{
    OverloadFilter filter;
    filter.checkParameterCount = true;
    filter.parameterCount = count;
    return filter;
}

// A null type keeps the check switched on: it asks for a type that nothing has, which differs from
// not asking at all.
OverloadFilter returnFilter(std::shared_ptr<Type> type)
{
    OverloadFilter filter;
    filter.checkReturnType = true;
    filter.returnType = std::move(type);
    return filter;
}

// The types are looked up by parameter name and not by position, and parameters left out of the
// map do not matter.
OverloadFilter parameterFilter(std::unordered_map<std::string, std::shared_ptr<Type>> types)
{
    OverloadFilter filter;
    filter.checkParameterTypes = true;
    filter.parameterTypes = std::move(types);
    return filter;
}

TEST_F(OverloadSearchTest, FiltersKeepOnlyMatchingOverloadsInRuntimeOrder)
{
    // Two parameters leave (float,int), (int,int) and (float3,float). Of these only the first
    // returns a float, so both criteria have to hold together.
    OverloadFilter countAndReturn = countFilter(2);
    countAndReturn.checkReturnType = true;
    countAndReturn.returnType = floatType();
    const struct
    {
        // Names the case in a failure message, as all of them share one assertion.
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
        {"a plain type differs from a uniform one", parameterFilter({{"s", floatType()}}), {}},
        {"a wanted type without a runtime form", returnFilter(MDLTypeCall::create()), {}},
        {"no wanted return type", returnFilter(nullptr), {}},
        {"an empty wanted parameter type", parameterFilter({{"a", nullptr}}), {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(namesOf(module->findOverloads(std::string("mdl::ovl::pick"), test.filter)), test.expected) << test.what;

    // A definition lists the overloads of its own name.
    const auto pick = definition(pickIntInt);
    // The definition found by its exact name serves only to supply the function's name. The search
    // with one parameter then finds a different overload, pick(float).
    ASSERT_TRUE(pick);
    EXPECT_EQ(namesOf(module->findOverloads(*pick, countFilter(1))), std::vector<std::string>{pickFloat});
    // A name of another module is not looked up.
    EXPECT_TRUE(module->findOverloads(std::string("mdl::math::lerp")).empty());
}

// An overload fits when it has every named argument with that type and defaults for the rest. One
// float "a" fits both pick(float) and pick(float,float,float), whose b and c have defaults; the
// first is listed earlier and wins. Two ints give pick(int,int) although pick(float,int) is listed
// before it, so an int does not pass for a float.
TEST_F(OverloadSearchTest, ArgumentTypesChooseTheFirstOverloadTheRuntimeLists)
{
    // Any overload would do as the starting point, since the cases reach others from this one.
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
        {"modifiers are dropped", {{"v", MDLTypeVector::createFloat(3, Type::Varying)}, {"s", floatType(Type::Uniform)}},
         pickVector},
        {"no overload takes a string", {{"a", MDLTypeString::create()}}, ""},
        {"an unknown parameter name", {{"z", floatType()}}, ""},
        {"an empty type", {{"a", nullptr}}, ""},
        {"a type without a runtime form", {{"a", MDLTypeParameterReference::create()}}, ""},
    };
    for (const auto& test : cases) {
        const auto found = module->findOverloadForArguments(*pick, test.arguments);
        // No result is turned into an empty name, which lets one comparison cover both kinds of
        // case.
        EXPECT_EQ(found ? found->getDBName() : std::string(), test.expected) << test.what;
        if (found) {
            // Compares pointers, not names: the search must hand out the same shared object as a
            // lookup by name, not a second wrapper of the same definition.
            EXPECT_EQ(found, definition(test.expected)) << "the module's own wrapper";
        }
    }

    // The definition's own forwarding form asks its module.
    EXPECT_EQ(pick->findOverloadForArguments({{"b", MDLTypeInteger::create()}, {"a", MDLTypeInteger::create()}}),
              definition(pickIntInt));
    // A definition of another module is not this module's to resolve.
    const auto math = runtime->context()->getMDLModuleMgr()->getModule("mdl::math");
    ASSERT_TRUE(math);
    // front() on an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(math->getFunctionDefinitions().empty());
    EXPECT_FALSE(module->findOverloadForArguments(*math->getFunctionDefinitions().front(), {}));
}

} // namespace
} // namespace Zelk::IRay

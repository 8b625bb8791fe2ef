/*
 * Checks the sort order of exposed parameters and the search for the path that leads from a
 * material to one of its nested arguments. The order test works on plain values with annotations
 * attached. For the path tests, the fixture builds a small graph of function calls under a root
 * material, innermost calls first. The search then starts at the root's database name, follows the
 * calls by name and adds what it finds to a list owned by the caller.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/parameters/ParameterPath.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "tests/mdl/wrapper/InstanceTestSupport.h"

#include <algorithm>

namespace {

using namespace Zelk::IRay;

// The same full signature names the annotation in the test data and in the comparison, so the two
// have to match exactly, argument type included.
const std::string uiOrderName = "mdl::anno::ui_order(int)";

ExposedArgument withAnnotations(const std::string& name, std::vector<ExposedArgument::Annotation> annotations)
{
    ExposedArgument parameter;
    parameter.name = name;
    parameter.annotations = std::move(annotations);
    return parameter;
}

// A description is placed before the order annotation, so the order is found only if the
// comparison looks past the first annotation.
ExposedArgument ordered(const std::string& name, std::int32_t order)
{
    return withAnnotations(name, {{"mdl::anno::description(string)", {{"description", MDLString::create("x")}}},
                                  {uiOrderName, {{"order", MDLInteger::create(order)}}}});
}

TEST(ExposedParameterOrder, UnorderedFirstThenByUiOrder)
{
    // Three entries have no usable order: one has no annotation, one has just a description and
    // one holds a float where an integer is needed. The order -7 shows that a missing order is not
    // treated as 0, since "minus" would then come before them.
    std::vector<ExposedArgument> parameters = {
        ordered("three", 3),
        withAnnotations("bare", {}),
        ordered("minus", -7),
        ordered("one", 1),
        withAnnotations("described", {{"mdl::anno::description(string)", {{"description", MDLString::create("d")}}}}),
        withAnnotations("not_an_int", {{uiOrderName, {{"order", MDLFloat::create(0.5f)}}}}),
        ordered("two", 2),
    };
    std::sort(parameters.begin(), parameters.end(), [](const ExposedArgument& a, const ExposedArgument& b) {
        return compareExposedParameters(a, b, uiOrderName);
    });
    // The unordered entries have no fixed order among themselves and std::sort is not stable, so
    // their names are sorted before the comparison.
    std::vector<std::string> unordered;
    std::transform(parameters.begin(), parameters.begin() + 3, std::back_inserter(unordered),
                   [](const ExposedArgument& parameter) { return parameter.name; });
    std::sort(unordered.begin(), unordered.end());
    EXPECT_EQ(unordered, (std::vector<std::string>{"bare", "described", "not_an_int"}));
    std::vector<std::string> rest;
    std::transform(parameters.begin() + 3, parameters.end(), std::back_inserter(rest),
                   [](const ExposedArgument& parameter) { return parameter.name; });
    EXPECT_EQ(rest, (std::vector<std::string>{"minus", "one", "two", "three"}));

    // Strict: nothing comes before itself, and equal orders tie.
    for (const auto& parameter : parameters)
        EXPECT_FALSE(compareExposedParameters(parameter, parameter, uiOrderName)) << parameter.name;
    // std::sort requires a strict ordering. If equal orders each came before the other, its
    // behaviour would be undefined.
    EXPECT_FALSE(compareExposedParameters(ordered("a", 2), ordered("b", 2), uiOrderName));
}

// A material instance look(base: tinted(amount: scale(v: 3), gain: scale(v: 1)), roughness: 0.5).
class ParameterPathTest : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the context is used.
        if (HasFatalFailure())
            return;
        const FunctionDefinitionMgr functions(context);
        // This call and the next use one definition and differ just in name and value, so a search
        // that compared definitions alone would mix up the two branches.
        scale = FunctionCall::create(context, functions.getFunctionDefinitionBySignature("mdl::inst::graphs::scale(float)"),
                                     {MDLFloat::create(3.0f)});
        gain = FunctionCall::create(context, functions.getFunctionDefinitionBySignature("mdl::inst::graphs::scale(float)"),
                                    {MDLFloat::create(1.0f)});
        ASSERT_TRUE(scale && gain);
        // A call argument refers to its target by database name, so both scale calls have to exist
        // before this one. The arguments follow the signature: amount, tint, gain.
        tinted = FunctionCall::create(context,
                                      functions.getFunctionDefinitionBySignature("mdl::inst::graphs::tinted(float,color,float)"),
                                      {MDLCall::create(scale->getDBName()), MDLColor::create(1.0f, 1.0f, 1.0f),
                                       MDLCall::create(gain->getDBName())});
        ASSERT_TRUE(tinted);
        // The root's base argument calls tinted, which completes the graph, and its roughness is a
        // plain value that can be reached without following a call.
        root = DefinitionInstance::createWithArguments(
            context, MaterialDefinitionMgr(context).getMaterialDefinition("mdl::inst::graphs::look"),
            {MDLCall::create(tinted->getDBName()), MDLFloat::create(0.5f)});
        ASSERT_TRUE(root);
    }

    // A null call stands for the root material. Otherwise the argument belongs to an instance made
    // from the given function call, which is what the search has to recognise in the graph.
    ExposedArgument exposed(const std::shared_ptr<FunctionCall>& call, const std::string& parameterName)
    {
        ExposedArgument parameter;
        parameter.name = parameterName;
        parameter.instance = call ? DefinitionInstance::fromFunctionCall(context, call) : root;
        parameter.parameterName = parameterName;
        return parameter;
    }

    // The path starts out empty, so a parameter of the root is reported by its bare name. The list
    // is not cleared, which lets a test collect the results of several searches.
    bool search(std::list<ExposedArgument>& found, const ExposedArgument& parameter)
    {
        TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        return findParameterPath(context, found, transaction.get(), root->getDBName(), parameter, "");
    }

    // These pointers keep the calls in the database. Releasing gain removes its element although
    // tinted still refers to it by name, and the last test relies on that.
    std::shared_ptr<FunctionCall> scale, gain, tinted;
    std::shared_ptr<DefinitionInstance> root;
};

TEST_F(ParameterPathTest, PathsFromTheRoot)
{
    const auto unrelated = FunctionCall::create(
        context, FunctionDefinitionMgr(context).getFunctionDefinitionBySignature("mdl::inst::graphs::scale(float)"),
        {MDLFloat::create(2.0f)});
    ASSERT_TRUE(unrelated);
    // Call holding the exposed argument (none: the root), its parameter, the path found ("" for no entry).
    const std::vector<std::tuple<std::shared_ptr<FunctionCall>, std::string, std::string>> cases = {
        {nullptr, "roughness", "roughness"},
        {tinted, "tint", "base.tint"},
        {scale, "v", "base.amount.v"},
        {gain, "v", "base.gain.v"},
        {unrelated, "v", ""},
    };
    for (const auto& [call, parameterName, path] : cases) {
        std::list<ExposedArgument> found;
        // True means that the search ran through, not that it found something: the unrelated call
        // also gives true, with an empty list.
        EXPECT_TRUE(search(found, exposed(call, parameterName)));
        EXPECT_EQ(found.empty() ? std::string() : found.front().path, path) << parameterName;
        EXPECT_LE(found.size(), 1u);
    }

    // One entry per call and parameter, however often it is asked for.
    std::list<ExposedArgument> found;
    EXPECT_TRUE(search(found, exposed(scale, "v")));
    EXPECT_TRUE(search(found, exposed(scale, "v")));
    EXPECT_TRUE(search(found, exposed(tinted, "tint")));
    // Three searches leave two entries, because the second one asked for an argument that was
    // already listed.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.back().path, "base.tint");

    TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    // An unknown starting element is a failure, unlike an argument that cannot be reached from a
    // valid root.
    EXPECT_FALSE(findParameterPath(context, found, transaction.get(), "no_such_element", exposed(scale, "v"), ""));
}

TEST_F(ParameterPathTest, MissingCalledElementIsSkippedWithAWarning)
{
    // The name is copied first, because the call object is gone after the reset and the name is
    // still needed for the lookup and the expected warning.
    const std::string lost = gain->getDBName();
    gain.reset();
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        ASSERT_EQ(transaction->get_element_type(lost.c_str()), 0) << "the call left the database";
    }
    std::list<ExposedArgument> found;
    EXPECT_TRUE(search(found, exposed(scale, "v")));
    // The warning shows that the gain branch was visited although the match lies under amount. The
    // broken branch neither fails the search nor hides the other result.
    EXPECT_EQ(logged("Called Database Element '" + lost + "' not found"), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().path, "base.amount.v");
}

} // namespace

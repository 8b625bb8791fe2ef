/*
 * Looks up functions, materials, enums and types of the module "mdl::inst::graphs" through the
 * managers, which are built on the context the fixture provides. Lookups answer null or an empty
 * list for unknown or empty names, so callers test the result and expect no exception. Types can
 * also be registered by hand, and the last two tests fix when such a type is listed and when a
 * remembered answer may be used. Shared pointers are often compared directly, which checks for the
 * same object and not just for equal names.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeEnumMgr.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "tests/mdl/wrapper/InstanceTestSupport.h"

#include <algorithm>

namespace {

using namespace Zelk::IRay;

using DefinitionManagersTest = InstanceFixture;

TEST_F(DefinitionManagersTest, FunctionLookupsByNameAndSignature)
{
    const FunctionDefinitionMgr functions(context);
    // Signature asked for, and the definition found ("" for none).
    const std::vector<std::pair<std::string, std::string>> signatures = {
        {"mdl::inst::graphs::scale(float,float)", "mdl::inst::graphs::scale(float,float)"},
        {"mdl::inst::graphs::scale(double)", ""},
        {"mdl::no::such::f(float)", ""},
        {"", ""},
    };
    // A signature has to match in full: a known function with other parameter types, an unknown
    // module and an empty text find nothing.
    for (const auto& [signature, found] : signatures) {
        const auto definition = functions.getFunctionDefinitionBySignature(signature);
        EXPECT_EQ(definition ? definition->getDBName() : std::string(), found) << signature;
    }

    const FunctionDefinitionMgr::FunctionList out = functions.getFunctionDefinitionsByName("mdl::inst::graphs::scale");
    const std::vector<std::string> expected = {
        "mdl::inst::graphs::scale(float)", "mdl::inst::graphs::scale(float,float)", "mdl::inst::graphs::scale(int)"};
    // Sorted because the order in which the module lists its overloads is not part of this check.
    // In the expected list "(float)" comes before "(float,float)", since ")" sorts before ",".
    auto names = VornikTest::namesOf(out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    const auto first = functions.getFunctionDefinition("mdl::inst::graphs::scale");
    ASSERT_TRUE(first);
    // Without a signature the lookup picks the front of the overload list, and both calls give the
    // same object.
    EXPECT_EQ(first, out.front()) << "the first overload the module lists";

    EXPECT_TRUE(functions.getFunctionDefinitionsByName("mdl::inst::graphs::nothing").empty());
    EXPECT_FALSE(functions.getFunctionDefinition("mdl::no::such::f"));
}

TEST_F(DefinitionManagersTest, ConversionConstructorsAndOperators)
{
    const FunctionDefinitionMgr functions(context);
    const TypeMgr types(context);
    const auto floatType = types.getType("mdl::float");
    const auto colorType = types.getType("mdl::color");
    const auto pairType = types.getType("mdl::inst::graphs::pair");
    // The types are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(floatType && colorType && pairType);
    const auto toColor = functions.getConversionConstructor(*floatType, *colorType);
    ASSERT_TRUE(toColor);
    // The constructor is a function named after the target type that takes the source type as its
    // parameter.
    EXPECT_EQ(toColor->getDBName(), "mdl::color(float)");
    EXPECT_FALSE(functions.getConversionConstructor(*floatType, *pairType)) << "user types have none here";

    // Each operator lookup finds a definition whose name says what it is.
    const std::vector<std::pair<std::shared_ptr<FunctionDefinition>, std::string>> operators = {
        {functions.getArrayConstructor(), "T[]("},
        {functions.getArrayIndexOperator(), "operator[]("},
        {functions.getArrayLengthOperator(), "operator_len("},
        {functions.getCastOperator(), "operator_cast("},
        {functions.getTernaryOperator(), "operator?("},
    };
    // The names are searched for as parts, with the opening bracket included, so neither the
    // module prefix nor the parameter list matters.
    for (const auto& [definition, name] : operators) {
        ASSERT_TRUE(definition) << name;
        EXPECT_NE(definition->getDBName().find(name), std::string::npos) << definition->getDBName();
    }
}

TEST_F(DefinitionManagersTest, MaterialLookupsSkipHiddenOnRequest)
{
    const MaterialDefinitionMgr materials(context);
    ASSERT_TRUE(materials.getMaterialDefinition("mdl::inst::graphs::look"));
    EXPECT_FALSE(materials.getMaterialDefinition(""));
    EXPECT_FALSE(materials.getMaterialDefinition("mdl::inst::graphs::absent"));
    EXPECT_FALSE(materials.getMaterialDefinition("mdl::no::such::look"));

    // Simple name, whether hidden ones count, and how many definitions match.
    const std::vector<std::tuple<std::string, bool, std::size_t>> cases = {
        {"look", false, 2}, {"hidden_look", false, 0}, {"hidden_look", true, 2}, {"absent", true, 0}, {"", true, 0},
    };
    // Here the search takes a simple name, unlike getMaterialDefinition above, which wants the
    // full one. Hidden materials count only when asked for: "hidden_look" gives 0 without the flag
    // and 2 with it. An empty name matches nothing, even with the flag.
    for (const auto& [name, hidden, count] : cases)
        EXPECT_EQ(materials.findMaterialDefinitions(name, hidden).size(), count) << name << " " << hidden;
}

TEST_F(DefinitionManagersTest, EnumTypesAndRegisteredTypes)
{
    const MDLTypeEnumMgr enums(context);
    const auto mode = enums.getEnumType("mdl::inst::graphs::mode");
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->getEnumerators().size(), 2u);
    // The value is the one the enum declares, not the position: the second enumerator has the
    // value 4.
    EXPECT_EQ(mode->getEnumerators()[1].value, 4);
    EXPECT_EQ(mode->getEnumerators()[0].displayName, "Fast");
    EXPECT_EQ(mode->getEnumerators()[1].displayName, "slow") << "the name when there is no display name";
    // A known type that is not an enum is answered like an unknown name, with null.
    for (const std::string name : {"mdl::inst::graphs::pair", "mdl::float", "mdl::inst::graphs::none", ""})
        EXPECT_FALSE(enums.getEnumType(name)) << name;

    const TypeMgr types(context);
    EXPECT_FALSE(types.registerType(nullptr));
    // A type of a listed name: the given one comes back, the listed one stays.
    const auto listed = types.getType("mdl::inst::graphs::mode");
    // Has the name of the listed enum but no enumerators, so the two objects cannot be mistaken
    // for each other.
    const auto rival = std::make_shared<MDLTypeEnum>("mdl::inst::graphs::mode", std::vector<MDLTypeEnum::Enumerator>{}, 0);
    // The return value alone does not tell whether the type was listed; a caller that needs the
    // listed one has to ask getType again.
    EXPECT_EQ(types.registerType(rival), rival);
    EXPECT_EQ(types.getType("mdl::inst::graphs::mode"), listed);
    // A new name is listed; a module the database does not hold takes none.
    const auto added = std::make_shared<MDLTypeEnum>("mdl::inst::graphs::added", std::vector<MDLTypeEnum::Enumerator>{}, 0);
    EXPECT_EQ(types.registerType(added), added);
    EXPECT_EQ(types.getType("mdl::inst::graphs::added"), added);
    // Null is the answer here, because there is no module to hold the type.
    EXPECT_FALSE(types.registerType(std::make_shared<MDLTypeEnum>("mdl::no::such::e", std::vector<MDLTypeEnum::Enumerator>{}, 0)));
}

TEST_F(DefinitionManagersTest, ATypeReadScopeRemembersOnlyWhatModulesList)
{
    const TypeMgr types(context);
    // Fetched before the scope opens, to compare with the answers given inside it.
    const auto outside = types.getType("mdl::inst::graphs::mode");
    // Remembering lasts as long as this object, here until the end of the test.
    const OverloadReadScope scope;
    EXPECT_EQ(types.getType("mdl::inst::graphs::mode"), outside);
    EXPECT_EQ(types.getType("mdl::inst::graphs::mode"), outside) << "the remembered answer";
    // A miss is not remembered: a type registered later is found inside the same scope.
    EXPECT_FALSE(types.getType("mdl::inst::graphs::later"));
    // If the miss above had been remembered, the lookup after this registration would still answer
    // null.
    const auto later = std::make_shared<MDLTypeEnum>("mdl::inst::graphs::later", std::vector<MDLTypeEnum::Enumerator>{}, 0);
    ASSERT_EQ(types.registerType(later), later);
    EXPECT_EQ(types.getType("mdl::inst::graphs::later"), later);
    // Arrays of a listed element are built for each question, as without a scope.
    const auto array = types.getType("mdl::inst::graphs::mode[2]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->getName(), "mdl::inst::graphs::mode[2]");
    // Same name but another object, so array types have to be compared by name or content, not by
    // pointer.
    EXPECT_NE(types.getType("mdl::inst::graphs::mode[2]"), array);
}

} // namespace

/*
 * Pins the exact text that MDL types and whole modules print as. One test streams wrapper type
 * objects, which need no runtime; the next streams the SDK's own type interfaces, which need a
 * started runtime, a transaction and a type factory made from it. The module tests put a fixture
 * folder on the search path once for the suite, run a ModuleDumper into a string and compare the
 * whole dump or chosen lines of it. Spacing, tabs and rule lines are part of the expectation, so a
 * layout change in the dumper has to be matched here.
 */
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeText.h"
#include "mdl/wrapper/modules/ModuleDumper.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Zelk::IRay;
using mi::base::Handle;
namespace nl = mi::neuraylib;

// The overload of the stream operator is chosen by the static type of T, not by the object behind
// it. Passing a handle, a specific interface pointer or a base pointer can therefore give
// different texts for the same type.
template <typename T>
std::string textOf(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(MDLTypeTextTest, WrapperFormOfEveryKind)
{
    // Shared by two rows: printed alone it shows its own prefix, and as an array element it shows
    // that the prefix of the element survives inside the text of the array.
    const auto uniformFloat = MDLTypeFloat::create(MDLTypeBase::Uniform);
    // The enum and the struct are plain locals that the table only points to, so they have to be
    // declared before it and stay alive until the loop is done.
    const MDLTypeEnum tone("mdl::m::tone", {{"dim", "", -3, 0}}, MDLTypeEnum::UserDefined);
    const MDLTypeStruct textureReturn("mdl::base::texture_return", {}, MDLTypeStruct::UserDefined, MDLTypeBase::Varying);
    // A row fills either the owning type or the plain pointer and leaves the other null. A row
    // with both null would be dereferenced in the loop.
    const struct
    {
        std::shared_ptr<MDLTypeBase> type;
        const MDLTypeBase* plain;
        // The text starts with one tag for each modifier that is set, uniform before varying, or
        // with [auto] when none is. Compound kinds then print the element with a prefix of its
        // own: the array of uniformFloat sized "N" gives "[auto] array[N] of [uniform] float".
        // Symbol names lose the leading "mdl", so "mdl::m::tone" prints as '::m::tone'. The
        // texture shape 7 matches none of the four named shapes and falls back to the bare word
        // "texture".
        std::string text;
    } cases[] = {
        {uniformFloat, nullptr, "[uniform] float"},
        {MDLTypeColor::create(MDLTypeBase::Varying), nullptr, "[varying] color"},
        {MDLTypeFloat::create(), nullptr, "[auto] float"},
        {MDLTypeFloat::create(MDLTypeBase::Uniform | MDLTypeBase::Varying), nullptr, "[uniform] [varying] float"},
        {MDLTypeBoolean::create(), nullptr, "[auto] bool"},
        {MDLTypeInteger::create(), nullptr, "[auto] int"},
        {MDLTypeDouble::create(), nullptr, "[auto] double"},
        {MDLTypeString::create(), nullptr, "[auto] string"},
        {MDLTypeVector::createFloat(3, MDLTypeBase::Uniform), nullptr, "[uniform] vector[3] of [auto] float"},
        {MDLTypeMatrix::create(MDLTypeFloat::create(), 3, 4), nullptr, "[auto] matrix[3][4] of [auto] float"},
        {std::make_shared<MDLTypeArray>(uniformFloat, std::string("N")), nullptr, "[auto] array[N] of [uniform] float"},
        {MDLTypeArray::create(MDLTypeInteger::create(), 4), nullptr, "[auto] array[4] of [auto] int"},
        {nullptr, &tone, "[auto] enum '::m::tone'"},
        {nullptr, &textureReturn, "[varying] struct '::base::texture_return'"},
        {MDLTypeTextureReference::create(MDLTypeTextureReference::Shape2D), nullptr, "[auto] texture2D"},
        {MDLTypeTextureReference::create(MDLTypeTextureReference::Shape3D), nullptr, "[auto] texture3D"},
        {MDLTypeTextureReference::create(MDLTypeTextureReference::ShapeCube), nullptr, "[auto] textureCUBE"},
        {MDLTypeTextureReference::create(MDLTypeTextureReference::ShapePtex), nullptr, "[auto] texturePTEX"},
        {MDLTypeTextureReference::create(7), nullptr, "[auto] texture"},
        {MDLTypeLightProfileReference::create(), nullptr, "[auto] light_profile"},
        {MDLTypeBSDFMeasurementReference::create(), nullptr, "[auto] bsdf_measurement"},
        {MDLTypeBSDF::create(), nullptr, "[auto] bsdf"},
        {MDLTypeHairBSDF::create(), nullptr, "[auto] hairbsdf"},
        {MDLTypeEDF::create(), nullptr, "[auto] edf"},
        {MDLTypeVDF::create(MDLTypeBase::Uniform), nullptr, "[uniform] vdf"},
        // Kinds without a text of their own write the prefix alone.
        {MDLTypeCall::create(), nullptr, "[auto] "},
    };
    // Both branches yield a reference to MDLTypeBase, so every row goes through the same operator,
    // which has to tell the kinds apart at run time.
    for (const auto& row : cases)
        EXPECT_EQ(textOf(row.plain ? *row.plain : *row.type), row.text);
}

// Gives each test its own transaction and a type factory bound to it, on a runtime that must
// already have started.
class MDLTypeTextRuntimeTest : public VornikTest::SuiteRuntimeTest<MDLTypeTextRuntimeTest>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // transaction and the factory without checking them again.
        ASSERT_TRUE(runtime->started());
        transaction = TransactionGuard::ofCurrentScope(runtime->context());
        ASSERT_TRUE(transaction);
        types = runtime->context()->createTypeFactory(transaction.get());
        ASSERT_TRUE(types);
    }

    // Members are destroyed in reverse order, so the factory handle declared below is released
    // before the transaction guard goes away. Swapping the two would let the factory outlast its
    // transaction.
    TransactionGuard transaction;
    Handle<nl::IType_factory> types;
};

TEST_F(MDLTypeTextRuntimeTest, RuntimeFormOfEveryKind)
{
    // The create functions return an interface whose reference the caller owns. A Handle built
    // from the raw pointer takes over that reference without adding one, so nothing has to be
    // released by hand.
    const Handle<const nl::IType_float> floatType(types->create_float());
    const Handle<const nl::IType_int> intType(types->create_int());
    // In the SDK's type system an alias carries the uniform or varying modifier. This one has a
    // modifier but no name, which is why its text shows an empty pair of quotes.
    const Handle<const nl::IType_alias> uniformFloat(types->create_alias(floatType.get(), nl::IType::MK_UNIFORM, nullptr));
    const Handle<const nl::IType_vector> float3(types->create_vector(floatType.get(), 3));
    const Handle<const nl::IType_vector> float4(types->create_vector(floatType.get(), 4));
    const struct
    {
        // The handles are held as the base interface, so the loop tests the form with the outer
        // prefix, in which the operator has to find the actual kind itself.
        Handle<const nl::IType> type;
        std::string text;
    } cases[] = {
        {Handle<const nl::IType>(types->create_bool()), "[auto] bool"},
        {Handle<const nl::IType>(types->create_double()), "[auto] double"},
        {Handle<const nl::IType>(types->create_string()), "[auto] string"},
        {Handle<const nl::IType>(types->create_color()), "[auto] color"},
        {Handle<const nl::IType>(types->create_alias(floatType.get(), nl::IType::MK_VARYING, "roughness_t")),
         "[varying] alias 'roughness_t' for [auto] float"},
        {Handle<const nl::IType>(types->create_vector(floatType.get(), 3)), "[auto] vector[3] of [auto] float"},
        // Three columns of float4: the dimensions in the order of the name float3x4.
        {Handle<const nl::IType>(types->create_matrix(float4.get(), 3)), "[auto] matrix[3][4] of [auto] float"},
        {Handle<const nl::IType>(types->create_immediate_sized_array(intType.get(), 4)), "[auto] array[4] of [auto] int"},
        {Handle<const nl::IType>(types->create_deferred_sized_array(uniformFloat.get(), "N")),
         "[auto] array[N] of [uniform] alias '' for [auto] float"},
        {Handle<const nl::IType>(types->create_struct("::base::texture_return")), "[auto] struct '::base::texture_return'"},
        {Handle<const nl::IType>(types->create_enum("::tex::gamma_mode")), "[auto] enum '::tex::gamma_mode'"},
        {Handle<const nl::IType>(types->create_texture(nl::IType_texture::TS_CUBE)), "[auto] textureCUBE"},
        {Handle<const nl::IType>(types->create_light_profile()), "[auto] light_profile"},
        {Handle<const nl::IType>(types->create_bsdf_measurement()), "[auto] bsdf_measurement"},
        {Handle<const nl::IType>(types->create_bsdf()), "[auto] bsdf"},
        {Handle<const nl::IType>(types->create_hair_bsdf()), "[auto] hairbsdf"},
        {Handle<const nl::IType>(types->create_edf()), "[auto] edf"},
        {Handle<const nl::IType>(types->create_vdf()), "[auto] vdf"},
    };
    for (const auto& row : cases) {
        // The struct and enum rows look up a symbol, and the SDK answers null if no such type is
        // known. Stopping here names the row by its expected text instead of streaming a null
        // handle.
        ASSERT_TRUE(row.type) << row.text;
        EXPECT_EQ(textOf(row.type), row.text);
    }
    // One kind alone: no outer prefix, nested types in full.
    EXPECT_EQ(textOf(float3.get()), "vector[3] of [auto] float");
    // The pointer is a const IType_alias here, so the modifier of the alias itself is left out and
    // only the aliased float keeps its prefix.
    EXPECT_EQ(textOf(uniformFloat.get()), "alias '' for [auto] float");
    // The cast changes only the static type. The same object now goes through the base form, which
    // adds "[uniform] " in front of the text expected above.
    EXPECT_EQ(textOf(static_cast<const nl::IType*>(uniformFloat.get())), "[uniform] alias '' for [auto] float");
}

// The runtime with the fixture modules of tests/data/mdl/module_dump on its search path.
class ModuleDumpTest : public VornikTest::SuiteRuntimeTest<ModuleDumpTest>
{
protected:
    // GoogleTest finds this static function by name in the fixture class, where it hides the one
    // of the base. The base version has to be called explicitly and first, because it prepares the
    // runtime used below.
    static void SetUpTestSuite()
    {
        SuiteRuntimeTest::SetUpTestSuite();
        // If the runtime did not start, the path is left out and each test then fails in its own
        // SetUp, which avoids using the context of a runtime that is not up.
        if (runtime->started()) {
            // The call answers with an optional that holds a value on failure, so an empty one is
            // the success case.
            EXPECT_EQ(runtime->context()->getMDLModuleMgr()->addSearchPath(VornikTest::dataDir() + "/mdl/module_dump"),
                      std::nullopt);
        }
    }

    void SetUp() override { ASSERT_TRUE(runtime->started()); }

    // Returns the dump of one module as a string, either the full listing or only the conversion
    // constructors. An unknown name records a failure and gives an empty string, so the comparison
    // in the calling test fails as well.
    static std::string dumped(const std::string& dbName, bool conversions = false)
    {
        const MDLModule::SPtr module = runtime->context()->getMDLModuleMgr()->getModule(dbName);
        // ASSERT_TRUE returns without a value and cannot be used in a function that returns a
        // string, hence the expectation followed by an explicit early return.
        EXPECT_TRUE(module) << dbName;
        if (!module)
            return {};
        const ModuleDumper dumper(runtime->context(), module);
        std::ostringstream out;
        if (conversions)
            dumper.dumpConversions(out);
        else
            dumper.dump(out);
        return out.str();
    }
};

TEST_F(ModuleDumpTest, EmptyModuleWritesEveryHeading)
{
    // Main sections stand between two full rules; the two subgroups of the functions stand between
    // two dotted ones and are indented by four blanks.
    const std::string major(56, '=');
    const std::string minor = "= = = = = = = = = = = = = = = = = = = = = = = = = = = =";
    // Headings are written even when nothing follows them. The blank after the module name stays
    // too: a standard module has its [STANDARD] mark after that blank.
    EXPECT_EQ(dumped("mdl::empty"), "Module: mdl::empty \n" + major + "\nTypes\n" + major + "\n" + major + "\nFunctions\n" +
                                        major + "\n" + minor + "\n    Selectors (operator.)\n" + minor + "\n" + minor +
                                        "\n    Versionned (operator$<major>.<minor>)\n" + minor + "\n" + major +
                                        "\nMaterials\n" + major + "\n");
    // With no types there is nothing to pair, so the conversion dump ends after its heading.
    EXPECT_EQ(dumped("mdl::empty", true),
              "Module: mdl::empty \n" + major + "\nConversion Constructors\n" + major + "\n");
}

// Enum, struct (member names padded to the longest), ordinary functions, selectors, a
// material, annotations and parameters with defaults (none for the struct parameter).
TEST_F(ModuleDumpTest, ModuleOfOurOwn)
{
    const std::string major(56, '=');
    const std::string minor = "= = = = = = = = = = = = = = = = = = = = = = = = = = = =";
    // Parameter lines are indented by blanks around a tab and annotation lines by 19 blanks, so
    // the two prefixes are kept apart and cannot be swapped for each other.
    const std::string parameter = "         \t   ";
    const std::string annotation(19, ' ');
    // Enum entries read [index](value) = name, so "on" has index 1 and value 7. The material
    // parameter of that enum type shows its default as the value, "mode m = 7", not as the name.
    // The shorter struct member "a" gets three extra blanks to match the four letters of "tint". A
    // function that is not exported keeps a blank mark as wide as [EXPOSED]. Annotations follow
    // the line they belong to: those right after a function line are the function's, and
    // hard_range after "roughness" is that parameter's.
    EXPECT_EQ(dumped("mdl::m"),
              "Module: mdl::m \n" + major + "\nTypes\n" + major +
                  "\n"
                  "[Enum   ]\tmdl::m::mode\t\n"
                  "\t[0](0) = off\n"
                  "\t[1](7) = on\n"
                  "[Struct ]\tmdl::m::look\t\n"
                  "\ta    [Atomic ]\tmdl::float\ta\n"
                  "\ttint [Unknown]\tmdl::color\ttint\n" +
                  major + "\nFunctions\n" + major +
                  "\n"
                  "[EXPOSED]\tmdl::m::mode()\t(=>mdl::m::mode [AUTO])\n"
                  "[EXPOSED]\tmdl::m::mode(::m::mode)\t(=>mdl::m::mode [AUTO])\n" +
                  parameter +
                  "mode value (mdl::m::mode) [AUTO]\n"
                  "[EXPOSED]\tmdl::m::look(float,color)\t(=>mdl::m::look [AUTO])\n" +
                  parameter + "float a = 0.5 (mdl::float) [AUTO]\n" + parameter +
                  "color tint = 1;1;1 (mdl::color) [AUTO]\n"
                  "[EXPOSED]\tmdl::m::scaled(float,::m::look)\t(=>mdl::float [AUTO])\n" +
                  annotation + "[[mdl::anno::description(Scales)]]\n" + annotation + "[[mdl::anno::unused()]]\n" +
                  parameter + "float roughness = 0.25 (mdl::float) [UNIFORM]\n" + annotation +
                  "[[mdl::anno::hard_range(0,1)]]\n" + parameter +
                  "look l (mdl::m::look) [AUTO]\n"
                  "[       ]\tmdl::m::hidden_helper(float)\t(=>mdl::float [AUTO])\n" +
                  parameter + "float x (mdl::float) [AUTO]\n" + minor + "\n    Selectors (operator.)\n" + minor +
                  "\n"
                  "[EXPOSED]\tmdl::m::look.a(::m::look)\t(=>mdl::float [AUTO])\n" +
                  parameter +
                  "look s (mdl::m::look) [AUTO]\n"
                  "[EXPOSED]\tmdl::m::look.tint(::m::look)\t(=>mdl::color [AUTO])\n" +
                  parameter + "look s (mdl::m::look) [AUTO]\n" + minor +
                  "\n    Versionned (operator$<major>.<minor>)\n" + minor + "\n" + major + "\nMaterials\n" + major +
                  "\n"
                  "[EXPOSED]\tmdl::m::simple\t(=>mdl::material [AUTO])\n" +
                  annotation + "[[mdl::anno::author(Vornik)]]\n" + parameter +
                  "color tint = 0.5;0.5;0.5 (mdl::color) [AUTO]\n" + annotation +
                  "[[mdl::anno::display_name(Tint)]]\n" + parameter + "mode m = 7 (mdl::m::mode) [AUTO]\n");
    // The conversion dump takes ordered pairs: two types give two lines, one for each direction. A
    // pair without a converting constructor is still listed, with "n/a".
    EXPECT_EQ(dumped("mdl::m", true), "Module: mdl::m \n" + major + "\nConversion Constructors\n" + major +
                                          "\nmode\t--> look\t: n/a\nlook\t--> mode\t: n/a\n");
}

// Versioned overloads go to their own group; ordinary overloads of the same name stay first.
TEST_F(ModuleDumpTest, StandardModuleGroupsVersionedOperators)
{
    const std::string text = dumped("mdl::tex");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(text.rfind("Module: mdl::tex [STANDARD]\n", 0), 0u);
    const std::size_t versionedHeading = text.find("    Versionned (operator$<major>.<minor>)\n");
    const std::size_t plain = text.find("[EXPOSED]\tmdl::tex::width(texture_cube)\t(=>mdl::int [AUTO])\n");
    const std::size_t versioned = text.find("[EXPOSED]\tmdl::tex::width$1.6(texture_2d,int2)\t(=>mdl::int [AUTO])\n");
    // The heading has to be found before the order is checked, since both comparisons below
    // measure against its position.
    ASSERT_NE(versionedHeading, std::string::npos);
    EXPECT_LT(plain, versionedHeading);
    // A failed search gives npos, the largest std::size_t, and that would pass the greater-than
    // check below. The plain overload needs no such line, because npos fails its less-than check.
    EXPECT_NE(versioned, std::string::npos);
    EXPECT_GT(versioned, versionedHeading);
}

// Built-in types have conversion constructors; a type is never paired with itself.
TEST_F(ModuleDumpTest, BuiltinConversions)
{
    const std::string text = dumped(MDLModule::getBuiltinsDBName(), true);
    // The leading newline ties the match to the start of a line, and the tab after the name keeps
    // "float" from matching "float3".
    EXPECT_NE(text.find("\nint\t--> float\t: mdl::float(int)\n"), std::string::npos);
    EXPECT_NE(text.find("\nfloat\t--> float3\t: mdl::float3(float)\n"), std::string::npos);
    // The closing tab matters: without it the pattern would match the float to float3 line
    // required just above.
    EXPECT_EQ(text.find("\nfloat\t--> float\t"), std::string::npos);
}

} // namespace

/*
 * Generates MDL modules from instances of the studio test definitions and checks what comes out.
 * The usual path wires calls into a material instance, describes it with its exposed parameters as
 * a MaterialToGenerate, passes it to generateMDLModule and reads the module back through its
 * definitions or its exported text. Where only names, order or annotations matter,
 * buildGeneratedMaterials shows the material before a module is made. The remaining tests cover
 * adding a material by hand, the failure codes with their log messages, and annotation blocks.
 * Generation must leave the given instances as they were, which several tests check.
 */
#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "tests/mdl/wrapper/ExportTestSupport.h"

namespace {

using namespace Zelk::IRay;

// The annotation is named with its parameter types, and the argument is given by name, as the
// runtime identifies an overload.
AnnotationDesc displayName(const std::string& text)
{
    return {"mdl::anno::display_name(string)", {{"name", MDLString::create(text)}}};
}

AnnotationDesc uiOrder(int order)
{
    return {"mdl::anno::ui_order(int)", {{"order", MDLInteger::create(order)}}};
}

std::string argumentText(const DefinitionInstance& instance, const std::string& name)
{
    const std::shared_ptr<Data> value = instance.getParameterValue(name);
    return value ? value->toString() : "<none>";
}

// "name type [uniform] = default" per parameter of the definition.
std::vector<std::string> describeParameters(const DefinitionDetails& definition)
{
    std::vector<std::string> result;
    for (const auto& parameter : definition.parameters->getParameterTable()) {
        const std::shared_ptr<Data> value = definition.parameters->getDefaultValue(parameter->getName());
        result.push_back(parameter->getName() + " " + parameter->getType()->getName() + (parameter->isUniform() ? " uniform" : "") +
                         " = " + (value ? value->toString() : "<none>"));
    }
    return result;
}

using GeneratedModuleTest = StudioExportFixture;

// The tint of the plastic is the call tint_scale(c, k), so exposed arguments lie at two depths: c
// and k inside the call, roughness and weight on the material itself. The entries are listed out
// of display order on purpose, to show that ui_order decides.
TEST_F(GeneratedModuleTest, ExposedParametersBecomeMaterialParameters)
{
    const auto plastic = instance("mdl::studio::plastic");
    const auto scale = instance("mdl::studio::tint_scale(color,float)");
    ASSERT_TRUE(plastic && scale);
    ASSERT_TRUE(scale->setParameterValue("c", MDLColor::create(0.25f, 0.5f, 0.75f)));
    ASSERT_TRUE(scale->setParameterValue("k", MDLFloat::create(2.0f)));
    ASSERT_TRUE(plastic->setParameterValue("tint", MDLCall::create(scale->getDBName())));
    // An annotation from a module of the program's own. In the generated module it appears as
    // ::anno::unused(string), which the check on the second parameter looks for.
    const AnnotationDesc usage{"mdl::zelk::base::annotations::sampler_usage(string,string)",
                               {{"name", MDLString::create("rough")}, {"label", MDLString::create("")}}};

    MaterialToGenerate material{plastic, "2 coats", {}, {displayName("Two coats")}};
    // "amount" is listed twice, on k and on weight. The first entry declares the parameter, so its
    // default is k's 2 and not weight's 1, and its order is 0 and not 9; the second entry only
    // binds weight to the same parameter.
    material.exposedParameters = {
        {"base_color", scale, "c", {displayName("Base colour"), uiOrder(2)}, false, {}},
        {"roughness", plastic, "roughness", {uiOrder(1), usage}, true, {}},
        {"amount", scale, "k", {uiOrder(0)}, false, {}},
        {"amount", plastic, "weight", {displayName("ignored"), uiOrder(9)}, true, {}},
    };
    std::shared_ptr<MDLModule> module;
    ASSERT_EQ(generateMDLModule(context, module, {material}), GenerateSucceeded);
    ASSERT_TRUE(module);
    // rfind with start 0 can match only at the beginning, so a result of 0 means that the name
    // starts with the prefix. What follows the prefix is left open.
    EXPECT_EQ(module->getDBName().rfind("mdl::generated_mdl_module_", 0), 0u) << module->getDBName();
    ASSERT_EQ(module->getMaterialDefinitions().size(), 1u);
    const auto generated = module->getMaterialDefinitions().front();
    // "2 coats" starts with a digit and holds a space, so it is no identifier: it gets "material_"
    // in front, and the space becomes an underscore.
    EXPECT_EQ(generated->getDBName(), module->getDBName() + "::material_2_coats");
    EXPECT_TRUE(logged("Fix material name from '2 coats' to 'material_2_coats'"));

    const DefinitionDetails details = DefinitionDetails::read(context, generated->getDBName());
    ASSERT_TRUE(details.valid);
    // Sorted by ui_order: amount 0, roughness 1, base_color 2. The defaults are the values the
    // instances had when they were given, and the indices into the table below rely on this order.
    EXPECT_EQ(describeParameters(details), (std::vector<std::string>{
                                               "amount mdl::float = 2",
                                               "roughness mdl::float uniform = 0.300000012",
                                               "base_color mdl::color = 0.25;0.5;0.75",
                                           }));
    const auto& table = details.parameters->getParameterTable();
    EXPECT_FALSE(table[0]->getAnnotationsController()->hasAnnotation("::anno::display_name(string)")) << "first entry of a name wins";
    EXPECT_TRUE(table[1]->getAnnotationsController()->hasAnnotation("::anno::unused(string)")) << "own annotations travel hidden";
    EXPECT_EQ(table[2]->getAnnotationsController()->getAnnotationArgument("::anno::display_name(string)", 0)->toString(), "Base colour");
    EXPECT_TRUE(details.annotations->hasAnnotation("::anno::display_name(string)"));

    // One selector reached along two argument paths drives both arguments.
    ASSERT_TRUE(module->exportToFile(path("generated.mdl")));
    const std::string text = readText("generated.mdl");
    EXPECT_NE(text.find("k: amount"), std::string::npos) << text;
    EXPECT_NE(text.find("weight: amount"), std::string::npos) << text;

    // The evaluated instances keep their own arguments.
    EXPECT_EQ(argumentText(*scale, "c"), "0.25;0.5;0.75");
    EXPECT_EQ(argumentText(*plastic, "weight"), "1");
    EXPECT_EQ(argumentText(*plastic, "tint"), scale->getDBName());
}

TEST_F(GeneratedModuleTest, DisplayOrderFollowsTheDeclaredEntrysAnnotations)
{
    // The order travels as a number: its annotation is added after the first entry's own, and
    // an own ui_order, met first, is the one the sort reads.
    const auto plastic = instance("mdl::studio::plastic");
    const auto scale = instance("mdl::studio::tint_scale(color,float)");
    ASSERT_TRUE(plastic && scale);
    // The last field of an entry is an optional order number. Entries with one name share one
    // parameter, so the second "late" adds no line to the result, and its annotation and its 7 are
    // dropped.
    const MaterialToGenerate material{plastic, "m",
                                      {
                                          {"late", scale, "c", {displayName("Late")}, false, 2},
                                          {"early", plastic, "roughness", {}, true, 0},
                                          {"plain", scale, "k", {}, false, std::nullopt},
                                          {"own", plastic, "weight", {uiOrder(-1)}, false, 5},
                                          {"late", plastic, "tint", {displayName("ignored")}, false, 7},
                                      },
                                      {}};
    const std::list<GeneratedMaterial> generated = buildGeneratedMaterials(context, {material});
    ASSERT_EQ(generated.size(), 1u);
    std::vector<std::string> declared;
    for (const ParameterBinding& binding : generated.front().parameters) {
        std::string line = binding.name + ":";
        for (const AnnotationDesc& annotation : binding.annotations)
            line += " " + annotationToText(annotation);
        declared.push_back(line);
    }
    // "plain" has no order and comes before the others, even before the -1 of "own". "own" holds
    // both -1 and 5 and sorts by the -1 it meets first; then follow 0 and 2. In the text, the
    // "mdl" prefix and the parameter types of the annotation names are gone.
    EXPECT_EQ(declared, (std::vector<std::string>{
                            "plain:",
                            "own: ::anno::ui_order(-1) ::anno::ui_order(5)",
                            "early: ::anno::ui_order(0)",
                            "late: ::anno::display_name(\"Late\") ::anno::ui_order(2)",
                        }));
}

TEST_F(GeneratedModuleTest, OneNameOnTwoArgumentsOfOneCall)
{
    const auto plastic = instance("mdl::studio::plastic");
    const auto mix = instance("mdl::studio::mix_weight(float,float,float)");
    ASSERT_TRUE(plastic && mix);
    // The mix has to be wired into the plastic first: an argument can be exposed only when its
    // call is reached from the material.
    ASSERT_TRUE(plastic->setParameterValue("weight", MDLCall::create(mix->getDBName())));
    MaterialToGenerate material{plastic, "m", {{"w", mix, "a", {}, false, {}}, {"w", mix, "b", {}, false, {}}}, {}};
    std::shared_ptr<MDLModule> module;
    ASSERT_EQ(generateMDLModule(context, module, {material}), GenerateSucceeded);
    ASSERT_TRUE(module->exportToFile(path("two.mdl")));
    const std::string text = readText("two.mdl");
    // The search text ends before the closing bracket because the third float argument of the call
    // follows it.
    EXPECT_NE(text.find("mix_weight(a: w, b: w"), std::string::npos) << text;
}

TEST_F(GeneratedModuleTest, CallsGoOnceThePrintedTextNeedsThemNoMore)
{
    auto plastic = instance("mdl::studio::plastic");
    auto mix = instance("mdl::studio::mix_weight(float,float,float)");
    ASSERT_TRUE(plastic && mix);
    ASSERT_TRUE(plastic->setParameterValue("weight", MDLCall::create(mix->getDBName())));
    // Builds a new list for each use. A list kept in a variable would itself own the instances and
    // keep them alive past the resets below.
    const auto request = [&] { return std::list<MaterialToGenerate>{{plastic, "m", {{"w", mix, "a", {}, false, {}}}, {}}}; };
    std::shared_ptr<MDLModule> kept;
    ASSERT_EQ(generateMDLModule(context, kept, request()), GenerateSucceeded);
    ASSERT_TRUE(kept->exportToFile(path("kept.mdl")));

    // Added one at a time, a material is printed as it is added: once the caller lets its
    // calls go, neither the generation, the selector call nor the rewiring holds them any
    // more, and the module is the same.
    const std::weak_ptr<DefinitionInstance> watched = mix;
    // The names are given before any material is added. A final name can depend on a later one:
    // "Wood" followed by another "Wood" becomes "Wood_1".
    MaterialModuleGeneration generation(context, {"m"});
    // The temporary request is gone when this statement ends, which leaves plastic and mix as the
    // test's own last owners.
    ASSERT_EQ(generation.add(request().front()), GenerateSucceeded);
    plastic.reset();
    mix.reset();
    // A weak pointer expires only when the last owner has let go, so this fails if the generation
    // still holds the call anywhere.
    EXPECT_TRUE(watched.expired());
    std::shared_ptr<MDLModule> released;
    // The module is made after the calls are gone, so finish() can draw only on the text printed
    // by add().
    ASSERT_EQ(generation.finish(released), GenerateSucceeded);
    ASSERT_TRUE(released);
    ASSERT_TRUE(released->exportToFile(path("released.mdl")));
    EXPECT_EQ(readText("released.mdl"), readText("kept.mdl"));
}

TEST_F(GeneratedModuleTest, MaterialNamesAreMadeValidAndDistinct)
{
    // Names are matched by position. Among equal input names the last keeps its name and the
    // earlier ones change; among names that become equal only once made valid, the first keeps it.
    // In the second case the first "Wood" becomes "Wood_1", which is taken, and the next number is
    // added behind that: "Wood_1_2". A run of unfit characters gives one underscore, so "a--b"
    // becomes "a_b" and the two bytes of an accented letter give "caf_". A cut name has 183 + 1 +
    // 16 = 200 bytes.
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::string> fixed;
    } cases[] = {
        {{"Wood", "Wood"}, {"Wood_1", "Wood"}},
        {{"Wood", "Wood_1", "Wood"}, {"Wood_1_2", "Wood_1", "Wood"}},
        // A hyphen cannot stand in an identifier; "material" is a reserved word.
        {{"2 layers", "", "metal-rough"}, {"material_2_layers", "material_unnamed", "metal_rough"}},
        {{"shader", "a--b"}, {"material_shader", "a_b"}},
        // Names that meet only once made identifiers: the number makes a double underscore,
        // which an identifier may hold (MDL 1.7, section 5.5).
        {{"a_", "a-"}, {"a_", "a__1"}},
        {{"caf\xC3\xA9", "caf\xC3\xA8"}, {"caf_", "caf__1"}},
        // Long names are cut apart: 183 bytes, "_" and a hash of the whole.
        {{std::string(250, 'w') + "1", std::string(250, 'w') + "2"},
         {std::string(183, 'w') + "_3289d7e65c3a2c6e", std::string(183, 'w') + "_3289d6e65c3a2abb"}},
    };
    for (const auto& c : cases) {
        std::list<MaterialToGenerate> input;
        // Making names does not touch the instance, so null will do here; generateMDLModule
        // refuses such a material.
        for (const std::string& name : c.names)
            input.push_back({nullptr, name, {}, {}});
        std::vector<std::string> fixed;
        for (const GeneratedMaterial& material : buildGeneratedMaterials(context, input))
            fixed.push_back(material.name);
        EXPECT_EQ(fixed, c.fixed);
        for (const std::string& name : fixed)
            EXPECT_TRUE(isIdentifier(name)) << name;
    }
    // One message leads from the given name to the final one, without the "Wood_1" in between.
    EXPECT_TRUE(logged("Fix material name from 'Wood' to 'Wood_1_2'"));

    // The runtime takes the names the de-duplication made.
    const auto plastic = instance("mdl::studio::plastic");
    std::shared_ptr<MDLModule> module;
    // Two materials may share one instance; only their names have to differ.
    ASSERT_EQ(generateMDLModule(context, module, {{plastic, "a_", {}, {}}, {plastic, "a-", {}, {}}}), GenerateSucceeded);
    ASSERT_EQ(module->getMaterialDefinitions().size(), 2u);
}

TEST_F(GeneratedModuleTest, FailuresGiveTheirCodes)
{
    std::shared_ptr<MDLModule> module;
    const auto plastic = instance("mdl::studio::plastic");
    // One bad material fails the whole call: the first one is valid, yet no module comes out.
    EXPECT_EQ(generateMDLModule(context, module, {{plastic, "a", {}, {}}, {nullptr, "b", {}, {}}}),
              GenerateParametersFailed)
        << "a material without instance has no parameters to identify";
    EXPECT_FALSE(module);
    const auto notMaterial = instance("mdl::studio::mix_weight(float,float,float)");
    // A function instance has parameters, so it gets past the parameter step and fails later,
    // which gives the other code.
    EXPECT_EQ(generateMDLModule(context, module, {{notMaterial, "f", {}, {}}}), GenerateExportFailed);
    EXPECT_FALSE(module);
    EXPECT_EQ(generateMDLModule(context, module, {{plastic, "a", {}, {}}}), GenerateSucceeded) << "nothing was kept";
}

TEST_F(GeneratedModuleTest, AnExposedArgumentOutsideTheMaterialRefusesIt)
{
    // The mix is not under the plastic: its argument cannot become a parameter, and writing the
    // material without it would silently keep the constant.
    const auto plastic = instance("mdl::studio::plastic");
    const auto mix = instance("mdl::studio::mix_weight(float,float,float)");
    ASSERT_TRUE(plastic && mix);
    std::shared_ptr<MDLModule> module;
    // Unlike in the tests above, the plastic's weight was never set to the mix, so no argument
    // path leads from the material to "a".
    EXPECT_EQ(generateMDLModule(context, module, {{plastic, "m", {{"w", mix, "a", {}, false, {}}}, {}}}),
              GenerateParametersFailed);
    EXPECT_FALSE(module);
    EXPECT_TRUE(logged("Material 'm': the exposed parameter 'w' cannot be placed in its argument tree"));
}

TEST_F(GeneratedModuleTest, AnExposedArgumentThatCannotBeReadRefusesTheMaterial)
{
    // No argument "gloss" on the plastic: the material would lose the parameter without a word.
    const auto plastic = instance("mdl::studio::plastic");
    ASSERT_TRUE(plastic);
    std::shared_ptr<MDLModule> module;
    // The valid "tint" entry comes first on purpose: it is bound before "gloss" fails, so there is
    // a change to undo. The check on tint at the end sees that the plastic has its colour back,
    // 0.8 in nine digits, and not a reference to the parameter.
    EXPECT_EQ(generateMDLModule(context, module,
                                {{plastic, "m", {{"tint", plastic, "tint", {}, false, {}}, {"g", plastic, "gloss", {}, false, {}}}, {}}}),
              GenerateParametersFailed);
    EXPECT_FALSE(module);
    EXPECT_TRUE(logged("Material 'm': the exposed parameter 'g' cannot be bound: its argument 'gloss' cannot be read"));
    EXPECT_EQ(argumentText(*plastic, "tint"), "0.800000012;0.800000012;0.800000012")
        << "the bound argument is put back";
}

TEST_F(GeneratedModuleTest, AnnotationBlocksKeepWhatTheRuntimeTakes)
{
    auto* sdk = runtime.context();
    // Declared first and so destroyed last: the expression factory and the annotation block below
    // are released while the transaction is still held.
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
    const auto expressions = sdk->createExpressionFactory(transaction.get());
    // No call exists under this name, so no expression can be made for the argument. That drops
    // this one annotation with a message and leaves the rest of the block.
    const AnnotationDesc brokenCall{"mdl::anno::description(string)", {{"description", MDLCall::create("mdl::no_call")}}};
    const AnnotationDesc own{"mdl::zelk::base::annotations::visible_by_default(bool)", {{"value", MDLBoolean::create(true)}}};
    const mi::base::Handle<mi::neuraylib::IAnnotation_block> block(
        createAnnotationBlock(context, transaction.get(), expressions.get(), {displayName("D"), brokenCall, own}));
    ASSERT_TRUE(block);
    // Three go in and two come out. The dropped one stood in the middle, so the third moves up to
    // index 1 without a gap.
    ASSERT_EQ(block->get_size(), 2u) << "only the annotation without expression is left out";
    EXPECT_STREQ(mi::base::Handle<const mi::neuraylib::IAnnotation>(block->get_annotation(1))->get_name(),
                 "::anno::unused(string)");
    EXPECT_TRUE(logged("mdl::no_call appears to be invalid whereas it was expected to a be a mdl::call"));
    const mi::base::Handle<mi::neuraylib::IAnnotation_block> empty(
        createAnnotationBlock(context, transaction.get(), expressions.get(), {}));
    // No annotations give an empty block and not null, so a null result can be told apart from it.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->get_size(), 0u);
}

} // namespace

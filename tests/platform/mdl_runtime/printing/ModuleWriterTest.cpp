// The module builder (create_materials, create_variants), the MDL printer behind
// export_module and resource bundling.

#include "tests/platform/mdl_runtime/WriterFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <functional>

namespace fs = std::filesystem;
using namespace mdlrt::test;

namespace {

// Tests here share one path: load corpus modules, instantiate their materials as prototypes, build
// a new module from them in the database, export it below the scratch folder, then check the text
// or load it in a second runtime. The fixture's runtime rt and its one transaction hold all that a
// test loads and builds, so a built module needs a name that is still free. reread supplies the
// independent side of a comparison, since its runtime sees files and nothing of that transaction.
// selector makes the calls whose branches are later exposed as parameters.
class ModuleWriter : public WriterFixture {
protected:
    // The definition as a fresh runtime reads it from `folder` (plus the corpus).
    std::vector<std::string> reread(const fs::path& folder, const std::string& module, const std::string& definition)
    {
        StartedRuntime fresh;
        std::vector<std::string> roots{folder.string()};
        // The corpus roots are needed besides the folder because a written module refers to the
        // corpus modules it was built on by import, not by copying their content.
        for (const std::string& root : corpusRoots())
            roots.push_back(root);
        // Checks are EXPECT here since the fatal ASSERT forms return without a value and so do not
        // compile in a function that has a result.
        EXPECT_TRUE(fresh.start(factory, roots, plugins()));
        // substr(2) drops the leading "::", so "::gen_0" shows the text of gen_0.mdl on failure.
        // An inner "::" is not turned into a folder, so the file is found just for modules
        // directly in the folder.
        EXPECT_TRUE(fresh.load(module)) << module << "\n" << fresh.messages() << readText(folder / (module.substr(2) + ".mdl"));
        // The description is made of plain strings, so it stays usable after the runtime it was
        // read from has stopped.
        std::vector<std::string> out = Describer(fresh.transaction.get()).definition(definition);
        fresh.stop();
        return out;
    }

    // The selector call the program routes an exposed argument through: true ? v : v.
    std::string selector(const std::string& name, nl::IValue* value)
    {
        Handle<nl::IExpression_factory> ef = expressions();
        Handle<nl::IExpression_list> args(ef->create_expression_list());
        Handle<nl::IValue> yes(values()->create_bool(true));
        // Arguments go by the operator's own parameter names. They are also what a path is written
        // with later: "tint.true_exp" means the argument true_exp of the call that stands at the
        // argument tint.
        args->add_expression("cond", Handle<nl::IExpression>(ef->create_constant(yes.get())).get());
        args->add_expression("true_exp", Handle<nl::IExpression>(ef->create_constant(value)).get());
        args->add_expression("false_exp", Handle<nl::IExpression>(ef->create_constant(value)).get());
        // The two <0> in the signature are one and the same open type, which lets a single
        // definition serve a colour in one test and a texture in another. Both branches hold the
        // same value, so they always agree in type.
        return instance("mdl::operator?(bool,<0>,<0>)", name, args.get());
    }
};

// One case of the round trip. With variant set, prototype goes to the builder as it is and
// parameters is not read; otherwise the prototype is instantiated first and parameters says which
// arguments to expose.
struct RoundTrip {
    const char* label;
    const char* module;
    const char* prototype; // material definition
    bool variant;
    std::vector<std::pair<std::string, std::string>> parameters; // path -> name
};

// Load, build, write with and without bundling, read back elsewhere: the same definition.
TEST_F(ModuleWriter, CorpusRoundTrips)
{
    // The left name of a pair is a path into the prototype's arguments, the right one the
    // parameter of the new material. In the first case the argument exact of coated becomes the
    // parameter opacity of m, and info keeps its name.
    const std::vector<RoundTrip> cases = {
        {"user types, let, texture", "::wr::lib", "mdl::wr::lib::coated", false, {{"exact", "opacity"}, {"info", "info"}}},
        {"base::file_texture in a let", "::grammar::materials", "mdl::grammar::materials::layered", false, {{"roughness", "rough"}}},
        {"arrays of structs", "::grammar::materials", "mdl::grammar::materials::mixed", false, {{"w", "weight"}}},
        {"variant of a variant", "::grammar::materials", "mdl::grammar::materials::red_plain", true, {}},
        {"uniform parameters", "::inst::textured", "mdl::inst::textured::painted", false, {{"gain", "gain"}, {"base", "base"}}},
        {"package with a texture", "::shapes::shapes", "mdl::shapes::shapes::plain", false, {{"c", "colour"}}},
        {"variant", "::wr::lib", "mdl::wr::lib::coated", true, {}},
        {"material calling a material", "::inst::graphs", "mdl::inst::graphs::make_look", false, {{"weight", "weight"}}},
    };
    int index = 0;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.label);
        // Several cases name the same module, so this also relies on load answering true for a
        // module that is loaded already.
        ASSERT_TRUE(rt.load(c.module)) << rt.messages();
        // All cases share one transaction, and the builder refuses a module name in use, so each
        // case gets its own: ::gen_0 for the first up to ::gen_7 for the eighth.
        const std::string module = "::gen_" + std::to_string(index++);
        const std::string material = c.variant ? "v" : "m";
        mi::Sint32 result = 0;
        if (c.variant) {
            result = rt.mdl->create_variants(tx(), module.c_str(), variantData({{material, c.prototype}}).get(), rt.context.get());
        } else {
            std::vector<ParameterSpec> parameters;
            for (const auto& [path, name] : c.parameters)
                parameters.push_back({path, name});
            // create_materials wants an instance, because it is the arguments of an instance that
            // paths select; create_variants above takes the name of the definition itself. For
            // ::gen_0 the instance is called gen_0_prototype.
            const std::string inst = instance(c.prototype, module.substr(2) + "_prototype");
            result = rt.mdl->create_materials(tx(), module.c_str(), materialData({{material, inst, parameters}}).get(),
                                              rt.context.get());
        }
        ASSERT_EQ(result, 0) << rt.messages();
        // Database names put "mdl" before the MDL name, so the material m of ::gen_0 is stored as
        // mdl::gen_0::m.
        const std::string definition = "mdl" + module + "::" + material;
        // The description is taken from the built module before the first write, so both writes
        // are held against the same state.
        const std::vector<std::string> expected = Describer(tx()).definition(definition);
        if (!c.variant) {
            // A description has one string for each parameter and one for the annotations: two
            // exposed paths give three strings. Without this check, two descriptions that are
            // empty for the same reason would compare equal and the case would prove nothing.
            ASSERT_EQ(expected.size(), c.parameters.size() + 1) << "the parameters and the annotations";
        }
        for (bool bundle : {false, true}) {
            SCOPED_TRACE(bundle ? "bundled" : "not bundled");
            // The two writes go to separate folders, gen_0_plain and gen_0_bundled for the first
            // case, so that resource copies made by one cannot serve the references of the other.
            const fs::path folder = scratch / (module.substr(2) + (bundle ? "_bundled" : "_plain"));
            ASSERT_EQ(exportModule("mdl" + module, folder / (module.substr(2) + ".mdl"), bundle), 0) << rt.messages();
            EXPECT_EQ(reread(folder, module, definition), expected);
        }
    }
}

// A draft prints each material when it is added, so its prototype may go at once; the module
// it makes is the one create_materials makes of the same materials. A step after the module
// is made, or after a step without an open transaction, answers its result again.
TEST_F(ModuleWriter, DraftPrintsEachMaterialWhenAddedAndMakesTheWholeModule)
{
    ASSERT_TRUE(rt.load("::grammar::materials")) << rt.messages();
    const std::vector<MaterialSpec> specs = {{"a", "mdl::grammar::materials::plain", {{"tint", "tint"}}},
                                             {"b", "mdl::grammar::materials::layered", {{"roughness", "rough"}}}};
    // Returns a copy of the spec in which the name of the definition is replaced by that of a new
    // instance. The module name is part of the instance name, so "whole_a" and "drafted_a" can
    // exist side by side, and specs itself keeps the definition names for the next use.
    const auto prototyped = [&](const MaterialSpec& spec, const std::string& module) {
        MaterialSpec made = spec;
        made.prototype = instance(spec.prototype, module + "_" + spec.name);
        return made;
    };
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::whole", materialData({prototyped(specs[0], "whole"), prototyped(specs[1], "whole")}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    const char* names[] = {"a", "b"};
    // The draft gets all material names at the start, before it has seen any material; 2 is the
    // length of names. The materials are then added in the order of these names.
    Handle<nl::IMdl_materials_draft> draft(rt.mdl->create_materials_draft("::drafted", names, 2));
    ASSERT_TRUE(draft);
    for (const MaterialSpec& spec : specs) {
        const MaterialSpec made = prototyped(spec, "drafted");
        // add_material takes one structure while materialData makes an array, so a list of one is
        // built and its element 0 taken. The handle holds a reference of its own, which lets the
        // element outlive the temporary array.
        const Handle<const mi::IStructure> item(materialData({made})->get_element<mi::IStructure>(0));
        ASSERT_EQ(draft->add_material(tx(), item.get(), rt.context.get()), 0) << rt.messages();
        ASSERT_EQ(tx()->remove(made.prototype.c_str()), 0);
        // Type 0 is the answer for a name that is not stored. It shows that the instance is really
        // gone before the next material is added and before create_module runs, so neither step
        // can be reading it.
        ASSERT_EQ(tx()->get_element_type(made.prototype.c_str()), 0);
    }
    ASSERT_EQ(draft->create_module(tx(), rt.context.get()), 0) << rt.messages();
    EXPECT_EQ(draft->create_module(tx(), rt.context.get()), 0);
    ASSERT_EQ(exportModule("mdl::whole", scratch / "whole.mdl", false), 0) << rt.messages();
    ASSERT_EQ(exportModule("mdl::drafted", scratch / "drafted.mdl", false), 0) << rt.messages();
    // Whole files can be compared because an MDL module does not state its own name in its text.
    // The names ::whole and ::drafted, and those of the prototypes, must leave no trace either.
    EXPECT_EQ(readText(scratch / "drafted.mdl"), readText(scratch / "whole.mdl"));

    Handle<nl::IMdl_materials_draft> refused(rt.mdl->create_materials_draft("::refused", names, 2));
    ASSERT_TRUE(refused);
    const Handle<const mi::IStructure> item(
        materialData({prototyped(specs[0], "refused")})->get_element<mi::IStructure>(0));
    EXPECT_EQ(refused->add_material(nullptr, item.get(), rt.context.get()), -5);
    // This call differs from the one before by having a transaction, and its item is the same.
    // That it still answers -5 shows the draft remembering the earlier failure; create_module then
    // gives the same code and stores no module.
    EXPECT_EQ(refused->add_material(tx(), item.get(), rt.context.get()), -5);
    EXPECT_EQ(refused->create_module(tx(), rt.context.get()), -5);
    EXPECT_EQ(tx()->get_element_type("mdl::refused"), 0);
}

// The program routes each exposed argument through "true ? v : v" and exposes "true_exp".
TEST_F(ModuleWriter, SelectorCallsBecomeParameters)
{
    ASSERT_TRUE(rt.load("::grammar::materials")) << rt.messages();
    // The three components differ, so a swapped order would show in the text, and each is a power
    // of two, so it prints in few digits.
    Handle<nl::IValue> tint(values()->create_color(0.25f, 0.5f, 1.0f));
    const std::string select = selector("tint_selector", tint.get());
    const std::string inst = instance("mdl::grammar::materials::plain", "plain_instance");
    {
        // The block releases the edit handle before create_materials reads the instance, so the
        // builder sees the finished change.
        Handle<nl::IMaterial_instance> edit(tx()->edit<nl::IMaterial_instance>(inst.c_str()));
        ASSERT_EQ(edit->set_argument("tint", Handle<nl::IExpression>(expressions()->create_call(select.c_str())).get()), 0);
    }
    // The path goes through two levels: tint is the argument of plain, and true_exp the argument
    // of the selector call found there. The constant in that branch, (0.25, 0.5, 1), becomes the
    // default of the new parameter tint.
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::selected", materialData({{"m", inst, {{"tint.true_exp", "tint"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    ASSERT_EQ(exportModule("mdl::selected", scratch / "selected.mdl", true), 0) << rt.messages();
    const std::string text = readText(scratch / "selected.mdl");
    EXPECT_NE(text.find("color tint = color(0.25f, 0.5f, 1.0f)"), std::string::npos) << text;
    // The argument is the bare parameter. Since the condition is the constant true, the call
    // reduces to its exposed branch; the search for "?" below makes sure that nothing of it is
    // left anywhere in the text.
    EXPECT_NE(text.find("= ::grammar::materials::plain(tint: tint)"), std::string::npos) << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

// A resource parameter is uniform even when the argument it comes from is not typed so: the
// selector's branches take any value.
TEST_F(ModuleWriter, ResourceParametersAreUniform)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const std::string inst = instance("mdl::wr::lib::coated", "coated_instance");
    Handle<nl::IValue> map;
    {
        // The instance was made without arguments, so its map is the default of the definition.
        // The typed get_expression gives a null handle if the argument is not a constant, which
        // the check below catches.
        Handle<const nl::IMaterial_instance> read(tx()->access<nl::IMaterial_instance>(inst.c_str()));
        Handle<const nl::IExpression_constant> argument(
            Handle<const nl::IExpression_list>(read->get_arguments())->get_expression<nl::IExpression_constant>("map"));
        ASSERT_TRUE(argument);
        // The stored instance hands out const values, while the selector needs one that can go
        // into new constants. The clone is that, and it is declared outside the block so that it
        // remains after the access handle is released.
        map = Handle<nl::IValue>(values()->clone(Handle<const nl::IValue>(argument->get_value()).get()));
    }
    const std::string select = selector("map_selector", map.get());
    {
        Handle<nl::IMaterial_instance> edit(tx()->edit<nl::IMaterial_instance>(inst.c_str()));
        ASSERT_EQ(edit->set_argument("map", Handle<nl::IExpression>(expressions()->create_call(select.c_str())).get()), 0);
    }
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::mapped", materialData({{"m", inst, {{"map.true_exp", "map"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    Handle<const nl::IMaterial_definition> def(tx()->access<nl::IMaterial_definition>("mdl::mapped::m"));
    ASSERT_TRUE(def);
    // One path was exposed, so index 0 is the parameter map.
    const Handle<const nl::IType> type(Handle<const nl::IType_list>(def->get_parameter_types())->get_type(mi::Size(0)));
    // The modifiers are a set of bits in which others may be set too, hence the test with & rather
    // than a comparison.
    EXPECT_TRUE(type->get_all_type_modifiers() & nl::IType::MK_UNIFORM);
    ASSERT_EQ(exportModule("mdl::mapped", scratch / "mapped.mdl", true), 0) << rt.messages();
    const std::string text = readText(scratch / "mapped.mdl");
    // The line break and the indent pin this to the start of a parameter's line. The fragment ends
    // at the opening bracket, so the check does not depend on the file name.
    EXPECT_NE(text.find("\n    uniform texture_2d map = texture_2d("), std::string::npos) << text;
}

// A selected field imports its struct's type, and so does a call whose result the text never
// names (here through the whole of ::base, whose enumerators the text names too); the size of a deferred-size array prints in a body that is a single return. The
// written module reads back the same.
TEST_F(ModuleWriter, FieldSelectionsImportTheirStructAndArraySizesPrintInEveryBody)
{
    ASSERT_TRUE(rt.load("::wr::selected")) << rt.messages();
    // The folder follows the package: a runtime whose root is the scratch folder looks for
    // ::wr::selected in wr/selected.mdl.
    ASSERT_EQ(exportModule("mdl::wr::selected", scratch / "wr" / "selected.mdl", false), 0) << rt.messages();
    const std::string text = readText(scratch / "wr" / "selected.mdl");
    // In the third fragment, color[<L>] declares L as the length of whatever array is passed, and
    // the body returns it: an array of three colours gives 3. The fragments contain their line
    // breaks, so they fix the layout and not just the words.
    for (const char* fragment : {"\nimport ::base::*;\n", ").tint;\n",
                                 "export int size(\n    color[<L>] a\n)\n    = L;\n", "\nimport ::wr::forms::sampled;\n"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
    StartedRuntime fresh;
    // The writer corpus is a root as well because the text imports ::wr::forms, which this test
    // does not write.
    ASSERT_TRUE(fresh.start(factory, {scratch.string(), corpus() + "/writer"}));
    ASSERT_TRUE(fresh.load("::wr::selected")) << fresh.messages() << text;
    // Functions are stored under their name with the parameter types, as overloads share the
    // simple name. Materials elsewhere in these tests are looked up without a signature.
    for (const char* definition : {"mdl::wr::selected::picked(texture_2d)", "mdl::wr::selected::size(color[])"})
        EXPECT_EQ(Describer(fresh.transaction.get()).definition(definition), Describer(tx()).definition(definition)) << definition;
    fresh.stop();
}

// Result annotations stand before the name, a function's own frequency after its parameters,
// resource types are declared uniform wherever they are declared, the smallest int is no
// literal, the module's own annotations are declared before their uses and its exported
// constants are declared; the printer's variables and temporaries take names that no
// parameter has. The written module reads back with all of them: written again, it shows them
// again.
TEST_F(ModuleWriter, DeclarationFormsKeepTheirPlaceAndMeaning)
{
    // Each fragment has enough brackets, line breaks and indent around it to fix the place of the
    // form. The smallest int needs a subtraction: the minus is an operator on a literal, and
    // 2147483648 is one more than the largest int, so -2147483648 is spelled (-2147483647 - 1).
    // The assignment to v_0 shows the naming rule: where a parameter is called v0, a variable of
    // the same name would hide the value it is computed from.
    const std::vector<const char*> fragments = {
        "export float [[ ::anno::description(\"the result\") ]] annotated(\n",
        "\n) [[\n    ::anno::description(\"the function\")\n]]\n",
        "\n) uniform\n    = (x * 3.0f);",
        "\n) varying\n    = (x + 1.0f);",
        "export varying float lifted(",
        "    uniform texture_2d map = texture_2d();\n",
        "    uniform texture_2d v0;\n",
        "    lowest = (-2147483647 - 1),\n",
        "    case (-2147483647 - 1):\n",
        "export annotation note(string text);\n\nexport struct sampled [[\n    note(\"a texture with its gain\")\n]] {",
        "};\n\nexport annotation bounded(extreme e = highest);\n",
        ") [[\n    bounded(lowest)\n]]\n",
        "\nexport const float[2] span = float[](0.5f, 2.0f);\n",
        "\nexport const extreme top = highest;\n",
        "    float v_0;\n",
        "    v_0 = (v0 * 2.0f);\n",
        "        float3 tmp_0 = ::state::normal();\n"};
    ASSERT_TRUE(rt.load("::wr::forms")) << rt.messages();
    ASSERT_EQ(exportModule("mdl::wr::forms", scratch / "wr" / "forms.mdl", false), 0) << rt.messages();
    const std::string text = readText(scratch / "wr" / "forms.mdl");
    StartedRuntime fresh;
    // The scratch folder is the one root given, so the written file is what gets loaded and not
    // the corpus module of the same name.
    ASSERT_TRUE(fresh.start(factory, {scratch.string()}));
    ASSERT_TRUE(fresh.load("::wr::forms")) << fresh.messages() << text;
    // The second write uses the exporter and the context of the second runtime, so the option is
    // set on that context directly.
    fresh.context->set_option("bundle_resources", false);
    // The file is read back as text and never loaded, so its name need not match the module
    // ::wr::forms that it holds.
    const fs::path again = scratch / "again.mdl";
    ASSERT_EQ(fresh.impexp->export_module(fresh.transaction.get(), "mdl::wr::forms", again.c_str(), fresh.context.get()), 0)
        << fresh.messages();
    fresh.stop();
    for (const std::string& written : {text, readText(again)})
        for (const char* fragment : fragments)
            EXPECT_NE(written.find(fragment), std::string::npos) << fragment << "\n" << written;
}

// A stored call keeps the defaults of its definition, some of them direct calls
// ("material_geometry()"): materials and variants built on it take them along.
TEST_F(ModuleWriter, DefinitionDefaultsOfStoredCallsAreKept)
{
    ASSERT_TRUE(rt.load("::state")) << rt.messages();
    // The constructor is instantiated without arguments, so all seven of its parameters take the
    // defaults of the definition.
    const std::string call = instance(
        "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
        "constructor_call");
    // An empty name is how instance reports that it made nothing; going on would only move the
    // failure to the builder.
    ASSERT_FALSE(call.empty());
    // No path is given, so m has no parameters and every default has to reach the text as part of
    // the material's body.
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::from_call", materialData({{"m", call, {}}}).get(), rt.context.get()), 0)
        << rt.messages();
    ASSERT_EQ(exportModule("mdl::from_call", scratch / "from_call.mdl", false), 0) << rt.messages();
    EXPECT_NE(readText(scratch / "from_call.mdl").find("material_geometry("), std::string::npos)
        << readText(scratch / "from_call.mdl");
}

// A built module's checked form goes once it is stored; a module built later on its materials
// imports it all the same, and both read back elsewhere as they were built.
TEST_F(ModuleWriter, ModulesBuiltOnABuiltModuleImportIt)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const std::string prototype = instance("mdl::wr::lib::coated", "first_prototype");
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::first", materialData({{"m", prototype, {{"exact", "opacity"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    // The modules built below import ::first. reread is given just this folder and the corpus, so
    // first.mdl has to lie beside them and is written before them.
    const fs::path folder = scratch / "built_on_built";
    ASSERT_EQ(exportModule("mdl::first", folder / "first.mdl", false), 0) << rt.messages();
    const std::string firstInstance = instance("mdl::first::m", "second_prototype");
    ASSERT_FALSE(firstInstance.empty());
    const struct {
        const char* label;
        const char* module;
        // Builds a module of the given name and returns the builder's code, which lets one loop
        // run both builders. The functions capture locals of the test by reference, so they must
        // not outlive it.
        std::function<mi::Sint32(const char*)> build;
        const char* definition;
    } cases[] = {
        {"a variant", "::on_variant",
         [&](const char* module) {
             return rt.mdl->create_variants(tx(), module, variantData({{"v", "mdl::first::m"}}).get(), rt.context.get());
         },
         "mdl::on_variant::v"},
        {"a material", "::on_material",
         [&](const char* module) {
             // opacity is the name that the first build gave to the argument exact. Exposed once
             // more, it becomes o, so the value passes through two generated modules before it
             // reaches coated.
             return rt.mdl->create_materials(tx(), module, materialData({{"m", firstInstance, {{"opacity", "o"}}}}).get(),
                                             rt.context.get());
         },
         "mdl::on_material::m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(c.build(c.module), 0) << rt.messages();
        const std::string name = std::string(c.module).substr(2);
        ASSERT_EQ(exportModule("mdl" + std::string(c.module), folder / (name + ".mdl"), false), 0) << rt.messages();
        // The second module must refer to the material of the first by name. A text with the
        // content of ::first::m copied in could read back well and still miss the import.
        EXPECT_NE(readText(folder / (name + ".mdl")).find("::first::m"), std::string::npos)
            << readText(folder / (name + ".mdl"));
        EXPECT_EQ(reread(folder, c.module, c.definition), Describer(tx()).definition(c.definition));
    }
}

// The text forms the program's post-processing of written modules relies on.
TEST_F(ModuleWriter, PrintedFormsFollowTheContract)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const std::string inst = instance("mdl::wr::lib::coated", "coated_instance");
    Handle<nl::IAnnotation_block> materialAnnotations =
        annotations({{"::anno::description(string)", "written"}, {"::anno::unused(string)", "BA_Zm9vKCk="}});
    Handle<nl::IAnnotation_block> parameterAnnotations = annotations({{"::anno::display_name(string)", "Opacity"}});
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::contract",
                                       materialData({{"m", inst, {{"exact", "opacity", false, parameterAnnotations}}, materialAnnotations}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    ASSERT_EQ(exportModule("mdl::contract", scratch / "contract.mdl", true), 0) << rt.messages();
    // Both sources of text are held to the same layout rules: a module made by the builder, and a
    // loaded one that is written out again.
    ASSERT_EQ(exportModule("mdl::wr::lib", scratch / "lib" / "lib.mdl", true), 0) << rt.messages();
    const std::string generated = readText(scratch / "contract.mdl");
    const std::string library = readText(scratch / "lib" / "lib.mdl");

    for (const std::string* text : {&generated, &library}) {
        SCOPED_TRACE(*text);
        std::vector<std::string> lines;
        std::stringstream split(*text);
        // getline splits at the line feed alone, so a carriage return would stay at the end of a
        // line, where the check below can find it.
        for (std::string line; std::getline(split, line);)
            lines.push_back(line);
        // The checks that follow use the first lines by index, so a text of three lines or fewer
        // has to end the test here.
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines[0], "mdl 1.7;");
        EXPECT_EQ(lines[1], "");
        std::size_t i = 2;
        while (i < lines.size() && lines[i].rfind("import ", 0) == 0)
            ++i;
        EXPECT_GT(i, 2u) << "an import block";
        EXPECT_EQ(lines[i], "") << "an empty line after the imports";
        bool inBlock = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            // For an empty or blank line find_first_not_of gives npos, and substr would throw on
            // that. std::min cuts it to the length of the line, which yields an empty string
            // instead.
            const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            EXPECT_EQ(line.find('$'), std::string::npos) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos);
            // The parameter list of an exported material opens at the end of the line, so the line
            // can be recognised by its start and its last character.
            if (line.rfind("export ", 0) == 0 && line.find(" material ") != std::string::npos) {
                EXPECT_EQ(line.back(), '(') << line;
            }
            if (line.find("[[") != std::string::npos) {
                EXPECT_EQ(line.substr(line.size() - 2), "[[") << line;
                // The opening line is left at once, because what stands before "[[" belongs to the
                // declaration and would fail the rule for annotations.
                inBlock = true;
                continue;
            }
            // Just the start is compared, since other text may follow the closing brackets, such
            // as a comma after an enum value. Using k - 1 is fine here: inBlock was set by an
            // earlier line, so there is one.
            if (inBlock && trimmed.rfind("]]", 0) == 0) {
                inBlock = false;
                EXPECT_NE(lines[k - 1].back(), ',') << "the last annotation has no comma";
            } else if (inBlock) {
                // One annotation stands on each line of a block, written with its full name. The
                // comma depends on the next line: it is required unless that line closes the
                // block, and the closing line checks that the last annotation has none.
                EXPECT_TRUE(trimmed.rfind("::", 0) == 0) << "qualified annotation: " << line;
                if (lines[k + 1].find("]]") == std::string::npos) {
                    EXPECT_EQ(line.back(), ',') << line;
                }
            }
        }
    }
    // The exposed argument and the others part ways here. exact leaves its value 0.1f as the
    // default of opacity, while arguments that no path names, such as info and label, stay in the
    // call of coated as literals with their strings escaped.
    const std::vector<std::string> generatedFragments = {
        // An enumerator is a declaration of its own: its module is imported whole, which
        // covers the single imports of the module's entities.
        "import ::wr::lib::*;\n",
        "import ::tex::*;\n",
        "export material m(\n",
        "::anno::description(\"written\"),\n",
        "::anno::unused(\"BA_Zm9vKCk=\")\n",
        "::anno::display_name(\"Opacity\")\n",
        "    = ::wr::lib::coated(info: ::wr::lib::layer_info(",
        "kind: ::wr::lib::shiny)",
        "texture_2d(\"./dots.png\", ::tex::gamma_srgb)",
        "float opacity = 0.1f",
        "label: \"quote \\\" and backslash \\\\ and tab\\t\"",
    };
    for (const std::string& fragment : generatedFragments)
        EXPECT_NE(generated.find(fragment), std::string::npos) << fragment << "\n" << generated;
    EXPECT_EQ(generated.find("import ::wr::lib::coated;"), std::string::npos) << generated;
    // The printer gives local variables names of its own, v0, v1 and so on, and declares them at
    // the top of the function. This is why the for header has an empty first part: the loop
    // variable v2 has its declaration elsewhere, and the header keeps the condition and the step.
    const std::vector<std::string> libraryFragments = {
        "export struct layer_info {\n",
        "export enum finish [[\n",
        "    matte = 0\n    [[\n        ::anno::display_name(\"Matte\")\n    ]],\n",
        "    = let {\n",
        "        finish tmp0 = info.kind;\n",
        "} in material(thin_walled: false,\n",
        "::anno::hard_range(0.0f,1.0f)",
        "::anno::key_words(string[](\"a\", \"b\"))",
        // A function with statements: variables first, loops with their step, switch cases.
        "export float accumulate(\n    float x,\n    int n = 3\n)\n{\n    float v0;\n",
        "for (; (v2 < n); v2 = (v2 + 1)) {\n",
        "                v1.weight = v0;\n",
        "    switch (n) {\n    case 0:\n        v0 = (v0 + 1.0f);\n        break;\n    default:\n",
    };
    for (const std::string& fragment : libraryFragments)
        EXPECT_NE(library.find(fragment), std::string::npos) << fragment << "\n" << library;
    // A shared call is declared once and used by its name.
    EXPECT_TRUE(std::regex_search(library, std::regex("\n        color tmp[0-9]+ = scaled\\(info: info, gain: 2.0f\\);\n")))
        << library;
    // The search starts at "} in ", where the let block ends, so it covers what follows the
    // temporaries. There the call must not be spelled out a second time.
    EXPECT_EQ(library.find("roughness_of(f: tmp0)", library.find("} in ")), std::string::npos) << library;
}

// Loaded corpus modules written out again (bundled) read back with the same definitions.
TEST_F(ModuleWriter, CorpusModulesReprint)
{
    for (const std::string module : {"::grammar::materials", "::grammar::expressions", "::grammar::statements", "::inst::graphs",
                                     "::wr::lib"}) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(rt.load(module)) << rt.messages();
        // Turns the module name into a path, so that "::grammar::materials" is written to
        // grammar/materials.mdl, where the second runtime looks for it.
        const std::string relative = std::regex_replace(module.substr(2), std::regex("::"), "/");
        const fs::path file = scratch / (relative + ".mdl");
        ASSERT_EQ(exportModule("mdl" + module, file, true), 0) << rt.messages();
        Handle<const nl::IModule> original(tx()->access<nl::IModule>(("mdl" + module).c_str()));
        StartedRuntime fresh;
        ASSERT_TRUE(fresh.start(factory, {scratch.string()}, plugins()));
        ASSERT_TRUE(fresh.load(module)) << fresh.messages() << readText(file);
        Describer before(tx());
        Describer after(fresh.transaction.get());
        for (mi::Size i = 0; i < original->get_material_count(); ++i)
            EXPECT_EQ(after.definition(original->get_material(i)), before.definition(original->get_material(i)));
        int functions = 0;
        for (mi::Size i = 0; i < original->get_function_count(); ++i) {
            Handle<const nl::IFunction_definition> f(tx()->access<nl::IFunction_definition>(original->get_function(i)));
            // Functions with a known semantic are ones the compiler understands by itself, such as
            // constructors and field accesses that come with a type. DS_UNKNOWN is left for
            // functions with a body in the module, and these are compared and counted.
            if (f->get_semantic() != nl::IFunction_definition::DS_UNKNOWN)
                continue;
            ++functions;
            EXPECT_EQ(after.definition(original->get_function(i)), before.definition(original->get_function(i)));
        }
        // A module that offers neither a material nor such a function would pass with nothing
        // compared, so at least one is required.
        EXPECT_GT(functions + int(original->get_material_count()), 0);
        fresh.stop();
    }
    // The light profile of ::grammar::materials travels along.
    EXPECT_EQ(readText(scratch / "grammar" / "profile.ies"), readText(corpus() + "/root/grammar/profile.ies"));
}

// An MDL 1.5 module calls legacy overloads; its text names the MDL 1.7 ones.
TEST_F(ModuleWriter, LegacyOverloadsPrintAsCurrentOnes)
{
    ASSERT_TRUE(rt.load("::grammar::legacy")) << rt.messages();
    const fs::path folder = scratch / "grammar";
    ASSERT_EQ(exportModule("mdl::grammar::legacy", folder / "legacy.mdl", false), 0) << rt.messages();
    const std::string text = readText(folder / "legacy.mdl");
    // "$" cannot stand in an MDL identifier, so an internal name that tells a legacy overload from
    // the current one must not reach the text.
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
    EXPECT_NE(text.find("::df::simple_glossy_bsdf(roughness_u: r"), std::string::npos) << text;
    StartedRuntime fresh;
    ASSERT_TRUE(fresh.start(factory, {scratch.string()}));
    ASSERT_TRUE(fresh.load("::grammar::legacy")) << fresh.messages() << text;
    // The original was loaded from MDL 1.5 source and the second one from the written text, so
    // equal descriptions show that naming the current overload keeps the definition of old.
    EXPECT_EQ(Describer(fresh.transaction.get()).definition("mdl::grammar::legacy::old"),
              Describer(tx()).definition("mdl::grammar::legacy::old"));
    fresh.stop();
}

// Each value goes in as the argument exact, is exposed as x, is printed as a decimal literal and
// comes back through the parser. The same bits return only if enough digits are written; nine
// significant ones are enough for any float, fewer are not.
TEST_F(ModuleWriter, FloatsReadBackBitEqual)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    // The values sit at the edges: 0.1f and 1/3 have no finite binary form, 1e-45f rounds to the
    // smallest denormal, 3.4028235e38f is the largest finite float and 1.17549435e-38f the
    // smallest normal one. -0.0f differs from zero by its sign alone, and 16777217, which is 2^24
    // + 1, is already rounded to 16777216 when the list is made.
    for (float f : {0.1f, 1.0f / 3.0f, 1e-45f, 3.4028235e38f, -0.0f, 16777217.0f, 1.17549435e-38f}) {
        SCOPED_TRACE(f);
        // The hash is a plain decimal number, so the name is a valid identifier whatever the value
        // looks like. 0.0f and -0.0f are equal and so hash alike; only one of them may be in the
        // list, or the second build would find its module name taken.
        const std::string name = "float_" + std::to_string(std::hash<float>()(f));
        Handle<nl::IExpression_list> args(expressions()->create_expression_list());
        Handle<nl::IValue> v(values()->create_float(f));
        args->add_expression("exact", Handle<nl::IExpression>(expressions()->create_constant(v.get())).get());
        const std::string inst = instance("mdl::wr::lib::coated", name + "_i", args.get());
        ASSERT_EQ(rt.mdl->create_materials(tx(), ("::" + name).c_str(), materialData({{"m", inst, {{"exact", "x"}}}}).get(),
                                           rt.context.get()),
                  0)
            << rt.messages();
        const fs::path folder = scratch / name;
        ASSERT_EQ(exportModule("mdl::" + name, folder / (name + ".mdl"), true), 0) << rt.messages();
        StartedRuntime fresh;
        ASSERT_TRUE(fresh.start(factory, {folder.string(), corpus() + "/writer"}));
        ASSERT_TRUE(fresh.load("::" + name)) << fresh.messages();
        Handle<const nl::IMaterial_definition> def(fresh.transaction->access<nl::IMaterial_definition>(("mdl::" + name + "::m").c_str()));
        ASSERT_TRUE(def);
        Handle<const nl::IExpression_list> defaults(def->get_defaults());
        // The default is asked for as a constant. For -0.0f this means that the minus sign must
        // have become part of the value and not stayed a call of the negation operator.
        Handle<const nl::IExpression_constant> c(defaults->get_expression<nl::IExpression_constant>("x"));
        Handle<const nl::IValue_float> back(c->get_value<nl::IValue_float>());
        const float got = back->get_value();
        // The bytes are compared because == calls 0.0f and -0.0f equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&got, &f, sizeof f), 0) << got;
        fresh.stop();
    }
}

// Every refusal names its culprit and leaves the transaction as it was.
TEST_F(ModuleWriter, BuilderRefusals)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    ASSERT_TRUE(rt.load("::shapes::shapes")) << rt.messages();
    const std::string inst = instance("mdl::wr::lib::coated", "coated_instance");
    // A call of a function its module does not export: the built text would not compile.
    const std::string hidden = instance("mdl::shapes::shapes::hidden()", "hidden_call");
    Handle<nl::IExpression_list> hiddenArgs(expressions()->create_expression_list());
    hiddenArgs->add_expression("exact", Handle<nl::IExpression>(expressions()->create_call(hidden.c_str())).get());
    // The instance can hold the call, since the database knows functions that are not exported.
    // The trouble shows when the text of the built module is compiled, hence the code -2 in the
    // table and not the -5 of a bad prototype.
    const std::string uncompilable = instance("mdl::wr::lib::coated", "uncompilable_instance", hiddenArgs.get());
    Handle<nl::IExpression_list> unknownDefault(expressions()->create_expression_list());
    unknownDefault->add_expression("no_such", Handle<nl::IExpression>(expressions()->create_constant(
                                                  Handle<nl::IValue>(values()->create_float(1.0f)).get())).get());
    // exact is a float. MDL source would convert an int written there, but a default given through
    // the interface has to have the parameter's own type.
    Handle<nl::IExpression_list> wrongDefault(expressions()->create_expression_list());
    wrongDefault->add_expression("exact", Handle<nl::IExpression>(expressions()->create_constant(
                                              Handle<nl::IValue>(values()->create_int(1)).get())).get());
    Handle<nl::IAnnotation_block> unknownAnnotation = annotations({{"::anno::no_such(string)", "x"}});
    // Made by hand to pass the int 3 where the signature says string. The annotation itself
    // exists, which separates this case, -9, from the unknown one above, -10.
    Handle<nl::IAnnotation_block> wrongArgument(expressions()->create_annotation_block());
    {
        Handle<nl::IExpression_list> args(expressions()->create_expression_list());
        args->add_expression("description", Handle<nl::IExpression>(expressions()->create_constant(
                                                Handle<nl::IValue>(values()->create_int(3)).get())).get());
        wrongArgument->add_annotation(Handle<nl::IAnnotation>(expressions()->create_annotation("::anno::description(string)", args.get())).get());
    }
    const std::string variantPrototype = "mdl::wr::lib::coated";
    ASSERT_TRUE(rt.load("::state")) << rt.messages();
    // This instance offers arguments of types that no material parameter may have: surface is a
    // part of the material and hair a distribution function. The two cases that expose them need
    // it, as coated is used for the others.
    const std::string constructed = instance(
        "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
        "constructed_instance");
    ASSERT_FALSE(constructed.empty());
    // One refused build: call receives the module name and returns the builder's code, and culprit
    // is a text that has to occur in the messages.
    struct Refusal {
        const char* label;
        std::string module;
        std::function<mi::Sint32(const char*)> call;
        mi::Sint32 code;
        std::string culprit;
    };
    // Makes a function that builds these materials under a module name given later. specs is
    // captured by value because the function runs in the loop below, when the parameter of this
    // lambda is long gone.
    auto materials = [&](std::vector<MaterialSpec> specs) {
        return [this, specs](const char* module) {
            return rt.mdl->create_materials(tx(), module, materialData(specs).get(), rt.context.get());
        };
    };
    auto variants = [&](std::vector<VariantSpec> specs) {
        return [this, specs](const char* module) {
            return rt.mdl->create_variants(tx(), module, variantData(specs).get(), rt.context.get());
        };
    };
    // The codes group the causes: -1 a malformed module name, -2 a text that does not compile, -3
    // a name already taken by a module or within the list, -5 an empty list or a bad prototype,
    // path or name, -6 and -7 a default without a parameter or of the wrong type, -9 and -10
    // annotations.
    const std::vector<Refusal> refusals = {
        {"module name", "::1bad", materials({{"m", inst}}), -1, "::1bad"},
        {"module name without scope", "bad", materials({{"m", inst}}), -1, "bad"},
        {"does not compile", "::r_compile", materials({{"m", uncompilable}}), -2, "r_compile"},
        {"module exists", "::wr::lib", materials({{"m", inst}}), -3, "mdl::wr::lib"},
        {"duplicate material", "::r_dup", materials({{"m", inst}, {"m", inst}}), -3, "'m'"},
        {"empty list", "::r_empty", materials({}), -5, "empty"},
        {"prototype missing", "::r_proto", materials({{"m", "no_such_instance"}}), -5, "no_such_instance"},
        {"prototype not a material", "::r_proto2", materials({{"m", hidden}}), -5, hidden},
        {"reserved material name", "::r_reserved", materials({{"material", inst}}), -5, "'material'"},
        {"non-identifier material name", "::r_ident", materials({{"2 layers", inst}}), -5, "'2 layers'"},
        {"reserved parameter name", "::r_param", materials({{"m", inst, {{"exact", "float"}}}}), -5, "'float'"},
        {"duplicate parameter", "::r_param2", materials({{"m", inst, {{"exact", "a"}, {"label", "a"}}}}), -5, "'a'"},
        {"path names no argument", "::r_path", materials({{"m", inst, {{"info.nothing", "a"}}}}), -5, "info.nothing"},
        {"material part as parameter", "::r_part", materials({{"m", constructed, {{"surface", "s"}}}}), -5, "'s'"},
        {"distribution function as parameter", "::r_df", materials({{"m", constructed, {{"hair", "h"}}}}), -5, "hair_bsdf"},
        {"default for no parameter", "::r_default", variants({{"v", variantPrototype, unknownDefault}}), -6, "no_such"},
        {"default of another type", "::r_type", variants({{"v", variantPrototype, wrongDefault}}), -7, "exact"},
        {"wrong annotation argument", "::r_anno", materials({{"m", inst, {}, wrongArgument}}), -9, "::anno::description(string)"},
        {"unknown annotation", "::r_anno2", materials({{"m", inst, {}, unknownAnnotation}}), -10, "::anno::no_such(string)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        // Messages of the case before are dropped, so a culprit can be found only if this refusal
        // names it.
        rt.context->clear_messages();
        EXPECT_EQ(r.call(r.module.c_str()), r.code) << rt.messages();
        EXPECT_NE(rt.messages().find(r.culprit), std::string::npos) << rt.messages();
        // ::wr::lib is left out because it was loaded before and has to stay. For the others
        // neither the module nor a material m may remain; a leftover would make the later build of
        // the same name fail.
        if (r.module != "::wr::lib") {
            EXPECT_EQ(tx()->get_element_type(("mdl" + r.module).c_str()), 0);
            EXPECT_EQ(tx()->get_element_type(("mdl" + r.module + "::m").c_str()), 0);
        }
    }
    // After all refusals the same names build.
    EXPECT_EQ(materials({{"m", inst}})("::r_compile"), 0) << rt.messages();
    // An existing module is treated differently by the two builders: variants answer 1, while
    // materials are refused with -3, as the table shows for ::wr::lib.
    EXPECT_EQ(variants({{"v", variantPrototype}})("::r_compile"), 1) << "the module exists: nothing changes";
}

// Bundled file resources are copies; another file of the same name gets a numbered name.
TEST_F(ModuleWriter, BundledFilesKeepTheirBytesAndNamesDoNotCollide)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    ASSERT_TRUE(rt.load("::wr::other::twin")) << rt.messages();
    // The two materials bring different files that are both called dots.png, from maps and from
    // other, and they meet in one module and so in one folder.
    const std::string a = instance("mdl::wr::lib::coated", "a");
    const std::string b = instance("mdl::wr::other::twin::twin", "b");
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::bundle", materialData({{"a", a}, {"b", b}}).get(), rt.context.get()), 0)
        << rt.messages();
    const fs::path folder = scratch / "out";
    ASSERT_EQ(exportModule("mdl::bundle", folder / "bundle.mdl", true), 0) << rt.messages();
    const std::string text = readText(folder / "bundle.mdl");
    EXPECT_NE(text.find("texture_2d(\"./dots.png\", ::tex::gamma_srgb)"), std::string::npos) << text;
    // The gamma mode tells the textures apart in the text, and the byte comparisons below tie each
    // name to its source. The material listed first keeps the plain name here.
    EXPECT_NE(text.find("texture_2d(\"./dots_1.png\", ::tex::gamma_linear)"), std::string::npos) << text;
    EXPECT_EQ(readText(folder / "dots.png"), readText(corpus() + "/writer/wr/maps/dots.png"));
    EXPECT_EQ(readText(folder / "dots_1.png"), readText(corpus() + "/writer/wr/other/dots.png"));
    // Writing again over the same folder finds the same files and adds none.
    ASSERT_EQ(exportModule("mdl::bundle", folder / "bundle.mdl", true), 0) << rt.messages();
    // The three entries are bundle.mdl, dots.png and dots_1.png. If the second write did not
    // recognise its own files, numbered copies such as dots_2.png would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    // Without bundling, the files are referenced where they lie on the search paths.
    ASSERT_EQ(exportModule("mdl::bundle", scratch / "plain" / "bundle.mdl", false), 0) << rt.messages();
    // The path starts with a slash but is an MDL path: it is counted from a search root, here the
    // writer corpus, and not from the root of the file system.
    EXPECT_NE(readText(scratch / "plain" / "bundle.mdl").find("texture_2d(\"/wr/other/dots.png\""), std::string::npos);
}

// A copy's file name keeps to what an MDL file path may hold: no backslash, and no "<" or ">"
// that would make a marker of it ("<U>" is none yet; "<UDIM>" would name a tile set). Without
// bundling such a path is refused.
TEST_F(ModuleWriter, BundledFileNamesAreMdlFilePaths)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    const fs::path odd = scratch / "maps" / "back\\slash<U>.png";
    fs::create_directories(odd.parent_path());
    fs::copy_file(corpus() + "/writer/wr/maps/dots.png", odd);
    // A texture argument is a chain of names: the image holds the file, the texture names the
    // stored image, and the value names the stored texture. Each link is stored before the next
    // one refers to it.
    Handle<nl::IImage> image(tx()->create<nl::IImage>("Image"));
    ASSERT_EQ(image->reset_file(odd.c_str()), 0) << rt.messages();
    ASSERT_EQ(tx()->store(image.get(), "odd_image"), 0);
    Handle<nl::ITexture> texture(tx()->create<nl::ITexture>("Texture"));
    texture->set_image("odd_image");
    ASSERT_EQ(tx()->store(texture.get(), "odd_texture"), 0);
    Handle<nl::IType_factory> types(rt.mdl->create_type_factory(tx()));
    // A texture value is made from a type with a shape besides the name of the stored texture, so
    // the 2D type is created first.
    Handle<const nl::IType_texture> type(types->create_texture(nl::IType_texture::TS_2D));
    Handle<nl::IExpression_list> args(expressions()->create_expression_list());
    args->add_expression("map", Handle<nl::IExpression>(expressions()->create_constant(
                                    Handle<nl::IValue>(values()->create_texture(type.get(), "odd_texture")).get())).get());
    const std::string inst = instance("mdl::wr::lib::coated", "odd_coated", args.get());
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::odd", materialData({{"m", inst, {{"map", "map"}}}}).get(), rt.context.get()), 0)
        << rt.messages();
    ASSERT_EQ(exportModule("mdl::odd", scratch / "out" / "odd.mdl", true), 0) << rt.messages();
    EXPECT_NE(readText(scratch / "out" / "odd.mdl").find("texture_2d(\"./back_slash_U_.png\""), std::string::npos)
        << readText(scratch / "out" / "odd.mdl");
    EXPECT_EQ(readText(scratch / "out" / "back_slash_U_.png"), readText(odd));
    // The bundled export ran on the same context, so its messages are cleared before the text of
    // the refusal is looked for.
    rt.context->clear_messages();
    EXPECT_EQ(exportModule("mdl::odd", scratch / "odd.mdl", false), -3);
    EXPECT_NE(rt.messages().find("holds a character that no MDL file path may hold"), std::string::npos) << rt.messages();
    EXPECT_FALSE(fs::exists(scratch / "odd.mdl"));
}

// Two bundled files whose names differ only in case are kept apart as other names are: on a
// file system that ignores case they would be one file.
TEST_F(ModuleWriter, BundledFileNamesThatDifferInCaseDoNotCollide)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    Handle<nl::IType_factory> types(rt.mdl->create_type_factory(tx()));
    Handle<const nl::IType_texture> type(types->create_texture(nl::IType_texture::TS_2D));
    std::vector<std::string> instances;
    for (const char* name : {"Grain", "grain"}) {
        const fs::path file = scratch / name / (std::string(name) + ".png");
        fs::create_directories(file.parent_path());
        // The two files get different bytes, so the comparison at the end can tell which of them
        // became grain_1.png.
        fs::copy_file(corpus() + (name[0] == 'G' ? "/writer/wr/maps/dots.png" : "/writer/wr/other/dots.png"), file);
        Handle<nl::IImage> image(tx()->create<nl::IImage>("Image"));
        ASSERT_EQ(image->reset_file(file.c_str()), 0) << rt.messages();
        ASSERT_EQ(tx()->store(image.get(), (std::string(name) + "_image").c_str()), 0);
        Handle<nl::ITexture> texture(tx()->create<nl::ITexture>("Texture"));
        texture->set_image((std::string(name) + "_image").c_str());
        ASSERT_EQ(tx()->store(texture.get(), (std::string(name) + "_texture").c_str()), 0);
        Handle<nl::IExpression_list> args(expressions()->create_expression_list());
        args->add_expression("map", Handle<nl::IExpression>(expressions()->create_constant(
                                        Handle<nl::IValue>(values()->create_texture(type.get(), (std::string(name) + "_texture").c_str())).get())).get());
        // The order of the loop matters later: instances[0] uses Grain and becomes material a,
        // instances[1] uses grain and becomes b.
        instances.push_back(instance("mdl::wr::lib::coated", std::string(name) + "_coated", args.get()));
    }
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::cased",
                                       materialData({{"a", instances[0], {{"map", "map"}}}, {"b", instances[1], {{"map", "map"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    ASSERT_EQ(exportModule("mdl::cased", scratch / "out" / "cased.mdl", true), 0) << rt.messages();
    const std::string text = readText(scratch / "out" / "cased.mdl");
    EXPECT_NE(text.find("texture_2d(\"./Grain.png\""), std::string::npos) << text;
    // The second file keeps its own spelling and takes a number, just as if the names were equal:
    // grain.png becomes grain_1.png.
    EXPECT_NE(text.find("texture_2d(\"./grain_1.png\""), std::string::npos) << text;
    EXPECT_EQ(readText(scratch / "out" / "grain_1.png"), readText(corpus() + "/writer/wr/other/dots.png"));
}

// A write that fails after copying a tile set removes the files it wrote and leaves the one of
// the same bytes that was there before it.
TEST_F(ModuleWriter, AFailedWriteLeavesTheSetFilesThatWereThere)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    for (const char* name : {"t.1001.png", "t.1002.png"}) {
        fs::create_directories(scratch / "set");
        fs::copy_file(corpus() + "/writer/wr/maps/dots.png", scratch / "set" / name);
    }
    Handle<nl::IImage> image(tx()->create<nl::IImage>("Image"));
    // <UDIM> stands for the tile number, so this single name covers t.1001.png and t.1002.png, and
    // one texture brings two files to copy.
    ASSERT_EQ(image->reset_file((scratch / "set" / "t.<UDIM>.png").c_str()), 0) << rt.messages();
    ASSERT_EQ(tx()->store(image.get(), "set_image"), 0);
    Handle<nl::ITexture> texture(tx()->create<nl::ITexture>("Texture"));
    texture->set_image("set_image");
    ASSERT_EQ(tx()->store(texture.get(), "set_texture"), 0);
    Handle<nl::IType_factory> types(rt.mdl->create_type_factory(tx()));
    Handle<const nl::IType_texture> type(types->create_texture(nl::IType_texture::TS_2D));
    Handle<nl::IExpression_list> args(expressions()->create_expression_list());
    args->add_expression("map", Handle<nl::IExpression>(
                                    expressions()->create_constant(
                                        Handle<nl::IValue>(values()->create_texture(type.get(), "set_texture")).get()))
                                    .get());
    const std::string inst = instance("mdl::wr::lib::coated", "set_coated", args.get());
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::tiles", materialData({{"m", inst, {{"map", "map"}}}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    const fs::path out = scratch / "out";
    fs::create_directories(out / "tiles.mdl"); // a folder where the module goes: its write fails
    fs::copy_file(scratch / "set" / "t.1001.png", out / "t.1001.png");
    // -4 reports a write that failed, unlike the -3 of a resource that is refused. Nothing is
    // wrong with the tiles, so the failure comes from the module file, whose place is taken by a
    // folder.
    EXPECT_EQ(exportModule("mdl::tiles", out / "tiles.mdl", true), -4) << rt.messages();
    EXPECT_EQ(readText(out / "t.1001.png"), readText(scratch / "set" / "t.1001.png"));
    // t.1002.png was not in the folder before, so a copy of it could only come from this write and
    // has to be gone. t.1001.png was put there by the test and must still have its bytes.
    EXPECT_FALSE(fs::exists(out / "t.1002.png"));
}

// Hears a write's progress.
class RecordedProgress final : public mi::base::Interface_implement<nl::IProgress_callback> {
public:
    // Each value is kept in the order told, since the test compares the whole sequence and not
    // just the last value.
    void progress(mi::Float32 done) override { reports.push_back(done); }
    std::vector<float> reports;
};

// Canvas images are encoded through the image plug-in, one after another with the part of
// their bytes done told to the context's progress callback as their rows are encoded; without
// a plug-in the export says so.
TEST_F(ModuleWriter, CanvasImagesAreEncodedOrRefused)
{
    ASSERT_TRUE(rt.load("::wr::lib")) << rt.messages();
    Handle<nl::IImage_api> images(rt.neuray->get_api_component<nl::IImage_api>());
    Handle<const nl::IType_texture> shape(Handle<nl::IType_factory>(rt.mdl->create_type_factory(tx()))->create_texture(nl::IType_texture::TS_2D));
    // An instance of a material whose map is a canvas image of that name and width.
    const auto painted = [&](const std::string& name, mi::Uint32 width) {
        Handle<nl::ICanvas> canvas(images->create_canvas("Rgba", width, 2));
        auto* pixels = static_cast<unsigned char*>(Handle<nl::ITile>(canvas->get_tile())->get_data());
        // Rgba has four bytes a pixel and the canvas two rows, so width 3 gives 24 bytes and width
        // 1 gives 8. With 24 bytes the last value is 230, so none wraps around, all differ, and a
        // swapped row or channel would show.
        for (mi::Uint32 i = 0; i < width * 2 * 4; ++i)
            pixels[i] = static_cast<unsigned char>(i * 10);
        Handle<nl::IImage> image(tx()->create<nl::IImage>("Image"));
        EXPECT_TRUE(image->set_from_canvas(canvas.get()));
        EXPECT_EQ(tx()->store(image.get(), (name + "_image").c_str()), 0);
        Handle<nl::ITexture> texture(tx()->create<nl::ITexture>("Texture"));
        texture->set_image((name + "_image").c_str());
        EXPECT_EQ(tx()->store(texture.get(), (name + "_texture").c_str()), 0);
        Handle<nl::IExpression_list> args(expressions()->create_expression_list());
        Handle<nl::IValue> map(values()->create_texture(shape.get(), (name + "_texture").c_str()));
        args->add_expression("map", Handle<nl::IExpression>(expressions()->create_constant(map.get())).get());
        return instance("mdl::wr::lib::coated", name + "_instance", args.get());
    };
    const std::string inst = painted("painted", 3);
    const std::string narrow = painted("narrow", 1);
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::canvas", materialData({{"m", inst}, {"n", narrow}}).get(), rt.context.get()), 0)
        << rt.messages();
    const Handle<RecordedProgress> progress(new RecordedProgress);
    ASSERT_EQ(rt.context->set_option("progress_callback", progress.get()), 0);
    EXPECT_EQ(rt.context->set_option("progress_callback", Handle<nl::ICanvas>(images->create_canvas("Rgba", 1, 1)).get()), -2)
        << "only a progress callback";
    // Neither refused call may replace the callback set before them: -2 is for an object of the
    // wrong kind and -1 for an unknown option. The reports checked below still have to arrive at
    // progress.
    EXPECT_EQ(rt.context->set_option("no_such_callback", progress.get()), -1);
    // The result is kept and checked later, so that the callback is taken off the context first,
    // whatever the export answered.
    const mi::Sint32 result = exportModule("mdl::canvas", scratch / "canvas.mdl", true);
    // A null pointer clears the option. The cast gives it the interface type, so that the overload
    // for objects is chosen.
    ASSERT_EQ(rt.context->set_option("progress_callback", static_cast<const mi::base::IInterface*>(nullptr)), 0);
    // Without a plug-in nothing can encode the pixels, and a canvas has no file that could be
    // copied instead. The export then names the texture and leaves no module file.
    if (plugins().empty()) {
        EXPECT_EQ(result, -3);
        EXPECT_NE(rt.messages().find("painted_texture"), std::string::npos) << rt.messages();
        EXPECT_FALSE(fs::exists(scratch / "canvas.mdl"));
        return;
    }
    ASSERT_EQ(result, 0) << rt.messages();
    // 24 bytes of pixels and 8, in either order, each told row by row (two rows each), then
    // the written module.
    const std::vector<float> wideFirst{0.375f, 0.75f, 0.875f, 1.0f, 1.0f};
    // The total is 32 bytes. With the narrow image first, its rows of 4 bytes give 4/32 = 0.125
    // and 0.25, then the wide rows of 12 bytes give 20/32 = 0.625 and 1; the last 1 is the module.
    // These fractions are exact in binary, so the vectors can be compared with ==.
    const std::vector<float> narrowFirst{0.125f, 0.25f, 0.625f, 1.0f, 1.0f};
    EXPECT_TRUE(progress->reports == wideFirst || progress->reports == narrowFirst)
        << ::testing::PrintToString(progress->reports);
    // An image made from a canvas has no file name, so the copy is named after the stored image,
    // painted_image.
    EXPECT_NE(readText(scratch / "canvas.mdl").find("texture_2d(\"./painted_image.png\""), std::string::npos)
        << readText(scratch / "canvas.mdl");
    StartedRuntime fresh;
    ASSERT_TRUE(fresh.start(factory, {scratch.string(), corpus() + "/writer"}, plugins()));
    ASSERT_TRUE(fresh.load("::canvas")) << fresh.messages();
    // The second runtime stores an image it loads for a module under this prefix and the full path
    // of the file, so the name can be put together from the place of the copy.
    Handle<const nl::IImage> back(fresh.transaction->access<nl::IImage>(("MI_default_image_" + (scratch / "painted_image.png").string()).c_str()));
    ASSERT_TRUE(back && back->is_valid());
    Handle<const nl::ICanvas> decoded(back->get_canvas());
    ASSERT_EQ(decoded->get_resolution_x(), 3u);
    ASSERT_EQ(std::string(decoded->get_type()), "Rgba");
    std::vector<unsigned char> pixels(24);
    // The same pattern is made again for the wide image. PNG keeps pixels without loss, so all 24
    // bytes must match, the alpha channel included.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 10);
    EXPECT_EQ(std::memcmp(Handle<const nl::ITile>(decoded->get_tile())->get_data(), pixels.data(), 24), 0);
    fresh.stop();
}

} // namespace

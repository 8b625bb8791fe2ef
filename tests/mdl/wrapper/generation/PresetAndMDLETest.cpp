/*
 * Exports materials to MDL modules and MDLE archives, then reads the results back through the same
 * runtime. Each export test writes below the fixture's "out" folder and judges the outcome by the
 * returned flag, the failure text, the written source or the parameters of the loaded definitions.
 * The folder has to exist before a save, so it is made first. The runtime's list of resource paths
 * is shared state that a save may extend for its own duration, so its length is compared before
 * and after.
 */
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "mdl/wrapper/generation/MaterialPresets.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/resources/ResourceMgr.h"
#include "tests/mdl/wrapper/ExportTestSupport.h"

#include <QDir>
#include <QString>

namespace {

using namespace Zelk::IRay;

class PresetAndMDLETest : public StudioExportFixture
{
protected:
    std::shared_ptr<MaterialInstance> material(const std::string& dbName) { return instance(dbName)->getMaterialInstance(); }

    // An unreadable definition gives an empty list, so comparing with a non-empty list also proves
    // that the definition exists. Names keep the order of the parameter table, and " uniform" is
    // appended so that one string comparison covers both name and qualifier.
    std::vector<std::string> parameterNames(const std::string& dbName)
    {
        std::vector<std::string> names;
        const DefinitionDetails details = DefinitionDetails::read(context, dbName);
        if (details.valid)
            for (const auto& parameter : details.parameters->getParameterTable())
                names.push_back(parameter->getName() + (parameter->isUniform() ? " uniform" : ""));
        return names;
    }

    // Reads the live configuration, so a folder left registered shows up as a count one higher
    // than before.
    mi::Size resourcePaths() const { return runtime.context()->getMdlConfiguration()->get_resource_paths_length(); }
};

TEST_F(PresetAndMDLETest, MDLELoadsAgainByItsPath)
{
    const auto plastic = instance("mdl::studio::plastic");
    std::shared_ptr<MDLModule> module;
    // The material "look" exposes a single parameter, "shine", taken from the plastic's
    // "roughness". The plastic's other parameters must therefore not appear in the archive's main
    // material.
    ASSERT_EQ(generateMDLModule(context, module, {{plastic, "look", {{"shine", plastic, "roughness", {}, true, {}}}, {}}}),
              GenerateSucceeded);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out"))));
    MDLModuleSaver saver(context, false);
    ASSERT_TRUE(saver.exportMDLE(module->getMaterialDefinitions().front(), path("out/pkg_look.mdle")));

    ASSERT_TRUE(load(path("out/pkg_look.mdle")));
    // The database name follows from the absolute file path: with /tmp/a/pkg_look.mdle the result
    // is mdl::tmp::a::pkg_look.mdle::main. The leading slash supplies the "::" after "mdl".
    const std::string main = "mdl" + QString::fromStdString(path("out/pkg_look.mdle")).replace("/", "::").toStdString() + "::main";
    EXPECT_EQ(parameterNames(main), std::vector<std::string>{"shine uniform"});

    // Cleared here so that the check for an empty log covers the failing export and not the
    // messages of the load above.
    runtime.log->clear();
    EXPECT_FALSE(saver.exportMDLE(std::string("mdl::studio::no_such_material"), path("out/none.mdle")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("out/none.mdle"))));
    EXPECT_EQ(saver.failure(), "The prototype 'mdl::studio::no_such_material' is missing or not a material.");
    EXPECT_TRUE(runtime.log->texts().empty()) << "the reason is the caller's to tell";
    // A null definition is refused before any name is known, and its text replaces the failure
    // kept from the previous call.
    EXPECT_FALSE(saver.exportMDLE(std::shared_ptr<Definition>(), path("out/none.mdle")));
    EXPECT_EQ(saver.failure(), "no prototype was given");
}

TEST_F(PresetAndMDLETest, PresetModulesNameTheirFilesAndPresets)
{
    // Taken before the first save, so the comparison at the end spans the successful saves as well
    // as the refused one.
    const mi::Size pathsBefore = resourcePaths();
    const QString out = QString::fromStdString(path("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const auto plastic = material("mdl::studio::plastic");
    const auto matte = material("mdl::studio::matte");

    std::string reason;
    // A preset with an empty name takes the name of its module, here myGraph_preset.
    ASSERT_TRUE(savePresetsModule(context, {{"", plastic}}, out, "myGraph_preset", 0, reason));
    EXPECT_TRUE(logged("Success(module was actually created with the presets as its only material definitions)."));
    EXPECT_NE(readText("out/myGraph_preset.mdl").find("export material myGraph_preset("), std::string::npos);

    // Two unnamed presets compete for the module's name: the first gets "set", the second "set1".
    // The blank in "Metal Rough" becomes an underscore, and the upper-case extension is left out
    // of the module name while the file keeps it.
    ASSERT_TRUE(
        savePresetsModule(context, {{"", plastic}, {"Metal Rough", matte}, {"", matte}}, out, "set.MDL", 0, reason));
    EXPECT_EQ(parameterNames("mdl::set::set"), (std::vector<std::string>{"tint", "roughness uniform", "weight", "coats uniform"}));
    EXPECT_EQ(parameterNames("mdl::set::Metal_Rough"), std::vector<std::string>{"tint"});
    EXPECT_EQ(parameterNames("mdl::set::set1"), std::vector<std::string>{"tint"});

    // The file keeps the full name and gains ".mdl", but the material's name ends at the dot,
    // because an MDL identifier cannot contain one.
    ASSERT_TRUE(savePresetsModule(context, {{"", matte}}, out, "my.graph", 0, reason));
    EXPECT_NE(readText("out/my.graph.mdl").find("export material my("), std::string::npos);

    EXPECT_FALSE(savePresetsModule(context, {}, out, "empty", 0, reason));
    EXPECT_EQ(reason, "the module 'mdl::empty' of the presets was not created");
    // With import embedding the module is written standing alone.
    EXPECT_TRUE(savePresetsModule(context, {{"", plastic}}, out, "embedded", 1, reason));
    EXPECT_EQ(readText("out/embedded.mdl").find("import ::zelk"), std::string::npos);
    // Hidden files are listed too, so a leftover working file would fail the comparison, as would
    // an empty.mdl from the refused save.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"embedded.mdl", "my.graph.mdl", "myGraph_preset.mdl", "set.MDL"}));
    EXPECT_EQ(resourcePaths(), pathsBefore) << "the folder leaves the resource paths again";

    // No save leaves the folder registered, so it is added by hand before the module is asked for
    // by name.
    addSearchPath(out.toStdString());
    EXPECT_TRUE(load("::myGraph_preset"));
}

TEST_F(PresetAndMDLETest, FunctionReturningMaterialIsWrappedInTheMaterialRoot)
{
    // The constructor is fetched as a function, so the preset is built on a function call instead
    // of a material definition. The saved text must then pass that call through material_root.
    const auto constructor = FunctionDefinitionMgr(context).getFunctionDefinition("mdl::material");
    ASSERT_TRUE(constructor);
    const auto call = DefinitionInstance::create(context, constructor);
    ASSERT_TRUE(call);
    const QString out = QString::fromStdString(path("out"));
    std::string reason;
    ASSERT_TRUE(savePresetsModule(context, {{"", call->getMaterialInstance()}}, out, "root_preset", 0, reason))
        << reason;
    const std::string text = readText("out/root_preset.mdl");
    EXPECT_NE(text.find("export material root_preset("), std::string::npos) << text;
    EXPECT_NE(text.find("::zelk::base::core::material_root("), std::string::npos) << text;
}

TEST_F(PresetAndMDLETest, ScopedResourcePathAddsAndRemovesItsFolder)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("res"))));
    const mi::Size before = resourcePaths();
    {
        // The inner block ends the object's life before the count is read again, which makes the
        // destructor do the removal.
        const ScopedResourcePath scoped(context, path("res"));
        EXPECT_EQ(resourcePaths(), before + 1);
    }
    EXPECT_EQ(resourcePaths(), before);
    // An empty optional means success; a failure comes back as the message itself.
    EXPECT_EQ(addResourcePath(context, path("res")), std::nullopt);
    EXPECT_EQ(removeResourcePath(context, path("res")), std::nullopt);
    EXPECT_EQ(addResourcePath(static_cast<Context*>(nullptr), path("res")), "the runtime is not started");
    EXPECT_EQ(addResourcePath(context, path("missing")), "MDL search dir path not found '" + path("missing") + "'");
}

} // namespace

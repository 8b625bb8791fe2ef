/*
 * Exercises the module manager and the module wrappers against a running MDL SDK. It covers the
 * standard modules cached at start, the built-in module with its fixed types, the lookup of
 * overloads, and modules written to a temporary folder and loaded through a search path. The
 * manager keeps one shared wrapper per module, so many checks compare pointers rather than names.
 * The tests of the suite share one runtime, which is why those that change its search paths,
 * signals or settings put them back before they end.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

namespace Zelk::IRay {
namespace {

// Each test gets a fresh temporary folder, while the runtime and its module manager are shared by
// the whole suite.
class ModulesTest : public VornikTest::SuiteRuntimeTest<ModulesTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        // Only a raw pointer is kept, so the manager's lifetime rests on the context of the
        // runtime, which outlasts the single test.
        modules = runtime->context()->getMDLModuleMgr().get();
    }

    void writeModule(const QString& relative, const QByteArray& text)
    {
        // QFile does not create folders, so the parent folders of the module are made first.
        QDir().mkpath(QFileInfo(folder.filePath(relative)).absolutePath());
        QFile file(folder.filePath(relative));
        // A fatal failure in a helper leaves only the helper; the calling test goes on and fails
        // later, when the module is missing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    MDLModuleMgr* modules = nullptr;
    QTemporaryDir folder;
};

TEST_F(ModulesTest, StandardModulesAreLoadedAtStart)
{
    std::vector<std::string> cached;
    for (const auto& module : modules->getModules())
        cached.push_back(module->getDBName());
    // Checks that the names are present, not the exact list, so further cached modules do no harm.
    for (const char* name : {"mdl::base", "mdl::std", "mdl::limits", "mdl::anno", "mdl::state", "mdl::math", "mdl::tex",
                             "mdl::df"})
        EXPECT_NE(std::find(cached.begin(), cached.end(), name), cached.end()) << name;
    const MDLModule::SPtr df = modules->getModule("mdl::df");
    ASSERT_TRUE(df);
    EXPECT_TRUE(df->isStandardModule());
    EXPECT_EQ(df, modules->getModule("mdl::df")) << "one wrapper per module";
    const auto& imports = modules->getModule("mdl::std")->getImports();
    EXPECT_NE(std::find(imports.begin(), imports.end(), "mdl::df"), imports.end());
    // This module offers functions only, which also shows that an empty material list is a valid
    // answer for a loaded module.
    EXPECT_TRUE(df->getMaterialDefinitions().empty());
    EXPECT_FALSE(df->getFunctionDefinitions().empty());
}

TEST_F(ModulesTest, BuiltinsAnswerForTheRootScope)
{
    const MDLModule::SPtr builtins = modules->getModule("mdl");
    ASSERT_TRUE(builtins) << "cached with the standard modules at start";
    EXPECT_EQ(modules->getBuiltinsModule(), builtins);
    EXPECT_TRUE(builtins->isBuiltins());
    EXPECT_EQ(modules->getModule("mdl"), builtins);
    ASSERT_FALSE(builtins->getImports().empty());
    EXPECT_EQ(builtins->getImports().back(), "mdl::tex");
    // The key is the full database name with its parameter list. The spelling with "<builtins>"
    // must lead to the same wrapper object.
    const auto conversion = builtins->getFunctionDefinition("mdl::float(int)");
    ASSERT_TRUE(conversion);
    EXPECT_EQ(builtins->getFunctionDefinition("mdl::<builtins>::float(int)"), conversion);
    // Names directly below the root scope belong to this module, operators included. A name with a
    // module part in between belongs to that module.
    EXPECT_TRUE(builtins->ownsName("mdl::T[](...)"));
    EXPECT_FALSE(builtins->ownsName("mdl::df::diffuse_reflection_bsdf"));
}

TEST_F(ModulesTest, BuiltinTypesComeFromTheFixedRegistry)
{
    const MDLModule::SPtr builtins = modules->getBuiltinsModule();
    ASSERT_TRUE(builtins);
    std::vector<std::string> names;
    for (const auto& type : builtins->getTypes())
        names.push_back(type->getName());
    // The whole list is compared, so its order is fixed as well as its contents. A type added to
    // the registry needs its place here too.
    const std::vector<std::string> expected = {
        "mdl::bool", "mdl::int", "mdl::float", "mdl::double", "mdl::string",
        "mdl::bool2", "mdl::bool3", "mdl::bool4", "mdl::int2", "mdl::int3", "mdl::int4",
        "mdl::float2", "mdl::float3", "mdl::float4", "mdl::double2", "mdl::double3", "mdl::double4",
        "mdl::float2x2", "mdl::float2x3", "mdl::float2x4", "mdl::float3x2", "mdl::float3x3", "mdl::float3x4",
        "mdl::float4x2", "mdl::float4x3", "mdl::float4x4",
        "mdl::double2x2", "mdl::double2x3", "mdl::double2x4", "mdl::double3x2", "mdl::double3x3", "mdl::double3x4",
        "mdl::double4x2", "mdl::double4x3", "mdl::double4x4",
        "mdl::light_profile", "mdl::bsdf_measurement",
        "mdl::texture_2d", "mdl::texture_3d", "mdl::texture_cube", "mdl::texture_ptex",
        "mdl::edf", "mdl::vdf", "mdl::bsdf", "mdl::hair_bsdf", "mdl::call", "mdl::paramref"};
    EXPECT_EQ(names, expected);

    const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(builtins->getType("mdl::float3x2"));
    ASSERT_TRUE(matrix);
    // The name gives columns before rows: float3x2 has 3 columns and 2 rows.
    EXPECT_EQ(matrix->getColumns(), 3u);
    EXPECT_EQ(matrix->getRows(), 2u);
    // The member type of a matrix is its scalar, not the vector of a column.
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTypeFloat>(matrix->getMemberType(0)));
    EXPECT_EQ(builtins->getType("mdl::<builtins>::float3x2"), matrix) << "the module's own scope finds the same type";
    EXPECT_FALSE(builtins->getType("mdl::color")) << "colour, enums, structs and arrays are not registered";

    const std::shared_ptr<MDLTypeBase> registered = builtins->getType("mdl::float3");
    // Adding a second type under a registered name changes neither the type found nor the number
    // of types. Later tests on the shared runtime therefore see the same registry.
    builtins->addType(MDLTypeVector::createFloat(3));
    EXPECT_EQ(builtins->getType("mdl::float3"), registered) << "the registered type stays";
    EXPECT_EQ(builtins->getTypes().size(), expected.size());
}

TEST_F(ModulesTest, OverloadsComeInRuntimeOrderAndFilter)
{
    const MDLModule::SPtr math = modules->getModule("mdl::math");
    ASSERT_TRUE(math);
    // The explicit std::string selects the lookup by name; findOverloads can also be given a
    // definition, as below.
    const auto all = math->findOverloads(std::string("mdl::math::lerp"));
    // Fatal, because the first entry is used below. At least two overloads are needed for the
    // order to mean anything.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(VornikTest::namesOf(math->findFunctionDefinitions("mdl::math::lerp")), VornikTest::namesOf(all));
    EXPECT_EQ(VornikTest::namesOf(math->findOverloads(*all.front())), VornikTest::namesOf(all)) << "a definition lists its own overloads";

    OverloadFilter threeParameters;
    // The count is set together with this switch. All overloads of lerp take three parameters, so
    // a count of 3 keeps the full list and a count of 2 empties it.
    threeParameters.checkParameterCount = true;
    threeParameters.parameterCount = 3;
    EXPECT_EQ(math->findOverloads(std::string("mdl::math::lerp"), threeParameters).size(), all.size());
    threeParameters.parameterCount = 2;
    EXPECT_TRUE(math->findOverloads(std::string("mdl::math::lerp"), threeParameters).empty());

    // Another module's name is not asked for.
    EXPECT_TRUE(math->findOverloads(std::string("mdl::df::diffuse_reflection_bsdf")).empty());
    EXPECT_TRUE(math->findFunctionDefinitions("mdl::df::diffuse_reflection_bsdf").empty());
    // The exact key needs the parameter list.
    EXPECT_FALSE(math->getFunctionDefinition("mdl::math::lerp"));
    // The database name read from a definition includes the parameter list, so it can be used as
    // the exact key.
    EXPECT_TRUE(math->getFunctionDefinition(all.front()->getDBName()));
    EXPECT_TRUE(math->ownsDefinition(*all.front()));
    EXPECT_FALSE(modules->getModule("mdl::df")->ownsDefinition(*all.front()));
}

TEST_F(ModulesTest, SearchFolderModulesAreImportedAnnouncedAndReleased)
{
    writeModule(QStringLiteral("pkg/util.mdl"), "mdl 1.7;\n\nexport float twice(float x) { return 2.0 * x; }\n");
    writeModule(QStringLiteral("pkg/user.mdl"),
                "mdl 1.7;\n\nimport ::pkg::util::*;\n\nexport float four_times(float x) { return pkg::util::twice(pkg::util::twice(x)); }\n");
    // The parameter list is never closed and the expression is incomplete. The file must fail by
    // itself, without failing the search path or keeping the two good modules from loading.
    writeModule(QStringLiteral("bad/broken.mdl"), "mdl 1.7;\n\nexport float broken(float x { return x +; }\n");
    std::vector<std::string> announced;
    // The connection is kept so that it can be cut at the end. The lambda refers to a local
    // vector, while the manager lives on and could still send the signal after the test.
    const QMetaObject::Connection connection = QObject::connect(
        modules, &MDLModuleMgr::signalMDLModuleAdded,
        [&announced](const MDLModule::SPtr& module) { announced.push_back(module->getDBName()); });
    // Entries of earlier tests would otherwise be searched as well.
    runtime->log->clear();
    ASSERT_EQ(modules->addSearchPath(folder.path().toStdString()), std::nullopt);
    // An imported module is announced before the module that imports it.
    EXPECT_EQ(announced, (std::vector<std::string>{"mdl::pkg::util", "mdl::pkg::user"}));
    const auto entries = runtime->log->entries();
    // The error has to come from the SDK's own log category and name the broken file, so that an
    // unrelated message cannot satisfy the check.
    const bool compilerError = std::any_of(entries.begin(), entries.end(), [](const VornikTest::MdlLogEntry& entry) {
        return entry.severity == 2 && entry.category.rfind("SDK/", 0) == 0 && entry.text.find("broken.mdl") != std::string::npos;
    });
    EXPECT_TRUE(compilerError) << ::testing::PrintToString(entries);
    EXPECT_FALSE(modules->getModule("mdl::bad::broken"));

    // A second import finds the module loaded and announces nothing.
    announced.clear();
    // Importing by file path leads to the same wrapper that the lookup by database name returns.
    MDLModule::SPtr user = modules->importModule(folder.filePath(QStringLiteral("pkg/user.mdl")).toStdString());
    ASSERT_TRUE(user);
    EXPECT_EQ(user, modules->getModule("mdl::pkg::user"));
    EXPECT_TRUE(announced.empty());
    ASSERT_TRUE(user->getFunctionDefinition("mdl::pkg::user::four_times(float)"));

    const std::string exported = folder.filePath(QStringLiteral("out/user.mdl")).toStdString();
    QDir().mkpath(folder.filePath(QStringLiteral("out")));
    // The runtime does not write modules yet; whatever it answers must match what it did.
    const bool written = user->exportToFile(exported);
    EXPECT_EQ(written, QFileInfo::exists(QString::fromStdString(exported)));

    // Taken out of the cache and released, the module leaves the database.
    MDLModule::SPtr taken = modules->takeModule("mdl::pkg::user");
    EXPECT_EQ(taken, user);
    // The list is copied after the module was taken out, so it holds no reference to it. A copy
    // made earlier would keep the module alive and the expiry check below would fail.
    const auto cached = modules->getModules();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), user), 0);
    taken.reset();
    EXPECT_TRUE(user->exists()) << "still held here";
    // The weak pointer observes the wrapper without holding it. Once the last shared pointer is
    // reset, it proves that nothing else kept a reference.
    const std::weak_ptr<MDLModule> last = user;
    user.reset();
    EXPECT_TRUE(last.expired());
    EXPECT_FALSE(modules->getModule("mdl::pkg::user"));
    QObject::disconnect(connection);
    // The runtime outlives this test but the temporary folder does not, so the path must not stay
    // registered.
    EXPECT_EQ(modules->removeSearchPath(folder.path().toStdString()), std::nullopt);
}

TEST_F(ModulesTest, DefinitionsNotWrappedAtTheLoadAreWrappedOnceWhenFindersFirstNeedThem)
{
    writeModule(QStringLiteral("lazy/m.mdl"), "mdl 1.7;\n\nexport struct s { int a = 1; float b = 2.0; };\n"
                                              "export float twice(float x) { return 2.0 * x; }\n"
                                              "export material plain() = material();\n");
    // Switched off only while the search path is loaded and switched on again at once, because the
    // setting belongs to the shared manager.
    modules->setWrapDefinitionsOnLoad(false);
    ASSERT_EQ(modules->addSearchPath(folder.path().toStdString()), std::nullopt);
    modules->setWrapDefinitionsOnLoad(true);
    const MDLModule::SPtr module = modules->getModule("mdl::lazy::m");
    ASSERT_TRUE(module);
    // The names can be read without any wrapper. The struct contributes a constructor, which takes
    // its fields, and one selector for each field, and these come before the ordinary function.
    const std::vector<std::string> functions = module->readFunctionNames();
    EXPECT_EQ(functions, (std::vector<std::string>{"mdl::lazy::m::s(int,float)", "mdl::lazy::m::s.a(::lazy::m::s)",
                                                   "mdl::lazy::m::s.b(::lazy::m::s)", "mdl::lazy::m::twice(float)"}));
    EXPECT_EQ(module->readMaterialNames(), (std::vector<std::string>{"mdl::lazy::m::plain"}));
    // A finder that reads the wrappers makes them first, once, though several threads ask at once;
    // the lists then hold them in the runtime's order.
    std::vector<std::shared_ptr<FunctionDefinition>> found(8);
    // The result vector has its full size before the first thread starts, and each thread writes
    // only its own element, so the results need no lock.
    std::vector<std::thread> finders;
    for (std::shared_ptr<FunctionDefinition>& each : found)
        finders.emplace_back([&] { each = module->getFunctionDefinition("mdl::lazy::m::twice(float)"); });
    // All threads must be joined before the results are read; destroying a joinable std::thread
    // would end the program.
    for (std::thread& finder : finders)
        finder.join();
    // Checked for null first: eight null pointers would also be equal to each other.
    const std::shared_ptr<FunctionDefinition> twice = found.front();
    ASSERT_TRUE(twice);
    for (const std::shared_ptr<FunctionDefinition>& each : found)
        EXPECT_EQ(each, twice);
    EXPECT_EQ(twice->getDBName(), "mdl::lazy::m::twice(float)");
    std::vector<std::string> wrapped;
    for (const auto& function : module->getFunctionDefinitions())
        wrapped.push_back(function->getDBName());
    // Compares the wrappers with the names read before any were made, so both the completeness and
    // the order of the lists are covered.
    EXPECT_EQ(wrapped, functions);
    // With its parameter list the name identifies one overload, so exactly one definition may come
    // back.
    EXPECT_EQ(module->findFunctionDefinitions("mdl::lazy::m::s.a(::lazy::m::s)").size(), 1u);
    ASSERT_TRUE(module->getMaterialDefinition("mdl::lazy::m::plain"));
    EXPECT_EQ(modules->removeSearchPath(folder.path().toStdString()), std::nullopt);
}

} // namespace
} // namespace Zelk::IRay

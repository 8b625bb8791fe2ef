/*
 * Checks what a module save leaves on disk and what it reports when it refuses. A small generated
 * module goes through MDLModuleSaver into folders of the fixture, and the tests then look at the
 * folder entries, the written text and failure(). RecordingStep wraps the saver's own steps to log
 * their order without changing their work. The helpers behind the save, which copy imported
 * modules and name temporary folders, are also called directly.
 */
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/saving/ImportedModuleFiles.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "tests/mdl/wrapper/ExportTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace Zelk::IRay;

// Provides the module that the tests save and a folder listing that shows hidden entries too, so
// that a leftover work folder cannot go unnoticed.
class ModuleSaverTest : public StudioExportFixture
{
protected:
    // A generated module whose parameter carries a hidden annotation and an empty one.
    std::shared_ptr<MDLModule> generate()
    {
        // Both exposed parameters come from this one instance: its "roughness" appears as "rough"
        // in the generated material, while "tint" keeps its name.
        const auto plastic = instance("mdl::studio::plastic");
        const AnnotationDesc usage{"mdl::zelk::base::annotations::sampler_usage(string,string)",
                                   {{"name", MDLString::create("rough")}, {"label", MDLString::create("R")}}};
        const AnnotationDesc empty{"mdl::anno::description(string)", {{"description", MDLString::create("")}}};
        MaterialToGenerate material{plastic, "look", {{"rough", plastic, "roughness", {usage}, true, {}},
                                                      {"tint", plastic, "tint", {empty}, false, {}}}, {}};
        std::shared_ptr<MDLModule> module;
        // An ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded here; callers check the pointer before they save it.
        EXPECT_EQ(generateMDLModule(context, module, {material}), GenerateSucceeded);
        return module;
    }

    // The names come sorted, so a test can compare the list as a whole. A folder that does not
    // exist gives an empty list, just like an empty folder.
    QStringList entries(const std::string& relative) const
    {
        return QDir(QString::fromStdString(path(relative))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Records the order in which the steps run.
class RecordingStep : public MDLModuleSaver::PostProcess
{
public:
    // The order list is held by reference and must outlive the step. A null inner makes a step
    // that hands its lines on unchanged under the name "Appended".
    RecordingStep(std::shared_ptr<PostProcess> inner, std::vector<std::string>& order) : inner(std::move(inner)), order(order) {}
    std::list<std::string> process(const std::string& path, std::list<std::string> lines) override
    {
        // The name is logged before the inner step runs, so the log shows the order in which steps
        // start.
        order.push_back(getName());
        return inner ? inner->process(path, std::move(lines)) : lines;
    }
    std::string getName() const override { return inner ? inner->getName() : "Appended"; }

private:
    std::shared_ptr<PostProcess> inner;
    std::vector<std::string>& order;
};

TEST_F(ModuleSaverTest, SavedModuleLoadsAgainWithItsAnnotationsRestored)
{
    const auto module = generate();
    ASSERT_TRUE(module);
    MDLModuleSaver saver(context, false);
    std::vector<std::string> order;
    // The loop variables are references, so each wrapper takes the place of the step in the
    // saver's own lists and is what save() runs.
    for (auto& list : saver.postProcesses)
        for (auto& step : list)
            step = std::make_shared<RecordingStep>(step, order);
    // Added to the end of the first list: its name between "MoveTextures" and
    // "RemoveEmptyAnnotationsBlock" shows that the first list is finished before the second one
    // starts.
    saver.postProcesses[0].push_back(std::make_shared<RecordingStep>(nullptr, order));

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out/.temp"))));
    QFile old(QString::fromStdString(path("out/look.mdl")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // An existing destination file is no obstacle: its content has to give way to the new module
    // text, which is checked from its first characters on below.
    old.write("old");
    old.close();

    ASSERT_TRUE(saver.save(module, path("out/look.mdl")));
    EXPECT_EQ(order, (std::vector<std::string>{"NotExportableAnnotations", "CleanAnnotations", "MoveTextures", "Appended",
                                               "RemoveEmptyAnnotationsBlock", "RemoveUnusedImports"}));
    EXPECT_EQ(entries("out"), (QStringList{".temp", "look.mdl", "zelk"})) << "a folder of another form stays, the work folder is gone";
    EXPECT_TRUE(entries("out/.temp").isEmpty());
    // The program's module that the text imports lies beside it, in its package layout.
    EXPECT_EQ(entries("out/zelk/base"), QStringList{"annotations.mdl"});
    QFile shipped(QString::fromStdString(VornikTest::dataDir() + "/../../resources/view3d/iray/zelk/base/annotations.mdl"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(readText("out/zelk/base/annotations.mdl"), shipped.readAll().toStdString());
    const std::string text = readText("out/look.mdl");
    // rfind with start position 0 can only match at the very beginning, so this is a "starts with"
    // check.
    EXPECT_EQ(text.rfind("mdl 1.7;\n\nimport ::zelk::base::annotations::*;\n", 0), 0u) << text;
    EXPECT_NE(text.find("::zelk::base::annotations::sampler_usage(\"rough\",\"R\")"), std::string::npos) << text;
    EXPECT_EQ(text.find("::anno::unused("), std::string::npos) << text;
    EXPECT_EQ(text.find("::anno::description(\"\")"), std::string::npos) << text;

    // The folder becomes a search path only after the save, so "::look" is read from the file just
    // written.
    addSearchPath(path("out"));
    EXPECT_TRUE(load("::look")) << text;
}

TEST_F(ModuleSaverTest, FailuresLeaveTheDestinationAlone)
{
    const auto module = generate();
    ASSERT_TRUE(module);
    MDLModuleSaver saver(context, false);
    // Without a module the save stops before it touches the disk, so not even the folder "a"
    // appears.
    EXPECT_FALSE(saver.save(nullptr, path("a/m.mdl")));
    EXPECT_EQ(saver.failure(), "no module was given");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("a"))));

    // A destination below a file cannot be written, whoever runs the test.
    QFile blocker(QString::fromStdString(path("b")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(saver.save(module, path("b/m.mdl")));
    // The part in brackets is the system's own reason: "b" is a plain file, so nothing can be
    // created below it.
    EXPECT_EQ(saver.failure(), "no temporary folder can be made beside it (Not a directory)");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path("b"))).isFile());

    // With embedding the "::zelk" module of the sampler annotation is written into the text,
    // its import gone.
    MDLModuleSaver embedding(context, true);
    EXPECT_TRUE(embedding.save(module, path("c/m.mdl")));
    const std::string embedded = readText("c/m.mdl");
    EXPECT_NE(embedded.find("// Import of mdl::zelk::base::annotations"), std::string::npos) << embedded;
    EXPECT_EQ(embedded.find("import ::zelk"), std::string::npos) << embedded;

    // Root may write whatever the permission bits say, so the read-only case means something for
    // other users only.
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("ro"))));
        // Reading and entering stay allowed, so the folder can still be listed to show that
        // nothing was left in it.
        QFile::setPermissions(QString::fromStdString(path("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(saver.save(module, path("ro/m.mdl")));
        EXPECT_TRUE(entries("ro").isEmpty());
        QFile::setPermissions(QString::fromStdString(path("ro")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
    }
}

// Only the modules of the scope are copied, each once, whatever form their import takes; an
// import of the scope that names no loaded module refuses the copy.
TEST_F(ModuleSaverTest, ImportedModulesOfTheScopeAreCopied)
{
    // The import forms in one text: a wildcard outside the scope, two imports on one line, and a
    // single name. core is named on two lines and still gives one core.mdl.
    const std::list<std::string> text{"mdl 1.7;", "", "import ::df::*;",
                                      "import ::zelk::base::core::material_root, ::zelk::base::annotations::*;",
                                      "import ::zelk::base::core::tangent_space_plugin_mode;"};
    std::string error;
    ASSERT_TRUE(writeImportedModules(context, text, "mdl::zelk", path("copies"), error)) << error;
    // The package folders below the scope are kept, and ::df, which lies outside it, leaves
    // nothing here.
    EXPECT_EQ(entries("copies"), QStringList{"zelk"});
    EXPECT_EQ(entries("copies/zelk/base"), (QStringList{"annotations.mdl", "core.mdl"}));

    EXPECT_FALSE(writeImportedModules(context, {"import ::zelk::missing::thing;"}, "mdl::zelk", path("none"), error));
    EXPECT_EQ(error, "the module of the import '::zelk::missing::thing' is not loaded");
}

// Work folders carry the process id; those of processes that no longer run are removed.
TEST_F(ModuleSaverTest, TemporaryFolderNames)
{
    // The process id marks the owner of a folder: the one with this id must survive the clean-up,
    // as its process is running.
    const std::string own = ".temp_" + std::to_string(getpid());
    // No process has an id above the kernel's largest.
    for (const std::string& folder : {std::string(".temp"), own, std::string(".temp_99999999")})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("d/" + folder))));
    // A fresh folder of this process with a random end, beside what is there.
    const std::string made = generateTemporaryFilePath(path("d/m.mdl"));
    const std::string folder = std::filesystem::path(made).parent_path().filename().string();
    EXPECT_EQ(std::filesystem::path(made).filename(), "m.mdl");
    // The seven extra characters are an underscore and six random ones: for process 1234 the
    // folder is ".temp_1234_" and six more, 17 characters instead of 10.
    EXPECT_TRUE(folder.rfind(own + "_", 0) == 0 && folder.size() == own.size() + 7) << folder;
    // The list is complete, so it also shows that ".temp_99999999" was removed while ".temp",
    // which carries no id, stayed.
    EXPECT_EQ(entries("d"), QString::fromStdString(".temp " + own + " " + folder).split(QLatin1Char(' ')));
    const std::string deeper = generateTemporaryFilePath(path("new/deeper/m.mdl"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(deeper)).absolutePath().startsWith(QString::fromStdString(path("new/deeper/" + own + "_"))))
        << "folders made";
}

} // namespace

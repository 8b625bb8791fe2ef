// Modules the MDL runtime builds and writes are modules the program reads: module-info
// describes them and archive-create packs them. Every module and MDLE file the export actions
// write compiles in the front end, with no search root but the output folder and the MDL root
// of the exported package.

#include "tests/e2e/support/VornikRun.h"

#include "tests/platform/mdl_runtime/WriterFixture.h"
#include "tests/support/SharedInputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using VornikTest::readJson;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;
using mdlrt::test::StartedRuntime;
using mi::base::Handle;
namespace fs = std::filesystem;
namespace nl = mi::neuraylib;

namespace {

// Each test gets files written, either by the program run in the sandbox or by an MDL runtime in
// the test process, and then has them read back. The reader is a newly started runtime, the
// program itself or a separate compiler, so a module that works only in the memory of its writer
// does not pass. The base class supplies the factory, the plugins and the helpers that build
// modules through `rt`.
class WrittenModules : public mdlrt::test::WriterFixture {
protected:
    // Runs an export action on a package of the sandbox into the folder `out`.
    RunResult exportPackage(const QString& action, const QString& package, const QString& graph, const QString& mdlRoot,
                            const QString& out) const
    {
        // Callers name the package relative to the sandbox, such as "mdl_export/loose.qlm", but
        // take mdlRoot and out from sandbox.path().
        QStringList arguments{action, package, QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--od"), out};
        // An empty graph leaves the option out, which is how the package export is called. The
        // preset and MDLE exports need the identifier of one graph.
        if (!graph.isEmpty())
            arguments << QStringLiteral("--qlm-graph-url") << graph;
        // The exit code is not checked here. Callers assert it before they look at the output
        // folder.
        return sandbox.run(arguments);
    }

    // Loads every module (as "::a::b" for "a/b.mdl") and MDLE file (by its path) below the
    // folder in a runtime searching only the folder and the MDL root; fails on the first one
    // that does not compile, with the compiler's messages.
    ::testing::AssertionResult allCompile(const QString& folder, const QString& mdlRoot) const
    {
        QStringList modules;
        // QDirIterator gives no sorted order, so when several modules are broken, which one gets
        // reported can differ between machines.
        QDirIterator files(folder, {QStringLiteral("*.mdl"), QStringLiteral("*.mdle")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (file.endsWith(QStringLiteral(".mdle"))) {
                modules << QFileInfo(file).absoluteFilePath();
                continue;
            }
            // For the folder "/s/out1" the file "/s/out1/a/b.mdl" becomes "a/b.mdl", then "a/b"
            // and at last "::a::b". Qt separates folders by '/' on every platform, so replacing
            // that one character is enough.
            QString module = QDir(folder).relativeFilePath(file);
            module.chop(4);
            modules << QStringLiteral("::") + module.replace(QLatin1Char('/'), QStringLiteral("::"));
        }
        // Without this check an export that wrote nothing would pass, because the loop below would
        // have no module to fail on.
        if (modules.isEmpty())
            return ::testing::AssertionFailure() << "no module written in " << folder.toStdString();
        StartedRuntime runtime;
        // A module that imports something found in neither folder fails to load, which is how a
        // forgotten copy or a wrong import path shows up.
        if (!runtime.start(factory, {folder.toStdString(), mdlRoot.toStdString()}, plugins())) {
            runtime.stop();
            return ::testing::AssertionFailure() << "the runtime does not start";
        }
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        for (const QString& module : modules) {
            // Either sign counts as a failure: a load that returns false, or one that returns true
            // but leaves errors in the context. The loop ends here so that the messages are read
            // before another load can touch the context.
            if (!runtime.load(module.toStdString()) || runtime.context->get_error_messages_count() != 0) {
                result = ::testing::AssertionFailure() << module.toStdString() << " does not compile:\n" << runtime.messages();
                break;
            }
        }
        // Both the full loop and the early break arrive here. The messages were already copied
        // into the result, so it can outlive the runtime.
        runtime.stop();
        return result;
    }

    // Google Test builds a new fixture object for each test, so folder names such as "out" or
    // "out1" can be used again in another test.
    VornikSandbox sandbox;
};

// The first half builds two modules in memory and writes them: a material `wood` made from a
// prototype, and a preset `bright_wood` that is a variant of `wood`. The second half runs the
// program on the written files and compares its JSON with a table. The steps depend on each other:
// prototype loaded, material created, variant created, both exported.
TEST_F(WrittenModules, ModuleInfoReadsThemAndArchiveCreatePacksThem)
{
    // The package folder holds one module file at its top, named after the package (as
    // archive-create wants it): the generated module. The prototype's module and the presets
    // lie in sub-packages.
    const QString root = QFileInfo(sandbox.copyData(QStringLiteral("mdl/writer_e2e/pkg"))).absolutePath();
    // `root` is the parent of the package folder, because a search root has to lie one level above
    // "pkg" for ::pkg::proto::look to resolve to pkg/proto/look.mdl.
    const fs::path package = fs::path(root.toStdString()) / "pkg";
    StartedRuntime writer;
    ASSERT_TRUE(writer.start(factory, {root.toStdString()}, plugins()));
    ASSERT_TRUE(writer.load("::pkg::proto::look")) << writer.messages();
    std::swap(rt, writer); // the fixture's helpers work on `rt`
    // The instance serves as the prototype of the new material. Its definition is known under this
    // name only once the module has been loaded, so the load above has to come first.
    const std::string prototype = instance("mdl::pkg::proto::look::look", "look_instance");
    Handle<nl::IAnnotation_block> description = annotations({{"::anno::description(string)", "Generated"}});
    // The prototype's `tint` is offered as `base_color` and its `roughness` as `rough`. The `true`
    // marks `rough` as uniform, which the table below checks as its type_modifier. The call
    // returns 0 on success.
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::pkg::pkg",
                                       materialData({{"wood", prototype, {{"tint", "base_color"}, {"roughness", "rough", true}}, description}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    // The key must be the name the new material gives the parameter, `base_color`, and not the
    // prototype's `tint`. `rough` is not listed, so the variant keeps what `wood` has for it.
    Handle<nl::IExpression_list> defaults(expressions()->create_expression_list());
    Handle<nl::IValue> bright(values()->create_color(0.9f, 0.8f, 0.7f));
    defaults->add_expression("base_color", Handle<nl::IExpression>(expressions()->create_constant(bright.get())).get());
    // The variant refers to mdl::pkg::pkg::wood, which at this point exists only in the runtime's
    // database, so create_materials must have succeeded before.
    ASSERT_EQ(rt.mdl->create_variants(tx(), "::pkg::presets::presets",
                                      variantData({{"bright_wood", "mdl::pkg::pkg::wood", defaults}}).get(), rt.context.get()),
              0)
        << rt.messages();
    // The file paths have to mirror the module names below `root`: ::pkg::pkg is pkg/pkg.mdl and
    // ::pkg::presets::presets is pkg/presets/presets.mdl. Otherwise module-info could not find
    // them by name.
    ASSERT_EQ(exportModule("mdl::pkg::pkg", package / "pkg.mdl", true), 0) << rt.messages();
    ASSERT_EQ(exportModule("mdl::pkg::presets::presets", package / "presets" / "presets.mdl", true), 0) << rt.messages();
    // Gives the fixture its own runtime back, so that the stop below ends the one started in this
    // test.
    std::swap(rt, writer);
    writer.stop();

    // `path` walks through the JSON with '/' between the steps, a number being an index into an
    // array. `module` has no leading "::"; it is put in front when the program is called.
    struct Expected {
        const char* module;
        const char* path;
        QString value;
    };
    // The colour of the preset was set as 0.9f, 0.8f and 0.7f. No float holds these exactly, so
    // with nine digits they read 0.899999976, 0.800000012 and 0.699999988. The values 0.5 and 0.25
    // are exact and stay short.
    const std::vector<Expected> table = {
        {"pkg::pkg", "materials/0/mdl_path", QStringLiteral("mdl::pkg::pkg::wood")},
        {"pkg::pkg", "materials/0/annotations/0/mdl_path", QStringLiteral("mdl::anno::description(string)")},
        {"pkg::pkg", "materials/0/annotations/0/parameters/0/value", QStringLiteral("Generated")},
        {"pkg::pkg", "materials/0/parameters/0/name", QStringLiteral("base_color")},
        {"pkg::pkg", "materials/0/parameters/0/type_mdl_path", QStringLiteral("mdl::color")},
        {"pkg::pkg", "materials/0/parameters/0/default_value", QStringLiteral("0.5;0.5;0.5")},
        {"pkg::pkg", "materials/0/parameters/1/name", QStringLiteral("rough")},
        {"pkg::pkg", "materials/0/parameters/1/type_modifier", QStringLiteral("uniform")},
        {"pkg::pkg", "materials/0/parameters/1/default_value", QStringLiteral("0.25")},
        {"pkg::presets::presets", "materials/0/mdl_path", QStringLiteral("mdl::pkg::presets::presets::bright_wood")},
        {"pkg::presets::presets", "materials/0/parameters/0/name", QStringLiteral("base_color")},
        {"pkg::presets::presets", "materials/0/parameters/0/default_value",
         QStringLiteral("0.899999976;0.800000012;0.699999988")},
        {"pkg::presets::presets", "materials/0/parameters/1/type_modifier", QStringLiteral("uniform")},
    };
    for (const char* module : {"pkg::pkg", "pkg::presets::presets"}) {
        SCOPED_TRACE(module);
        const RunResult info = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), root,
                                            QStringLiteral("--module-path"), QStringLiteral("::") + QLatin1String(module),
                                            QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
        // The file is named after the module with "__" for "::", so "pkg::presets::presets" is
        // looked up as out/mdl__pkg__presets__presets.json.
        const QString file = QStringLiteral("out/mdl__") + QString::fromLatin1(module).replace(QStringLiteral("::"), QStringLiteral("__"));
        const QJsonObject json = readJson(sandbox.path(file + QStringLiteral(".json")));
        ASSERT_FALSE(json.isEmpty()) << info.out.toStdString();
        // Going through std::string compares the characters. Two `const char*` would be compared
        // by address, and equal names could then be skipped.
        for (const Expected& e : table)
            if (std::string(e.module) == module) {
                EXPECT_EQ(VornikTest::jsonAt(json, QLatin1String(e.path)), e.value) << e.path;
            }
    }

    // No output folder is passed: the archive is expected inside the package folder, under the
    // name of the package.
    const RunResult create = sandbox.run({QStringLiteral("archive-create"), QString::fromStdString(package.string())});
    EXPECT_EQ(create.exitCode, 0) << create.out.toStdString();
    EXPECT_TRUE(fs::exists(package / "pkg.mdr"));
}

// A preset over the material root imports the program's own module ::zelk::base::core: the
// export writes it beside the preset, so the output folder alone is search root enough.
TEST_F(WrittenModules, PresetsCarryTheProgramModulesTheyImport)
{
    sandbox.copyData(QStringLiteral("mdl_export"));
    const QString out = sandbox.path(QStringLiteral("out"));
    const RunResult exported = sandbox.run({QStringLiteral("qlm-graph-export-preset"), QStringLiteral("mdl_export/materials.qlm"),
                                            QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_export/mdl")),
                                            QStringLiteral("--qlm-graph-url"), QStringLiteral("constructed"), QStringLiteral("--od"), out});
    ASSERT_EQ(exported.exitCode, 0) << exported.out.toStdString();
    // The comparison is with the whole list, so a further file beside core.mdl fails too, and so
    // does a missing folder, whose list is empty.
    EXPECT_EQ(QDir(out + QStringLiteral("/zelk/base")).entryList(QDir::Files), QStringList{QStringLiteral("core.mdl")});
    QFile shipped(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../../resources/view3d/iray/zelk/base/core.mdl"));
    QFile written(out + QStringLiteral("/zelk/base/core.mdl"));
    // Both files must be open before they are compared, since readAll() on a closed file gives an
    // empty array and two empty arrays would be equal.
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), shipped.readAll());

    // A runtime that knows nothing but the output folder loads the preset.
    StartedRuntime alone;
    // Unlike allCompile, this leaves out the MDL root used for the export, so a module found only
    // there cannot help the preset to load.
    ASSERT_TRUE(alone.start(factory, {out.toStdString()}, plugins()));
    EXPECT_TRUE(alone.load("::constructed_preset")) << alone.messages();
    alone.stop();
    // The program has to manage with the same single root. Its report goes to "info", which keeps
    // the exported folder as it was.
    const RunResult info = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), out, QStringLiteral("--module-path"),
                                        QStringLiteral("::constructed_preset"), QStringLiteral("--od"), sandbox.path(QStringLiteral("info"))});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_FALSE(readJson(sandbox.path(QStringLiteral("info/mdl__constructed_preset.json"))).isEmpty()) << info.out.toStdString();
}

// Every module and MDLE file the three export actions write from the fixture packages
// compiles. Packages the actions refuse (distill.qlm, failures.qlm, broken.qlm, ...) have no row.
TEST_F(WrittenModules, EveryExportedModuleCompiles)
{
    for (const char* data : {"mdl_export", "mdl_resources", "e2e/qlm_instances"})
        sandbox.copyData(QLatin1String(data));
    struct Export {
        const char* action;
        const char* package;
        const char* graph; // empty: the whole package
    };
    // Groups the exports that share an MDL root, which is the "mdl" folder beside their packages.
    struct Fixtures {
        const char* folder;
        std::vector<Export> exports;
    };
    const std::vector<Fixtures> table = {
        {"mdl_export",
         {{"qlm-pkg-export", "materials.qlm", ""},
          {"qlm-graph-export-preset", "materials.qlm", "shared_weight"},
          {"qlm-graph-export-mdle", "materials.qlm", "instanced"},
          {"qlm-pkg-export", "mapped.qlm", ""},
          {"qlm-graph-export-preset", "mapped.qlm", "mapped"},
          {"qlm-graph-export-mdle", "mapped.qlm", "mapped"},
          {"qlm-pkg-export", "instanced_twice.qlm", ""},
          {"qlm-graph-export-preset", "instanced_twice.qlm", "twice"},
          {"qlm-graph-export-mdle", "instanced_twice.qlm", "twice"},
          {"qlm-pkg-export", "3-tone set.qlm", ""},
          {"qlm-graph-export-preset", "3-tone set.qlm", "tone"},
          {"qlm-graph-export-mdle", "3-tone set.qlm", "tone"},
          {"qlm-pkg-export", "disabled.qlm", ""},
          {"qlm-graph-export-preset", "disabled.qlm", "plaster"},
          {"qlm-graph-export-mdle", "disabled.qlm", "plaster"},
          {"qlm-pkg-export", "distill_over.qlm", ""},
          {"qlm-graph-export-preset", "distill_over.qlm", "coated"},
          {"qlm-graph-export-mdle", "distill_over.qlm", "coated"}}},
        {"mdl_resources",
         {{"qlm-pkg-export", "textured.qlm", ""},
          {"qlm-graph-export-preset", "textured.qlm", "resourced"},
          {"qlm-graph-export-mdle", "textured.qlm", "resourced"}}},
        {"e2e/qlm_instances",
         {{"qlm-pkg-export", "instances.qlm", ""},
          {"qlm-graph-export-preset", "instances.qlm", "surface_material"},
          {"qlm-graph-export-mdle", "instances.qlm", "surface_material"},
          {"qlm-pkg-export", "sizes.qlm", ""}}},
    };
    // Gives each export a folder of its own, from "out1" for the first row to "out25" for
    // sizes.qlm, so allCompile sees just the files of that one export.
    int row = 0;
    for (const auto& [folder, exports] : table) {
        const QString mdlRoot = sandbox.path(QLatin1String(folder) + QStringLiteral("/mdl"));
        for (const auto& [action, package, graph] : exports) {
            SCOPED_TRACE(std::string(action) + " " + package + " " + graph);
            const QString out = sandbox.path(QStringLiteral("out%1").arg(++row));
            // The arguments travel as a list, so the blank in "3-tone set.qlm" needs no quoting.
            const RunResult exported = exportPackage(QLatin1String(action), QLatin1String(folder) + QLatin1Char('/') + QLatin1String(package),
                                                     QLatin1String(graph), mdlRoot, out);
            ASSERT_EQ(exported.exitCode, 0) << exported.out.toStdString();
            // Sound packages: nothing of theirs is left out with a warning.
            EXPECT_FALSE(exported.out.contains(QStringLiteral("which is no parameter of the node")))
                << exported.out.toStdString();
            // allCompile returns an AssertionResult, so a failure prints the module and the
            // compiler's messages. EXPECT lets the remaining rows run, while a failed export above
            // ends the test.
            EXPECT_TRUE(allCompile(out, mdlRoot));
        }
    }
}

// An enable_if condition is code in the scope of the module declaring its parameter. A preset
// and an MDLE file copy the parameter elsewhere: a condition naming nothing its module reaches,
// or (in the MDLE, which copies user modules) a declaration of a user module, is left out with
// one warning naming it and that module, and the rest of the conditions are kept, written so
// that they resolve.
TEST_F(WrittenModules, ConditionsTheCopyCannotResolveAreLeftOutWithAWarning)
{
    sandbox.copyData(QStringLiteral("mdl_export"));
    QFile loose(sandbox.makeFile(QStringLiteral("mdl_export/mdl/loose.mdl")));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    // Three parameters carry one condition each: `cutoff` names something that does not exist,
    // `grain` calls a function of the user module ::studio, and `opacity` names an enum value of
    // this module. Being on separate parameters, each condition can be dropped or kept by itself.
    loose.write("mdl 1.7;\nimport ::anno::*;\nimport ::df::*;\nimport ::studio::*;\n"
                "export enum mode_kind { plain = 0, masked = 1 };\n"
                "export material shaded(uniform mode_kind mode = plain,\n"
                "    float cutoff = 0.5 [[ anno::enable_if(\"mode == bogus\") ]],\n"
                "    float grain = 0.5 [[ anno::enable_if(\"studio::finish_roughness() > 0.1\") ]],\n"
                "    float opacity = 1.0 [[ anno::enable_if(\"mode == masked\") ]],\n"
                "    color tint = color(0.5))\n"
                "= material(surface: material_surface(scattering: df::diffuse_reflection_bsdf(tint: tint * opacity * "
                "cutoff * grain)));\n");
    // The program runs in another process, so buffered text has to reach the disk before the
    // export starts.
    loose.close();
    // The package is gated_set.qlm with the material path and the package name replaced. The name
    // of the graph is not touched by this, so the export below still asks for "shaded".
    QFile package(sandbox.makeFile(QStringLiteral("mdl_export/loose.qlm")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(VornikTest::fileBytes(sandbox.path(QStringLiteral("mdl_export/gated_set.qlm")))
                      .replace("mdl::gated::shaded", "mdl::loose::shaded")
                      .replace("gated_set", "loose_set"));
    package.close();

    const QString mdlRoot = sandbox.path(QStringLiteral("mdl_export/mdl"));
    // Holds just the start of the warning, as it is looked for in the output of both actions. The
    // text for the user function below is the full sentence, expected from the MDLE export alone.
    const QString bogus =
        QStringLiteral("'enable_if(\"mode == bogus\")' of a parameter of '::loose::shaded' is left out");
    const QString userFunction = QStringLiteral(
        "'enable_if(\"studio::finish_roughness() > 0.1\")' of a parameter of '::loose::shaded' is left out of its "
        "copy: 'studio::finish_roughness' names a declaration of '::studio', a module the file copies into itself, "
        "where the condition cannot name it.");
    // `keepsUserFunction` is true for the preset, which can import ::studio and name its function,
    // and false for the MDLE, which holds its own copy of that module.
    struct Row
    {
        const char* action;
        const char* file;
        bool keepsUserFunction;
    };
    for (const Row& row : {Row{"qlm-graph-export-preset", "shaded_preset.mdl", true},
                           Row{"qlm-graph-export-mdle", "loose_shaded.mdle", false}}) {
        SCOPED_TRACE(row.action);
        // The folder bears the name of the action, and the compiler check at the end of the test
        // relies on that to find the MDLE file.
        const QString out = sandbox.path(QLatin1String(row.action));
        const RunResult exported = exportPackage(QLatin1String(row.action), QStringLiteral("mdl_export/loose.qlm"),
                                                 QStringLiteral("shaded"), mdlRoot, out);
        ASSERT_EQ(exported.exitCode, 0) << exported.out.toStdString();
        const QStringList warnings = exported.out.split(QLatin1Char('\n')).filter(QStringLiteral("[WARNING]"));
        // Exactly one line has to match: none would mean the condition vanished silently, two that
        // the same loss was reported twice.
        EXPECT_EQ(warnings.filter(bogus).size(), 1) << exported.out.toStdString();
        EXPECT_EQ(warnings.filter(userFunction).size(), row.keepsUserFunction ? 0 : 1) << exported.out.toStdString();
        const QString file = QDir(out).filePath(QLatin1String(row.file));
        ASSERT_TRUE(QFileInfo(file).isFile());
        // Only the preset can be searched as text, because an MDLE file is a packed container.
        if (row.keepsUserFunction) {
            const QByteArray text = VornikTest::fileBytes(file);
            EXPECT_FALSE(text.contains("bogus")) << text.toStdString();
            // Names are written in full so that they resolve outside ::loose:
            // `studio::finish_roughness()` gains a leading "::" and `masked` becomes
            // `::loose::masked`. `mode` stays bare because it is a parameter of the preset as
            // well.
            EXPECT_TRUE(text.contains("enable_if(\"::studio::finish_roughness() > 0.1\")")) << text.toStdString();
            EXPECT_TRUE(text.contains("enable_if(\"mode == ::loose::masked\")")) << text.toStdString();
            EXPECT_TRUE(text.contains("import ::loose::*;")) << text.toStdString();
        }
    }
    // The MDLE file, self-contained, compiles in the independent compiler (the preset imports
    // the module of the bogus condition, which that compiler refuses).
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    // The second argument names the executable to run in place of the program. No search root is
    // passed, so the file has to bring what it needs.
    const RunResult check =
        sandbox.run({QStringLiteral("--mdle"), sandbox.path(QStringLiteral("qlm-graph-export-mdle/loose_shaded.mdle"))},
                    QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check")));
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

// A graph of one 400-node chain (each `max` feeding the next) is written as deeply nested
// calls: the package module and the MDLE both compile.
TEST_F(WrittenModules, LongChainsCompile)
{
    // The constant has uid 1, the `max` nodes have 2 to 397, and the three material nodes 398 to
    // 400, which makes 1 + 396 + 3 = 400.
    constexpr int chain = 396; // with the constant and the three material nodes: 400 nodes
    QString nodes = QStringLiteral(
        "<mdl_node><uid v=\"1\"/><mdl_node_implementation><mdl_node_implementation_constant><mdl_operands>"
        "<mdloperandvalue><name v=\"c\"/><type v=\"mdl::float\"/><value v=\"0.5\"/></mdloperandvalue></mdl_operands>"
        "<is_exposed v=\"1\"/></mdl_node_implementation_constant></mdl_node_implementation></mdl_node>\n");
    // Appends one node to `nodes`. The two texts go into a single arg() call, which fills %2 and
    // %3 in one pass, so nothing inside the links is taken for a place marker.
    const auto node = [&nodes](int uid, const char* path, const QString& links) {
        nodes += QStringLiteral("<mdl_node><uid v=\"%1\"/><connections>%2</connections><mdl_node_implementation>"
                                "<mdl_node_implementation_mdl_instance><mdl_path v=\"%3\"/><mdl_operands/>"
                                "</mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>\n")
                         .arg(uid)
                         .arg(links, QLatin1String(path));
    };
    const auto link = [](const char* input, int source) {
        return QStringLiteral("<connection><identifier v=\"%1\"/><connRef v=\"%2\"/></connection>").arg(QLatin1String(input)).arg(source);
    };
    // Node 2 takes both inputs from the constant, node 3 takes `a` from node 2, and so on up to
    // node 397, which takes it from 396. `b` comes from the constant throughout. Links point to
    // lower uids only, so there is no cycle.
    for (int uid = 2; uid <= chain + 1; ++uid)
        node(uid, "mdl::math::max(float,float)", link("a", uid - 1) + link("b", 1));
    node(chain + 2, "mdl::df::diffuse_reflection_bsdf(color,float,string)", link("roughness", chain + 1));
    node(chain + 3, "mdl::material_surface(bsdf,material_emission)", link("scattering", chain + 2));
    node(chain + 4, "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
         link("surface", chain + 3));
    // The package exposes the constant as its input `c` and names node 400, the material, as its
    // output. From there the whole chain is reached.
    QFile package(sandbox.makeFile(QStringLiteral("chain.qlm")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"chain\"/>"
                                 "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{chain}\"/>"
                                 "<versionUID v=\"1\"/><dependencies/><content><mdl_graph><identifier v=\"long\"/><uid v=\"100\"/>"
                                 "<nodes>%1</nodes><inputs><mdl_input><nodeuid v=\"1\"/><identifier v=\"c\"/></mdl_input></inputs>"
                                 "<outputs><mdl_output><nodeuid v=\"%2\"/></mdl_output></outputs></mdl_graph></content></package>\n")
                      .arg(nodes)
                      .arg(chain + 4)
                      .toUtf8());
    package.close();

    // The graph uses standard modules only, so the MDL root may be empty, but the folder is
    // created because both the export and allCompile are given it.
    const QString mdlRoot = sandbox.path(QStringLiteral("mdl"));
    ASSERT_TRUE(QDir().mkpath(mdlRoot));
    for (const char* action : {"qlm-pkg-export", "qlm-graph-export-mdle"}) {
        SCOPED_TRACE(action);
        const QString out = sandbox.path(QLatin1String(action));
        // The package export gets an empty graph name and so no graph option, while the MDLE
        // export asks for "long", the identifier written into the package above.
        const RunResult exported = exportPackage(QLatin1String(action), QStringLiteral("chain.qlm"),
                                                 std::string(action) == "qlm-pkg-export" ? QString() : QStringLiteral("long"), mdlRoot, out);
        ASSERT_EQ(exported.exitCode, 0) << exported.out.toStdString();
        EXPECT_TRUE(allCompile(out, mdlRoot));
    }
}

} // namespace

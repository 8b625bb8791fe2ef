// Modules the MDL runtime builds and writes are modules the program reads: module-info
// describes them and archive-create packs them.

#include "VornikRun.h"

#include "tests/platform/mdl_sdk/WriterFixture.h"

#include <QDir>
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

// Checks both directions between the MDL runtime in the test process and the program run as a
// separate process. In the first test the runtime builds a material module and a variant of it and
// writes both as .mdl files, which the program then describes and packs. In the second the program
// exports a preset, and a runtime started on the output folder loads it. The two sides meet
// through files in the sandbox, so each must finish writing before the other reads.
class WrittenModules : public mdlrt::test::WriterFixture {
protected:
    VornikSandbox sandbox;
};

TEST_F(WrittenModules, ModuleInfoReadsThemAndArchiveCreatePacksThem)
{
    // The package folder holds one module file at its top, named after the package (as
    // archive-create wants it): the generated module. The prototype's module and the presets
    // lie in sub-packages.
    const QString root = QFileInfo(sandbox.copyData(QStringLiteral("mdl/writer_e2e/pkg"))).absolutePath();
    // root is the folder above pkg, because absolutePath() drops the last part of the path. As the
    // search root it makes the module names start with ::pkg.
    const fs::path package = fs::path(root.toStdString()) / "pkg";
    StartedRuntime writer;
    ASSERT_TRUE(writer.start(factory, {root.toStdString()}, plugins()));
    ASSERT_TRUE(writer.load("::pkg::proto::look")) << writer.messages();
    std::swap(rt, writer); // the fixture's helpers work on `rt`
    // The arguments of this instance become the defaults of the new material's parameters, which
    // the table below expects as 0.5 in each color channel and 0.25.
    const std::string prototype = instance("mdl::pkg::proto::look::look", "look_instance");
    Handle<nl::IAnnotation_block> description = annotations({{"::anno::description(string)", "Generated"}});
    // wood turns two arguments of the prototype into parameters of its own: tint as base_color,
    // roughness as rough. Their order fixes the indexes 0 and 1 in the JSON paths below, and the
    // true on rough goes with the uniform modifier expected there.
    ASSERT_EQ(rt.mdl->create_materials(tx(), "::pkg::pkg",
                                       materialData({{"wood", prototype, {{"tint", "base_color"}, {"roughness", "rough", true}}, description}}).get(),
                                       rt.context.get()),
              0)
        << rt.messages();
    // The variant gets a new default for base_color alone, expected below as
    // 0.900000;0.800000;0.700000.
    Handle<nl::IExpression_list> defaults(expressions()->create_expression_list());
    Handle<nl::IValue> bright(values()->create_color(0.9f, 0.8f, 0.7f));
    defaults->add_expression("base_color", Handle<nl::IExpression>(expressions()->create_constant(bright.get())).get());
    // The variant names wood as its prototype, so the module pkg::pkg must have been created
    // first.
    ASSERT_EQ(rt.mdl->create_variants(tx(), "::pkg::presets::presets",
                                      variantData({{"bright_wood", "mdl::pkg::pkg::wood", defaults}}).get(), rt.context.get()),
              0)
        << rt.messages();
    // The file paths must mirror the module names below root: ::pkg::presets::presets is looked up
    // as pkg/presets/presets.mdl.
    ASSERT_EQ(exportModule("mdl::pkg::pkg", package / "pkg.mdl", true), 0) << rt.messages();
    ASSERT_EQ(exportModule("mdl::pkg::presets::presets", package / "presets" / "presets.mdl", true), 0) << rt.messages();
    // Gives the fixture its own runtime back, so that stop() ends the one started here, after both
    // modules are on disk.
    std::swap(rt, writer);
    writer.stop();

    // path walks the JSON by keys and array indexes: materials/0/parameters/1/name is the name of
    // the second parameter of the first material.
    struct Expected {
        const char* module;
        const char* path;
        QString value;
    };
    const std::vector<Expected> table = {
        {"pkg::pkg", "materials/0/mdl_path", QStringLiteral("mdl::pkg::pkg::wood")},
        {"pkg::pkg", "materials/0/annotations/0/mdl_path", QStringLiteral("mdl::anno::description(string)")},
        {"pkg::pkg", "materials/0/annotations/0/parameters/0/value", QStringLiteral("Generated")},
        {"pkg::pkg", "materials/0/parameters/0/name", QStringLiteral("base_color")},
        {"pkg::pkg", "materials/0/parameters/0/type_mdl_path", QStringLiteral("mdl::color")},
        {"pkg::pkg", "materials/0/parameters/0/default_value", QStringLiteral("0.500000;0.500000;0.500000")},
        {"pkg::pkg", "materials/0/parameters/1/name", QStringLiteral("rough")},
        {"pkg::pkg", "materials/0/parameters/1/type_modifier", QStringLiteral("uniform")},
        {"pkg::pkg", "materials/0/parameters/1/default_value", QStringLiteral("0.25")},
        {"pkg::presets::presets", "materials/0/mdl_path", QStringLiteral("mdl::pkg::presets::presets::bright_wood")},
        {"pkg::presets::presets", "materials/0/parameters/0/name", QStringLiteral("base_color")},
        {"pkg::presets::presets", "materials/0/parameters/0/default_value", QStringLiteral("0.900000;0.800000;0.700000")},
        {"pkg::presets::presets", "materials/0/parameters/1/type_modifier", QStringLiteral("uniform")},
    };
    for (const char* module : {"pkg::pkg", "pkg::presets::presets"}) {
        SCOPED_TRACE(module);
        const RunResult info = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), root,
                                            QStringLiteral("--module-path"), QStringLiteral("::") + QLatin1String(module),
                                            QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
        // Double colons become double underscores: pkg::presets::presets is read from
        // out/mdl__pkg__presets__presets.json, so both modules can share one output folder.
        const QString file = QStringLiteral("out/mdl__") + QString::fromLatin1(module).replace(QStringLiteral("::"), QStringLiteral("__"));
        const QJsonObject json = readJson(sandbox.path(file + QStringLiteral(".json")));
        ASSERT_FALSE(json.isEmpty()) << info.out.toStdString();
        // The module names are compared through std::string, since == on two const char pointers
        // would compare addresses.
        for (const Expected& e : table)
            if (std::string(e.module) == module)
                EXPECT_EQ(VornikTest::jsonAt(json, QLatin1String(e.path)), e.value) << e.path;
    }

    const RunResult create = sandbox.run({QStringLiteral("archive-create"), QString::fromStdString(package.string())});
    EXPECT_EQ(create.exitCode, 0) << create.out.toStdString();
    // The archive is expected inside the packed folder, under that folder's name.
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
    // The whole list is compared, so a further file beside core.mdl fails as well.
    EXPECT_EQ(QDir(out + QStringLiteral("/zelk/base")).entryList(QDir::Files), QStringList{QStringLiteral("core.mdl")});
    QFile shipped(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../../resources/view3d/iray/zelk/base/core.mdl"));
    QFile written(out + QStringLiteral("/zelk/base/core.mdl"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    // The export must copy the module byte for byte from the program's resources.
    EXPECT_EQ(written.readAll(), shipped.readAll());

    // A runtime that knows nothing but the output folder loads the preset.
    StartedRuntime alone;
    ASSERT_TRUE(alone.start(factory, {out.toStdString()}, plugins()));
    EXPECT_TRUE(alone.load("::constructed_preset")) << alone.messages();
    alone.stop();
    // The program has to manage with the same single search root. Its description goes to a
    // separate folder, which leaves the exported one as it was.
    const RunResult info = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), out, QStringLiteral("--module-path"),
                                        QStringLiteral("::constructed_preset"), QStringLiteral("--od"), sandbox.path(QStringLiteral("info"))});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_FALSE(readJson(sandbox.path(QStringLiteral("info/mdl__constructed_preset.json"))).isEmpty()) << info.out.toStdString();
}

} // namespace

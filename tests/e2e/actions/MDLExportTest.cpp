// The three exporting actions on the packages of tests/data/mdl_export: what they write is
// read back with module-info, field by field; every refusal has its line and exit code, and
// nothing lands outside the output folder.

#include "tests/e2e/support/ExportFixture.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using VornikTest::containsInOrder;
using VornikTest::jsonAt;
using VornikTest::readJson;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString exportFixtures = QStringLiteral("mdl_export");

// One expected text of a module description: a path below the material, and its value.
struct Field
{
    const char* path;
    const char* value;
};

class MDLExport : public VornikTest::ExportFixture
{
protected:
    MDLExport() : ExportFixture(exportFixtures) {}

    RunResult exportGraph(const char* action, const QString& package, const QString& graph, const QString& out) const
    {
        return runExport(action, package, graph, out);
    }

    // The description of the module as module-info writes it, over the given MDL roots.
    QJsonObject describe(const QStringList& roots, const QString& module) const
    {
        QStringList arguments{QStringLiteral("module-info")};
        for (const QString& root : roots)
            arguments << QStringLiteral("--mdl-root-dir") << root;
        arguments << QStringLiteral("--module-path") << module << QStringLiteral("--od") << sandbox.path("info");
        const RunResult info = sandbox.run(arguments);
        EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
        QString file = module;
        file.replace(QStringLiteral("::"), QStringLiteral("__"));
        return readJson(sandbox.path(QStringLiteral("info/mdl") + file + QStringLiteral(".json")));
    }

    // The material of that database name among the module's materials.
    static QJsonObject material(const QJsonObject& module, const QString& name)
    {
        for (const QJsonValue& entry : module.value(QStringLiteral("materials")).toArray())
            if (entry.toObject().value(QStringLiteral("mdl_path")).toString() == name)
                return entry.toObject();
        return {};
    }

    static void expectFields(const QJsonObject& object, const std::vector<Field>& fields)
    {
        ASSERT_FALSE(object.isEmpty());
        for (const Field& field : fields)
            EXPECT_EQ(jsonAt(object, QLatin1String(field.path)), QString::fromUtf8(field.value)) << field.path;
    }

    // Every file and folder below the sandbox's root, hidden ones included, but the copied
    // fixtures, the descriptions, the program's settings and the empty standard folders.
    QStringList sandboxEntries() const
    {
        static const QStringList own{exportFixtures, QStringLiteral("info"), QStringLiteral("config"), QStringLiteral("home")};
        static const QStringList standard{QStringLiteral("cache"), QStringLiteral("data"), QStringLiteral("runtime"),
                                          QStringLiteral("state"), QStringLiteral("tmp")};
        QStringList entries;
        QDirIterator it(sandbox.path(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(sandbox.path(QString())).relativeFilePath(it.next());
            const QString top = relative.section(QLatin1Char('/'), 0, 0);
            if (!own.contains(top) && !(standard.contains(relative) && it.fileInfo().isDir()))
                entries.append(relative);
        }
        entries.sort();
        return entries;
    }
};

TEST_F(MDLExport, mdleHoldsTheGraphAsMainWithOneParameterPerExposedName)
{
    const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"),
                                         QStringLiteral("plastic_basic"), sandbox.path("out/new"));
    const QString file = sandbox.path("out/new/materials_plastic_basic.mdle");
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(result.lines().contains("[INFO][MDLE Exporter]Successfully exported 'plastic_basic' to " + file))
        << result.out.toStdString();
    ASSERT_FALSE(unzip(file, sandbox.path("unpacked")).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(sandbox.path("unpacked/main.mdl")));

    // Breadth first from the root: roughness and coats feed it directly, tint through a dot.
    // A constant without stored modifier (coats) is uniform; no parameter has annotations.
    const QJsonObject main = material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main");
    expectFields(main, {{"parameters/0/name", "roughness"},
                        {"parameters/0/type_mdl_path", "mdl::float"},
                        {"parameters/0/type_modifier", "uniform"},
                        {"parameters/0/default_value", "0.25"},
                        {"parameters/1/name", "coats"},
                        {"parameters/1/type_mdl_path", "mdl::int"},
                        {"parameters/1/type_modifier", "uniform"},
                        {"parameters/1/default_value", "2"},
                        {"parameters/2/name", "tint"},
                        {"parameters/2/type_mdl_path", "mdl::color"},
                        {"parameters/2/type_modifier", "auto"},
                        {"parameters/2/default_value", "0.899999976;0.200000003;0.100000001"}});
    const QJsonArray parameters = main.value(QStringLiteral("parameters")).toArray();
    EXPECT_EQ(parameters.size(), 3);
    for (const QJsonValue& parameter : parameters)
        EXPECT_TRUE(parameter.toObject().value(QStringLiteral("annotations")).toArray().isEmpty());
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/new", "out/new/materials_plastic_basic.mdle", "unpacked", "unpacked/main.mdl"}));
}

// Every MDLE file is one as MDL consumers take it; the copied enum of an exposed parameter
// is exported and hidden with its origin, and the parameter stays uniform.
TEST_F(MDLExport, mdleFilesAreMdleContainersImportingStandardModulesOnly)
{
    for (const char* graph : {"plastic_basic", "shared_weight", "constructed", "library/coloured_matte", "instanced"}) {
        SCOPED_TRACE(graph);
        const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"), QString::fromLatin1(graph),
                                             sandbox.path("out"));
        ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
        const QString file = sandbox.path(QStringLiteral("out/materials_%1.mdle").arg(QString::fromLatin1(graph).section('/', -1)));
        EXPECT_EQ(mdleProblem(file), QString());
    }
    const QString unpacked = sandbox.path("unpacked");
    ASSERT_FALSE(unzip(sandbox.path("out/materials_shared_weight.mdle"), unpacked).isEmpty());
    QFile mainFile(unpacked + "/main.mdl");
    ASSERT_TRUE(mainFile.open(QIODevice::ReadOnly));
    const QString main = QString::fromUtf8(mainFile.readAll());
    EXPECT_TRUE(main.contains(QRegularExpression(
        "\\nexport enum studio_0_finish \\[\\[\\n    ::anno::origin\\(\"::studio::finish\"\\),\\n    ::anno::hidden\\(\\)\\n\\]\\] \\{")))
        << main.toStdString();
    EXPECT_TRUE(main.contains(QRegularExpression("\\n    uniform studio_0_finish finish = finish_glossy")))
        << main.toStdString();
}

TEST_F(MDLExport, mdleCopiesAFunctionOfADeferredSizeArray)
{
    // average(float[<N>]) is copied into the file with its body, which reads the size N.
    const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"),
                                         QStringLiteral("shared_weight"), sandbox.path("out"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    ASSERT_FALSE(unzip(sandbox.path("out/materials_shared_weight.mdle"), sandbox.path("unpacked")).isEmpty());
    const QJsonObject main = material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main");
    expectFields(main, {{"parameters/0/name", "shade"}, {"parameters/1/name", "w"}, {"parameters/2/name", "finish"},
                        {"parameters/3/name", "steps"}});
}

// "instanced" feeds its exposed colour "outer" into the input "base" of an instance of
// library/coloured_matte, where "base" feeds the "c" of tint_scale (k the instance's gain 2).
// The MDLE binds the parameter there, as the package module does, so the gain stays applied
// to whatever "outer" is set to.
TEST_F(MDLExport, anExposedConstantBindsWhereTheInstancedGraphLinksIt)
{
    const RunResult mdle = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"), QStringLiteral("instanced"),
                                       sandbox.path("out"));
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    ASSERT_FALSE(unzip(sandbox.path("out/materials_instanced.mdle"), sandbox.path("unpacked")).isEmpty());
    QFile main(sandbox.path("unpacked/main.mdl"));
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(main.readAll());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("tint_scale\\(c: outer, k: 2(\\.0f?)?\\)")).match(text).hasMatch())
        << text.toStdString();
    expectFields(
        material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main"),
        {{"parameters/0/name", "outer"}, {"parameters/0/default_value", "0.699999988;0.100000001;0.100000001"}});

    // A referenced constant that feeds two inputs binds both, in the MDLE and in the module.
    const RunResult twice = exportGraph("qlm-graph-export-mdle", QStringLiteral("instanced_twice.qlm"), QStringLiteral("twice"),
                                        sandbox.path("twice"));
    ASSERT_EQ(twice.exitCode, 0) << twice.out.toStdString();
    ASSERT_FALSE(unzip(sandbox.path("twice/instanced_twice_twice.mdle"), sandbox.path("twice/unpacked")).isEmpty());
    QFile twiceMain(sandbox.path("twice/unpacked/main.mdl"));
    ASSERT_TRUE(twiceMain.open(QIODevice::ReadOnly));
    EXPECT_TRUE(twiceMain.readAll().contains("mix_weight(a: outer_w, b: outer_w")) << twice.out.toStdString();
    const RunResult module = exportGraph("qlm-pkg-export", QStringLiteral("instanced_twice.qlm"), QString(), sandbox.path("module"));
    ASSERT_EQ(module.exitCode, 0) << module.out.toStdString();
    QFile moduleText(sandbox.path("module/instanced_twice.mdl"));
    ASSERT_TRUE(moduleText.open(QIODevice::ReadOnly));
    EXPECT_TRUE(moduleText.readAll().contains("mix_weight(a: outer_w, b: outer_w")) << module.out.toStdString();
}

// A disabled node between the BSDF and the root: MDL graphs have no disabled state, so the
// material keeps its BSDF and exposed inputs, and one warning per export says so.
TEST_F(MDLExport, aDisabledNodeIsWrittenAsItIsWithOneWarning)
{
    const QString warning = QStringLiteral("MDL Graph 'plaster': node 3 is disabled, which an MDL graph does not know: it "
                                           "still feeds the input 'scattering' of node 4 and is written as it is");
    const RunResult mdle = exportGraph("qlm-graph-export-mdle", QStringLiteral("disabled.qlm"), QStringLiteral("plaster"),
                                       sandbox.path("out"));
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    EXPECT_EQ(mdle.lines().filter(QStringLiteral("[WARNING][MDLE Exporter]")), QStringList{"[WARNING][MDLE Exporter]" + warning})
        << mdle.out.toStdString();
    ASSERT_FALSE(unzip(sandbox.path("out/disabled_plaster.mdle"), sandbox.path("unpacked")).isEmpty());
    expectFields(material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main"),
                 {{"parameters/0/name", "tint"}, {"parameters/1/name", "roughness"}});

    const RunResult package = exportGraph("qlm-pkg-export", QStringLiteral("disabled.qlm"), QString(), sandbox.path("pkg"));
    ASSERT_EQ(package.exitCode, 0) << package.out.toStdString();
    EXPECT_EQ(package.lines().filter(QStringLiteral("[WARNING][MDL Exporter]")), QStringList{"[WARNING][MDL Exporter]" + warning})
        << package.out.toStdString();
}

// A graph whose material cannot be written stops the package export there: the graphs after
// it are neither evaluated nor reported on (here: their disabled node is never named).
TEST_F(MDLExport, packageExportStopsAtTheFirstGraphThatCannotBeWritten)
{
    QFile source(sandbox.path(exportFixtures + QStringLiteral("/disabled.qlm")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("  <mdl_graph>"));
    const qsizetype end = text.indexOf(QStringLiteral("  </mdl_graph>\n")) + 15;
    ASSERT_TRUE(begin > 0 && end > begin);
    // The same graph, first, with both exposed constants named "tint".
    QString clash = text.mid(begin, end - begin);
    clash.replace(QStringLiteral("<identifier v=\"plaster\"/>"), QStringLiteral("<identifier v=\"clash\"/>"))
        .replace(QStringLiteral("<uid v=\"1\"/>\n   <mdl_annotations>"), QStringLiteral("<uid v=\"2\"/>\n   <mdl_annotations>"))
        .replace(QStringLiteral("<name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0.6\"/>"),
                 QStringLiteral("<name v=\"tint\"/><type v=\"mdl::float\"/><value v=\"0.6\"/>"))
        .replace(QStringLiteral("<identifier v=\"roughness\"/></mdl_input>"), QStringLiteral("<identifier v=\"tint\"/></mdl_input>"));
    QFile package(sandbox.path(exportFixtures + QStringLiteral("/first_fails.qlm")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(QString(text).insert(begin, clash).toUtf8());
    package.close();

    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("first_fails.qlm"), QString(), sandbox.path("out"));
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_TRUE(containsInOrder(result.lines(),
                                {QStringLiteral("[ERROR][MDL Exporter]MDL Graph 'clash': node 2 is an exposed parameter named "
                                                "'tint', as node 1 is: the material would have one parameter for both"),
                                 QStringLiteral("[ERROR][MDL Exporter]Export failed to '%1'").arg(sandbox.path("out/first_fails.mdl"))}))
        << result.out.toStdString();
    EXPECT_EQ(result.lines().filter(QStringLiteral("[WARNING][MDL Exporter]")),
              QStringList{QStringLiteral("[WARNING][MDL Exporter]MDL Graph 'clash': node 3 is disabled, which an MDL graph does not "
                                         "know: it still feeds the input 'scattering' of node 4 and is written as it is")})
        << result.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("out/first_fails.mdl")));
}

TEST_F(MDLExport, presetIsOneMaterialNamedLikeItsModule)
{
    ASSERT_TRUE(QDir().mkpath(sandbox.path("out")));
    for (const char* graph : {"plastic_basic", "constructed"}) {
        const RunResult result = exportGraph("qlm-graph-export-preset", QStringLiteral("materials.qlm"),
                                             QString::fromLatin1(graph), sandbox.path("out"));
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    }
    const QStringList roots{sandbox.path("out"), mdlRoot};
    const QJsonObject plastic = describe(roots, QStringLiteral("::plastic_basic_preset"));
    EXPECT_EQ(plastic.value(QStringLiteral("materials")).toArray().size(), 1);
    expectFields(material(plastic, "mdl::plastic_basic_preset::plastic_basic_preset"),
                 {{"parameters/0/name", "tint"},
                  {"parameters/0/default_value", "0.899999976;0.200000003;0.100000001"},
                  {"parameters/1/name", "roughness"},
                  {"parameters/1/type_modifier", "uniform"},
                  {"parameters/1/default_value", "0.25"},
                  {"parameters/2/name", "weight"},
                  {"parameters/2/default_value", "0.75"},
                  {"parameters/3/name", "coats"},
                  {"parameters/3/default_value", "2"}});
    // A root that calls the material constructor is wrapped in the material root.
    const QJsonObject constructed = describe(roots, QStringLiteral("::constructed_preset"));
    EXPECT_EQ(constructed.value(QStringLiteral("materials")).toArray().size(), 1);
    expectFields(material(constructed, "mdl::constructed_preset::constructed_preset"),
                 {{"parameters/0/name", "materialRoot"}, {"parameters/0/type_mdl_path", "mdl::material"}});
    // The material root's module goes along, as the only one of the program's modules used.
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/constructed_preset.mdl", "out/plastic_basic_preset.mdl", "out/zelk",
                                             "out/zelk/base", "out/zelk/base/core.mdl"}));

    // Graph identifiers that are no module names are made identifiers, not refused.
    for (const char* graph : {"3coat", "wood-grain"}) {
        const RunResult result = exportGraph("qlm-graph-export-preset", QStringLiteral("materials.qlm"),
                                             QString::fromLatin1(graph), sandbox.path("out"));
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    }
    EXPECT_EQ(material(describe(roots, QStringLiteral("::module_3coat_preset")),
                       "mdl::module_3coat_preset::module_3coat_preset")
                  .value(QStringLiteral("mdl_path"))
                  .toString(),
              QStringLiteral("mdl::module_3coat_preset::module_3coat_preset"));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("out/wood_grain_preset.mdl")));
}

TEST_F(MDLExport, packageModuleIsNamedAfterTheFileAndFreeOfOurOwnModules)
{
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("out/deep"));
    const QString module = sandbox.path("out/deep/module_3_tone_set.mdl");
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(containsInOrder(result.lines(), {"[INFO][App]Exporting QLM Package '" + QFileInfo(sandbox.path(exportFixtures + "/3-tone set.qlm")).canonicalFilePath() + "'...",
                                                 "[INFO][MDL Exporter]Export succeed to '" + module + "'"}))
        << result.out.toStdString();
    QFile text(module);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_FALSE(text.readAll().contains("zelk"));
    expectFields(material(describe({sandbox.path("out/deep"), mdlRoot}, QStringLiteral("::module_3_tone_set")),
                          "mdl::module_3_tone_set::tone"),
                 {{"parameters/0/name", "tint"},
                  {"parameters/0/type_mdl_path", "mdl::color"},
                  {"parameters/0/type_modifier", "auto"},
                  {"parameters/0/default_value", "0.300000012;0.600000024;0.899999976"}});
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/deep", "out/deep/module_3_tone_set.mdl"}));
}

// The open packages are left to the system at exit, not destroyed: the runtime and every
// component still end after the export, with the usual exit code. Their lines are debug ones,
// which VORNIK_LOG_DEBUG=1 shows: the run's last line is where its output went.
TEST_F(MDLExport, packageExportEndsWithTheWholeTeardown)
{
    const QString written = "[INFO][App]Output written into '" + sandbox.path("out") + "'";
    const QStringList teardown{QStringLiteral("[DEBUG][IRay]Stopping IRay..."), QStringLiteral("[DEBUG][IRay]   Done."),
                               QStringLiteral("[DEBUG][Vornik]ApplicationSettings: destroy"),
                               QStringLiteral("[DEBUG][Vornik]Destroy Application"),
                               QStringLiteral("[DEBUG][Vornik]Main End")};
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with the debug lines" : "without them");
        if (debug)
            qputenv("VORNIK_LOG_DEBUG", "1");
        const RunResult result =
            exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("out"));
        qunsetenv("VORNIK_LOG_DEBUG");
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        const QStringList lines = result.lines();
        const qsizetype succeeded =
            lines.indexOf("[INFO][MDL Exporter]Export succeed to '" + sandbox.path("out/module_3_tone_set.mdl") + "'");
        ASSERT_GE(succeeded, 0) << result.out.toStdString();
        EXPECT_EQ(lines.mid(succeeded + 1), QStringList{written} + (debug ? teardown : QStringList()))
            << result.out.toStdString();
    }
}

TEST_F(MDLExport, packageModuleHoldsEveryRootedGraphWithAnnotationsAndUiOrder)
{
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("materials.qlm"), QString(), sandbox.path("out"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    QFile text(sandbox.path("out/materials.mdl"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray written = text.readAll();
    EXPECT_FALSE(written.contains("zelk"));
    // w reaches both arguments of one call, one of them through a dot: neither is left a constant.
    EXPECT_TRUE(written.contains("::studio::mix_weight(a: w, b: w, t: 0.5f)")) << written.toStdString();
    const QJsonObject module = describe({sandbox.path("out"), mdlRoot}, QStringLiteral("::materials"));
    // Graph inputs first in the inputs' order (roughness, tint), then coats; annotations kept.
    expectFields(material(module, "mdl::materials::plastic_basic"),
                 {{"annotations/0/mdl_path", "mdl::anno::display_name(string)"},
                  {"annotations/0/parameters/0/value", "Basic Plastic"},
                  {"annotations/1/mdl_path", "mdl::anno::description(string)"},
                  {"parameters/0/name", "roughness"},
                  {"parameters/0/type_modifier", "uniform"},
                  {"parameters/0/annotations/0/parameters/0/value", "Roughness"},
                  {"parameters/1/name", "tint"},
                  {"parameters/2/name", "coats"}});
    for (const char* name : {"mdl::materials::library_coloured_matte", "mdl::materials::finishes_lacquer_glossy",
                             "mdl::materials::my_plastic", "mdl::materials::wood_grain", "mdl::materials::material_3coat",
                             "mdl::materials::constructed"})
        EXPECT_FALSE(material(module, QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_TRUE(material(module, "mdl::materials::no_root").isEmpty());
    // The instance's exposed constant binds the instance's own copy of the referenced graph.
    expectFields(material(module, "mdl::materials::instanced"), {{"parameters/0/name", "outer"}});
}

// Each graph's material is printed into the module once the graph is evaluated: the module of
// many graphs (renamed materials, a graph without root, an instance's exposed constant among
// them) keeps the bytes of the module printed from all the graphs' calls at once, stored.
TEST_F(MDLExport, packageModuleOfManyGraphsKeepsTheBytesOfTheWholePrint)
{
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("materials.qlm"), QString(), sandbox.path("out"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(VornikTest::fileBytes(sandbox.path("out/materials.mdl")),
              VornikTest::fileBytes(sandbox.path("mdl_export/expected/materials.mdl")));
}

// A texture lookup's field feeds the material, the texture is an exposed constant without
// modifier: the written modules import the lookup's struct (with the whole of ::base, whose
// enumerators they name as well) and declare the texture uniform.
TEST_F(MDLExport, texturedModulesImportTheStructTheySelectFromAndKeepTexturesUniform)
{
    const QString out = sandbox.path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    for (const char* action : {"qlm-pkg-export", "qlm-graph-export-preset"}) {
        const RunResult result = exportGraph(action, QStringLiteral("mapped.qlm"),
                                             std::string(action) == "qlm-pkg-export" ? QString() : QStringLiteral("mapped"), out);
        ASSERT_EQ(result.exitCode, 0) << action << "\n" << result.out.toStdString();
    }
    for (const char* file : {"mapped.mdl", "mapped_preset.mdl"}) {
        QFile text(out + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << file;
        const QByteArray written = text.readAll();
        EXPECT_TRUE(written.contains("\nimport ::base::*;\n")) << file << "\n" << written.toStdString();
        EXPECT_TRUE(written.contains(").tint")) << file << "\n" << written.toStdString();
    }
    QFile package(out + QStringLiteral("/mapped.mdl"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains("\n    uniform texture_2d map = texture_2d("));
    expectFields(material(describe({out, mdlRoot}, QStringLiteral("::mapped")), "mdl::mapped::mapped"),
                 {{"parameters/0/name", "map"}, {"parameters/0/type_mdl_path", "mdl::texture_2d"},
                  {"parameters/0/type_modifier", "uniform"}});
}

TEST_F(MDLExport, theExamplePackageOfTheReadmeExports)
{
    const QString example = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/plaster.qlm"));
    ASSERT_TRUE(QFile::copy(example, sandbox.path("plaster.qlm")));
    const RunResult result = sandbox.run({"qlm-pkg-export", sandbox.path("plaster.qlm"), "--od", sandbox.path("out")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    // The material constructor's defaults that are calls (its geometry) are written as calls.
    EXPECT_TRUE(result.lines().filter(QStringLiteral("[WARNING][IRay]")).isEmpty()) << result.out.toStdString();
    expectFields(material(describe({sandbox.path("out")}, QStringLiteral("::plaster")), "mdl::plaster::plaster"),
                 {{"annotations/0/parameters/0/value", "Plaster"},
                  {"parameters/0/name", "tint"},
                  {"parameters/1/name", "roughness"},
                  {"parameters/1/annotations/1/mdl_path", "mdl::anno::hard_range(float,float)"}});
}

struct ExportRefusal
{
    const char* action;
    const char* package;
    const char* graph; // null: the option is left out
    std::vector<const char*> lines;
    int exitCode;
};

void PrintTo(const ExportRefusal& refusal, std::ostream* out)
{
    *out << refusal.action << " " << refusal.package << " " << (refusal.graph ? refusal.graph : "<none>");
}

class MDLExportRefusal : public MDLExport, public ::testing::WithParamInterface<ExportRefusal>
{
};

TEST_P(MDLExportRefusal, logsItsLinesAndWritesNothing)
{
    const ExportRefusal& refusal = GetParam();
    ASSERT_TRUE(QDir().mkpath(sandbox.path("out")));
    const RunResult result = exportGraph(refusal.action, QString::fromLatin1(refusal.package),
                                         refusal.graph ? QString::fromUtf8(refusal.graph) : QString(), sandbox.path("out"));
    QStringList expected;
    for (const char* line : refusal.lines)
        expected.append(QString::fromUtf8(line).replace(QStringLiteral("<out>"), sandbox.path("out")));
    EXPECT_TRUE(containsInOrder(result.lines(), expected)) << result.out.toStdString();
    EXPECT_EQ(result.exitCode, refusal.exitCode);
    EXPECT_EQ(sandboxEntries(), QStringList{"out"});
}

// The rows keep their layout, one refusal a row: clang-format would give every field a line.
// clang-format off
const ExportRefusal exportRefusals[] = {
    // A graph that is not named, not there or not an MDL graph with a material at its root
    // fails the run.
    {"qlm-graph-export-mdle", "materials.qlm", nullptr,
     {"[ERROR][App]Missing option --qlm-graph-url: the path of the MDL graph inside the package"}, 1},
    {"qlm-graph-export-mdle", "materials.qlm", "library/nothing", {"[ERROR][App]Fail to find MDL Graph from relative path 'library/nothing': "
      "the package's MDL graphs are 'plastic_basic', 'shared_weight', 'constructed', 'library/coloured_matte', "
      "'instanced', 'finishes/lacquer/glossy', 'my plastic', 'wood-grain', '3coat', 'no_root'"}, 1},
    {"qlm-graph-export-preset", "materials.qlm", "library/nothing", {"[ERROR][App]Fail to find MDL Graph from relative path 'library/nothing': "
      "the package's MDL graphs are 'plastic_basic', 'shared_weight', 'constructed', 'library/coloured_matte', "
      "'instanced', 'finishes/lacquer/glossy', 'my plastic', 'wood-grain', '3coat', 'no_root'"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "noise",
     {"[ERROR][App]Fail to find MDL Graph from relative path 'noise': it names a compositing graph; the package's MDL graphs are "
      "'no_root', 'constant_root', 'qlm_instance', 'texture_constant', 'texture_call', 'texture_operand', 'empty_texture_operand', 'link_cycle', 'unknown_definition', 'empty_node', 'loop/ping', 'loop/pong', 'hollow_instance', 'unconnected_extras', 'df_parameter', 'varying_uniform', 'varying_body', 'same_name', 'varying_uniform_direct'"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "noise",
     {"[ERROR][App]Fail to find MDL Graph from relative path 'noise': it names a compositing graph; the package's MDL graphs are "
      "'no_root', 'constant_root', 'qlm_instance', 'texture_constant', 'texture_call', 'texture_operand', 'empty_texture_operand', 'link_cycle', 'unknown_definition', 'empty_node', 'loop/ping', 'loop/pong', 'hollow_instance', 'unconnected_extras', 'df_parameter', 'varying_uniform', 'varying_body', 'same_name', 'varying_uniform_direct'"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "no_root", {"[ERROR][App]No root node defined in MDL Graph 'no_root'"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "constant_root",
     {"[ERROR][App]Fail to get MDL definition instance from root node of MDL Graph 'constant_root': "
      "node 1 is a constant: a value, not an instance of an MDL definition"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "constant_root",
     {"[ERROR][MDLE Exporter]MDL Graph 'constant_root': node 1 is the root and gives a value, not a material instance: there is no "
      "material to export (make a node that returns a material the graph's output)",
      "[ERROR][App]Export failed"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "no_root",
     {"[ERROR][MDLE Exporter]Failed to export 'no_root' to <out>/failures_no_root.mdle : missing root node", "[ERROR][App]Export failed"}, 1},
    {"qlm-pkg-export", "no_mdl.qlm", nullptr, {"[ERROR][MDL Exporter]QLM Package 'no_mdl' holds no MDL graph to export"}, 1},
    // The package "distill" calls ::distill::coated: its module ::distill would import itself.
    {"qlm-pkg-export", "distill.qlm", nullptr,
     {"[ERROR][MDL Exporter]Cannot export the module '::distill': its materials use the module '::distill' of the same name, "
      "which it would import as itself"}, 1},
    {"qlm-pkg-export", "rootless.qlm", nullptr,
     {"[ERROR][MDL Exporter]QLM Package 'rootless' holds no MDL graph with a material at its root"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "qlm_instance",
     {"[ERROR][MDLE Exporter]MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered result: "
      "the cook failed: Cannot find outputs to cook",
      "[ERROR][App]Export failed"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "texture_constant",
     {"[ERROR][App]MDL Graph 'texture_constant': node 1 refers to the texture './maps/albedo.png', which does not resolve"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "texture_call",
     {"[ERROR][MDLE Exporter]MDL Graph 'texture_call': node 1 refers to the texture './maps/albedo.png', which does not resolve"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "texture_operand",
     {"[ERROR][App]MDL Graph 'texture_operand': node 1 refers to the texture './maps/rough.png', which does not resolve"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "link_cycle", {"[ERROR][MDLE Exporter]MDL Graph 'link_cycle': node 1 closes a cycle"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "loop/ping", {"[ERROR][App]MDL Graph 'loop/pong': node 1 closes a cycle"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "unknown_definition",
     {"[ERROR][MDLE Exporter]MDL Graph 'unknown_definition': node 1 (ghost) uses the MDL definition 'mdl::studio::no_such_function(color)': the module 'mdl::studio' has no definition 'no_such_function'"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "empty_node", {"[ERROR][App]MDL Graph 'empty_node': node 1 cannot be evaluated"}, 1},
    // MDL allows no material parameter of a distribution function type.
    {"qlm-graph-export-mdle", "failures.qlm", "df_parameter",
     {"[ERROR][INTEGRATION]The parameter 'scat' of material 'df_parameter' would be of type bsdf, which a material parameter cannot have.",
      "[ERROR][App]Export failed"}, 1},
    // A varying value in a uniform slot: the compiler names the generated module, the
    // exporter the graph, the node and the parameter.
    {"qlm-graph-export-mdle", "failures.qlm", "varying_uniform",
     {"[ERROR][MDLE Exporter]MDL Graph 'varying_uniform': node 2 (blend) carries a varying value into the uniform parameter "
      "'roughness' of node 99 (mdl::studio::plastic)",
      "[WARNING][MDLE Exporter]Export Failed", "[ERROR][App]Export failed"}, 1},
    // Two exposed constants of one name would be one parameter of the material, losing one
    // value.
    {"qlm-graph-export-mdle", "failures.qlm", "same_name",
     {"[ERROR][MDLE Exporter]MDL Graph 'same_name': node 1 is an exposed parameter named 'tint', as node 2 is: the material "
      "would have one parameter for both",
      "[ERROR][App]Export failed"}, 1},
    // A function whose body reads the shading state has a varying result, whatever its
    // arguments: the compiler refuses it in a uniform slot (naming the generated module), and
    // the exporter names the graph with the compiler's reason.
    {"qlm-graph-export-mdle", "failures.qlm", "varying_body",
     {"[ERROR][MDLE Exporter]MDL Graph 'varying_body': its material does not compile: varying argument for uniform parameter "
      "'roughness' of 'plastic'",
      "[WARNING][MDLE Exporter]Export Failed", "[ERROR][App]Export failed"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "varying_body",
     {"[ERROR][SDK/COMPILER/CORE]::varying_body_preset(8,31): varying default for uniform parameter 'roughness'",
      "[ERROR][App]Export failed: the module 'mdl::varying_body_preset' of the presets was not created"}, 1},
    // The first graph that cannot be written stops the whole package before anything is
    // written: qlm_instance, whose QLM graph does not cook, comes before the unresolved texture
    // of texture_constant.
    {"qlm-pkg-export", "failures.qlm", nullptr,
     {"[ERROR][MDL Exporter]MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered "
      "result: the cook failed: Cannot find outputs to cook",
      "[ERROR][MDL Exporter]Export failed to '<out>/failures.mdl'"}, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(MDLExport, MDLExportRefusal, ::testing::ValuesIn(exportRefusals),
                         [](const ::testing::TestParamInfo<ExportRefusal>& info) {
                             std::string name = std::to_string(info.index) + "_" + info.param.action;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// One hostile identifier: as written in the package text, and as it reads.
struct Hostile
{
    QString xml;
    QString text;
};

// Package identifiers, graph identifiers and package file names may hold anything; the files
// named after them lie directly in the output folder, named with letters, digits and "_".
TEST_F(MDLExport, hostileIdentifiersNameFilesInsideTheOutputFolder)
{
    QFile source(sandbox.path(exportFixtures + "/3-tone set.qlm"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    const QString absolute = sandbox.path(QStringLiteral("abs"));
    const std::vector<Hostile> identifiers{{"../x", "../x"},
                                           {"../../x", "../../x"},
                                           {absolute, absolute},
                                           {"a/b", "a/b"},
                                           {"..", ".."},
                                           {"", ""},
                                           {QString(300, QLatin1Char('w')), QString(300, QLatin1Char('w'))},
                                           {"tab&#9;new&#10;line", "tab\tnew\nline"},
                                           {"shader", "shader"}};
    const QRegularExpression fileName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*\\.(mdle|mdl)$"));
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        const Hostile& hostile = identifiers[i];
        SCOPED_TRACE(hostile.text.toStdString());
        const QString folder = QStringLiteral("case%1").arg(i);
        const auto writePackage = [&](const QString& name, const QString& packageId, const QString& graphId) {
            QString package = text;
            package.replace(QStringLiteral("<identifier v=\"3-tone set\"/>"), "<identifier v=\"" + packageId + "\"/>");
            package.replace(QStringLiteral("<identifier v=\"tone\"/>"), "<identifier v=\"" + graphId + "\"/>");
            QFile file(sandbox.path(folder + QLatin1Char('/') + name));
            QDir().mkpath(QFileInfo(file).absolutePath());
            return file.open(QIODevice::WriteOnly) && file.write(package.toUtf8()) > 0;
        };
        ASSERT_TRUE(writePackage(QStringLiteral("pkg.qlm"), hostile.xml, QStringLiteral("tone")));
        ASSERT_TRUE(writePackage(QStringLiteral("hosted.qlm"), QStringLiteral("graph"), hostile.xml));
        const QString out = sandbox.path(folder + QStringLiteral("/out"));
        const QStringList common{QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--od"), out};
        ASSERT_TRUE(QDir().mkpath(out));
        const RunResult mdle = sandbox.run(QStringList{"qlm-graph-export-mdle", folder + "/pkg.qlm", "--qlm-graph-url", "tone"} + common);
        EXPECT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
        const RunResult preset = sandbox.run(QStringList{"qlm-graph-export-preset", folder + "/hosted.qlm", "--qlm-graph-url", hostile.text} + common);
        const RunResult module = sandbox.run(QStringList{"qlm-pkg-export", folder + "/hosted.qlm"} + common);
        EXPECT_EQ(module.exitCode, 0) << module.out.toStdString();

        // Everything written lies directly in the output folder.
        QStringList written;
        QDirIterator it(sandbox.path(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(sandbox.path(folder)).relativeFilePath(it.next());
            if (relative != QLatin1String("pkg.qlm") && relative != QLatin1String("hosted.qlm") && relative != QLatin1String("out"))
                written.append(relative);
        }
        for (const QString& file : written) {
            EXPECT_TRUE(file.startsWith(QLatin1String("out/")) && file.count(QLatin1Char('/')) == 1) << file.toStdString();
            EXPECT_TRUE(fileName.match(file.mid(4)).hasMatch()) << file.toStdString();
        }
        // The MDLE and the package module; the preset when its graph could be named.
        EXPECT_EQ(written.size(), preset.exitCode == 0 ? 3 : 2) << written.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(absolute + QStringLiteral("_tone.mdle")));
    }
    // A graph named by a reserved word exports like any other invalid name: as an identifier.
    QFile shader(sandbox.path(QStringLiteral("case8/out/hosted.mdl")));
    ASSERT_TRUE(shader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shader.readAll().contains("export material material_shader(")) << "case8";
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("case8/out/shader_preset.mdl"))));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("x_tone.mdle"))));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("case0/x_tone.mdle"))));

    // A package file named "..qlm" has no base name: its module is "module_unnamed.mdl" in the
    // folder, never "<parent>/<folder>.mdl".
    for (const char* name : {"..qlm", "...qlm"}) {
        const QString folder = QStringLiteral("dots/%1").arg(std::strlen(name));
        ASSERT_TRUE(QDir().mkpath(sandbox.path(folder + QStringLiteral("/out"))));
        ASSERT_TRUE(QFile::copy(sandbox.path(exportFixtures + "/3-tone set.qlm"), sandbox.path(folder + QLatin1Char('/') + QLatin1String(name))));
        const RunResult module = sandbox.run({"qlm-pkg-export", folder + QLatin1Char('/') + QLatin1String(name), "--mdl-root-dir",
                                              mdlRoot, "--od", sandbox.path(folder + QStringLiteral("/out"))});
        EXPECT_EQ(module.exitCode, 0) << module.out.toStdString();
        EXPECT_EQ(QDir(sandbox.path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QString::fromLatin1(name), QStringLiteral("out")}));
        EXPECT_EQ(QDir(sandbox.path(folder + QStringLiteral("/out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("module_unnamed.mdl")});
    }
}

TEST_F(MDLExport, anUnwritableOutputFailsWithoutWritingElsewhere)
{
    // A file stands where the output folder should be: the run stops before any work, naming
    // the system's reason.
    sandbox.makeFile(QStringLiteral("blocked"));
    const RunResult blocked = exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("blocked"));
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(containsInOrder(blocked.lines(), {QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                                  "[ERROR][App]'" + sandbox.path("blocked") + "': Not a directory"}))
        << blocked.out.toStdString();

    // An output folder that cannot be made: a file stands where its parent should be.
    sandbox.makeFile(QStringLiteral("plain"));
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
        const RunResult failed = exportGraph(action, QStringLiteral("3-tone set.qlm"), QStringLiteral("tone"), sandbox.path("plain/out"));
        EXPECT_EQ(failed.exitCode, 1) << action << failed.out.toStdString();
        EXPECT_TRUE(failed.lines().contains("[ERROR][App]'" + sandbox.path("plain/out") + "': Not a directory"))
            << action << failed.out.toStdString();
    }
    EXPECT_EQ(sandboxEntries(), (QStringList{"blocked", "plain"}));
}

// A run writes its files into ".vornik-stage-<pid>_<random>" in the output folder: it removes
// the stages that runs killed before it left there (known by the marker in them), and leaves
// that of a run still going and a folder of the user's named like a stage.
TEST_F(MDLExport, aSaveRemovesTheWorkFoldersOfDeadSavesOnly)
{
    // No process has an id above the kernel's largest.
    const QString live = QStringLiteral("out/.vornik-stage-%1_Ab3dEf").arg(QCoreApplication::applicationPid());
    sandbox.makeStage(QStringLiteral("out/.vornik-stage-99999999_Ab3dEf"), {QStringLiteral("module_3_tone_set.mdl")});
    sandbox.makeStage(QStringLiteral("out/.vornik-stage-99999999_0"), {QStringLiteral(".temp_99999999_0/x.png")});
    sandbox.makeLiveStage(live, {QStringLiteral("x.png")});
    const QString user = QStringLiteral("out/.vornik-stage-99999999_user");
    sandbox.makeFile(user + QStringLiteral("/x.png"));
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("out"));
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QString marker = QStringLiteral("/.vornik-stage-marker");
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", live, live + marker, live + "/x.png", user, user + "/x.png",
                                             "out/module_3_tone_set.mdl"}));
}

// A killed MDLE export may leave its stage with the unfinished file in the output folder and
// its folder of bundled resources in TMPDIR: an export removes those of exports that no longer
// run, and leaves those of one still running.
TEST_F(MDLExport, anMdleExportRemovesTheLeftoversOfDeadExportsOnly)
{
    // No process has an id above the kernel's largest.
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList live{"out/.vornik-stage-" + self, "tmp/mdlrt_mdle_" + self + "_Ab3dEf/x.png"};
    for (const QString& planted :
         QStringList{QStringLiteral("tmp/mdlrt_mdle_99999999_Ab3dEf/x.png")} + live)
        sandbox.makeFile(planted);
    sandbox.makeStage(QStringLiteral("out/.vornik-stage-99999999_Ab3dEf12"),
                      {QStringLiteral(".materials_plastic_basic.mdle.part99999999_Ab3dEf12")});
    const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"), QStringLiteral("plastic_basic"),
                                         sandbox.path("out"));
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", live[0], "out/materials_plastic_basic.mdle", live[1].section('/', 0, 1),
                                             live[1]}));
}

// Whatever the action, a run removes at its start the folders of bundled resources that MDLE
// exports no longer running left in TMPDIR (a killed export once left them to the next MDLE
// export alone), and leaves that of one still running: a description, a package export, and a
// distillation that fails for want of its graph.
TEST_F(MDLExport, everyRunRemovesTheResourceFoldersOfDeadExportsOnly)
{
    const QString live = "tmp/mdlrt_mdle_" + QString::number(QCoreApplication::applicationPid()) + "_Ab3dEf/x.png";
    const QString dead = QStringLiteral("tmp/mdlrt_mdle_99999999_Ab3dEf/x.png");
    const QStringList runs[] = {
        {QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"),
         sandbox.path(exportFixtures + QStringLiteral("/mdl")), QStringLiteral("--module-path"),
         QStringLiteral("::distill"), QStringLiteral("--od"), sandbox.path("info")},
        {QStringLiteral("qlm-pkg-export"), sandbox.path(exportFixtures + QStringLiteral("/3-tone set.qlm")),
         QStringLiteral("--od"), sandbox.path("out")},
        {QStringLiteral("qlm-graph-distill"), sandbox.path(exportFixtures + QStringLiteral("/distill.qlm")),
         QStringLiteral("--mdl-root-dir"), sandbox.path(exportFixtures + QStringLiteral("/mdl")),
         QStringLiteral("--qlm-graph-url"), QStringLiteral("missing"), QStringLiteral("--od"), sandbox.path("maps")},
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.first().toStdString());
        sandbox.makeFile(dead);
        sandbox.makeFile(live);
        (void)sandbox.run(arguments); // the distillation fails; the others succeed
        EXPECT_FALSE(QFileInfo::exists(sandbox.path(dead).section(u'/', 0, -2)));
        EXPECT_TRUE(QFileInfo::exists(sandbox.path(live)));
    }
}

// The preset action writes into an output folder that does not exist yet: the module saver
// makes it with its missing parents, as the README says.
TEST_F(MDLExport, presetCreatesAMissingOutputFolder)
{
    const QString out = sandbox.path("not/yet/there");
    const RunResult result = exportGraph("qlm-graph-export-preset", QStringLiteral("materials.qlm"), QStringLiteral("plastic_basic"), out);
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/plastic_basic_preset.mdl")).isFile());
}

} // namespace

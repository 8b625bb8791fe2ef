// The three exporting actions on the packages of tests/data/mdl_export: what they write is
// read back with module-info, field by field; every refusal has its line and exit code, and
// nothing lands outside the output folder.

#include "VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VornikTest::containsInOrder;
using VornikTest::jsonAt;
using VornikTest::readJson;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Runs the exporting actions on packages copied into a sandbox and checks the exit code, the log
// and the files they leave. MDLExport supplies the shared path: exportGraph runs an action, unzip
// opens an MDLE where one was written, describe turns the module into JSON through module-info,
// and material with expectFields compares single values. sandboxEntries then lists what the
// sandbox holds, so stray files show up. The refusals are a table run through one parameterized
// test, which expects an output folder that stays empty.
const QString fixtures = QStringLiteral("mdl_export");

// One expected text of a module description: a path below the material, and its value.
struct Field
{
    // Steps are separated by slashes, and a number picks an array entry: "parameters/0/name" is
    // the name of the first parameter.
    const char* path;
    // Always given as text, numbers included, so "0.25" has to match the description's spelling
    // and not just its value.
    const char* value;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own sandbox
// and sees no output of another.
class MDLExport : public ::testing::Test
{
protected:
    // Copies the packages first, so that the exports work on the copy and mdlRoot points into it.
    void SetUp() override
    {
        sandbox.copyData(fixtures);
        mdlRoot = sandbox.path(fixtures + QStringLiteral("/mdl"));
    }

    // Runs one exporting action and returns its result unchecked, since the callers expect success
    // as well as failure. The sandbox's copy of the MDL folder is passed as MDL root each time.
    RunResult exportGraph(const char* action, const QString& package, const QString& graph, const QString& out) const
    {
        QStringList arguments{QString::fromLatin1(action), fixtures + QLatin1Char('/') + package, QStringLiteral("--mdl-root-dir"),
                              mdlRoot, QStringLiteral("--od"), out};
        // A null string leaves the option out, which is how callers export a whole package. An
        // empty but non-null string would still pass the option, with an empty value.
        if (!graph.isNull())
            arguments << QStringLiteral("--qlm-graph-url") << graph;
        return sandbox.run(arguments);
    }

    // The description of the module as module-info writes it, over the given MDL roots.
    QJsonObject describe(const QStringList& roots, const QString& module) const
    {
        QStringList arguments{QStringLiteral("module-info")};
        // The option is repeated once per root, in the order given. Passing just the folder of an
        // unpacked MDLE thus shows that its module loads without the fixtures' MDL folder.
        for (const QString& root : roots)
            arguments << QStringLiteral("--mdl-root-dir") << root;
        arguments << QStringLiteral("--module-path") << module << QStringLiteral("--od") << sandbox.path("info");
        const RunResult info = sandbox.run(arguments);
        // An EXPECT, because an ASSERT returns without a value and so cannot be used in a function
        // that returns one.
        EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
        QString file = module;
        // The description's file name follows from the module name: "::main" becomes "__main",
        // which gives info/mdl__main.json.
        file.replace(QStringLiteral("::"), QStringLiteral("__"));
        return readJson(sandbox.path(QStringLiteral("info/mdl") + file + QStringLiteral(".json")));
    }

    // The material of that database name among the module's materials.
    static QJsonObject material(const QJsonObject& module, const QString& name)
    {
        // The full database name is compared, so callers write "mdl::main::main", module and
        // material both.
        for (const QJsonValue& entry : module.value(QStringLiteral("materials")).toArray())
            if (entry.toObject().value(QStringLiteral("mdl_path")).toString() == name)
                return entry.toObject();
        // An empty object stands for "not found": expectFields fails on it, and the test of a
        // package module uses it to show that a graph was left out.
        return {};
    }

    // Checks just the fields listed. A further parameter or annotation goes unnoticed here, so
    // tests that care about the number compare the array size themselves.
    static void expectFields(const QJsonObject& object, const std::vector<Field>& fields)
    {
        // Stops at a missing material with one failure instead of one for each field.
        ASSERT_FALSE(object.isEmpty());
        for (const Field& field : fields)
            EXPECT_EQ(jsonAt(object, QLatin1String(field.path)), QString::fromUtf8(field.value)) << field.path;
    }

    // Every file and folder below the sandbox's root, hidden ones included, but the copied
    // fixtures, the descriptions, the program's settings and the empty standard folders.
    QStringList sandboxEntries() const
    {
        // Matched against the first part of the path, so these folders are skipped with everything
        // below them.
        static const QStringList own{fixtures, QStringLiteral("info"), QStringLiteral("config"), QStringLiteral("home")};
        // Matched against the whole relative path, so just the folder itself is skipped: "cache"
        // is left out, but a file "cache/x" is listed and fails the comparison.
        static const QStringList standard{QStringLiteral("cache"), QStringLiteral("data"), QStringLiteral("runtime"),
                                          QStringLiteral("state"), QStringLiteral("tmp")};
        QStringList entries;
        // Hidden entries are included so that a leftover such as ".temp" is seen.
        QDirIterator it(sandbox.path(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // next() moves the iterator on, and fileInfo() below then describes that same entry.
            const QString relative = QDir(sandbox.path(QString())).relativeFilePath(it.next());
            const QString top = relative.section(QLatin1Char('/'), 0, 0);
            // The isDir() test means that a plain file named like a standard folder is still
            // listed.
            if (!own.contains(top) && !(standard.contains(relative) && it.fileInfo().isDir()))
                entries.append(relative);
        }
        // QDirIterator promises no order. After sorting, the result can be compared with a literal
        // list, which has to be in sorted order too.
        entries.sort();
        return entries;
    }

    // Holds the copied packages and whatever a test writes. Paths given to path() are relative to
    // its root.
    VornikSandbox sandbox;
    // The MDL folder inside the copied fixtures, set by SetUp. Tests hand it to describe as well
    // when the module was not exported as an MDLE.
    QString mdlRoot;
};

// Unpacks every member of the ZIP file into the folder; false when it cannot be read.
bool unzip(const QString& file, const QString& folder)
{
    int error = 0;
    // Opened read-only, so closing the archive later cannot alter the exported file that is being
    // checked.
    zip_t* archive = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    bool ok = true;
    // The first failure clears ok and ends the loop, so the later members are not unpacked.
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, i, 0));
        zip_file_t* member = zip_fopen_index(archive, i, 0);
        QFile out(QDir(folder).filePath(name));
        // The order matters: the member must be open, then its parent folder is made, and only
        // then can the file be created in it. This also makes the target folder itself, which
        // callers do not create beforehand.
        ok = member && QDir().mkpath(QFileInfo(out).absolutePath()) && out.open(QIODevice::WriteOnly);
        char buffer[4096];
        zip_int64_t read = 0;
        // Copies in pieces of at most 4096 bytes: a member of 10000 bytes needs at least three
        // reads before the 0 that ends the loop. A write that stores fewer bytes than were read
        // clears ok.
        while (ok && (read = zip_fread(member, buffer, sizeof buffer)) > 0)
            ok = out.write(buffer, read) == read;
        // Also reached when making the folder or the output file failed, so an opened member is
        // closed on that path too.
        if (member)
            zip_fclose(member);
    }
    // Runs after success and failure alike; the one earlier return is the one where no archive was
    // opened.
    zip_close(archive);
    return ok;
}

// Follows one MDLE all the way: the log line, the ZIP members, the parameters of its material and
// the list of files written.
TEST_F(MDLExport, mdleHoldsTheGraphAsMainWithOneParameterPerExposedName)
{
    // Neither "out" nor "out/new" exists yet, so the export has to make both folders.
    const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"),
                                         QStringLiteral("plastic_basic"), sandbox.path("out/new"));
    // The name joins package and graph: materials.qlm and plastic_basic give
    // materials_plastic_basic.mdle.
    const QString file = sandbox.path("out/new/materials_plastic_basic.mdle");
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(result.lines().contains("[INFO][MDLE Exporter]Successfully exported 'plastic_basic' to " + file))
        << result.out.toStdString();
    // ASSERT, because every later check reads the unpacked files.
    ASSERT_TRUE(unzip(file, sandbox.path("unpacked")));
    ASSERT_TRUE(QFileInfo::exists(sandbox.path("unpacked/main.mdl")));

    // Breadth first from the root: roughness and coats feed it directly, tint through a dot.
    // A constant without stored modifier (coats) is uniform; no parameter has annotations.
    const QJsonObject main = material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main");
    // The index in each path makes this a check of the parameter order as well as of the values.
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
                        {"parameters/2/default_value", "0.900000;0.200000;0.100000"}});
    const QJsonArray parameters = main.value(QStringLiteral("parameters")).toArray();
    // expectFields would pass with a fourth parameter present, so the number is checked here.
    EXPECT_EQ(parameters.size(), 3);
    for (const QJsonValue& parameter : parameters)
        EXPECT_TRUE(parameter.toObject().value(QStringLiteral("annotations")).toArray().isEmpty());
    // The "unpacked" entries come from this test's own unzip call, so they also show that the MDLE
    // has exactly two members, digests.md5 and main.mdl.
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/new", "out/new/materials_plastic_basic.mdle", "unpacked",
                                             "unpacked/digests.md5", "unpacked/main.mdl"}));
}

// The file is described with its own folder as the single root, so the copied function has to be
// complete inside it for module-info to succeed.
TEST_F(MDLExport, mdleCopiesAFunctionOfADeferredSizeArray)
{
    // average(float[<N>]) is copied into the file with its body, which reads the size N.
    const RunResult result = exportGraph("qlm-graph-export-mdle", QStringLiteral("materials.qlm"),
                                         QStringLiteral("shared_weight"), sandbox.path("out"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    ASSERT_TRUE(unzip(sandbox.path("out/materials_shared_weight.mdle"), sandbox.path("unpacked")));
    const QJsonObject main = material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main");
    // Names and order are enough here; what matters is that the module with the copied function
    // can be loaded and described.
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
    ASSERT_TRUE(unzip(sandbox.path("out/materials_instanced.mdle"), sandbox.path("unpacked")));
    // The module text itself is read, because the fields checked through module-info show a
    // parameter's default but not the place where it is bound.
    QFile main(sandbox.path("unpacked/main.mdl"));
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(main.readAll());
    // The gain may be written as 2, 2.0 or 2.0f, but the call must pass "outer" as c. A literal
    // colour in its place would mean that the link was lost.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("tint_scale\\(c: outer, k: 2(\\.0f?)?\\)")).match(text).hasMatch())
        << text.toStdString();
    expectFields(material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main"),
                 {{"parameters/0/name", "outer"}, {"parameters/0/default_value", "0.700000;0.100000;0.100000"}});

    // A referenced constant that feeds two inputs binds both, in the MDLE and in the module.
    const RunResult twice = exportGraph("qlm-graph-export-mdle", QStringLiteral("instanced_twice.qlm"), QStringLiteral("twice"),
                                        sandbox.path("twice"));
    ASSERT_EQ(twice.exitCode, 0) << twice.out.toStdString();
    ASSERT_TRUE(unzip(sandbox.path("twice/instanced_twice_twice.mdle"), sandbox.path("twice/unpacked")));
    QFile twiceMain(sandbox.path("twice/unpacked/main.mdl"));
    ASSERT_TRUE(twiceMain.open(QIODevice::ReadOnly));
    // The text stops after the second argument, so whatever follows it in the call is left open.
    EXPECT_TRUE(twiceMain.readAll().contains("mix_weight(a: outer_w, b: outer_w")) << twice.out.toStdString();
    // The null graph makes this an export of the whole package, whose module must bind the
    // constant in the same way as the MDLE.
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
    // The text without its log prefix, because the two exports below write it under different
    // tags: MDLE Exporter and MDL Exporter.
    const QString warning = QStringLiteral("MDL Graph 'plaster': node 3 is disabled, which an MDL graph does not know: it "
                                           "still feeds the input 'scattering' of node 4 and is written as it is");
    const RunResult mdle = exportGraph("qlm-graph-export-mdle", QStringLiteral("disabled.qlm"), QStringLiteral("plaster"),
                                       sandbox.path("out"));
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    // Filtering by tag and comparing with a list of one catches a repeated warning as well as any
    // other warning from this exporter.
    EXPECT_EQ(mdle.lines().filter(QStringLiteral("[WARNING][MDLE Exporter]")), QStringList{"[WARNING][MDLE Exporter]" + warning})
        << mdle.out.toStdString();
    ASSERT_TRUE(unzip(sandbox.path("out/disabled_plaster.mdle"), sandbox.path("unpacked")));
    // Both exposed inputs are still there, so the part of the graph behind the disabled node was
    // not dropped.
    expectFields(material(describe({sandbox.path("unpacked")}, QStringLiteral("::main")), "mdl::main::main"),
                 {{"parameters/0/name", "tint"}, {"parameters/1/name", "roughness"}});

    const RunResult package = exportGraph("qlm-pkg-export", QStringLiteral("disabled.qlm"), QString(), sandbox.path("pkg"));
    ASSERT_EQ(package.exitCode, 0) << package.out.toStdString();
    // Again exactly one: the package export must not add a second warning for the same node.
    EXPECT_EQ(package.lines().filter(QStringLiteral("[WARNING][MDL Exporter]")), QStringList{"[WARNING][MDL Exporter]" + warning})
        << package.out.toStdString();
}

// Exports two graphs into one folder and describes each file as a module of its own. The module
// and its material share one name, the graph's name followed by "_preset".
TEST_F(MDLExport, presetIsOneMaterialNamedLikeItsModule)
{
    ASSERT_TRUE(QDir().mkpath(sandbox.path("out")));
    for (const char* graph : {"plastic_basic", "constructed"}) {
        const RunResult result = exportGraph("qlm-graph-export-preset", QStringLiteral("materials.qlm"),
                                             QString::fromLatin1(graph), sandbox.path("out"));
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    }
    // The presets are described with mdlRoot as a second root, unlike the MDLEs, which are
    // described from their unpacked folder alone.
    const QStringList roots{sandbox.path("out"), mdlRoot};
    const QJsonObject plastic = describe(roots, QStringLiteral("::plastic_basic_preset"));
    EXPECT_EQ(plastic.value(QStringLiteral("materials")).toArray().size(), 1);
    // The parameters differ from the MDLE of the same graph: tint comes first here, and weight is
    // listed although the MDLE does not expose it. The values set in the graph appear as defaults.
    expectFields(material(plastic, "mdl::plastic_basic_preset::plastic_basic_preset"),
                 {{"parameters/0/name", "tint"},
                  {"parameters/0/default_value", "0.900000;0.200000;0.100000"},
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
    // For this graph the single parameter checked is the material itself, passed to the wrapper as
    // materialRoot.
    expectFields(material(constructed, "mdl::constructed_preset::constructed_preset"),
                 {{"parameters/0/name", "materialRoot"}, {"parameters/0/type_mdl_path", "mdl::material"}});
    // Two files and no more, so neither export left a helper file or work folder behind.
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/constructed_preset.mdl", "out/plastic_basic_preset.mdl"}));
}

// The package name is no valid MDL identifier: it starts with a digit and holds a hyphen and a
// space. "3-tone set" becomes module_3_tone_set, with a prefix in front and underscores for the
// other characters.
TEST_F(MDLExport, packageModuleIsNamedAfterTheFileAndFreeOfOurOwnModules)
{
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("out/deep"));
    const QString module = sandbox.path("out/deep/module_3_tone_set.mdl");
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    // The log gives the package's canonical path, with symbolic links resolved, so the expected
    // text is built the same way. The start of the export has to be logged before its success.
    EXPECT_TRUE(containsInOrder(result.lines(), {"[INFO][App]Exporting QLM Package '" + QFileInfo(sandbox.path(fixtures + "/3-tone set.qlm")).canonicalFilePath() + "'...",
                                                 "[INFO][MDL Exporter]Export succeed to '" + module + "'"}))
        << result.out.toStdString();
    QFile text(module);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // Searched in the raw text, so the word may not appear in an import, a call or a comment
    // either.
    EXPECT_FALSE(text.readAll().contains("zelk"));
    expectFields(material(describe({sandbox.path("out/deep"), mdlRoot}, QStringLiteral("::module_3_tone_set")),
                          "mdl::module_3_tone_set::tone"),
                 {{"parameters/0/name", "tint"},
                  {"parameters/0/type_mdl_path", "mdl::color"},
                  {"parameters/0/type_modifier", "auto"},
                  {"parameters/0/default_value", "0.300000;0.600000;0.900000"}});
    // Neither the folders made on the way nor the saver's work leave anything but the module.
    EXPECT_EQ(sandboxEntries(), (QStringList{"out", "out/deep", "out/deep/module_3_tone_set.mdl"}));
}

// Checks one module that holds many graphs: first its text, for the bindings inside calls, then
// its description, for names, order and annotations.
TEST_F(MDLExport, packageModuleHoldsEveryRootedGraphWithAnnotationsAndUiOrder)
{
    const RunResult result = exportGraph("qlm-pkg-export", QStringLiteral("materials.qlm"), QString(), sandbox.path("out"));
    // ASSERT, since the module text and its description are both read from this export's output.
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
    // Graphs in folders are flattened into one name, as in library_coloured_matte for
    // library/coloured_matte, because the materials all share one module.
    for (const char* name : {"mdl::materials::library_coloured_matte", "mdl::materials::finishes_lacquer_glossy",
                             "mdl::materials::my_plastic", "mdl::materials::wood_grain", "mdl::materials::material_3coat",
                             "mdl::materials::constructed"})
        EXPECT_FALSE(material(module, QString::fromLatin1(name)).isEmpty()) << name;
    // A graph without a root is left out of a package export without failing it, whereas exporting
    // it alone is an error (see the refusals below).
    EXPECT_TRUE(material(module, "mdl::materials::no_root").isEmpty());
    // The instance's exposed constant binds the instance's own copy of the referenced graph.
    expectFields(material(module, "mdl::materials::instanced"), {{"parameters/0/name", "outer"}});
}

// Uses the package under examples rather than a test fixture, so a change to that example can fail
// this test.
TEST_F(MDLExport, theExamplePackageOfTheReadmeExports)
{
    // The path climbs two folders up from the test data, so it depends on where the data folder
    // lies in the source tree.
    const QString example = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/plaster.qlm"));
    // The export reads a copy in the sandbox, which leaves the example in the source tree
    // untouched.
    ASSERT_TRUE(QFile::copy(example, sandbox.path("plaster.qlm")));
    // Called without exportGraph, and so without --mdl-root-dir: the example has to export with no
    // further MDL folder.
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

// One row of the refusal table: the command to run, the log lines it must give and its exit code.
struct Refusal
{
    const char* action;
    const char* package;
    const char* graph; // null: the option is left out
    // Expected in this order. "<out>" stands for the output folder, whose path is known only once
    // the sandbox exists.
    std::vector<const char*> lines;
    // Not always 1: a graph that is not found, and a preset whose root is missing or unusable, are
    // logged as errors but exit with 0.
    int exitCode;
};

// GoogleTest finds this by argument type and uses it to describe a failing row. The null check is
// needed because streaming a null char pointer is undefined.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.action << " " << refusal.package << " " << (refusal.graph ? refusal.graph : "<none>");
}

// Adds the parameter through WithParamInterface, since MDLExport already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class MDLExportRefusal : public MDLExport, public ::testing::WithParamInterface<Refusal>
{
};

// Runs one row. The log, the exit code and the untouched folder are checked separately, so one
// failure does not hide the others.
TEST_P(MDLExportRefusal, logsItsLinesAndWritesNothing)
{
    const Refusal& refusal = GetParam();
    // Made beforehand, so the list expected at the end is the same whether or not an export gets
    // far enough to create its folder.
    ASSERT_TRUE(QDir().mkpath(sandbox.path("out")));
    // A null graph becomes a null QString, which makes exportGraph leave the option out.
    const RunResult result = exportGraph(refusal.action, QString::fromLatin1(refusal.package),
                                         refusal.graph ? QString::fromUtf8(refusal.graph) : QString(), sandbox.path("out"));
    QStringList expected;
    for (const char* line : refusal.lines)
        expected.append(QString::fromUtf8(line).replace(QStringLiteral("<out>"), sandbox.path("out")));
    EXPECT_TRUE(containsInOrder(result.lines(), expected)) << result.out.toStdString();
    EXPECT_EQ(result.exitCode, refusal.exitCode);
    // The empty folder made above is all that may remain, hidden files included.
    EXPECT_EQ(sandboxEntries(), QStringList{"out"});
}

// The graph named in a message can differ from the one asked for: exporting loop/ping reports
// loop/pong, where the cycle is closed. The same missing root also ends differently by action: the
// preset export exits with 0, the MDLE export with 1.
const Refusal refusals[] = {
    {"qlm-graph-export-mdle", "materials.qlm", nullptr, {"[ERROR][App]Fail to find MDL Graph from relative path ''"}, 0},
    {"qlm-graph-export-preset", "materials.qlm", "library/nothing", {"[ERROR][App]Fail to find MDL Graph from relative path 'library/nothing'"}, 0},
    {"qlm-graph-export-preset", "failures.qlm", "no_root", {"[ERROR][App]No root node defined in MDL Graph 'no_root'"}, 0},
    {"qlm-graph-export-preset", "failures.qlm", "constant_root",
     {"[ERROR][App]Fail to get MDL definition instance from root node of MDL Graph 'constant_root'"}, 0},
    {"qlm-graph-export-mdle", "failures.qlm", "no_root",
     {"[ERROR][MDLE Exporter]Failed to export 'no_root' to <out>/failures_no_root.mdle : missing root node", "[ERROR][App]Export failed"}, 1},
    {"qlm-pkg-export", "no_mdl.qlm", nullptr, {"[ERROR][MDL Exporter]QLM Package 'no_mdl' holds no MDL graph to export"}, 1},
    {"qlm-graph-export-mdle", "failures.qlm", "qlm_instance",
     {"[ERROR][MDLE Exporter]MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered result: "
      "the graph could not be cooked or linked",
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
     {"[ERROR][MDLE Exporter]MDL Graph 'unknown_definition': node 1 (ghost) uses the MDL definition 'mdl::studio::no_such_function(color)', which is not loaded"}, 1},
    {"qlm-graph-export-preset", "failures.qlm", "empty_node", {"[ERROR][App]MDL Graph 'empty_node': node 1 cannot be evaluated"}, 1},
    // One graph that cannot be evaluated stops the whole package before anything is written:
    // the checks of every graph come before any evaluation, so the unresolved texture of
    // texture_constant is found before the instance of qlm_instance is rendered.
    {"qlm-pkg-export", "failures.qlm", nullptr, {"[ERROR][MDL Exporter]MDL Graph 'texture_constant': node 1 refers to the texture './maps/albedo.png', which does not resolve"}, 1},
};

// Turns each row into a test with a readable name instead of a bare number.
INSTANTIATE_TEST_SUITE_P(MDLExport, MDLExportRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // The index keeps names unique, since many rows share an action.
                             // GoogleTest does not accept hyphens in these names, so the first row
                             // becomes 0_qlm_graph_export_mdle.
                             std::string name = std::to_string(info.index) + "_" + info.param.action;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Blocks the output in two ways, both with an ordinary file where a folder is needed. This does
// not depend on permissions, so it also works for a user who may write everywhere.
TEST_F(MDLExport, anUnwritableOutputFailsWithoutWritingElsewhere)
{
    // A file named ".temp" beside the destination blocks the saver's work folder.
    sandbox.makeFile(QStringLiteral("blocked/.temp"));
    // The output folder itself exists and is writable here, so the failure comes from the work
    // folder and not from the destination.
    const RunResult blocked = exportGraph("qlm-pkg-export", QStringLiteral("3-tone set.qlm"), QString(), sandbox.path("blocked"));
    EXPECT_EQ(blocked.exitCode, 1);
    // Only the fixed part of the message is searched for, as the path after it varies.
    EXPECT_FALSE(blocked.lines().filter(QStringLiteral("Fail to generate temporary directory: ")).isEmpty()) << blocked.out.toStdString();
    EXPECT_TRUE(blocked.lines().contains("[ERROR][MDL Exporter]Export failed to '" + sandbox.path("blocked/module_3_tone_set.mdl") + "'"))
        << blocked.out.toStdString();

    // An output folder that cannot be made: a file stands where its parent should be.
    sandbox.makeFile(QStringLiteral("plain"));
    // Both single-graph actions must report the same closing line and exit with 1 when "plain/out"
    // cannot be made.
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
        const RunResult failed = exportGraph(action, QStringLiteral("3-tone set.qlm"), QStringLiteral("tone"), sandbox.path("plain/out"));
        EXPECT_EQ(failed.exitCode, 1) << action << failed.out.toStdString();
        EXPECT_TRUE(failed.lines().contains(QStringLiteral("[ERROR][App]Export failed"))) << action;
    }
    // Only what this test made itself is left: no module beside the blocked work folder, and
    // "plain" still without anything below it.
    EXPECT_EQ(sandboxEntries(), (QStringList{"blocked", "blocked/.temp", "plain"}));
}

} // namespace

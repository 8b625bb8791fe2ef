// Messages that name what is wrong: a failed run says which file, folder, graph, node or module
// the user gave that does not work, and why, in the user's terms rather than the runtime's.

#include "tests/e2e/support/VornikRun.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>

using VornikTest::linesWith;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// An output folder below a regular file cannot be made, whoever runs the tests: each action
// names the path and the system's reason.
TEST(UserMessages, anOutputFolderThatCannotBeMadeIsNamedWithTheReason)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    sandbox.copyData(QStringLiteral("mdl_export"));
    const QString blocker = sandbox.makeFile(QStringLiteral("blocker"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), sandbox.path(QStringLiteral("mdl_archive/wood"))}).exitCode, 0);

    const RunResult extract = sandbox.run({QStringLiteral("archive-extract"), sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")),
                                           QStringLiteral("--od"), blocker + QStringLiteral("/x")});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_TRUE(VornikTest::containsInOrder(extract.lines(), {QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                                              "[ERROR][App]'" + blocker + "/x': Not a directory"}))
        << extract.out.toStdString();

    const QStringList common{QStringLiteral("mdl_export/materials.qlm"), QStringLiteral("--mdl-root-dir"),
                             sandbox.path(QStringLiteral("mdl_export/mdl")), QStringLiteral("--qlm-graph-url"),
                             QStringLiteral("plastic_basic"), QStringLiteral("--od"), blocker + QStringLiteral("/x")};
    const RunResult mdle = sandbox.run(QStringList{QStringLiteral("qlm-graph-export-mdle")} + common);
    EXPECT_EQ(mdle.exitCode, 1);
    EXPECT_TRUE(VornikTest::containsInOrder(mdle.lines(), {QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                                           "[ERROR][App]'" + blocker + "/x': Not a directory"}))
        << mdle.out.toStdString();
    const RunResult preset = sandbox.run(QStringList{QStringLiteral("qlm-graph-export-preset")} + common);
    EXPECT_EQ(preset.exitCode, 1);
    EXPECT_TRUE(VornikTest::containsInOrder(preset.lines(), {QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                                             "[ERROR][App]'" + blocker + "/x': Not a directory"}))
        << preset.out.toStdString();
}

// A baked map that cannot be saved is named with the system's reason: under a file-size limit of
// 8 KiB the distil writes its two small maps and not the large one, and the run fails.
TEST(UserMessages, aBakedTextureThatCannotBeSavedIsNamedWithTheReason)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const QString out = sandbox.path(QStringLiteral("out"));
    const RunResult run = sandbox.run(
        {QStringLiteral("qlm-graph-distill"), QStringLiteral("mdl_export/distill.qlm"), QStringLiteral("--mdl-root-dir"),
         QStringLiteral("mdl_export/mdl"), QStringLiteral("--qlm-graph-url"), QStringLiteral("textured_graph"),
         QStringLiteral("--od"), out},
        QString(), [] {
            const struct rlimit bytes = {8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &bytes);
        });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(VornikTest::containsInOrder(
        run.lines(), {"[ERROR][App]Fail to save baked texture to '" + out + "/base_color.exr': File too large",
                      QStringLiteral("[ERROR][App]1 of 3 baked textures failed to save")}))
        << run.out.toStdString();
}

// What the runtime would say in its own terms (a made-up prototype name with a time in it,
// the names of its creation function's arguments) is said as what the graph does wrong.
TEST(UserMessages, exportFailuresNameTheGraphNodeOrModuleNotTheRuntimesInternals)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_control"));
    sandbox.copyData(QStringLiteral("mdl_export"));
    const auto exportGraph = [&sandbox](const char* action, const QString& folder, const QString& package, const QString& graph) {
        return sandbox.run({QLatin1String(action), folder + QLatin1Char('/') + package, QStringLiteral("--mdl-root-dir"),
                            sandbox.path(folder + QStringLiteral("/mdl")), QStringLiteral("--qlm-graph-url"), graph,
                            QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    };
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
        const RunResult function = exportGraph(action, QStringLiteral("mdl_control"), QStringLiteral("controls.qlm"), QStringLiteral("overloads"));
        EXPECT_EQ(function.exitCode, 1) << action;
        EXPECT_EQ(linesWith(function, "MDL Graph 'overloads': the root node 2 calls 'mdl::ctl::scale(float,float)', which returns "
                                      "no material").size(),
                  1)
            << function.out.toStdString();
        EXPECT_TRUE(linesWith(function, QStringLiteral("The prototype '")).isEmpty()) << function.out.toStdString();
    }

    const RunResult bsdfParameter =
        exportGraph("qlm-graph-export-mdle", QStringLiteral("mdl_export"), QStringLiteral("failures.qlm"), QStringLiteral("df_parameter"));
    EXPECT_EQ(bsdfParameter.exitCode, 1);
    EXPECT_EQ(linesWith(bsdfParameter, "Cannot create the module of the material(s) 'df_parameter': a material's prototype, defaults or "
                                       "annotations are refused.").size(),
              1)
        << bsdfParameter.out.toStdString();
    EXPECT_TRUE(linesWith(bsdfParameter, QStringLiteral("'transaction'")).isEmpty()) << bsdfParameter.out.toStdString();

    const RunResult varying =
        exportGraph("qlm-graph-export-preset", QStringLiteral("mdl_export"), QStringLiteral("failures.qlm"), QStringLiteral("varying_body"));
    EXPECT_EQ(varying.exitCode, 1);
    EXPECT_EQ(linesWith(varying, "Cannot create the module 'mdl::varying_body_preset': it does not compile.").size(), 1)
        << varying.out.toStdString();
    EXPECT_TRUE(linesWith(varying, QStringLiteral("'module_name'")).isEmpty()) << varying.out.toStdString();
}

// A named module that no search folder holds: the folders searched, and the option that adds one.
TEST(UserMessages, aModuleNotFoundNamesTheFoldersSearched)
{
    VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("mdl/module_info"));
    const RunResult result = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--module-path"),
                                          QStringLiteral("::info::absent"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList searched = linesWith(result, QStringLiteral("[ERROR][App]No MDL search folder holds 'info/absent.mdl' (searched: "));
    ASSERT_EQ(searched.size(), 1) << result.out.toStdString();
    EXPECT_TRUE(searched.front().contains(root)) << searched.front().toStdString();
    EXPECT_TRUE(searched.front().endsWith(QStringLiteral("): add the folder that holds it with --mdl-root-dir <folder>")));
}

// Names made into MDL identifiers follow the documented rule: each is told as information.
TEST(UserMessages, aMaterialNameMadeAnIdentifierIsInformation)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), QStringLiteral("mdl_export/materials.qlm"), QStringLiteral("--mdl-root-dir"),
                                          sandbox.path(QStringLiteral("mdl_export/mdl")), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(result.lines().count(QStringLiteral("[INFO][IRay]Fix material name from 'my plastic' to 'my_plastic'")), 1) << result.out.toStdString();
    EXPECT_TRUE(linesWith(result, QStringLiteral("[WARNING][IRay]Fix material name")).isEmpty()) << result.out.toStdString();
}

} // namespace

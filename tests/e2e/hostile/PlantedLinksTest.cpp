// Every writing action against links planted in its output folder: at the names it writes and
// at the names its temporary files and folders try first for the next process ids (the runs fix
// the random end of those names). Nothing outside the output folder changes, and what the
// action writes are regular files of its own.

#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Links for this many process ids after the last one given out: the run's own is among them
// unless more processes than that start meanwhile.
constexpr int sprayedIds = 3000;

// The end of the temporary names the runs try first, in place of random letters.
const QString plantedEnd = QStringLiteral("planted");

QString plantedName(const QString& prefix, qint64 pid)
{
    return prefix + QString::number(pid) + u'_' + plantedEnd;
}

// Sets the fixed end for the runs this test starts (they inherit the environment).
struct FixedTemporaryEnd
{
    FixedTemporaryEnd() { qputenv("VORNIK_TEST_TEMPORARY_END", plantedEnd.toUtf8()); }
    ~FixedTemporaryEnd() { qunsetenv("VORNIK_TEST_TEMPORARY_END"); }
};

struct Case
{
    const char* action;
    // Data folder copied into the sandbox, and the arguments after the action ("@" stands for
    // the sandbox's path).
    const char* data;
    QStringList arguments;
    // Files the action writes (sandbox paths), each planted as a link to the outside file.
    QStringList written;
    // Temporary-name prefixes (sandbox paths) planted as links for the coming process ids.
    QStringList temporaries;
};

int lastProcessId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

void plant(const QString& link, const QString& target)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// One run of a case in a sandbox of its own; false, checking nothing, when the run's process id
// was not among the planted ones (more processes than sprayed started meanwhile).
bool runCaseOnce(const Case& c)
{
    const VornikSandbox sandbox;
    sandbox.copyData(QString::fromLatin1(c.data));
    const QString victim = sandbox.makeFile(QStringLiteral("outside/victim"));
    {
        QFile file(victim);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    for (const QString& written : c.written)
        plant(sandbox.path(written), victim);
    const int last = lastProcessId();
    EXPECT_GT(last, 0);
    for (const QString& prefix : c.temporaries)
        for (int id = last + 1; id <= last + sprayedIds; ++id)
            plant(sandbox.path(plantedName(prefix, id)), victim);

    QStringList arguments{QString::fromLatin1(c.action)};
    for (QString argument : c.arguments)
        arguments << argument.replace(QLatin1Char('@'), sandbox.path(QString()));
    const FixedTemporaryEnd fixedEnd;
    const std::unique_ptr<QProcess> process = sandbox.start(arguments);
    EXPECT_TRUE(process->waitForStarted());
    const qint64 pid = process->processId();
    EXPECT_TRUE(process->waitForFinished(120000));
    if (pid <= last || pid > last + sprayedIds)
        return false;
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
    // The links at the run's own names stay: a running writer's names are no leftovers.
    for (const QString& prefix : c.temporaries)
        EXPECT_TRUE(QFileInfo(sandbox.path(plantedName(prefix, pid))).isSymLink()) << prefix.toStdString();
    EXPECT_EQ(fileBytes(victim), "precious");
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"victim"});
    for (const QString& written : c.written) {
        const QFileInfo output(sandbox.path(written));
        EXPECT_FALSE(output.isSymLink()) << written.toStdString();
        EXPECT_TRUE(output.isFile() && output.size() > 0) << written.toStdString();
    }
    return true;
}

void runCase(const Case& c)
{
    SCOPED_TRACE(c.action);
    for (int attempt = 0; attempt < 3; ++attempt)
        if (runCaseOnce(c))
            return;
    ADD_FAILURE() << "no run got a process id among the planted ones";
}

TEST(PlantedLinks, distillMapsAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-distill", "mdl_export",
             {"mdl_export/distill.qlm", "--mdl-root-dir", "@/mdl_export/mdl", "--qlm-graph-url", "textured_graph",
              "--od", "od"},
             {"od/base_color.exr"},
             {"od/base_color.exr.tmp-", "od/roughness.exr.tmp-"}});
}

TEST(PlantedLinks, mdleFilesAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-export-mdle", "e2e/qlm_instances",
             {"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "@/e2e/qlm_instances/mdl", "--qlm-graph-url",
              "surface_material", "--od", "od"},
             {"od/instances_surface_material.mdle"},
             {"od/.instances_surface_material.mdle.part"}});
}

// A module, its textures and the exports' record, for the package and the preset action.
TEST(PlantedLinks, modulesTexturesAndRecordsAreNeverWrittenThroughALink)
{
    const QStringList textures{"qlm_graph_output_surface_material_2_basecolor.png",
                               "qlm_graph_output_surface_material_2_roughness.png"};
    struct Export
    {
        const char* action;
        const char* graph;
        QString module;
    };
    for (const Export& e : {Export{"qlm-pkg-export", nullptr, "instances"},
                            Export{"qlm-graph-export-preset", "surface_material", "surface_material_preset"}}) {
        QStringList arguments{"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "@/e2e/qlm_instances/mdl", "--od",
                              e.module + "_od"};
        if (e.graph)
            arguments << "--qlm-graph-url" << e.graph;
        const QString od = e.module + "_od/";
        QStringList written{od + e.module + ".mdl", od + e.module + "/.vornik-export"};
        for (const QString& texture : textures)
            written << od + e.module + "/" + texture;
        runCase({e.action, "e2e/qlm_instances", arguments, written,
                 {od + ".temp_", od + e.module + ".mdl.tmp-", od + e.module + "/.vornik-export.tmp-"}});
    }
}

// The program's own modules that a preset imports go beside it the same way.
TEST(PlantedLinks, companionModulesAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-export-preset", "mdl_export",
             {"mdl_export/materials.qlm", "--mdl-root-dir", "@/mdl_export/mdl", "--qlm-graph-url", "constructed", "--od",
              "od"},
             {"od/constructed_preset.mdl", "od/zelk/base/core.mdl"},
             {"od/.temp_", "od/zelk/base/core.mdl.tmp-"}});
}

TEST(PlantedLinks, moduleDescriptionsAreNeverWrittenThroughALink)
{
    runCase({"module-info", "mdl/module_info",
             {"--mdl-root-dir", "@/mdl/module_info", "--module-path", "::info::described", "--debug", "--od", "od"},
             {"od/mdl__info__described.json", "od/mdl__info__described.txt"},
             {"od/mdl__info__described.json.tmp-", "od/mdl__info__described.txt.tmp-"}});
}

TEST(PlantedLinks, archivesAreNeverWrittenThroughALink)
{
    // The archive lies beside its module; it is made in the folder above the packed one.
    runCase({"archive-create", "mdl_archive/wood", {"mdl_archive/wood"}, {"mdl_archive/wood/wood.mdr"},
             {"mdl_archive/.wood.mdr.part-"}});
}

// The extracted folder replaces a link standing at its name: the folder the link names keeps
// what it held.
TEST(PlantedLinks, extractionReplacesALinkAtItsFolder)
{
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
    const QString kept = sandbox.makeFile(QStringLiteral("outside/folder/kept"));
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("out"))));
    ASSERT_TRUE(QFile::link(QFileInfo(kept).absolutePath(), sandbox.path(QStringLiteral("out/wood"))));
    const int last = lastProcessId();
    for (int id = last + 1; id <= last + sprayedIds; ++id)
        ASSERT_TRUE(QFile::link(QFileInfo(kept).absolutePath(), sandbox.path(plantedName(QStringLiteral("out/.wood.part-"), id))));
    const FixedTemporaryEnd fixedEnd;
    const RunResult result = sandbox.run({QStringLiteral("archive-extract"), QStringLiteral("mdl_archive/wood/wood.mdr"),
                                          QStringLiteral("--od"), QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kept"});
    const QFileInfo extracted(sandbox.path(QStringLiteral("out/wood")));
    EXPECT_FALSE(extracted.isSymLink());
    EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("out/wood/wood/wood.mdl"))).isFile());
    EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("out/wood/MANIFEST"))).isFile());
}

} // namespace

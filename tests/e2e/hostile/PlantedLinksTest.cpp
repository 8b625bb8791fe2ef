// Every writing action against links planted in its output folder: at the names it writes and
// at the names its temporary files and folders try first, which carry its process id (the runs
// fix the random end of those names). Nothing outside the output folder changes, and what the
// action writes are regular files of its own.

#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// A process id above the kernel's largest: its names are a killed run's leftovers.
constexpr qint64 staleId = 99999999;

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

// Plants a link to the target at "<prefix><pid>_planted" for each prefix, in the child before
// the program starts: the pid is the run's own only there, and a pid guessed ahead in the parent
// is taken by another process whenever the machine starts many meanwhile. Between fork and exec
// only async-signal-safe calls are made, on the few kilobytes of stack Qt gives a child it starts
// as with vfork: each name is completed by hand in a buffer the parent made. A name that cannot be
// planted is missing after the run, which the case checks.
std::function<void()> plantAtTheRunsNames(const QStringList& prefixes, const QString& target)
{
    struct Name
    {
        std::vector<char> buffer; // the prefix, then room for the pid, the end and the terminator
        std::size_t prefixLength;
    };
    const std::string end = '_' + plantedEnd.toStdString();
    std::vector<Name> names;
    for (const QString& prefix : prefixes) {
        QDir().mkpath(QFileInfo(prefix).absolutePath());
        const QByteArray encoded = QFile::encodeName(prefix);
        Name name{std::vector<char>(encoded.begin(), encoded.end()), std::size_t(encoded.size())};
        name.buffer.resize(name.prefixLength + 20 + end.size() + 1);
        names.push_back(std::move(name));
    }
    const QByteArray to = QFile::encodeName(target);
    return [names = std::move(names), end, to]() mutable {
        char digits[20];
        std::size_t count = 0;
        for (pid_t pid = ::getpid(); pid > 0; pid /= 10)
            digits[count++] = char('0' + pid % 10);
        std::reverse(digits, digits + count);
        for (Name& name : names) {
            char* at = std::copy(digits, digits + count, name.buffer.data() + name.prefixLength);
            *std::copy(end.begin(), end.end(), at) = '\0';
            (void)::symlink(to.constData(), name.buffer.data());
        }
    };
}

struct Case
{
    const char* action;
    // Data folder copied into the sandbox, and the arguments after the action ("@" stands for
    // the sandbox's path).
    const char* data;
    QStringList arguments;
    // Files the action writes (sandbox paths), each planted as a link to the outside file.
    QStringList written;
    // Prefixes of the temporary names the run tries first (sandbox paths), planted as links at its pid.
    QStringList temporaries;
};

void plant(const QString& link, const QString& target)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

void runCase(const Case& c)
{
    SCOPED_TRACE(c.action);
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
    // Beside the run's own names, the names a process that no longer runs left: the run may
    // remove them, the link and never what it names.
    QStringList temporaries;
    for (const QString& prefix : c.temporaries) {
        temporaries << sandbox.path(prefix);
        plant(sandbox.path(plantedName(prefix, staleId)), victim);
    }

    QStringList arguments{QString::fromLatin1(c.action)};
    for (QString argument : c.arguments)
        arguments << argument.replace(QLatin1Char('@'), sandbox.path(QString()));
    const FixedTemporaryEnd fixedEnd;
    const std::unique_ptr<QProcess> process =
        sandbox.start(arguments, QString(), plantAtTheRunsNames(temporaries, victim));
    EXPECT_TRUE(process->waitForStarted());
    const qint64 pid = process->processId();
    EXPECT_TRUE(process->waitForFinished(120000));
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
}

TEST(PlantedLinks, distillMapsAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-distill",
             "mdl_export",
             {"mdl_export/distill.qlm", "--mdl-root-dir", "@/mdl_export/mdl", "--qlm-graph-url", "textured_graph",
              "--od", "od"},
             {"od/base_color.exr"},
             {"od/.vornik-stage-"}});
}

TEST(PlantedLinks, mdleFilesAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-export-mdle",
             "e2e/qlm_instances",
             {"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "@/e2e/qlm_instances/mdl", "--qlm-graph-url",
              "surface_material", "--od", "od"},
             {"od/instances_surface_material.mdle"},
             {"od/.vornik-stage-", "tmp/mdlrt_mdle_"}});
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
        runCase({e.action, "e2e/qlm_instances", arguments, written, {od + ".vornik-stage-"}});
    }
}

// The program's own modules that a preset imports go beside it the same way.
TEST(PlantedLinks, companionModulesAreNeverWrittenThroughALink)
{
    runCase({"qlm-graph-export-preset",
             "mdl_export",
             {"mdl_export/materials.qlm", "--mdl-root-dir", "@/mdl_export/mdl", "--qlm-graph-url", "constructed",
              "--od", "od"},
             {"od/constructed_preset.mdl", "od/zelk/base/core.mdl"},
             {"od/.vornik-stage-"}});
}

TEST(PlantedLinks, moduleDescriptionsAreNeverWrittenThroughALink)
{
    runCase({"module-info",
             "mdl/module_info",
             {"--mdl-root-dir", "@/mdl/module_info", "--module-path", "::info::described", "--debug", "--od", "od"},
             {"od/mdl__info__described.json", "od/mdl__info__described.txt"},
             {"od/.vornik-stage-"}});
}

TEST(PlantedLinks, archivesAreNeverWrittenThroughALink)
{
    // The archive lies beside its module; it is staged in the folder above the packed one.
    runCase({"archive-create",
             "mdl_archive/wood",
             {"mdl_archive/wood"},
             {"mdl_archive/wood/wood.mdr"},
             {"mdl_archive/.vornik-stage-"}});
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
    ASSERT_TRUE(QFile::link(QFileInfo(kept).absolutePath(),
                            sandbox.path(plantedName(QStringLiteral("out/.vornik-stage-"), staleId))));
    const FixedTemporaryEnd fixedEnd;
    const RunResult result = sandbox.run(
        {QStringLiteral("archive-extract"), QStringLiteral("mdl_archive/wood/wood.mdr"), QStringLiteral("--od"),
         QStringLiteral("out")},
        QString(),
        plantAtTheRunsNames({sandbox.path(QStringLiteral("out/.vornik-stage-"))}, QFileInfo(kept).absolutePath()));
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kept"});
    const QFileInfo extracted(sandbox.path(QStringLiteral("out/wood")));
    EXPECT_FALSE(extracted.isSymLink());
    EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("out/wood/wood/wood.mdl"))).isFile());
    EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("out/wood/MANIFEST"))).isFile());
}

} // namespace

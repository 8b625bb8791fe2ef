// Outputs a user can reproduce and archive: the same input gives the same bytes, run after
// run; written files are named from what they are; archives hold content only; modules import
// what they use.

#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"
#include "tests/support/AffinityMask.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include <sched.h>

using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Every file below the folder by its relative path, with its bytes.
std::map<QString, QByteArray> folderFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = fileBytes(path);
    }
    return files;
}

// The MS-DOS date and time of the first local ZIP header in the file.
std::pair<std::uint16_t, std::uint16_t> firstMemberDateTime(const QByteArray& bytes)
{
    const qsizetype header = bytes.indexOf(QByteArrayLiteral("PK\x03\x04"));
    if (header < 0 || header + 14 > bytes.size())
        return {0, 0};
    const auto u16 = [&bytes](qsizetype at) {
        return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
    };
    return {u16(header + 12), u16(header + 10)};
}

class ReproducibleOutputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.copyData(QStringLiteral("mdl_resources"));
        mdlRoot = sandbox.path(QStringLiteral("mdl_resources/mdl"));
    }

    RunResult exportTextured(const char* action, const QString& out) const
    {
        QStringList arguments{QLatin1String(action), QStringLiteral("mdl_resources/textured.qlm"), QStringLiteral("--mdl-root-dir"),
                              mdlRoot, QStringLiteral("--od"), out};
        if (std::string(action) != "qlm-pkg-export")
            arguments << QStringLiteral("--qlm-graph-url") << QStringLiteral("resourced");
        return sandbox.run(arguments);
    }

    // A package export whose process may use the first `cpus` CPUs of the test's (all of them
    // when it has no more); its log from the export on, the output folder named "<out>".
    QStringList exportPackagePinned(int cpus, const QString& out) const
    {
        const QString folder = sandbox.path(out);
        const std::unique_ptr<QProcess> process = sandbox.start(
            {QStringLiteral("qlm-pkg-export"), QStringLiteral("mdl_resources/textured.qlm"), QStringLiteral("--mdl-root-dir"), mdlRoot,
             QStringLiteral("--od"), folder},
            QString(), [cpus] {
                cpu_set_t narrowed;
                if (VornikTest::narrowedAffinity(cpus, narrowed))
                    sched_setaffinity(0, sizeof(narrowed), &narrowed);
            });
        EXPECT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).replace(folder, QStringLiteral("<out>")).split('\n');
        const qsizetype start = lines.indexOf(QRegularExpression(QStringLiteral(".*Exporting QLM Package.*")));
        EXPECT_GE(start, 0);
        return lines.mid(start);
    }

    VornikSandbox sandbox;
    QString mdlRoot;
};

// Two exports of a textured material a second apart, and two archives of one folder, are the
// same bytes: every ZIP member carries 1980-01-01 00:00.
TEST_F(ReproducibleOutputs, twoRunsWriteTheSameBytes)
{
    qunsetenv("SOURCE_DATE_EPOCH"); // the runs inherit the test's environment
    ASSERT_EQ(exportTextured("qlm-graph-export-mdle", sandbox.path(QStringLiteral("first"))).exitCode, 0);
    QThread::sleep(2); // a ZIP time counts in two-second steps
    ASSERT_EQ(exportTextured("qlm-graph-export-mdle", sandbox.path(QStringLiteral("second"))).exitCode, 0);
    const QByteArray first = fileBytes(sandbox.path(QStringLiteral("first/textured_resourced.mdle")));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first == fileBytes(sandbox.path(QStringLiteral("second/textured_resourced.mdle"))));
    EXPECT_EQ(firstMemberDateTime(first), (std::pair<std::uint16_t, std::uint16_t>{(1 << 5) | 1, 0}));

    const QString folder = sandbox.path(QStringLiteral("package"));
    ASSERT_EQ(exportTextured("qlm-pkg-export", folder).exitCode, 0);
    const QStringList create{QStringLiteral("archive-create"), folder, QStringLiteral("--mdl-root-dir"), mdlRoot};
    ASSERT_EQ(sandbox.run(create).exitCode, 0);
    const QByteArray archive = fileBytes(folder + QStringLiteral("/package.mdr"));
    QThread::sleep(2);
    ASSERT_EQ(sandbox.run(create).exitCode, 0);
    EXPECT_FALSE(archive.isEmpty());
    EXPECT_TRUE(archive == fileBytes(folder + QStringLiteral("/package.mdr")));
    EXPECT_EQ(firstMemberDateTime(archive), (std::pair<std::uint16_t, std::uint16_t>{(1 << 5) | 1, 0}));
}

// A package of twelve textured graphs exported by a process on one CPU and by one on four (or
// on every CPU the test has) writes the same files, the same bytes, and logs the same lines in
// the same order: neither the module, its images nor the log depend on how many workers the
// pools have.
TEST_F(ReproducibleOutputs, aPackageExportIsTheSameOnOneCpuAndOnSeveral)
{
    const QStringList one = exportPackagePinned(1, QStringLiteral("one"));
    const QStringList several = exportPackagePinned(4, QStringLiteral("several"));
    EXPECT_EQ(one, several);
    const std::map<QString, QByteArray> written = folderFiles(sandbox.path(QStringLiteral("one")));
    EXPECT_TRUE(written.count(QStringLiteral("textured.mdl")) && written.count(QStringLiteral("textured/image_sky.exr")));
    EXPECT_TRUE(written == folderFiles(sandbox.path(QStringLiteral("several"))));
}

// A distil of a material whose maps share calls that loop and branch per texel writes the same
// maps on one CPU as on four (or every CPU the test has), and the same as when its texels are
// interpreted: neither the compiled bodies, the values the maps share nor the bands the maps
// take in turn change a byte. 96 texels a side: a full band of 64 rows and a shorter one.
TEST(ReproducibleDistils, theMapsAreTheSameOnOneCpuOnSeveralAndInterpreted)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const auto distil = [&](const QString& out, int cpus, bool interpreted) {
        if (interpreted)
            qputenv("VORNIK_BAKE_INTERPRETER", "1"); // the run inherits the test's environment
        const std::unique_ptr<QProcess> process =
            sandbox.start({QStringLiteral("qlm-graph-distill"), QStringLiteral("mdl_export/shared_calls.qlm"),
                           QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_export/mdl")),
                           QStringLiteral("--qlm-graph-url"), QStringLiteral("flakes"), QStringLiteral("--size"),
                           QStringLiteral("96"), QStringLiteral("--od"), sandbox.path(out)},
                          QString(), [cpus] {
                              cpu_set_t narrowed;
                              if (VornikTest::narrowedAffinity(cpus, narrowed))
                                  sched_setaffinity(0, sizeof(narrowed), &narrowed);
                          });
        qunsetenv("VORNIK_BAKE_INTERPRETER");
        EXPECT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
        return folderFiles(sandbox.path(out));
    };
    const std::map<QString, QByteArray> one = distil(QStringLiteral("one"), 1, false);
    EXPECT_TRUE(one.count(QStringLiteral("base_color.exr")) && one.count(QStringLiteral("roughness.exr")) &&
                one.count(QStringLiteral("normal.exr")));
    EXPECT_TRUE(one == distil(QStringLiteral("several"), 4, false));
    EXPECT_TRUE(one == distil(QStringLiteral("interpreted"), 4, true));
}

// SOURCE_DATE_EPOCH sets the time instead, in UTC: 1700000000 is 2023-11-14 22:13:20.
TEST_F(ReproducibleOutputs, sourceDateEpochSetsTheZipTime)
{
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    const RunResult result = exportTextured("qlm-graph-export-mdle", sandbox.path(QStringLiteral("dated")));
    qunsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const std::uint16_t date = ((2023 - 1980) << 9) | (11 << 5) | 14;
    const std::uint16_t time = (22 << 11) | (13 << 5) | (20 / 2);
    EXPECT_EQ(firstMemberDateTime(fileBytes(sandbox.path(QStringLiteral("dated/textured_resourced.mdle")))),
              (std::pair<std::uint16_t, std::uint16_t>{date, time}));
}

// A package module's images are named after their package resources, the same in every run;
// its imports are the ones its text uses; an archive of the export folder holds no bookkeeping.
TEST_F(ReproducibleOutputs, packageModulesNameTheirImagesImportWhatTheyUseAndArchiveWithoutBookkeeping)
{
    const QString folder = sandbox.path(QStringLiteral("package"));
    ASSERT_EQ(exportTextured("qlm-pkg-export", folder).exitCode, 0);
    const QStringList images = QDir(folder + QStringLiteral("/textured")).entryList(QDir::Files);
    EXPECT_TRUE(images.contains(QStringLiteral("image_corners.png"))) << images.join(' ').toStdString();
    EXPECT_TRUE(images.contains(QStringLiteral("image_sky.exr"))) << images.join(' ').toStdString();
    EXPECT_TRUE(images.filter(QRegularExpression(QStringLiteral("[0-9]{6,}"))).isEmpty()) << images.join(' ').toStdString();

    const QString module = QString::fromUtf8(fileBytes(folder + QStringLiteral("/textured.mdl")));
    QStringList imports;
    QString body;
    for (const QString& line : module.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("import ")))
            imports << line.mid(7).chopped(1);
        else
            body += line + QLatin1Char('\n');
    EXPECT_EQ(imports.size(), QSet<QString>(imports.begin(), imports.end()).size()) << "no import twice:\n" << module.toStdString();
    // Wildcards and annotations are used by name (types may be used without their name: an
    // enum by its values, a struct by a field selection).
    for (const QString& name : imports) {
        if (!name.endsWith(QLatin1String("::*")) && !name.startsWith(QLatin1String("::anno::")))
            continue;
        const QString named = name.endsWith(QLatin1String("::*")) ? name.chopped(1) : name;
        EXPECT_TRUE(body.contains(named)) << name.toStdString() << " is not used:\n" << module.toStdString();
    }

    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/textured/.vornik-export")));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), folder, QStringLiteral("--mdl-root-dir"), mdlRoot}).exitCode, 0);
    // The folder "package" is the archive's package.
    const QStringList members = zipMembers(folder + QStringLiteral("/package.mdr"));
    EXPECT_TRUE(members.contains(QStringLiteral("package/textured/image_corners.png")))
        << members.join(' ').toStdString();
    EXPECT_TRUE(members.filter(QStringLiteral(".vornik-export")).isEmpty()) << members.join(' ').toStdString();
}

} // namespace

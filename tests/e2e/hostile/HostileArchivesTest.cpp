// Archives holding two members of one name: an MDL archive with its module twice or its
// MANIFEST twice, a package archive with a description twice. Each reader would pick its own
// copy; every action refuses the file with a line naming the member, then fails with its own
// line (no module "not found", no search folder to add), and writes nothing.

#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using VornikTest::linesWith;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

struct ArchiveRefusal
{
    const char* name;
    const char* fixture; // below tests/data, copied into the sandbox as root/bomb.<suffix>
    QStringList arguments; // "%1": the copy; a writing action writes into "out"
    QString line; // "%1": the copy's absolute path
    QStringList after; // the warning and error lines that follow it, "%1" as above, "%R" as below
};

void PrintTo(const ArchiveRefusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class HostileArchives : public ::testing::TestWithParam<ArchiveRefusal>
{
};

TEST_P(HostileArchives, MemberStoredTwiceIsRefusedNamingIt)
{
    const ArchiveRefusal& c = GetParam();
    VornikSandbox sandbox;
    const QString folder = QFileInfo(QString::fromLatin1(c.fixture)).path();
    sandbox.copyData(folder);
    const QString copy = sandbox.path(QStringLiteral("root/bomb.") + QFileInfo(QString::fromLatin1(c.fixture)).suffix());
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("root"))));
    ASSERT_TRUE(QFile::rename(sandbox.path(QString::fromLatin1(c.fixture)), copy));
    QStringList arguments;
    for (const QString& argument : c.arguments)
        arguments.append(QString(argument).replace(QStringLiteral("%1"), copy));
    const RunResult result = sandbox.run(arguments);
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_EQ(linesWith(result, QString(c.line).arg(copy)).size(), 1) << result.out.toStdString();
    QStringList complaints; // the warning and error lines from the refusal on
    for (const QString& line : result.lines())
        if ((!complaints.isEmpty() || line.contains(QString(c.line).arg(copy)))
            && (line.startsWith(QStringLiteral("[WARNING]")) || line.startsWith(QStringLiteral("[ERROR]"))))
            complaints.append(line);
    QStringList expected{QString(c.line).arg(copy)};
    // "%R": the refusal's text as the error line carries it, without the level and channel.
    QString reason = expected.first().section(QLatin1Char(']'), 2).trimmed();
    reason.chop(reason.endsWith(u'.') ? 1 : 0);
    for (const QString& line : c.after)
        expected.append(QString(line).replace(QStringLiteral("%1"), copy).replace(QStringLiteral("%R"), reason));
    EXPECT_EQ(complaints.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(QDir(sandbox.path(QStringLiteral("out"))).isEmpty()) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    , HostileArchives,
    ::testing::Values(
        ArchiveRefusal{"infoOfModuleTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-module.mdr",
                {"archive-info", "%1"},
                "[WARNING][MDL SDK] '%1' is not a readable MDL archive: member 'bomb/bomb.mdl' is stored twice.",
                {"[ERROR][App]Fail to read the manifest of MDL Archive '%1': %R"}},
        ArchiveRefusal{"infoOfManifestTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-manifest.mdr",
                {"archive-info", "%1"},
                "[WARNING][MDL SDK] '%1' is not a readable MDL archive: member 'MANIFEST' is stored twice.",
                {"[ERROR][App]Fail to read the manifest of MDL Archive '%1': %R"}},
        ArchiveRefusal{"extractOfModuleTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-module.mdr",
                {"archive-extract", "%1", "--od", "out"},
                "[WARNING][MDL SDK] '%1' is not a readable MDL archive: member 'bomb/bomb.mdl' is stored twice.",
                {"[ERROR][App]Fail to extract MDL Archive '%1': %R"}},
        ArchiveRefusal{"extractOfManifestTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-manifest.mdr",
                {"archive-extract", "%1", "--od", "out"},
                "[WARNING][MDL SDK] '%1' is not a readable MDL archive: member 'MANIFEST' is stored twice.",
                {"[ERROR][App]Fail to extract MDL Archive '%1': %R"}},
        ArchiveRefusal{"moduleOfArchiveWithModuleTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-module.mdr",
                {"module-info", "--mdl-root-dir", "root", "--module-path", "::bomb::bomb", "--od", "out"},
                "[ERROR][SDK/IMPORT-EXPORT]%1(0,0): module '::bomb::bomb' refused: member 'bomb/bomb.mdl' is stored twice",
                {"[ERROR][App]The module 'mdl::bomb::bomb' does not load from the archive '%1'"}},
        ArchiveRefusal{"moduleOfArchiveWithManifestTwice", "mdl_runtime/fuzz/mdr/regression-duplicate-manifest.mdr",
                {"module-info", "--mdl-root-dir", "root", "--module-path", "::bomb::bomb", "--od", "out"},
                "[ERROR][SDK/IMPORT-EXPORT]%1(0,0): module '::bomb::bomb' refused: member 'MANIFEST' is stored twice",
                {"[ERROR][App]The module 'mdl::bomb::bomb' does not load from the archive '%1'"}},
        ArchiveRefusal{"packageArchiveWithDescriptionTwice", "qlm/fuzz/qlmar/regression-duplicate-description.qlmar",
                {"qlm-pkg-export", "%1", "--od", "out"},
                "[ERROR][Vornik]Unable to open file '%1': entry \"assemblies/content/0/a.xml\" is stored twice",
                {}}),
    [](const ::testing::TestParamInfo<ArchiveRefusal>& info) { return std::string(info.param.name); });

} // namespace

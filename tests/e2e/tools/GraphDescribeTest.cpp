// vornik-graph cook --describe: the assembly description of a fixture with metadata, byte for
// byte, with the files that travel beside it.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

using namespace VornikTest;

TEST(GraphDescribe, WritesTheDescriptionAndItsFilesBesideTheAssembly)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("cooker"));
    const QString tool = toolPath(QStringLiteral("vornik-graph"));
    const RunResult run =
        sandbox.run({QStringLiteral("cook"), QDir(folder).filePath(QStringLiteral("described.qlm")),
                     QStringLiteral("--graph"), QStringLiteral("described"), QStringLiteral("-o"),
                     sandbox.path(QStringLiteral("described.qlam")), QStringLiteral("--deterministic"),
                     QStringLiteral("--describe"), sandbox.path(QStringLiteral("out/described.xml"))},
                    tool);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The key that is not an element name is reported and left out of the packet only.
    EXPECT_EQ(run.lines().filter(QStringLiteral("\"not valid\" is not a valid XML element name")).size(), 1);

    // The description names the assembly by its content id; the rest is the golden text.
    const QByteArray assembly = fileBytes(sandbox.path(QStringLiteral("described.qlam")));
    ASSERT_GE(assembly.size(), 16);
    uint32_t contentId = 0;
    std::memcpy(&contentId, assembly.constData() + 12, 4);
    QByteArray expected = fileBytes(QDir(folder).filePath(QStringLiteral("golden/described.xml")));
    ASSERT_FALSE(expected.isEmpty());
    const qsizetype at = expected.indexOf("asmuid=\"") + 8;
    expected.replace(at, expected.indexOf('"', at) - at, QByteArray::number(contentId));
    EXPECT_EQ(fileBytes(sandbox.path(QStringLiteral("out/described.xml"))).toStdString(), expected.toStdString());

    // One file for the resource that two metadata entries name, and the package's metadata.
    EXPECT_EQ(fileBytes(sandbox.path(QStringLiteral("out/resources/0/grey.png"))),
              fileBytes(QDir(folder).filePath(QStringLiteral("resources/grey.png"))));
    EXPECT_EQ(fileBytes(sandbox.path(QStringLiteral("out/metadata.json"))),
              QByteArray("{\n    \"author\": \"Vornik & friends\",\n    \"not valid\": \"json only\",\n"
                         "    \"preview\": \"resources/0/grey.png\"\n}\n"));
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out/resources"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("0")});
}

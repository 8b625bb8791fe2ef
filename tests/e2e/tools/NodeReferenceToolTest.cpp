// The developer tool node-reference writes the reference of the built-in nodes that
// examples/NODES.md holds: when a description changes, this test fails until the file is
// written again.
#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace VornikTest;

TEST(NodeReferenceTool, theWrittenReferenceIsWhatTheProgramDescribes)
{
    const VornikSandbox sandbox;
    const RunResult written = sandbox.run({}, toolPath(QStringLiteral("node-reference")));
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    const QString reference = QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("../../examples/NODES.md"));
    EXPECT_TRUE(written.out.toUtf8() == fileBytes(reference))
        << "examples/NODES.md differs from what the program describes: write it again with "
           "build/bin/tools/node-reference > examples/NODES.md";
    // Every filter and function of the README's guide and examples is there, with its values.
    for (const char* entry : {"### `uniform`: Uniform Color", "### `blur`: Blur", "### `levels`: Levels",
                              "| `intensity` | value | FLOAT1 | 10 |", "| `sin` |", "## Base parameters"})
        EXPECT_TRUE(written.out.contains(QLatin1String(entry))) << entry;
}

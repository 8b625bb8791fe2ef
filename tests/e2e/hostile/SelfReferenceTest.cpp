// Inputs that reference themselves: a compositing graph instancing itself, two instancing each
// other (e2e/qlm_instances/loops.qlm), a package listing its own file as its dependency
// (itself.qlm), rings of two and three packages (ring_*.qlm, trio_*.qlm). Every action that
// reads them fails with one line naming the loop, exit 1, and writes nothing: no material with
// the default a graph without end would leave.

#include "tests/e2e/support/VornikRun.h"

#include <QDir>

#include <gtest/gtest.h>

using VornikTest::errorLines;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

struct SelfReference
{
    const char* package;
    // The MDL graph a single-graph action exports; qlm-pkg-export takes the whole package.
    const char* graph;
    // The first error line; "%1": the sandbox's fixture folder.
    const char* line;
    // Whether qlm-pkg-export meets this graph first (it stops at the first refusal).
    bool firstOfPackage;
};

const SelfReference selfReferences[] = {
    {"loops.qlm", "self_material",
     "MDL Graph 'self_material': node 1 instances the QLM graph 'pkg:///self', which has no rendered result: the "
     "graphs "
     "'pkg:///self' -> 'pkg:///self' instance each other in a loop: a graph containing an instance of itself",
     true},
    {"loops.qlm", "ping_material",
     "MDL Graph 'ping_material': node 1 instances the QLM graph 'pkg:///ping', which has no rendered result: the "
     "graphs "
     "'pkg:///ping' -> 'pkg:///pong' -> 'pkg:///ping' instance each other in a loop: a graph containing an instance of "
     "itself",
     false},
    {"itself.qlm", "flat_material",
     "[ERROR][Vornik]QLM Package '%1/itself.qlm' depends on itself: '%1/itself.qlm' -> '%1/itself.qlm' is a loop",
     true},
    // Rings of packages longer than one are refused by the same rule, the ring named in order.
    {"ring_a.qlm", "flat_material",
     "[ERROR][Vornik]QLM Package '%1/ring_a.qlm' depends on itself: '%1/ring_a.qlm' -> '%1/ring_b.qlm' -> "
     "'%1/ring_a.qlm' is a loop",
     true},
    {"trio_b.qlm", "flat_material",
     "[ERROR][Vornik]QLM Package '%1/trio_b.qlm' depends on itself: '%1/trio_b.qlm' -> '%1/trio_c.qlm' -> "
     "'%1/trio_a.qlm' -> '%1/trio_b.qlm' is a loop",
     true},
};

TEST(SelfReference, everyActionFailsNamingTheLoopAndWritesNothing)
{
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    const QString folder = sandbox.path(QStringLiteral("e2e/qlm_instances"));
    for (const SelfReference& c : selfReferences)
        for (const char* action : {"qlm-pkg-export", "qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-graph-distill"}) {
            if (QLatin1String(action) == QLatin1String("qlm-pkg-export") && !c.firstOfPackage)
                continue;
            SCOPED_TRACE(std::string(c.package) + " " + c.graph + " " + action);
            const QString out = sandbox.path(QStringLiteral("out"));
            QDir(out).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            QStringList arguments{QString::fromLatin1(action), folder + u'/' + QLatin1String(c.package),
                                  QStringLiteral("--mdl-root-dir"), folder + QStringLiteral("/mdl"), QStringLiteral("--od"), out};
            if (QLatin1String(action) != QLatin1String("qlm-pkg-export"))
                arguments << QStringLiteral("--qlm-graph-url") << QString::fromLatin1(c.graph);
            const RunResult result = sandbox.run(arguments);
            EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
            const QStringList errors = errorLines(result);
            const QString line = QString::fromLatin1(c.line).replace(QStringLiteral("%1"), folder);
            ASSERT_FALSE(errors.isEmpty()) << result.out.toStdString();
            EXPECT_TRUE(errors.first().endsWith(line)) << errors.first().toStdString();
            // The MDLE export adds that it failed; nothing else is said.
            EXPECT_LE(errors.size(), 2) << result.out.toStdString();
            EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
}

} // namespace

// The four QLM actions on packages holding MDL graphs: the packages load (their MDL graphs
// are no unknown elements), every action goes on to its work, and a graph missing a required
// member fails the load.

#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using VornikTest::containsInOrder;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Runs the command line tool in a fresh sandbox per test and judges it by its output lines, exit
// code and output directory. Three parameterized suites share that pattern: one for packages that
// load, one for damaged packages whose load fails, and one for graphs that may either succeed or
// fail cleanly. Plain structs of string literals carry the parameters from the list builders into
// the test bodies, which copy the fixtures, build the arguments, run and then check. The fixtures
// have to be copied before the run, because the package argument is a path below the copied
// folder.
const QString graphFixtures = QStringLiteral("mdl_graph");

// The pointers are not owned. They refer to string literals, which outlive the copies held by the
// test registry.
struct PackageRun
{
    const char* action;
    const char* package;
    // The graph the graph actions name; the package action takes none.
    const char* graphUrl;
};

// GoogleTest accepts only letters, digits and underscores in a parameter name and needs each name
// to be unique within the suite. "qlm-graph-distill" with "kinds.qlm" gives
// "qlm_graph_distill_kinds_qlm". The graph is left out, so a package listed twice for one action
// would clash.
std::string runName(const PackageRun& run)
{
    std::string name = std::string(run.action) + "_" + run.package;
    for (char& c : name)
        if (c == '-' || c == '.')
            c = '_';
    return name;
}

// GoogleTest finds this overload through the parameter's namespace when it prints a parameter.
// Without it, the struct would be dumped as raw bytes, pointer values included.
void PrintTo(const PackageRun& run, std::ostream* out)
{
    *out << runName(run);
}

QStringList argumentsOf(const VornikSandbox& sandbox, const PackageRun& run, const QString& package)
{
    QStringList arguments{QString::fromLatin1(run.action), package, QStringLiteral("--od"), sandbox.path("out")};
    if (QString::fromLatin1(run.action) != QStringLiteral("qlm-pkg-export"))
        arguments << QStringLiteral("--qlm-graph-url") << QString::fromLatin1(run.graphUrl);
    if (QString::fromLatin1(run.action) == QStringLiteral("qlm-graph-distill"))
        arguments << QStringLiteral("--target") << QStringLiteral("diffuse");
    return arguments;
}

class MDLGraphPackageLoad : public ::testing::TestWithParam<PackageRun>
{
};

TEST_P(MDLGraphPackageLoad, loadsOnceBeforeTheActionsWork)
{
    const PackageRun& run = GetParam();
    VornikSandbox sandbox;
    sandbox.copyData(graphFixtures);
    // The directory exists before the run, so the emptiness check at the end looks at a real
    // directory.
    ASSERT_TRUE(QDir().mkpath(sandbox.path("out")));
    const QString package = graphFixtures + QLatin1Char('/') + QLatin1String(run.package);
    const RunResult result = sandbox.run(argumentsOf(sandbox, run, package));

    // The expected line holds the canonical path, with links resolved. canonicalFilePath() returns
    // an empty string for a file that does not exist, so this depends on the copied fixture still
    // being there.
    const QString loaded
        = "[INFO][App]QLM Package loaded '" + QFileInfo(sandbox.path(package)).canonicalFilePath() + "'";
    EXPECT_TRUE(result.lines().contains(loaded)) << result.out.toStdString();
    // contains() above matches one whole line, whereas filter() matches substrings. A second load
    // of a package under another path would therefore be counted here too.
    EXPECT_EQ(result.lines().filter("QLM Package loaded").size(), 1) << result.out.toStdString();
    EXPECT_EQ(result.lines().filter("Unknown content element").size(), 0) << result.out.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_EQ(result.lines().filter("is not available in this build").size(), 0) << result.out.toStdString();
    // Comparing as QString compares the text; == on two const char pointers would compare
    // addresses. For the other three actions the exit code is left unchecked.
    if (QString::fromLatin1(run.action) != QStringLiteral("qlm-graph-distill"))
        return;
    // The distill action takes a path inside the package; a package URL names no graph there,
    // which fails the run.
    const QString notFound = "[ERROR][App]Fail to find MDL Graph from relative path '" + QLatin1String(run.graphUrl) + "': ";
    const QStringList lines = result.lines();
    const qsizetype loadedAt = lines.indexOf(loaded);
    // The search starts at the load message, so an error printed earlier does not count. indexOf()
    // gives -1 when the message is absent, and the test on loadedAt keeps the iterator from
    // starting before the list. Only the start of the line is compared, since more text may follow
    // the colon.
    EXPECT_TRUE(loadedAt >= 0 && std::any_of(lines.begin() + loadedAt, lines.end(),
                                             [&](const QString& line) { return line.startsWith(notFound); }))
        << result.out.toStdString();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(QDir(sandbox.path("out")).isEmpty());
}

std::vector<PackageRun> packageRuns()
{
    // Every package with one of its graphs: the dependent one instances a graph of its dependency.
    const PackageRun packages[] = {{nullptr, "kinds.qlm", "pkg:///all_kinds"},
                                   {nullptr, "folders.qlm", "pkg:///materials/metal/brushed"},
                                   {nullptr, "dependent.qlm", "pkg:///uses_shared"},
                                   {nullptr, "broken_links.qlm", "pkg:///dangling"}};
    std::vector<PackageRun> runs;
    // Four actions times four packages give 16 runs. The null action in the table rows is replaced
    // here; it must not reach runName(), which builds a std::string from it.
    for (const char* action :
         {"qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-pkg-export", "qlm-graph-distill"})
        for (const PackageRun& package : packages)
            runs.push_back({action, package.package, package.graphUrl});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(MDLGraph, MDLGraphPackageLoad, ::testing::ValuesIn(packageRuns()),
                         [](const ::testing::TestParamInfo<PackageRun>& info) { return runName(info.param); });

class MDLGraphPackageDamaged : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MDLGraphPackageDamaged, failsTheLoadWithTheReadError)
{
    VornikSandbox sandbox;
    sandbox.copyData(graphFixtures);
    const QString package = graphFixtures + QStringLiteral("/damaged/") + QLatin1String(GetParam());
    // Unlike the load test, nothing creates the output directory beforehand, so the last check
    // shows that the failed load did not create it either.
    const RunResult result = sandbox.run({"qlm-pkg-export", package, "--od", sandbox.path("out")});
    EXPECT_EQ(result.exitCode, 1);
    // The reader's message names the graph element that lacks the member, and ends the run as the error.
    EXPECT_EQ(result.lines().filter("' in 'mdl_graph'").size(), 1) << result.out.toStdString();
    const QString last = VornikTest::lastWarningOrError(result);
    EXPECT_TRUE(last.startsWith("[ERROR][Vornik]Xml read error") && last.contains("' in 'mdl_graph'")) << result.out.toStdString();
    EXPECT_EQ(result.lines().filter("Fail to load QLM Package").size(), 0) << result.out.toStdString();
    EXPECT_EQ(result.lines().filter("QLM Package loaded").size(), 0);
    EXPECT_EQ(result.lines().filter("is not available in this build").size(), 0);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("out")));
}

INSTANTIATE_TEST_SUITE_P(MDLGraph, MDLGraphPackageDamaged,
                         ::testing::Values("missing_nodes.qlm", "missing_identifier.qlm", "missing_uid.qlm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Cutting at the dot turns "missing_uid.qlm" into "missing_uid", as a
                             // dot is not allowed in a test name.
                             return name.substr(0, name.find('.'));
                         });

// The controllers' fixtures, damaged graphs included (a graph instancing itself, instances
// closing a loop, a missing referenced graph, a cycle of links, an unknown definition): every
// action ends its run in order, and a failed export names why and writes nothing.
struct ControlRun
{
    const char* action;
    const char* package;
    const char* graph;
};

void PrintTo(const ControlRun& run, std::ostream* out)
{
    *out << run.action << " " << run.package << " " << run.graph;
}

class MDLControlPackages : public ::testing::TestWithParam<ControlRun>
{
};

TEST_P(MDLControlPackages, runToTheirEndWithoutCrashOrHang)
{
    const ControlRun& run = GetParam();
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_control"));
    QStringList arguments{QString::fromLatin1(run.action), "mdl_control/" + QLatin1String(run.package),
                          "--mdl-root-dir", sandbox.path("mdl_control/mdl"), "--od", sandbox.path("out")};
    if (QString::fromLatin1(run.action) != QStringLiteral("qlm-pkg-export"))
        arguments << "--qlm-graph-url" << QString::fromLatin1(run.graph);
    const RunResult result = sandbox.run(arguments);

    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    // Both success and an orderly failure are accepted. Any other code stops the test before the
    // checks on failed runs.
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
    if (result.exitCode == 1) {
        EXPECT_FALSE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
        // Hidden entries are counted too, which the default filter of isEmpty() would skip. A
        // directory that was never created also passes as empty.
        EXPECT_TRUE(QDir(sandbox.path("out")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

std::vector<ControlRun> controlRuns()
{
    const std::pair<const char*, const char*> graphs[] = {
        {"controls.qlm", "overloads"}, {"controls.qlm", "constants"}, {"controls.qlm", "selectors"},
        {"arrays.qlm", "arrays"},      {"instances.qlm", "self"},     {"instances.qlm", "loop_a"},
        {"instances.qlm", "missing"},  {"instances.qlm", "uses_layer"}};
    std::vector<ControlRun> runs;
    // Three graph actions times eight graphs give 24 runs, and the package exports below add
    // three, 27 in all.
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-graph-distill"})
        for (const auto& [package, graph] : graphs)
            runs.push_back({action, package, graph});
    // The empty graph is not passed on, since the test adds no graph argument for this action. It
    // only leaves a trailing underscore in the name, as in "qlm_pkg_export_arrays_qlm_".
    for (const char* package : {"controls.qlm", "arrays.qlm", "instances.qlm"})
        runs.push_back({"qlm-pkg-export", package, ""});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(MDLGraph, MDLControlPackages, ::testing::ValuesIn(controlRuns()),
                         [](const ::testing::TestParamInfo<ControlRun>& info) {
                             // The graph has to be part of this name, because one action runs
                             // several graphs of the same package: "controls.qlm" alone appears
                             // three times.
                             std::string name = std::string(info.param.action) + "_" + info.param.package + "_"
                                 + info.param.graph;
                             for (char& c : name)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace

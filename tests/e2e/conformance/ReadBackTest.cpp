// What the export actions write reads back in other consumers. Every MDL graph of every
// fixture package (not the updater fragments, which are no packages) is exported as an MDLE
// file and as a preset, every package as a module; each export either succeeds or is one of
// the refusals listed below, refused with its line. Each written file is then loaded by our
// MDL runtime alone in a process of its own (tools/mdl-load; any error or warning line
// fails), and every module and MDLE file written is compiled by the independent MDL compiler
// kept beside the checkout (mdl-reference/mdl-check; any error line fails): an MDLE file with
// no search folder, a module with its output folder and the MDL folder the export read the
// package's user modules from (besides the built-in standard modules). Every archive
// archive-create writes of the fixture folders is read back alike, each module of it loaded from
// the archive alone. The runs go side by side.

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/SharedInputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using VornikTest::errorLines;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// One process to run and, after runAll, what it left behind. The brace lists in addExport,
// referenceCheck and the loaders fill the members by position as {arguments, program, {}}, so a
// new member belongs at the end, or each of those lists has to change with it.
struct Job {
    QStringList arguments;
    QString program; // empty: vornik
    RunResult result;
};

// Runs the jobs, a few at a time.
void runAll(const VornikSandbox& sandbox, std::vector<Job>& jobs)
{
    // At least two processes run side by side even where one core is reported, and at most eight
    // on a large machine: 1 core gives 2, 6 cores give 6, 32 cores give 8.
    const std::size_t width = static_cast<std::size_t>(std::clamp(QThread::idealThreadCount(), 2, 8));
    // Slot i belongs to job i and is null until that job starts. The processes are held by pointer
    // because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> running(jobs.size());
    std::size_t next = 0;
    // Jobs are waited for in their list order, not in the order they finish, so each result lands
    // in its own job. A slow job at the front therefore holds back new starts even when later ones
    // have ended.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Fills the window of started jobs up to i + width. With a width of 4 and 10 jobs, the
        // pass i = 0 starts jobs 0 to 3, the pass i = 1 starts job 4, and from i = 6 on nothing
        // new starts. As width is at least 2, job i has been started by the time the next
        // statement dereferences its slot.
        for (; next < jobs.size() && next < i + width; ++next)
            running[next] = sandbox.start(jobs[next].arguments, jobs[next].program);
        QProcess& process = *running[i];
        // The two minutes count from the moment this job's turn comes, not from its start, so a
        // job further down the window has had the time of those before it as well. A crash arrives
        // as a finished process with another exit status, so it is tested apart from the timeout.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            // ADD_FAILURE records the failure without leaving the function, so the remaining jobs
            // still run and get their results.
            ADD_FAILURE() << jobs[i].arguments.join(QLatin1Char(' ')).toStdString() << " did not finish normally";
            // A process that ran out of time is ended and then waited for, so that it is gone
            // before its output is read and its QProcess is destroyed. For one that has already
            // crashed there is nothing left to end.
            process.kill();
            process.waitForFinished();
        }
        // After a crash or a kill the exit code has no defined meaning. The failure recorded above
        // stands whatever the callers make of the code.
        jobs[i].result.exitCode = process.exitCode();
        jobs[i].result.out = QString::fromUtf8(process.readAllStandardOutput());
        jobs[i].result.err = QString::fromUtf8(process.readAllStandardError());
        // Releases the process and its pipes as soon as they are read, so that no more than width
        // processes are held at a time, however long the job list is.
        running[i].reset();
    }
}

// The paths of the package's MDL graphs ("folder/graph"): their identifiers below the
// identifiers of the groups around them.
QStringList mdlGraphsOf(const QString& file)
{
    QFile in(file);
    // A file that cannot be opened gives no graphs, which makes packagesWithMdlGraphs leave the
    // package out.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The XML is read directly and not through the program's own package reader, so graphs are
    // found even in packages the program refuses to load. The damaged fixtures get their exports,
    // and with them their listed refusals, only because of this.
    QXmlStreamReader xml(&in);
    // The names of the elements open at this point, outermost first. It gives each element its
    // parent, which is needed because the name "identifier" counts only directly inside a group or
    // an mdl_graph.
    QStringList elements;
    // One entry for each open group: empty from the group's start tag until its identifier is
    // read, and the identifier after that.
    QStringList groups;
    QStringList graphs;
    // On malformed XML atEnd also becomes true, so the loop ends there and the graphs read so far
    // are still returned.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            // The parent has to be taken before the element itself is pushed; afterwards the last
            // entry would be the element's own name.
            const QString parent = elements.isEmpty() ? QString() : elements.back();
            elements << name;
            // The path is put together when a graph's identifier is met, from the groups open at
            // that moment: the groups "materials" and "metal" around the identifier "brushed" give
            // "materials/metal/brushed", and a graph outside any group gives its bare identifier.
            // A group's own identifier must therefore come before the graphs in it, or its part of
            // their paths would be empty.
            if (name == QLatin1String("group"))
                groups << QString();
            else if (name == QLatin1String("identifier") && parent == QLatin1String("group") && !groups.isEmpty())
                groups.back() = xml.attributes().value(QLatin1String("v")).toString();
            else if (name == QLatin1String("identifier") && parent == QLatin1String("mdl_graph"))
                graphs << (groups + QStringList{xml.attributes().value(QLatin1String("v")).toString()}).join(QLatin1Char('/'));
        } else if (xml.isEndElement()) {
            // The group entry goes while the closing element's name is still the last one in the
            // list, so both stacks shrink in step. The reader reports an end only for an element
            // it has opened, also for one written as an empty tag, so the list is not empty here.
            if (elements.back() == QLatin1String("group"))
                groups.removeLast();
            elements.removeLast();
        }
    }
    return graphs;
}

// Whether the file is one of the updater fragments (qlm/updaters/<version>/): the pieces one
// updater step is tested on, which are not packages. The whole-chain fixtures (chains/) are.
bool isUpdaterFragment(const QString& file)
{
    // The pattern wants exactly one folder and then the file below qlm/updaters, and the lookahead
    // shuts out the folder "chains". So qlm/updaters/202204/step.qlm would be a fragment, while
    // qlm/updaters/chains/202204/old.qlm is a package. It is not anchored at the start, as the
    // callers pass full paths.
    static const QRegularExpression fragment(QStringLiteral("/qlm/updaters/(?!chains/)[^/]+/[^/]+$"));
    return fragment.match(file).hasMatch();
}

// The packages of the test data and the examples that hold MDL graphs.
QStringList packagesWithMdlGraphs()
{
    QStringList packages;
    const QString data = QString::fromStdString(VornikTest::dataDir());
    // The data folder lies two levels below the source root, hence the way up to the examples.
    // cleanPath resolves the ".." so that the paths handed to the program begin with the very text
    // of sourceRoot(), which refusalLines later looks for in the messages.
    for (const QString& folder : {data, data + QStringLiteral("/../../examples")}) {
        QDirIterator files(QDir::cleanPath(folder), {QStringLiteral("*.qlm")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // The test on the path comes first, so a fragment is not opened at all. A package
            // without MDL graphs has nothing to export and is left out.
            if (!isUpdaterFragment(file) && !mdlGraphsOf(file).isEmpty())
                packages << file;
        }
    }
    // Directory iteration has no set order. Sorting keeps the order of the exports, and so the
    // numbers of their output folders, the same from run to run on the same fixtures.
    packages.sort();
    return packages;
}

// Each value stands for one export action (see actionOf). It also decides which suffix topFiles
// expects and how the written file is named to the loader and to the compiler. Mdle and Preset
// work on one graph, Package on the whole package.
enum class Kind { Mdle, Preset, Package };

// One export with what the later checks need to know about it. addExport fills in everything but
// job.result, which SetUpTestSuite adds after the runs; from then on the entries are only read.
struct ExportRun {
    Kind kind;
    QString package;
    QString graph;   // empty for the package export
    QString folder;  // its output folder
    QString mdlRoot; // the MDL folder of the package, empty for none
    Job job;
};

// An export that must be refused, with the text of one of its error lines (after the level and
// channel; "<out>" stands for its output folder, "<bin>" for the program's, "<source>" for the
// source root, "<drawn>" for a dependency uid drawn when the package loads). A graph or package
// missing here that fails to export fails the test, as an entry no export matches does.
struct ListedRefusal {
    // Compared as a whole with the package's path relative to the data folder, so it is written
    // with forward slashes and without a leading one.
    const char* package; // below the test data
    // The empty text matches the package export because ExportRun::graph is empty for it. Such an
    // entry must also name its action, since an entry without one is matched against graph exports
    // only.
    const char* graph;   // "" for the package export; null for every export of a package that does not load
    // When set, it must be spelled exactly as actionOf gives it.
    const char* action;  // null for both exports of the graph
    // Compared with a whole line and not searched for within one, after refusalLines has put in
    // the placeholders. A changed word or number in the program's message therefore needs the same
    // change here.
    const char* line;
};

// The graph whose module no root holds; the module of the root that does not compile, which it
// does not use, is no error of its run.
const char* const absentModule =
    "MDL Graph 'absent_module': node 1 uses the MDL definition 'mdl::nowhere::matte(color)', which is not loaded. No "
    "MDL search folder holds 'nowhere.mdl' (searched: <bin>/resources/view3d/iray, "
    "<source>/tests/data/user_messages/mdl): "
    "add the folder that holds it with --mdl-root-dir <folder>";

// refusalOf takes the first entry that matches, so two entries must not cover the same export: the
// later one would match nothing and fail the test as stale. What is not listed has to succeed. The
// graph 'varying_uniform' of mdl_export/failures.qlm, for example, is listed for the MDLE export
// alone, so its preset export must exit with 0.
const std::vector<ListedRefusal> listedRefusals = {
    {"mdl_graph/damaged/missing_nodes.qlm", nullptr, nullptr,
     "Xml read error in \"<source>/tests/data/mdl_graph/damaged/missing_nodes.qlm\" at line 13, column 14: missing "
     "element 'nodes' in 'mdl_graph'"},
    {"mdl_graph/damaged/missing_uid.qlm", nullptr, nullptr,
     "Xml read error in \"<source>/tests/data/mdl_graph/damaged/missing_uid.qlm\" at line 13, column 14: missing "
     "element 'uid' in 'mdl_graph'"},
    {"e2e/qlm_instances/failures.qlm", "", "qlm-pkg-export",
     "MDL Graph 'missing_graph': node 1 instances the QLM graph 'pkg:///nothing', which has no rendered result: the "
     "graph is not found: the package's compositing graphs are 'pkg:///flat', 'pkg:///cycle', 'pkg:///passthrough', "
     "'pkg:///switch'"},
    {"e2e/qlm_instances/failures.qlm", "bool_output", nullptr,
     "MDL Graph 'bool_output': node 99 cannot take the value linked to its input 'tint': the argument's type "
     "'mdl::bool' does not match the parameter's type 'mdl::color'"},
    {"e2e/qlm_instances/failures.qlm", "failing_cook", nullptr,
     "MDL Graph 'failing_cook': node 1 instances the QLM graph 'pkg:///cycle', which has no rendered result: the cook "
     "failed: Connection cycle through node 3 of graph pkg:///cycle"},
    {"e2e/qlm_instances/failures.qlm", "image_from_instance", nullptr,
     "MDL Graph 'image_from_instance': node 2 cannot take the value linked to its input '$1': a QLM graph's image "
     "input takes only a texture_2d of a readable package image"},
    {"e2e/qlm_instances/failures.qlm", "mismatched_link", nullptr,
     "MDL Graph 'mismatched_link': node 99 cannot take the value linked to its input 'roughness': the argument's type "
     "'mdl::color' does not match the parameter's type 'mdl::float'"},
    {"e2e/qlm_instances/failures.qlm", "missing_graph", nullptr,
     "MDL Graph 'missing_graph': node 1 instances the QLM graph 'pkg:///nothing', which has no rendered result: the "
     "graph is not found: the package's compositing graphs are 'pkg:///flat', 'pkg:///cycle', 'pkg:///passthrough', "
     "'pkg:///switch'"},
    {"e2e/qlm_instances/failures.qlm", "self_instance", nullptr,
     "MDL Graph 'self_instance': node 1 instances the QLM graph 'pkg:///self_instance', which has no rendered result: "
     "the URL names an MDL graph, not a QLM graph"},
    {"e2e/qlm_instances/failures.qlm", "unloaded_package", nullptr,
     "MDL Graph 'unloaded_package': node 1 instances the QLM graph 'pkg:///flat?dependency=77', which has no rendered "
     "result: the graph is not found"},
    {"e2e/qlm_instances/failures.qlm", "wrong_coordinate", nullptr,
     "MDL Graph 'wrong_coordinate': node 1 cannot take the value linked to its input '$uvw': it takes only a "
     "::base::texture_coordinate_info"},
    {"e2e/qlm_instances/itself.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/itself.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/itself.qlm' -> '<source>/tests/data/e2e/qlm_instances/itself.qlm' is a "
     "loop"},
    {"e2e/qlm_instances/ring_a.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/ring_a.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/ring_a.qlm' -> '<source>/tests/data/e2e/qlm_instances/ring_b.qlm' -> "
     "'<source>/tests/data/e2e/qlm_instances/ring_a.qlm' is a loop"},
    {"e2e/qlm_instances/ring_b.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/ring_b.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/ring_b.qlm' -> '<source>/tests/data/e2e/qlm_instances/ring_a.qlm' -> "
     "'<source>/tests/data/e2e/qlm_instances/ring_b.qlm' is a loop"},
    {"e2e/qlm_instances/trio_a.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/trio_a.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/trio_a.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_b.qlm' -> "
     "'<source>/tests/data/e2e/qlm_instances/trio_c.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_a.qlm' is a "
     "loop"},
    {"e2e/qlm_instances/trio_b.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/trio_b.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/trio_b.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_c.qlm' -> "
     "'<source>/tests/data/e2e/qlm_instances/trio_a.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_b.qlm' is a "
     "loop"},
    {"e2e/qlm_instances/trio_c.qlm", nullptr, nullptr,
     "QLM Package '<source>/tests/data/e2e/qlm_instances/trio_c.qlm' depends on itself: "
     "'<source>/tests/data/e2e/qlm_instances/trio_c.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_a.qlm' -> "
     "'<source>/tests/data/e2e/qlm_instances/trio_b.qlm' -> '<source>/tests/data/e2e/qlm_instances/trio_c.qlm' is a "
     "loop"},
    {"e2e/qlm_instances/loops.qlm", "", "qlm-pkg-export",
     "MDL Graph 'self_material': node 1 instances the QLM graph 'pkg:///self', which has no rendered result: the "
     "graphs 'pkg:///self' -> 'pkg:///self' instance each other in a loop: a graph containing an instance of itself"},
    {"e2e/qlm_instances/loops.qlm", "self_material", nullptr,
     "MDL Graph 'self_material': node 1 instances the QLM graph 'pkg:///self', which has no rendered result: the "
     "graphs 'pkg:///self' -> 'pkg:///self' instance each other in a loop: a graph containing an instance of itself"},
    {"e2e/qlm_instances/loops.qlm", "ping_material", nullptr,
     "MDL Graph 'ping_material': node 1 instances the QLM graph 'pkg:///ping', which has no rendered result: the "
     "graphs 'pkg:///ping' -> 'pkg:///pong' -> 'pkg:///ping' instance each other in a loop: a graph containing an "
     "instance of itself"},
    {"e2e/qlm_instances/svg.qlm", "", "qlm-pkg-export",
     "MDL Graph 'surface_material': node 2 instances the QLM graph 'pkg:///surface', which has no rendered result: the "
     "cook failed: Can't load resource: Url: pkg:///vector File Path: "
     "<source>/tests/data/e2e/qlm_instances/maps/vector.svg From Graph: pkg:///surface"},
    {"e2e/qlm_instances/svg.qlm", "surface_material", nullptr,
     "MDL Graph 'surface_material': node 2 instances the QLM graph 'pkg:///surface', which has no rendered result: the "
     "cook failed: Can't load resource: Url: pkg:///vector File Path: "
     "<source>/tests/data/e2e/qlm_instances/maps/vector.svg From Graph: pkg:///surface"},
    {"mdl/editing/materials.qlm", "", "qlm-pkg-export", "MDL Graph 'outer': node 1 cannot be evaluated"},
    {"mdl/editing/materials.qlm", "inner", "qlm-graph-export-mdle",
     "Failed to export 'inner' to <out>/materials_inner.mdle : missing root node"},
    {"mdl/editing/materials.qlm", "inner", "qlm-graph-export-preset", "No root node defined in MDL Graph 'inner'"},
    {"mdl/editing/materials.qlm", "outer", nullptr, "MDL Graph 'outer': node 1 cannot be evaluated"},
    {"mdl/editing/qlm_instance.qlm", "", "qlm-pkg-export",
     "QLM Package 'qlm_instance' holds no MDL graph with a material at its root"},
    {"mdl/editing/qlm_instance.qlm", "mat", "qlm-graph-export-mdle",
     "Failed to export 'mat' to <out>/qlm_instance_mat.mdle : missing root node"},
    {"mdl/editing/qlm_instance.qlm", "mat", "qlm-graph-export-preset", "No root node defined in MDL Graph 'mat'"},
    {"mdl/resources/far/far.qlm", "", "qlm-pkg-export",
     "MDL Graph 'far': node 99 uses the MDL definition 'mdl::resourced::resourced', which is not loaded. No MDL search "
     "folder holds 'resourced.mdl' (searched: <bin>/resources/view3d/iray): add the folder that holds it with "
     "--mdl-root-dir <folder>"},
    {"mdl/resources/far/far.qlm", "far", nullptr,
     "MDL Graph 'far': node 99 uses the MDL definition 'mdl::resourced::resourced', which is not loaded. No MDL search "
     "folder holds 'resourced.mdl' (searched: <bin>/resources/view3d/iray): add the folder that holds it with "
     "--mdl-root-dir <folder>"},
    {"mdl_control/arrays.qlm", "", "qlm-pkg-export",
     "MDL Graph 'arrays': node 10 links into 'element:2' but not into 'element:1': an array constructor's inputs are "
     "its elements in order, each fed"},
    {"mdl_control/arrays.qlm", "annotations", "qlm-graph-export-mdle",
     "Failed to export 'annotations' to <out>/arrays_annotations.mdle : missing root node"},
    {"mdl_control/arrays.qlm", "annotations", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'annotations'"},
    {"mdl_control/arrays.qlm", "arrays", "qlm-graph-export-mdle",
     "Failed to export 'arrays' to <out>/arrays_arrays.mdle : missing root node"},
    {"mdl_control/arrays.qlm", "arrays", "qlm-graph-export-preset", "No root node defined in MDL Graph 'arrays'"},
    {"mdl_control/controls.qlm", "", "qlm-pkg-export",
     "MDL Graph 'constants': node 5 has the operand 'odd' of type 'mdl::no_such_type', which is no MDL type"},
    {"mdl_control/controls.qlm", "annotated", "qlm-graph-export-mdle",
     "Failed to export 'annotated' to <out>/controls_annotated.mdle : missing root node"},
    {"mdl_control/controls.qlm", "annotated", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'annotated'"},
    {"mdl_control/controls.qlm", "constants", "qlm-graph-export-mdle",
     "MDL Graph 'constants': node 5 has the operand 'odd' of type 'mdl::no_such_type', which is no MDL type"},
    {"mdl_control/controls.qlm", "constants", "qlm-graph-export-preset",
     "MDL Graph 'constants': node 5 has the operand 'odd' of type 'mdl::no_such_type', which is no MDL type"},
    {"mdl_control/controls.qlm", "dots", "qlm-graph-export-mdle",
     "Failed to export 'dots' to <out>/controls_dots.mdle : missing root node"},
    {"mdl_control/controls.qlm", "dots", "qlm-graph-export-preset", "No root node defined in MDL Graph 'dots'"},
    {"mdl_control/controls.qlm", "materialx", "qlm-graph-export-mdle",
     "Failed to export 'materialx' to <out>/controls_materialx.mdle : missing root node"},
    {"mdl_control/controls.qlm", "materialx", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'materialx'"},
    {"mdl_control/controls.qlm", "overloads", nullptr,
     "MDL Graph 'overloads': the root node 2 calls 'mdl::ctl::scale(float,float)', which returns no material: there is "
     "no material to export (make a node that returns a material the graph's output)"},
    {"mdl_control/controls.qlm", "selectors", "qlm-graph-export-mdle",
     "Failed to export 'selectors' to <out>/controls_selectors.mdle : missing root node"},
    {"mdl_control/controls.qlm", "selectors", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'selectors'"},
    {"mdl_control/described.qlm", "", "qlm-pkg-export",
     "MDL Graph 'base': node 2 links node 1 into 'roughness', which is no input of the node: node 1 and what feeds it "
     "would be lost"},
    {"mdl_control/described.qlm", "base", nullptr,
     "MDL Graph 'base': node 2 links node 1 into 'roughness', which is no input of the node: node 1 and what feeds it "
     "would be lost"},
    {"mdl_control/described.qlm", "lost", "qlm-graph-export-mdle",
     "Failed to export 'lost' to <out>/described_lost.mdle : missing root node"},
    {"mdl_control/described.qlm", "lost", "qlm-graph-export-preset", "No root node defined in MDL Graph 'lost'"},
    {"mdl_control/described.qlm", "user", "qlm-graph-export-mdle",
     "Failed to export 'user' to <out>/described_user.mdle : missing root node"},
    {"mdl_control/described.qlm", "user", "qlm-graph-export-preset", "No root node defined in MDL Graph 'user'"},
    {"mdl_control/instances.qlm", "", "qlm-pkg-export",
     "MDL Graph 'layer': the root node 4 calls 'mdl::ctl::scale(float,float)', which returns no material: there is no "
     "material to export (make a node that returns a material the graph's output)"},
    {"mdl_control/instances.qlm", "layer", nullptr,
     "MDL Graph 'layer': the root node 4 calls 'mdl::ctl::scale(float,float)', which returns no material: there is no "
     "material to export (make a node that returns a material the graph's output)"},
    {"mdl_control/instances.qlm", "loop_a", nullptr, "MDL Graph 'loop_b': node 1 closes a cycle"},
    {"mdl_control/instances.qlm", "loop_b", nullptr, "MDL Graph 'loop_a': node 1 closes a cycle"},
    {"mdl_control/instances.qlm", "missing", nullptr,
     "MDL Graph 'missing': node 1 instances the MDL graph 'pkg:///no_such_graph', which no open package holds: the "
     "package's MDL graphs are 'pkg:///layer', 'pkg:///uses_layer', 'pkg:///uses_library', 'pkg:///missing', "
     "'pkg:///loop_a', 'pkg:///loop_b', 'pkg:///self'"},
    {"mdl_control/instances.qlm", "self", nullptr, "MDL Graph 'self': node 1 closes a cycle"},
    {"mdl_control/instances.qlm", "uses_layer", nullptr,
     "MDL Graph 'uses_layer': node 1 cannot take the value linked to its input 'tint': the sub graph's input parameter "
     "'tint' does not reach its output"},
    {"mdl_control/instances.qlm", "uses_library", "qlm-graph-export-mdle",
     "MDL Graph 'uses_library': node 1 is the root and gives a value, not a material instance: there is no material to "
     "export (make a node that returns a material the graph's output)"},
    {"mdl_control/instances.qlm", "uses_library", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'uses_library': node 1 instances the MDL graph "
     "'lib_graph', whose root node 1 is a constant: a value, not an instance of an MDL definition"},
    {"mdl_control/library.qlm", "", "qlm-pkg-export",
     "QLM Package 'library' holds no MDL graph with a material at its root"},
    {"mdl_control/library.qlm", "lib_graph", "qlm-graph-export-mdle",
     "MDL Graph 'lib_graph': node 1 is the root and gives a value, not a material instance: there is no material to "
     "export (make a node that returns a material the graph's output)"},
    {"mdl_control/library.qlm", "lib_graph", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'lib_graph': node 1 is a constant: a value, not "
     "an instance of an MDL definition"},
    // The controllers' fixture: its graph's output bridges are given no link.
    {"mdl_control/qlm_instances.qlm", nullptr, nullptr,
     "Graph 'layers': node 3, the output bridge of 'roughness', leaves its input \"inputNodeOutput\" unlinked, which "
     "gives the output its image: link the node the output shows into it"},
    {"mdl_control/templates.qlm", "", "qlm-pkg-export",
     "MDL Graph 'ternary': the root node 2 calls 'mdl::operator?(bool,<0>,<0>)', which returns no material: there is "
     "no material to export (make a node that returns a material the graph's output)"},
    {"mdl_control/templates.qlm", "inner", "qlm-graph-export-mdle",
     "MDL Graph 'inner': node 2 is the root and gives a value, not a material instance: there is no material to export "
     "(make a node that returns a material the graph's output)"},
    {"mdl_control/templates.qlm", "inner", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'inner': node 2 is a constant: a value, not an "
     "instance of an MDL definition"},
    {"mdl_control/templates.qlm", "outer", "qlm-graph-export-mdle",
     "MDL Graph 'outer': node 1 is the root and gives a value, not a material instance: there is no material to export "
     "(make a node that returns a material the graph's output)"},
    {"mdl_control/templates.qlm", "outer", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'outer': node 1 instances the MDL graph 'inner', "
     "whose root node 2 is a constant: a value, not an instance of an MDL definition"},
    {"mdl_control/templates.qlm", "ternary", nullptr,
     "MDL Graph 'ternary': the root node 2 calls 'mdl::operator?(bool,<0>,<0>)', which returns no material: there is "
     "no material to export (make a node that returns a material the graph's output)"},
    {"mdl_export/diamond.qlm", "material0", "qlm-graph-export-preset",
     "Failed to compile the module '::material0_preset': the default of 'materialRoot' of 'material0_preset' would be "
     "written out as more than 1000000 calls: it uses values several times, and only a material body can share them"},
    {"mdl_export/distill.qlm", "", "qlm-pkg-export",
     "Cannot export the module '::distill': its materials use the module '::distill' of the same name, which it would "
     "import as itself"},
    {"mdl_export/distill_forms.qlm", "", "qlm-pkg-export",
     "Cannot export the module '::distill_forms': its materials use the module '::distill_forms' of the same name, "
     "which it would import as itself"},
    {"mdl_export/failures.qlm", "", "qlm-pkg-export",
     "MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered result: the cook "
     "failed: Cannot find outputs to cook"},
    {"mdl_export/failures.qlm", "constant_root", "qlm-graph-export-mdle",
     "MDL Graph 'constant_root': node 1 is the root and gives a value, not a material instance: there is no material "
     "to export (make a node that returns a material the graph's output)"},
    {"mdl_export/failures.qlm", "constant_root", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'constant_root': node 1 is a constant: a value, "
     "not an instance of an MDL definition"},
    {"mdl_export/failures.qlm", "df_parameter", "qlm-graph-export-mdle",
     "The parameter 'scat' of material 'df_parameter' would be of type bsdf, which a material parameter cannot have."},
    {"mdl_export/failures.qlm", "empty_node", nullptr, "MDL Graph 'empty_node': node 1 cannot be evaluated"},
    {"mdl_export/failures.qlm", "hollow_instance", nullptr, "MDL Graph 'hollow_instance': node 1 cannot be evaluated"},
    {"mdl_export/failures.qlm", "link_cycle", nullptr, "MDL Graph 'link_cycle': node 1 closes a cycle"},
    {"mdl_export/failures.qlm", "loop/ping", nullptr, "MDL Graph 'loop/pong': node 1 closes a cycle"},
    {"mdl_export/failures.qlm", "loop/pong", nullptr, "MDL Graph 'loop/ping': node 1 closes a cycle"},
    {"mdl_export/failures.qlm", "no_root", "qlm-graph-export-mdle",
     "Failed to export 'no_root' to <out>/failures_no_root.mdle : missing root node"},
    {"mdl_export/failures.qlm", "no_root", "qlm-graph-export-preset", "No root node defined in MDL Graph 'no_root'"},
    {"mdl_export/failures.qlm", "qlm_instance", nullptr,
     "MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered result: the cook "
     "failed: Cannot find outputs to cook"},
    {"mdl_export/failures.qlm", "same_name", "qlm-graph-export-mdle",
     "MDL Graph 'same_name': node 1 is an exposed parameter named 'tint', as node 2 is: the material would have one "
     "parameter for both"},
    {"mdl_export/failures.qlm", "texture_call", nullptr,
     "MDL Graph 'texture_call': node 1 refers to the texture './maps/albedo.png', which does not resolve"},
    {"mdl_export/failures.qlm", "texture_constant", nullptr,
     "MDL Graph 'texture_constant': node 1 refers to the texture './maps/albedo.png', which does not resolve"},
    {"mdl_export/failures.qlm", "texture_operand", nullptr,
     "MDL Graph 'texture_operand': node 1 refers to the texture './maps/rough.png', which does not resolve"},
    {"mdl_export/failures.qlm", "unknown_definition", nullptr,
     "MDL Graph 'unknown_definition': node 1 (ghost) uses the MDL definition 'mdl::studio::no_such_function(color)': "
     "the module 'mdl::studio' has no definition 'no_such_function'"},
    {"mdl_export/failures.qlm", "varying_body", "qlm-graph-export-mdle",
     "MDL Graph 'varying_body': its material does not compile: varying argument for uniform parameter 'roughness' of "
     "'plastic'"},
    {"mdl_export/failures.qlm", "varying_body", "qlm-graph-export-preset",
     "::varying_body_preset(8,31): varying default for uniform parameter 'roughness'"},
    {"mdl_export/failures.qlm", "varying_uniform", "qlm-graph-export-mdle",
     "MDL Graph 'varying_uniform': node 2 (blend) carries a varying value into the uniform parameter 'roughness' of "
     "node 99 (mdl::studio::plastic)"},
    {"mdl_export/failures.qlm", "varying_uniform_direct", "qlm-graph-export-mdle",
     "MDL Graph 'varying_uniform_direct': node 1 (exposed parameter 'gloss') carries a varying value into the uniform "
     "parameter 'roughness' of node 99 (mdl::studio::plastic)"},
    {"mdl_export/ladder.qlm", "material0", "qlm-graph-export-preset",
     "Failed to compile the module '::material0_preset': the default of 'materialRoot' of 'material0_preset' would be "
     "written out as more than 1000000 calls: it uses values several times, and only a material body can share them"},
    {"mdl_export/materials.qlm", "no_root", "qlm-graph-export-mdle",
     "Failed to export 'no_root' to <out>/materials_no_root.mdle : missing root node"},
    {"mdl_export/materials.qlm", "no_root", "qlm-graph-export-preset", "No root node defined in MDL Graph 'no_root'"},
    {"mdl_export/rootless.qlm", "", "qlm-pkg-export",
     "QLM Package 'rootless' holds no MDL graph with a material at its root"},
    {"mdl_export/rootless.qlm", "tone", "qlm-graph-export-mdle",
     "Failed to export 'tone' to <out>/rootless_tone.mdle : missing root node"},
    {"mdl_export/rootless.qlm", "tone", "qlm-graph-export-preset", "No root node defined in MDL Graph 'tone'"},
    {"mdl_graph/broken_links.qlm", "", "qlm-pkg-export",
     "MDL Graph 'dangling': node 2 links node 99 into 'roughness', but the graph has no node 99"},
    {"mdl_graph/broken_links.qlm", "dangling", nullptr,
     "MDL Graph 'dangling': node 2 links node 99 into 'roughness', but the graph has no node 99"},
    {"mdl_graph/broken_links.qlm", "odd_nodes", "qlm-graph-export-mdle",
     "Failed to export 'odd_nodes' to <out>/broken_links_odd_nodes.mdle : missing root node"},
    {"mdl_graph/broken_links.qlm", "odd_nodes", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'odd_nodes'"},
    {"mdl_graph/dependent.qlm", "", "qlm-pkg-export",
     "QLM Package 'dependent' holds no MDL graph with a material at its root"},
    {"mdl_graph/dependent.qlm", "uses_shared", "qlm-graph-export-mdle",
     "MDL Graph 'uses_shared': node 1 is the root and gives a value, not a material instance: there is no material to "
     "export (make a node that returns a material the graph's output)"},
    {"mdl_graph/dependent.qlm", "uses_shared", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'uses_shared': node 1 instances the MDL graph "
     "'shared_base', whose root node 1 is a constant: a value, not an instance of an MDL definition"},
    {"mdl_graph/folders.qlm", "", "qlm-pkg-export",
     "QLM Package 'folders' holds no MDL graph with a material at its root"},
    {"mdl_graph/folders.qlm", "materials/metal/brushed", "qlm-graph-export-mdle",
     "MDL Graph 'materials/metal/brushed': node 11 is the root and gives a value, not a material instance: there is no "
     "material to export (make a node that returns a material the graph's output)"},
    {"mdl_graph/folders.qlm", "materials/metal/brushed", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'materials/metal/brushed': node 11 is a dot fed "
     "by node 10, which is a constant: a value, not an instance of an MDL definition"},
    {"mdl_graph/folders.qlm", "materials/wood/oak", "qlm-graph-export-mdle",
     "Failed to export 'oak' to <out>/folders_oak.mdle : missing root node"},
    {"mdl_graph/folders.qlm", "materials/wood/oak", "qlm-graph-export-preset",
     "No root node defined in MDL Graph 'materials/wood/oak'"},
    {"mdl_graph/kinds.qlm", "", "qlm-pkg-export",
     "MDL Graph 'all_kinds': node 9 links node 8 into 'surface.scattering', which is no input of the node: node 8 and "
     "what feeds it would be lost"},
    {"mdl_graph/kinds.qlm", "all_kinds", nullptr,
     "MDL Graph 'all_kinds': node 9 links node 8 into 'surface.scattering', which is no input of the node: node 8 and "
     "what feeds it would be lost"},
    {"mdl_graph/kinds.qlm", "library/layers/base_layer", nullptr,
     "MDL Graph 'library/layers/base_layer': the root node 2 calls "
     "'mdl::df::diffuse_reflection_bsdf(color,float,string)', which returns no material: there is no material to "
     "export (make a node that returns a material the graph's output)"},
    {"mdl_graph/shared.qlm", "", "qlm-pkg-export",
     "QLM Package 'shared' holds no MDL graph with a material at its root"},
    {"mdl_graph/shared.qlm", "shared_base", "qlm-graph-export-mdle",
     "MDL Graph 'shared_base': node 1 is the root and gives a value, not a material instance: there is no material to "
     "export (make a node that returns a material the graph's output)"},
    {"mdl_graph/shared.qlm", "shared_base", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'shared_base': node 1 is a constant: a value, "
     "not an instance of an MDL definition"},
    {"mdl_resources/broken.qlm", "", "qlm-pkg-export",
     "MDL Graph 'invalid_deflate': node 99 refers to the texture 'pkg:///bad_deflate' (the file "
     "'hostile/invalid-deflate-code.png'), which does not resolve: FreeImage could not read the PNG file: IDAT: "
     "invalid literal/length code"},
    {"mdl_resources/broken.qlm", "computed_name", nullptr,
     "MDL Graph 'computed_name': node 3 cannot take the value linked to its input 'name': the name of a texture must "
     "be a string known when the material is written"},
    {"mdl_resources/broken.qlm", "cut_jpeg_map", nullptr,
     "MDL Graph 'cut_jpeg_map': node 99 refers to the texture 'pkg:///cut_jpeg' (the file "
     "'hostile/cut-scan-declares-16384.jpg'), which does not resolve: JPEG data ends before its end-of-image marker"},
    {"mdl_resources/broken.qlm", "cut_dds_map", nullptr,
     "MDL Graph 'cut_dds_map': node 99 refers to the texture 'pkg:///cut_dds' (the file 'hostile/cut.dds'), which "
     "does not resolve: the DDS header declares 4096x4096 pixels, more than the file holds"},
    {"mdl_resources/broken.qlm", "damaged_ies", nullptr,
     "MDL Graph 'damaged_ies': node 1 refers to the light profile 'pkg:///damaged_profile' (the file "
     "'hostile/damaged.ies'), which does not resolve"},
    {"mdl_resources/broken.qlm", "damaged_mbsdf", nullptr,
     "MDL Graph 'damaged_mbsdf': node 1 refers to the measured BSDF 'pkg:///damaged_measurement' (the file "
     "'hostile/damaged.mbsdf'), which does not resolve"},
    {"mdl_resources/broken.qlm", "exr_bomb", nullptr,
     "MDL Graph 'exr_bomb': node 99 refers to the texture 'pkg:///bomb' (the file 'hostile/bomb.exr'), which does not "
     "resolve: EXR declares 8192 chunks, more than its 377 bytes can hold"},
    {"mdl_resources/broken.qlm", "invalid_deflate", nullptr,
     "MDL Graph 'invalid_deflate': node 99 refers to the texture 'pkg:///bad_deflate' (the file "
     "'hostile/invalid-deflate-code.png'), which does not resolve: FreeImage could not read the PNG file: IDAT: "
     "invalid literal/length code"},
    {"mdl_resources/broken.qlm", "linked_lost_name", nullptr,
     "MDL Graph 'linked_lost_name': node 3 refers to the texture 'pkg:///lost' (the file 'maps/lost.png'), which does "
     "not resolve"},
    {"mdl_resources/broken.qlm", "lying_png", nullptr,
     "MDL Graph 'lying_png': node 99 refers to the texture 'pkg:///liar' (the file 'hostile/liar.png'), which does not "
     "resolve: the image size 100000x100000 is over the bound of 65536 pixels a side"},
    {"mdl_resources/broken.qlm", "missing_file", nullptr,
     "MDL Graph 'missing_file': node 1 refers to the texture 'maps/lost.png', which does not resolve"},
    {"mdl_resources/broken.qlm", "missing_resource_file", nullptr,
     "MDL Graph 'missing_resource_file': node 1 refers to the texture 'pkg:///lost' (the file 'maps/lost.png'), which "
     "does not resolve"},
    {"mdl_resources/broken.qlm", "no_resource", nullptr,
     "MDL Graph 'no_resource': node 99 refers to the light profile 'pkg:///nothing', which does not resolve"},
    {"mdl_resources/broken.qlm", "packed_psd", nullptr,
     "MDL Graph 'packed_psd': node 99 refers to the texture 'pkg:///packed' (the file 'hostile/packed.psd'), which "
     "does not resolve: damaged PSD row 0 of channel 0"},
    {"mdl_resources/broken.qlm", "pushed_lost_name", nullptr,
     "MDL Graph 'named_map': node 3 refers to the texture 'pkg:///lost' (the file 'maps/lost.png'), which does not "
     "resolve"},
    {"mdl_resources/broken.qlm", "truncated_png", nullptr,
     "MDL Graph 'truncated_png': node 1 refers to the texture 'pkg:///truncated' (the file 'hostile/truncated.png'), "
     "which does not resolve: PNG chunk of 25 bytes beyond the end of the file"},
    {"mdl_resources/broken.qlm", "udim", nullptr,
     "MDL Graph 'udim': node 1 refers to the texture 'pkg:///grid', a UDIM set of 2 tiles: writing its first tile "
     "alone would lose the others"},
    {"mdl_resources/broken.qlm", "wrong_kind", nullptr,
     "MDL Graph 'wrong_kind': node 1 refers to the texture 'pkg:///lamp' (the file 'maps/spot.ies'), which does not "
     "resolve"},
    {"qlm/editing/instance.qlm", "", "qlm-pkg-export",
     "QLM Package 'instance' holds no MDL graph with a material at its root"},
    {"qlm/editing/instance.qlm", "mat", "qlm-graph-export-mdle",
     "Failed to export 'mat' to <out>/instance_mat.mdle : missing root node"},
    {"qlm/editing/instance.qlm", "mat", "qlm-graph-export-preset", "No root node defined in MDL Graph 'mat'"},
    {"qlm/updaters/chains/202204/old.qlm", "", "qlm-pkg-export",
     "QLM Package 'old' holds no MDL graph with a material at its root"},
    {"qlm/updaters/chains/202204/old.qlm", "base", "qlm-graph-export-mdle",
     "MDL Graph 'base': node 1 is the root and gives a value, not a material instance: there is no material to export "
     "(make a node that returns a material the graph's output)"},
    {"qlm/updaters/chains/202204/old.qlm", "base", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'base': node 1 is a constant: a value, not an "
     "instance of an MDL definition"},
    {"qlm/updaters/chains/202204/old.qlm", "models/scene_model", nullptr,
     "Fail to find MDL Graph from relative path 'models/scene_model': the package's MDL graphs are 'base'"},
    {"qlm/updaters/chains/202204/twin.qlm", "", "qlm-pkg-export",
     "QLM Package 'twin' holds no MDL graph with a material at its root"},
    {"qlm/updaters/chains/202204/twin.qlm", "base", "qlm-graph-export-mdle",
     "MDL Graph 'base': node 1 is the root and gives a value, not a material instance: there is no material to export "
     "(make a node that returns a material the graph's output)"},
    {"qlm/updaters/chains/202204/twin.qlm", "base", "qlm-graph-export-preset",
     "Fail to get MDL definition instance from root node of MDL Graph 'base': node 1 is a constant: a value, not an "
     "instance of an MDL definition"},
    {"qlm/updaters/chains/mdl/old.qlm", "", "qlm-pkg-export",
     "MDL Graph 'shader': node 2 leaves the parameter 'tex' (of type 'mdl::texture_2d') without a value, and it has "
     "no default: link a node into it or give it a value"},
    {"qlm/updaters/chains/mdl/old.qlm", "shader", nullptr,
     "MDL Graph 'shader': node 2 leaves the parameter 'tex' (of type 'mdl::texture_2d') without a value, and it has "
     "no default: link a node into it or give it a value"},
    {"qlm/updaters/chains/mdl/twin.qlm", "", "qlm-pkg-export",
     "MDL Graph 'shader': node 2 leaves the parameter 'tex' (of type 'mdl::texture_2d') without a value, and it has "
     "no default: link a node into it or give it a value"},
    {"qlm/updaters/chains/mdl/twin.qlm", "shader", nullptr,
     "MDL Graph 'shader': node 2 leaves the parameter 'tex' (of type 'mdl::texture_2d') without a value, and it has "
     "no default: link a node into it or give it a value"},
    {"user_messages/modules.qlm", "", "qlm-pkg-export", absentModule},
    {"user_messages/modules.qlm", "absent_module", nullptr, absentModule},
    {"user_messages/modules.qlm", "broken_module", nullptr,
     "MDL Graph 'broken_module': node 1 uses the MDL definition 'mdl::broken::matte(color)', which is not loaded. The "
     "module 'mdl::broken' ('<source>/tests/data/user_messages/mdl/broken.mdl') does not compile: "
     "<source>/tests/data/user_messages/mdl/broken.mdl(7,95): syntax error: expected ')' but found ';'"},
};

// The cleaned form matters: the result is replaced as plain text in the error lines, and a path
// that still held ".." would not be found there. A data folder /src/tests/data gives /src.
QString sourceRoot()
{
    return QDir::cleanPath(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../.."));
}

// The names serve twice, as the first argument of the program in addExport and as the key compared
// with ListedRefusal::action.
QString actionOf(Kind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a Kind is added without its action. The return below the switch only covers values
    // outside the enumeration.
    switch (kind) {
    case Kind::Mdle:
        return QStringLiteral("qlm-graph-export-mdle");
    case Kind::Preset:
        return QStringLiteral("qlm-graph-export-preset");
    case Kind::Package:
        return QStringLiteral("qlm-pkg-export");
    }
    return {};
}

// Gives the table entry that covers this export, or null if the export has to succeed. The result
// points into listedRefusals itself and not to a copy, which lets the test compare addresses to
// find entries that no export uses.
const ListedRefusal* refusalOf(const ExportRun& e)
{
    // For a package of the data folder this gives the form the table uses, such as
    // "mdl/editing/materials.qlm". A package of the examples comes out with a leading "../../".
    const QString package = QDir(QString::fromStdString(VornikTest::dataDir())).relativeFilePath(e.package);
    for (const ListedRefusal& r : listedRefusals) {
        if (package != QLatin1String(r.package))
            continue;
        // Three forms of entry meet here. A null graph matches every export of the package. A
        // graph with an action matches that single export. A graph without an action matches its
        // MDLE and its preset export, and the test on the kind keeps the package export out. So
        // {"mdl/editing/materials.qlm", "outer", nullptr} covers two runs, and the entry with ""
        // and "qlm-pkg-export" covers one.
        if (!r.graph || (e.graph == QLatin1String(r.graph) && (r.action ? actionOf(e.kind) == QLatin1String(r.action) : e.kind != Kind::Package)))
            return &r;
    }
    return nullptr;
}

// The texts of the run's error lines, with its folders named as the refusals name them.
QStringList refusalLines(const ExportRun& e)
{
    // Turns "[ERROR][channel]text" into "text", whatever the channel is called. It is anchored, so
    // brackets later in the message stay.
    static const QRegularExpression levelAndChannel(QStringLiteral("^\\[ERROR\\]\\[[^\\]]*\\]"));
    static const QRegularExpression drawnUid(QStringLiteral("dependency=\\d{10}"));
    QStringList lines = errorLines(e.job.result);
    // The lines are changed in place, and the order of the replacements matters where folders
    // nest. If the output folder or the program's folder lies below the source root, replacing the
    // root first would turn its path into "<source>/..." and the more special folder would no
    // longer be found. The source root therefore comes after both.
    for (QString& line : lines)
        line.remove(levelAndChannel)
            .replace(e.folder, QStringLiteral("<out>"))
            .replace(QFileInfo(VornikTest::programPath()).absolutePath(), QStringLiteral("<bin>"))
            .replace(sourceRoot(), QStringLiteral("<source>"))
            .replace(drawnUid, QStringLiteral("dependency=<drawn>"));
    return lines;
}

QString mdlCheckPath()
{
    // The same relative path stands in the VORNIK_NEED_SHARED lines of the tests, which ask for
    // the compiler before a check is started. The two must be changed together.
    return QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check"));
}

// The check of one MDLE file, or of one module below the roots, by the independent compiler.
Job referenceCheck(const QString& mdle)
{
    // An MDLE file is given by its path alone, with no folder to search, so the compile shows that
    // the file carries what it needs.
    return {{QStringLiteral("--mdle"), mdle}, mdlCheckPath(), {}};
}

Job referenceCheck(const QStringList& roots, const QString& module)
{
    // The roots travel as one argument separated by colons, so no root's path may contain a colon
    // itself. The roots /t/out3 and /d/mdl with the module ::wood give the two arguments
    // "/t/out3:/d/mdl" and "::wood".
    return {{roots.join(QLatin1Char(':')), module}, mdlCheckPath(), {}};
}

// What the compiler found wrong: every line of its verdict but "ok", and its refusal to run.
QStringList referenceErrors(const Job& check)
{
    // Gives an empty list exactly when the check passed, so that callers can compare with
    // QStringList() and have the offending lines printed on a mismatch.
    QStringList lines = check.result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Removes only lines that are "ok" and nothing else; a line that merely contains the word
    // stays and counts as an error.
    lines.removeAll(QStringLiteral("ok"));
    lines += check.result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Catches a run that failed without saying why: the output "ok" with the exit code 3 would
    // otherwise leave the list empty and pass. When there are lines already, they tell more than
    // the code does, and it is left out.
    if (check.result.exitCode != 0 && lines.isEmpty())
        lines << QStringLiteral("mdl-check exited with %1").arg(check.result.exitCode);
    return lines;
}

// The modules below a folder, named by their paths below it ("::a::b" for "a/b.mdl").
QStringList modulesBelow(const QString& folder)
{
    QStringList modules;
    // Goes through all subfolders, so it finds a package's own module at the top of an output
    // folder as well as the imports written below it.
    QDirIterator files(folder, {QStringLiteral("*.mdl")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QString relative = QDir(folder).relativeFilePath(files.next());
        // Takes off the four characters of ".mdl", which the name filter guarantees.
        // "zelk/base/core.mdl" becomes "zelk/base/core" here and "::zelk::base::core" in the next
        // step.
        relative.chop(4);
        modules << QStringLiteral("::") + relative.replace(QLatin1Char('/'), QStringLiteral("::"));
    }
    // Sorted because the iterator has no set order; the checks and their failures then come in the
    // same order each time.
    modules.sort();
    return modules;
}

// Holds the exports, which are expensive, once for the whole suite. SetUpTestSuite runs them all,
// and the helpers below take the finished list, start a second round of processes on what was
// written and return how much they checked. All members are static because the suite's set-up runs
// without a fixture object.
class ReadBack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The sandbox has to exist before the first addExport, which takes the output folder from
        // it.
        sandbox = std::make_unique<VornikSandbox>();
        for (const QString& package : packagesWithMdlGraphs()) {
            // A package is exported once as a whole and twice for each of its graphs, so one with
            // 3 graphs gives 7 runs. The empty graph marks the package export.
            addExport(Kind::Package, package, {});
            for (const QString& graph : mdlGraphsOf(package)) {
                addExport(Kind::Mdle, package, graph);
                addExport(Kind::Preset, package, graph);
            }
        }
        // runAll works on a plain list of jobs, while here each job sits inside its ExportRun. The
        // jobs are copied out, run, and their results copied back by index, so exports must not be
        // reordered or extended between the two copies.
        std::vector<Job> jobs;
        for (const ExportRun& e : exports)
            jobs.push_back(e.job);
        runAll(*sandbox, jobs);
        for (std::size_t i = 0; i < exports.size(); ++i)
            exports[i].job.result = jobs[i].result;
    }
    // Releases both when the suite ends; as static members they would otherwise live on until the
    // program's static objects are destroyed.
    static void TearDownTestSuite()
    {
        exports.clear();
        sandbox.reset();
    }

    static void addExport(Kind kind, const QString& package, const QString& graph)
    {
        // The number of exports registered so far makes the folder unique: out0, out1 and so on.
        // That holds as long as each call adds exactly one entry below. Separate folders let the
        // runs go side by side and let topFiles expect a single file in each.
        const QString folder = sandbox->path(QStringLiteral("out%1").arg(exports.size()));
        QStringList arguments{actionOf(kind), package, QStringLiteral("--od"), folder};
        // The option is left out where the package has no such folder. Some listed refusals depend
        // on this: the message for mdl/resources/far/far.qlm names only the program's own folder
        // as searched.
        if (const QString mdlRoot = mdlRootOf(package); !mdlRoot.isEmpty())
            arguments << QStringLiteral("--mdl-root-dir") << mdlRoot;
        // Without a graph the option is missing altogether; the package action takes the package
        // as a whole.
        if (!graph.isEmpty())
            arguments << QStringLiteral("--qlm-graph-url") << graph;
        // The empty program in the job stands for vornik, and the empty result is filled in by
        // SetUpTestSuite.
        exports.push_back({kind, package, graph, folder, mdlRootOf(package), {arguments, {}, {}}});
    }

    // The user modules of a package's graphs lie in the folder "mdl" beside it.
    static QString mdlRootOf(const QString& package)
    {
        // The folder is looked for directly beside the package file:
        // tests/data/user_messages/modules.qlm has its modules in tests/data/user_messages/mdl.
        const QString root = QFileInfo(package).dir().filePath(QStringLiteral("mdl"));
        // A missing folder, or a plain file of that name, gives the empty text, which the callers
        // read as "no user modules".
        return QFileInfo(root).isDir() ? root : QString();
    }

    // The arguments of the export, without the program's name, as failure messages show them: they
    // hold the action, the package, the output folder and the graph, which is enough to repeat the
    // run by hand.
    static std::string what(const ExportRun& e) { return e.job.arguments.join(QLatin1Char(' ')).toStdString(); }

    // The exports of that kind that wrote their files.
    static std::vector<const ExportRun*> written(Kind kind)
    {
        // The pointers lead into exports, which does not change after the set-up, so they stay
        // valid through the test. Refused exports are left out by their exit code and not by the
        // table.
        std::vector<const ExportRun*> found;
        for (const ExportRun& e : exports)
            if (e.kind == kind && e.job.result.exitCode == 0)
                found.push_back(&e);
        return found;
    }

    // The files the export wrote at the top of its folder; a module's imports beside it.
    static QStringList topFiles(const ExportRun& e)
    {
        // Subfolders are not entered, so shipped modules such as zelk/base/core.mdl do not count
        // towards the one file expected. The expectation does not stop the test, and the callers
        // go on with whatever list they get.
        const QStringList files = QDir(e.folder).entryList({e.kind == Kind::Mdle ? QStringLiteral("*.mdle") : QStringLiteral("*.mdl")}, QDir::Files);
        EXPECT_EQ(files.size(), 1) << what(e);
        return files;
    }

    // Reads every file of that kind back through our runtime; the count of files read.
    static int expectAllReadBack(Kind kind)
    {
        const QString loader = VornikTest::toolPath(QStringLiteral("mdl-load"));
        std::vector<Job> loads;
        // Kept beside loads: exactly one job is added for each source, so the same index names the
        // export in a failure message.
        const std::vector<const ExportRun*> sources = written(kind);
        for (const ExportRun* e : sources) {
            QStringList arguments;
            // A module is found by name through search folders: first its own output folder, then
            // the package's user modules, which the written module may import. An MDLE file gets
            // neither, which shows that it loads on its own.
            if (kind != Kind::Mdle)
                arguments << QStringLiteral("--mdl-root-dir") << e->folder;
            if (kind != Kind::Mdle && !e->mdlRoot.isEmpty())
                arguments << QStringLiteral("--mdl-root-dir") << e->mdlRoot;
            // An MDLE file is named by its path and a module by its MDL name: "materials.mdl" is
            // asked for as "::materials". completeBaseName takes off only the last suffix.
            for (const QString& file : topFiles(*e))
                arguments << (kind == Kind::Mdle ? QDir(e->folder).filePath(file) : QStringLiteral("::") + QFileInfo(file).completeBaseName());
            loads.push_back({arguments, loader, {}});
        }
        runAll(*sandbox, loads);
        // The exit code alone decides here. Both output streams go into the message, so it does
        // not matter on which one the loader wrote its complaint.
        for (std::size_t i = 0; i < loads.size(); ++i)
            EXPECT_EQ(loads[i].result.exitCode, 0) << what(*sources[i]) << "\nwrote what does not read back:\n"
                                                   << loads[i].result.out.toStdString() << loads[i].result.err.toStdString();
        // Counts the exports loaded, one process each. The test compares it with a minimum, as a
        // loop over nothing would pass without having checked anything.
        return static_cast<int>(loads.size());
    }

    // Compiles every file of that kind (for modules, every module of the output folder) with
    // the independent compiler; the count of files checked. A module the program ships
    // (zelk/base/core.mdl) is written alike into most folders and imports only what ships with
    // it: the same bytes at the same path are compiled once.
    static int expectAllCompileInTheReference(Kind kind)
    {
        std::vector<Job> checks;
        // Runs parallel to checks: sources[i] is the export that wrote what checks[i] compiles. An
        // export can add several checks or, if all its modules were seen before, none.
        std::vector<const ExportRun*> sources;
        // The shipped modules already queued, each as its name followed by its full content.
        QSet<QByteArray> compiled;
        for (const ExportRun* e : written(kind)) {
            if (kind == Kind::Mdle) {
                for (const QString& file : topFiles(*e))
                    checks.push_back(referenceCheck(QDir(e->folder).filePath(file)));
                // resize fills only the new places with e, which gives each check just added its
                // export. If 5 checks were there and this export added 1, sources grows from 5 to
                // 6 and the last entry is e.
                sources.resize(checks.size(), e);
                continue;
            }
            // The package's user modules are only a folder to search for imports. The loop below
            // goes over the output folder alone, so they are not compiled for their own sake.
            QStringList roots{e->folder};
            if (!e->mdlRoot.isEmpty())
                roots << e->mdlRoot;
            for (const QString& module : modulesBelow(e->folder)) {
                // The trailing "::" limits this to modules inside the folder zelk; a package
                // module called "::zelk" or "::zelkova" would be compiled each time like any
                // other.
                if (module.startsWith(QLatin1String("::zelk::"))) {
                    // The way back from modulesBelow: without its first two characters,
                    // "::zelk::base::core" becomes "zelk/base/core.mdl" again.
                    const QString file =
                        module.mid(2).replace(QStringLiteral("::"), QStringLiteral("/")) + QStringLiteral(".mdl");
                    // The name is part of the key, so equal content under another name is still
                    // compiled there, and a shipped module whose content differs in one folder is
                    // compiled again. The line break keeps the name apart from the content.
                    const QByteArray shipped =
                        (module + QLatin1Char('\n')).toUtf8() + VornikTest::fileBytes(QDir(e->folder).filePath(file));
                    if (compiled.contains(shipped))
                        continue;
                    compiled.insert(shipped);
                }
                // A package's own modules reach this for every export, even when two exports wrote
                // the same text, because their imports are looked up in roots that differ from
                // export to export.
                checks.push_back(referenceCheck(roots, module));
            }
            sources.resize(checks.size(), e);
        }
        runAll(*sandbox, checks);
        // Comparing with an empty list, and not testing for emptiness, makes GoogleTest print the
        // compiler's lines together with the failure.
        for (std::size_t i = 0; i < checks.size(); ++i)
            EXPECT_EQ(referenceErrors(checks[i]), QStringList())
                << what(*sources[i]) << "\nwrote what the independent compiler refuses (" << checks[i].arguments.join(QLatin1Char(' ')).toStdString() << ")";
        // Counts the compiles actually run, so a shipped module that was skipped as already seen
        // is not in it.
        return static_cast<int>(checks.size());
    }

    // An archive archive-create wrote of a fixture folder, alone in a search root (also named
    // relative to the sandbox, as a user names a root below the current folder), and its modules.
    struct PackedArchive
    {
        // The fixture folder's name is also the base name of its archive and the first part of the
        // names of its modules.
        QString folder;
        // The absolute path, as the independent compiler gets it; the runtime gets relativeRoot
        // instead.
        QString root;
        QString relativeRoot;
        // The full names as the loader and the compiler take them, beginning with the archive's
        // name.
        QStringList modules;
    };

    // Packs every folder of data/mdl_archive but those archive-create refuses (a module that does
    // not compile, two modules), each archive moved into a search root of its own.
    static std::vector<PackedArchive> packFixtureArchives()
    {
        static const QStringList refused{QStringLiteral("broken"), QStringLiteral("two_modules")};
        std::vector<PackedArchive> packed;
        const QDir fixtures(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/mdl_archive"));
        // Each folder directly below mdl_archive is one archive to be. A folder added there is
        // packed without further listing, and one that must be refused has to go into the list
        // above.
        for (const QString& folder : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (refused.contains(folder))
                continue;
            // The archive is written into the folder that is packed, so a copy is packed and the
            // fixtures in the source tree stay as they are.
            const QString copy = sandbox->copyData(QStringLiteral("mdl_archive/") + folder);
            const RunResult create = sandbox->run({QStringLiteral("archive-create"), copy});
            EXPECT_EQ(create.exitCode, 0) << "archive-create " << folder.toStdString() << "\n"
                                          << create.out.toStdString();
            // The archive gets a root without the unpacked folder beside it. Otherwise a module
            // could be read from the loose files, and nothing would be shown about the archive.
            const QString relativeRoot = QStringLiteral("archives/") + folder;
            const QString root = sandbox->path(relativeRoot);
            // The folder has to be there first, as QFile::rename does not create it.
            QDir().mkpath(root);
            // A folder without an archive to move, as after a failed archive-create, which is
            // reported above, gets no entry, and nothing is loaded for it.
            if (!QFile::rename(QDir(copy).filePath(folder + QStringLiteral(".mdr")),
                               QDir(root).filePath(folder + QStringLiteral(".mdr"))))
                continue;
            QStringList modules;
            // The names come from the fixture folder and not from the archive, so a module lost in
            // packing shows up as one that cannot be loaded. A folder "wood" with the file
            // grain.mdl gives "::wood::grain".
            for (const QString& module : modulesBelow(fixtures.filePath(folder)))
                modules << QStringLiteral("::") + folder + module;
            packed.push_back({folder, root, relativeRoot, modules});
        }
        return packed;
    }

    // Loads every module of each archive through our runtime (from the root named relatively)
    // and, with `reference`, compiles it with the independent compiler: the resources it names,
    // in any form, are found inside the archive. The count of modules read.
    static int expectAllArchivedModulesReadBack(const std::vector<PackedArchive>& archives, bool reference)
    {
        std::vector<Job> jobs;
        // Parallel to jobs, for the failure messages: one entry for each archive in the runtime's
        // pass and one for each module in the compiler's.
        std::vector<QString> folders;
        for (const PackedArchive& archive : archives) {
            // The runtime takes all modules of an archive in one process, while the compiler's
            // command line takes one module, so the two passes differ in how many jobs an archive
            // gives.
            if (!reference) {
                QStringList arguments{QStringLiteral("--mdl-root-dir"), archive.relativeRoot};
                jobs.push_back({arguments + archive.modules, VornikTest::toolPath(QStringLiteral("mdl-load")), {}});
                folders.push_back(archive.folder);
                continue;
            }
            for (const QString& module : archive.modules) {
                jobs.push_back(referenceCheck({archive.root}, module));
                folders.push_back(archive.folder);
            }
        }
        runAll(*sandbox, jobs);
        int modules = 0;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // Brings both tools to one form, an empty list for success. The loader's output counts
            // as a problem only if its exit code is not 0; for the compiler, referenceErrors
            // decides.
            const QStringList problems = reference ? referenceErrors(jobs[i])
                                         : jobs[i].result.exitCode == 0
                                             ? QStringList()
                                             : QStringList{jobs[i].result.out + jobs[i].result.err};
            EXPECT_EQ(problems, QStringList())
                << "the archive of " << folders[i].toStdString()
                << " does not read back: " << jobs[i].arguments.join(QLatin1Char(' ')).toStdString();
            // Both passes count modules although their jobs differ. A loader job carries the
            // option and the root before the module names, so 5 arguments mean 3 modules; a
            // compiler job is one module.
            modules += reference ? 1 : int(jobs[i].arguments.size()) - 2;
        }
        return modules;
    }

    // A pointer, so that the sandbox is made in SetUpTestSuite and not while the program's static
    // objects are built, which would happen even when no test of this suite runs.
    static std::unique_ptr<VornikSandbox> sandbox;
    // Filled by addExport and given its results in SetUpTestSuite. written() hands out pointers
    // into it, so nothing may be added once the checks have begun.
    static std::vector<ExportRun> exports;
};

std::unique_ptr<VornikSandbox> ReadBack::sandbox;
std::vector<ExportRun> ReadBack::exports;

// One test, so that the checks share the exports (CTest runs each test in a process of its
// own). The fixtures write dozens of each kind (the counts only guard against the discovery
// finding none). Without the independent compiler beside the checkout the test ends with its
// one line once our runtime has read everything back.
TEST_F(ReadBack, EveryExportSucceedsOrIsRefusedAndWhatItWritesReadsBack)
{
    for (const ExportRun& e : exports) {
        const ListedRefusal* refusal = refusalOf(e);
        if (!refusal) {
            // The comparison does not end the loop, so one run of the test reports all exports
            // that fail without being listed.
            EXPECT_EQ(e.job.result.exitCode, 0) << what(e) << "\nfails, and is not listed as refused:\n" << e.job.result.out.toStdString();
            continue;
        }
        // A refusal has to be an orderly one with the exit code 1; a crash or any other code fails
        // here even if the expected line was printed.
        EXPECT_EQ(e.job.result.exitCode, 1) << what(e) << "\nis listed as refused";
        // One of the error lines must equal the listed text. Further error lines do not matter, so
        // an export with several faults needs only one of them listed.
        EXPECT_TRUE(refusalLines(e).contains(QLatin1String(refusal->line)))
            << what(e) << "\nis not refused with\n" << refusal->line << "\nbut with\n" << refusalLines(e).join(QLatin1Char('\n')).toStdString();
    }
    // The reverse direction: every entry must be the one refusalOf picks for some export. This
    // finds entries whose fixture was renamed or removed and entries hidden behind an earlier one.
    // The loop variable has to be a reference, because the address is compared with that of the
    // table's own element.
    for (const ListedRefusal& r : listedRefusals)
        EXPECT_TRUE(std::any_of(exports.begin(), exports.end(), [&](const ExportRun& e) { return refusalOf(e) == &r; }))
            << "no export matches the refusal of " << r.package << " " << (r.graph ? r.graph : "") << ": " << r.line;

    // Each call checks every file of its kind; the number is only the least count accepted.
    // Failures inside are recorded one by one, so the later kinds are still read after an earlier
    // one has failed.
    EXPECT_GE(expectAllReadBack(Kind::Mdle), 20) << "MDLE files";
    EXPECT_GE(expectAllReadBack(Kind::Preset), 20) << "presets";
    EXPECT_GE(expectAllReadBack(Kind::Package), 10) << "package modules";
    // Packed once and used by both passes, as each archive has been moved to its root by then and
    // only needs to be read.
    const std::vector<PackedArchive> archives = packFixtureArchives();
    EXPECT_GE(expectAllArchivedModulesReadBack(archives, false), 3) << "archived modules";

    // What follows starts the independent compiler and so has to stay below this line, and what
    // needs only our runtime above it.
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    EXPECT_GE(expectAllCompileInTheReference(Kind::Mdle), 20) << "MDLE files";
    EXPECT_GE(expectAllCompileInTheReference(Kind::Preset), 20) << "presets";
    EXPECT_GE(expectAllCompileInTheReference(Kind::Package), 10) << "package modules";
    EXPECT_GE(expectAllArchivedModulesReadBack(archives, true), 3) << "archived modules";
}

// The independent check can fail: on a function declared with a uniform result over a varying
// value, in an MDLE file and in a module.
TEST(ReadBackCheck, ThePlantedWrongFilesFailIt)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    // This test stands outside the ReadBack suite and has a sandbox of its own, so it runs without
    // waiting for the exports.
    const VornikSandbox sandbox;
    const QString planted = QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/mdl_export/read_back_planted");
    // One check through each form of referenceCheck, so that both ways of calling the compiler are
    // seen to report an error. In the second one the planted folder is the search root in which
    // the module is found.
    std::vector<Job> checks{referenceCheck(planted + QStringLiteral("/uniform_over_varying.mdle")),
                            referenceCheck({planted}, QStringLiteral("::uniform_over_varying"))};
    runAll(sandbox, checks);
    for (const Job& check : checks) {
        const QStringList errors = referenceErrors(check);
        // The exit code and the message are both tested. A compiler that failed for another
        // reason, such as a planted file it cannot find, would give no line about the varying
        // return value and so would not pass for having found the error.
        EXPECT_EQ(check.result.exitCode, 1) << check.arguments.join(QLatin1Char(' ')).toStdString();
        // filter keeps the lines that contain the text, so the file name and position the compiler
        // may put around it need not be known here. The full list is printed when no line fits.
        EXPECT_FALSE(errors.filter(QStringLiteral("return value of 'uniform float lift()' is varying")).isEmpty())
            << errors.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace

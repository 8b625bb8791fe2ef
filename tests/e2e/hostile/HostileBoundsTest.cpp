// Inputs that ask for unbounded work or memory, and a failure that once ended with success:
// MDL graphs instancing each other in a chain (bounded at 64 levels, linear below), a chain of
// 10,000 linked nodes in one graph, a package depending on many others, package archives whose
// 7z header declares far more than their bytes hold, a distillation one of whose maps cannot be
// baked, small or sparse files that once took gigabytes or minutes, runs that find no memory,
// valid modules nesting calls deep enough to overflow a stack, and packages instancing the
// graphs of the packages they depend on past the nesting bound.

#include "image/decoders/DecodeBudget.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include <sys/resource.h>
#include <zlib.h>

using VornikTest::containsInOrder;
using VornikTest::errorLines;
using VornikTest::linesWith;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString exportFixtures = QStringLiteral("mdl_export");

QByteArray fixtureText(const VornikSandbox& sandbox, const QString& relative)
{
    QFile file(sandbox.path(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// The header of mdl_export/distill.qlm, then an MDL graph "top" (a colour constant into an
// instance of layer0, into ::distill::tinted, the material root) and `levels` graphs layer0 ...:
// each has an exposed colour constant "c" and instances the next one with it; the last passes
// "c" through. Deepest first, the graphs stand in the opposite order.
QByteArray instanceChain(const QByteArray& distill, int levels, bool deepestFirst = false)
{
    const QByteArray meta = "<mdl_operand_meta_data><accept_connection v=\"1\"/></mdl_operand_meta_data>";
    const auto constant = [&](int uid, const char* name, const char* value, int exposed) {
        return QByteArray("<mdl_node><uid v=\"%1\"/><mdl_node_implementation><mdl_node_implementation_constant><mdl_operands>"
                          "<mdloperandvalue><name v=\"%2\"/><type v=\"mdl::color\"/><value v=\"%3\"/>%4</mdloperandvalue>"
                          "</mdl_operands><is_exposed v=\"%5\"/><type_modifier v=\"0\"/></mdl_node_implementation_constant>"
                          "</mdl_node_implementation></mdl_node>")
            .replace("%1", QByteArray::number(uid))
            .replace("%2", name)
            .replace("%3", value)
            .replace("%4", meta)
            .replace("%5", QByteArray::number(exposed));
    };
    const auto instance = [&](int uid, int level, int source) {
        return QByteArray("<mdl_node><uid v=\"%1\"/><connections><connection><identifier v=\"c\"/><connRef v=\"%2\"/>"
                          "</connection></connections><mdl_node_implementation><mdl_node_implementation_mdl_graph_instance>"
                          "<path v=\"pkg:///layer%3\"/><mdl_operands><mdloperandvalue><name v=\"c\"/><type v=\"mdl::color\"/>"
                          "<value v=\"0.5 0.5 0.5\"/>%4</mdloperandvalue></mdl_operands>"
                          "</mdl_node_implementation_mdl_graph_instance></mdl_node_implementation></mdl_node>")
            .replace("%1", QByteArray::number(uid))
            .replace("%2", QByteArray::number(source))
            .replace("%3", QByteArray::number(level))
            .replace("%4", meta);
    };
    const QByteArray passthrough =
        "<mdl_node><uid v=\"2\"/><connections><connection><identifier v=\"input\"/><connRef v=\"1\"/></connection>"
        "</connections><mdl_node_implementation><mdl_node_implementation_passthrough/></mdl_node_implementation></mdl_node>";
    const QByteArray tinted =
        "<mdl_node><uid v=\"4\"/><connections><connection><identifier v=\"tint\"/><connRef v=\"1\"/></connection>"
        "</connections><mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path v=\"mdl::distill::tinted\"/>"
        "<mdl_operands><mdloperandvalue><name v=\"tint\"/><type v=\"mdl::color\"/><value v=\"0.5;0.5;0.5\"/>"
        + meta + "</mdloperandvalue></mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>";
    QByteArrayList graphs{"<mdl_graph><identifier v=\"top\"/><uid v=\"5\"/><nodes>" + constant(2, "c0", "0.25 0.5 0.75", 0)
                          + instance(1, 0, 2) + tinted
                          + "</nodes><outputs><mdl_output><nodeuid v=\"4\"/></mdl_output></outputs><mdl_graph_implementation>"
                            "<custom_mdl_graph_implementation><graph_definition_id v=\"mdl_material\"/>"
                            "</custom_mdl_graph_implementation></mdl_graph_implementation></mdl_graph>\n"};
    for (int i = 0; i < levels; ++i)
        graphs += "<mdl_graph><identifier v=\"layer" + QByteArray::number(i) + "\"/><uid v=\"" + QByteArray::number(1000 + i)
               + "\"/><nodes>" + constant(1, "c", "0.5 0.5 0.5", 1) + (i + 1 < levels ? instance(2, i + 1, 1) : passthrough)
               + "</nodes><inputs><mdl_input><nodeuid v=\"1\"/><identifier v=\"c\"/></mdl_input></inputs><outputs>"
                 "<mdl_output><nodeuid v=\"2\"/></mdl_output></outputs></mdl_graph>\n";
    if (deepestFirst)
        std::reverse(graphs.begin(), graphs.end());
    return distill.left(distill.indexOf("<content>") + 9) + graphs.join() + " </content>\n</package>\n";
}

// A package of one MDL graph "chain": an exposed float constant, then `count` - 1 max(a, b)
// nodes each fed by the one before through "a" and by the constant through "b", the last the
// roughness of a diffuse material.
QByteArray nodeChain(int count)
{
    const auto link = [](const char* input, int source) {
        return "<connection><identifier v=\"" + QByteArray(input) + "\"/><connRef v=\"" + QByteArray::number(source) +
               "\"/></connection>";
    };
    const auto instance = [](int uid, const char* path, const QByteArray& links) {
        return "<mdl_node><uid v=\"" + QByteArray::number(uid) + "\"/><connections>" + links +
               "</connections><mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path v=\"" + path +
               "\"/><mdl_operands></mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>\n";
    };
    QByteArray nodes =
        "<mdl_node><uid v=\"1\"/><mdl_node_implementation><mdl_node_implementation_constant><mdl_operands><mdloperandvalue>"
        "<name v=\"c\"/><type v=\"mdl::float\"/><value v=\"0.5\"/></mdloperandvalue></mdl_operands><is_exposed v=\"1\"/>"
        "</mdl_node_implementation_constant></mdl_node_implementation></mdl_node>\n";
    for (int uid = 2; uid <= count; ++uid)
        nodes += instance(uid, "mdl::math::max(float,float)", link("a", uid - 1) + link("b", 1));
    nodes += instance(count + 1, "mdl::df::diffuse_reflection_bsdf(color,float,string)", link("roughness", count));
    nodes += instance(count + 2, "mdl::material_surface(bsdf,material_emission)", link("scattering", count + 1));
    nodes += instance(count + 3, "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
                      link("surface", count + 2));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"chain\"/>\n"
           " <formatVersion v=\"1.1.0.202501\"/>\n <updaterVersion v=\"1.1.0.202501\"/>\n <fileUID v=\"{chain}\"/>\n"
           " <versionUID v=\"1\"/>\n <dependencies/>\n <content>\n  <mdl_graph>\n   <identifier v=\"chain\"/>\n"
           "   <uid v=\"1000\"/>\n   <nodes>\n" + nodes + "   </nodes>\n   <inputs><mdl_input><nodeuid v=\"1\"/><identifier v=\"c\"/>"
           "</mdl_input></inputs>\n   <outputs><mdl_output><nodeuid v=\"" + QByteArray::number(count + 3) +
           "\"/></mdl_output></outputs>\n  </mdl_graph>\n </content>\n</package>\n";
}

// Below the bound the chain exports as a short one does (each level once: 60 levels took
// 2^60 steps before); past it, one line names the first graph too deep (none calls it "not
// found"), and nothing is written, also for thousands of levels that once overflowed the stack.
TEST(HostileBounds, MDLGraphInstanceChainsAreBoundedAt64Levels)
{
    struct Chain
    {
        int levels;
        int exitCode;
    };
    for (const Chain c : {Chain{3, 0}, Chain{60, 0}, Chain{70, 1}, Chain{3000, 1}}) {
        VornikSandbox sandbox;
        sandbox.copyData(exportFixtures);
        const QString package = sandbox.path(QStringLiteral("mdl_export/chain.qlm"));
        writeText(package, instanceChain(fixtureText(sandbox, exportFixtures + QStringLiteral("/distill.qlm")), c.levels));
        const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--mdl-root-dir"),
                                              sandbox.path(exportFixtures + QStringLiteral("/mdl")), QStringLiteral("--qlm-graph-url"),
                                              QStringLiteral("top"), QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.levels << result.out.toStdString();
        const QStringList written = QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files);
        if (c.exitCode == 0) {
            EXPECT_EQ(written, QStringList(QStringLiteral("chain_top.mdle"))) << c.levels;
            EXPECT_TRUE(errorLines(result).isEmpty()) << c.levels << result.out.toStdString();
            continue;
        }
        EXPECT_TRUE(written.isEmpty()) << c.levels;
        EXPECT_EQ(errorLines(result).first(),
                  QStringLiteral("[ERROR][MDL]MDL graph instances nested deeper than 64 levels: 'pkg:///layer63'"))
            << c.levels << result.out.toStdString();
        // The refused graph is there: it is not "not found".
        EXPECT_TRUE(result.lines().filter(QStringLiteral("not found")).isEmpty()) << c.levels << result.out.toStdString();
    }
}

// Exported deepest first, every graph's controller is made before the chain is walked: the
// check before the evaluation walks each graph once and stops at the bound, so 3,000 graphs
// are refused in about a second (each export walked the whole chain below its graph before).
TEST(HostileBounds, MDLGraphInstanceChainsWrittenDeepestFirstAreBoundedToo)
{
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    const QString package = sandbox.path(QStringLiteral("mdl_export/chain.qlm"));
    writeText(package, instanceChain(fixtureText(sandbox, exportFixtures + QStringLiteral("/distill.qlm")), 3000, true));
    const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), package, QStringLiteral("--mdl-root-dir"),
                                          sandbox.path(exportFixtures + QStringLiteral("/mdl")), QStringLiteral("--od"),
                                          QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_EQ(errorLines(result),
              QStringList(QStringLiteral("[ERROR][MDL Exporter]MDL Graph 'layer2998': node 2 instances MDL graphs nested deeper "
                                         "than 64 levels")))
        << result.out.toStdString();
    EXPECT_TRUE(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
}

// The evaluators recurse once per node of a chain: one of 10,000 linked nodes (3 MB) once
// overflowed the stack of both exports; the check before the evaluation refuses it with one line
// naming the node. One of 4,000 nodes, under the check's old bound, got a second refusal from
// the MDL runtime, an 8 KB line spelling out the argument path: there is one bound now.
TEST(HostileBounds, LongChainsOfNodesAreRefusedBeforeTheEvaluation)
{
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    writeText(sandbox.path(QStringLiteral("chain.qlm")), nodeChain(10000));
    const QString root = sandbox.path(exportFixtures + QStringLiteral("/mdl"));
    const struct {
        QStringList arguments;
        const char* channel;
    } cases[] = {
        {{QStringLiteral("qlm-pkg-export"), QStringLiteral("chain.qlm")}, "MDL Exporter"},
        {{QStringLiteral("qlm-graph-export-mdle"), QStringLiteral("chain.qlm"), QStringLiteral("--qlm-graph-url"), QStringLiteral("chain")},
         "MDLE Exporter"},
    };
    for (const auto& c : cases) {
        const RunResult result =
            sandbox.run(c.arguments + QStringList{QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 1) << c.channel << result.out.toStdString();
        ASSERT_FALSE(errorLines(result).isEmpty()) << c.channel << result.out.toStdString();
        EXPECT_EQ(errorLines(result).first(),
                  QStringLiteral("[ERROR][%1]MDL Graph 'chain': node 961 is fed through more than 960 nodes in a row")
                      .arg(QLatin1String(c.channel)));
        EXPECT_TRUE(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty()) << c.channel;
    }
    // At the bound the chain exports: the MDL runtime takes every tree the check lets pass,
    // with the levels the export adds around it, so no second bound answers first.
    writeText(sandbox.path(QStringLiteral("chain.qlm")), nodeChain(957));
    for (const auto& c : cases) {
        const RunResult result =
            sandbox.run(c.arguments + QStringList{QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 0) << c.channel << result.out.toStdString();
        EXPECT_TRUE(errorLines(result).isEmpty()) << c.channel << result.out.toStdString();
    }
}

// Package archives whose 7z header declares what its bytes cannot hold are refused before
// libarchive allocates by it: 67 million files in a header of 167 bytes, a 256 MiB description
// packed into 39 KB.
TEST(HostileBounds, PackageArchivesDeclaringBeyondTheirBytesAreRefused)
{
    struct Archive
    {
        const char* file;
        const char* reason;
    };
    const Archive cases[] = {
        {"regression-7z-huge-file-count.qlmar", "the 7z header declares 67138321 files in 167 bytes"},
        {"regression-description-bomb.qlmar",
         "a block of 39007 packed bytes declares 262145943 bytes inflated, more than 1000 times as many"},
        {"regression-description-over-limit.qlmar",
         "a block of 39847 packed bytes declares 268435457 bytes inflated, more than 1000 times as many"},
    };
    VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/fuzz/qlmar"));
    for (const Archive& c : cases) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(c.file));
        const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), file, QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 1) << c.file;
        // The archive's refusal names its cause: it is the run's one error.
        EXPECT_EQ(errorLines(result), QStringList(QStringLiteral("[ERROR][Vornik]Unable to open file '%1': %2").arg(file, c.reason)))
            << result.out.toStdString();
    }
}

// A package depending on hundreds of others, each found by its file once: loading them all
// and reporting the export's own failure (the fixture holds no material) comes to the same end
// as for one.
TEST(HostileBounds, PackagesOfManyDependenciesLoad)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_graph"));
    const QByteArray shared = fixtureText(sandbox, QStringLiteral("mdl_graph/shared.qlm"));
    ASSERT_TRUE(shared.contains("<dependencies/>"));
    constexpr int count = 300;
    QByteArray dependencies;
    for (int i = 1; i < count; ++i)
        dependencies += "<dependency><filename v=\"a" + QByteArray::number(i) + ".qlm\"/><uid v=\"" + QByteArray::number(100 + i)
                        + "\"/><type v=\"package\"/><fileUID v=\"0\"/><versionUID v=\"0\"/></dependency>";
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("fan"))));
    for (int i = 0; i < count; ++i) {
        QByteArray text = QByteArray(shared).replace("<identifier v=\"shared\"/>", "<identifier v=\"a" + QByteArray::number(i) + "\"/>");
        if (i == 0)
            text.replace("<dependencies/>", "<dependencies>" + dependencies + "</dependencies>");
        writeText(sandbox.path(QStringLiteral("fan/a%1.qlm").arg(i)), text);
    }
    const RunResult result =
        sandbox.run({QStringLiteral("qlm-pkg-export"), QStringLiteral("fan/a0.qlm"), QStringLiteral("--od"), QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorLines(result), QStringList(QStringLiteral("[ERROR][MDL Exporter]QLM Package 'a0' holds no MDL graph with a material at its root")))
        << result.out.toStdString();
    EXPECT_EQ(linesWith(result, QStringLiteral("Cannot load")).size(), 0) << result.out.toStdString();
}

// A map that cannot be baked fails the distillation before any map is written: a set with one
// missing is no result, and what an earlier run wrote stays.
TEST(HostileBounds, DistillationWithAnUnbakableMapFailsAndWritesNoMap)
{
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    const QString module = sandbox.path(exportFixtures + QStringLiteral("/mdl/distill.mdl"));
    QByteArray text = fixtureText(sandbox, exportFixtures + QStringLiteral("/mdl/distill.mdl"));
    const QByteArray tinted = "export material tinted(color tint = color(0.5))\n"
                              "= material(surface: material_surface(scattering: df::diffuse_reflection_bsdf(tint: tint)));";
    ASSERT_TRUE(text.contains(tinted));
    // A loop that never ends: the evaluation stops at its bound, and the map cannot be baked.
    text.replace(tinted, "int f(int x) { int i = x; while (i > 0) i = i + 1; return i; }\n"
                             + QByteArray(tinted).replace("(tint: tint)", "(tint: tint * float(f(3)))"));
    writeText(module, text);
    writeText(sandbox.makeFile(QStringLiteral("out/base_color.exr")), "from an earlier run");
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-distill"), sandbox.path(exportFixtures + QStringLiteral("/distill.qlm")),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(exportFixtures + QStringLiteral("/mdl")),
                                          QStringLiteral("--qlm-graph-url"), QStringLiteral("textured_graph"), QStringLiteral("--od"),
                                          QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    // The runtime's lines (the map left to the interpreter for it, the bake's failure), and the
    // failure's with the runtime's reason.
    EXPECT_EQ(linesWith(result, QStringLiteral("a loop in '::distill::f(int)' ran past")).size(), 3)
        << result.out.toStdString();
    EXPECT_EQ(
        errorLines(result).last(),
        QStringLiteral(
            "[ERROR][App]Fail to bake 1 of 3 maps of MDL Graph 'textured_graph' (base_color: Baking failed: a loop "
            "in '::distill::f(int)' ran past 1000000 passes): no baked texture written"))
        << result.out.toStdString();
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files), QStringList(QStringLiteral("base_color.exr")));
    EXPECT_EQ(fixtureText(sandbox, QStringLiteral("out/base_color.exr")), QByteArray("from an earlier run"));
}

// What a run's child sets: its address space limited to `bytes` (none for 0), as a machine of
// that much memory would, and its processor time to `seconds` (none for 0).
std::function<void()> limits(rlim_t bytes, rlim_t seconds = 0)
{
    return [bytes, seconds] {
        const rlimit limit{bytes, bytes};
        if (bytes != 0)
            setrlimit(RLIMIT_AS, &limit);
        const rlimit time{seconds, seconds};
        if (seconds != 0)
            setrlimit(RLIMIT_CPU, &time);
    };
}

// Runs the program within those limits.
RunResult runLimited(const VornikSandbox& sandbox, const QStringList& arguments, rlim_t bytes, rlim_t seconds = 0)
{
    return sandbox.run(arguments, QString(), limits(bytes, seconds));
}

// A file of `bytes` zeros past its written head, sparse: it costs no disk.
void padSparse(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.resize(file.size() + bytes)) << path.toStdString();
}

constexpr qint64 GiB = qint64(1) << 30;

} // namespace

// Small or sparse inputs that took gigabytes of memory or minutes of CPU, each ended by one
// line or read as it should be: a package of 318 KB whose one entity of 4,000 characters is
// referenced 100,000 times (4.2 GB, then an abort) in either reader, a file of 8 GiB of zeros
// given as a package (scanned to its end for a version: 37 s), a package bitmap followed by
// 8 GiB of zeros (read whole: 8.2 GB, here under a 4 GiB address space), and comments between
// the elements of a package (refused with a wrong line), a module of 318 KB whose 10,000
// functions each default to a call of the one before (7.6 GB, then out of memory), modules
// of structs nested 4,000 deep (4.9 GB) or doubling with each of 40 levels, and a lossless WebP
// of 30 bytes whose codes cost a bit a pixel declaring 13,312 x 13,312 (libwebp took 1.4 GiB of
// address space for it before it found the data short: here under 1 GiB, it is refused before libwebp sees it).
namespace {

// A BMP of the V5 header declaring 4096 x 4096 pixels of 32 bits in bit fields (the usual BMP
// with alpha), cut to 100 bytes of them.
QByteArray cutBitFieldBmp()
{
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    QByteArray header = le(124, 4) + le(4096, 4) + le(4096, 4) + le(1, 2) + le(32, 2) + le(3, 4) + le(100, 4) +
                        le(2834, 4) + le(2834, 4) + le(0, 4) + le(0, 4) + le(0xFF0000, 4) + le(0xFF00, 4) +
                        le(0xFF, 4) + le(0xFF000000u, 4);
    header += QByteArray(124 - header.size(), '\0');
    return "BM" + le(14 + 124 + 100, 4) + le(0, 4) + le(14 + 124, 4) + header + QByteArray(100, '\x7F');
}

} // namespace

TEST(HostileBounds, SmallOrSparseInputsAreBounded)
{
    const QString distill = exportFixtures + QStringLiteral("/distill.qlm");
    const QString mdlRoot = exportFixtures + QStringLiteral("/mdl");
    const QByteArray entityBomb = "<!DOCTYPE package [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\n";
    // Each case makes its input in the sandbox and gives the arguments of its run.
    using Setup = std::function<QStringList(const VornikSandbox&)>;
    const auto entities = [&](const char* version) {
        return [&, version](const VornikSandbox& sandbox) {
            QByteArray text = fixtureText(sandbox, distill).replace("1.1.0.202501", version);
            text.replace("<identifier v=\"distill\"/>", "<identifier v=\"" + QByteArray("&e;").repeated(100000) + "\"/>");
            text.insert(text.indexOf("<package>"), entityBomb);
            writeText(sandbox.path(QStringLiteral("bomb.qlm")), text);
            return QStringList{QStringLiteral("qlm-pkg-export"), QStringLiteral("bomb.qlm"), QStringLiteral("--od"),
                               QStringLiteral("out")};
        };
    };
    struct Case
    {
        const char* name;
        Setup setup;
        rlim_t addressSpace;
        int exitCode;
        QString line;       // a line of the run
        QStringList errors; // all its error lines ("SANDBOX/": the sandbox's folder)
    };
    const Case cases[] = {
        {"entities in a current package",
         entities("1.1.0.202501"),
         0,
         1,
         QStringLiteral(": entity references expand beyond 1048576 characters"),
         {QStringLiteral(
             "[ERROR][Vornik]Xml read error in \"SANDBOX/bomb.qlm\" at line 2, column 4035: entity references "
             "expand beyond 1048576 characters")}},
        {"entities in an older package",
         entities("1.1.0.201901"),
         0,
         1,
         QStringLiteral("entity references expand beyond 1048576 characters"),
         {QStringLiteral(
             "[ERROR][Vornik]Xml read error in \"SANDBOX/bomb.qlm\" at line 2, column 4035: entity references "
             "expand beyond 1048576 characters")}},
        {"8 GiB of zeros as a package",
         [](const VornikSandbox& sandbox) {
             padSparse(sandbox.makeFile(QStringLiteral("zeros.qlm")), 8 * GiB);
             return QStringList{QStringLiteral("qlm-pkg-export"), QStringLiteral("zeros.qlm"), QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         0,
         1,
         QStringLiteral(
             "zeros.qlm' is not a package: the file is not XML: a package is an XML document with a format version"),
         {QStringLiteral(
             "[ERROR][Vornik]'SANDBOX/zeros.qlm' is not a package: the file is not XML: a package is an XML "
             "document with a format version")}},
        {"a package bitmap followed by 8 GiB of zeros",
         [&](const VornikSandbox& sandbox) {
             padSparse(sandbox.path(mdlRoot + QStringLiteral("/textures/quadrants.png")), 8 * GiB);
             return QStringList{QStringLiteral("qlm-graph-distill"), distill, QStringLiteral("--mdl-root-dir"), mdlRoot,
                                QStringLiteral("--qlm-graph-url"), QStringLiteral("textured_graph"), QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         rlim_t(4 * GiB),
         0,
         QStringLiteral("/out/base_color.exr'"),
         {}},
        {"10,000 functions whose default calls the one before",
         [](const VornikSandbox& sandbox) {
             QByteArray text = "mdl 1.7;\nexport float g0(float x = 1.0) { return x; }\n";
             for (int i = 1; i < 10000; ++i)
                 text += QByteArray("export float g%1(float x = g%2()) { return x; }\n")
                             .replace("%1", QByteArray::number(i))
                             .replace("%2", QByteArray::number(i - 1));
             QDir().mkpath(sandbox.path(QStringLiteral("chain")));
             writeText(sandbox.path(QStringLiteral("chain/defaults.mdl")), text);
             return QStringList{QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), QStringLiteral("chain"),
                                QStringLiteral("--module-path"), QStringLiteral("::defaults"), QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         rlim_t(2 * GiB),
         0,
         QStringLiteral("mdl__defaults.json'"),
         {}},
        {"4,000 structs each holding the one before, and 40 each holding two of the one before",
         [](const VornikSandbox& sandbox) {
             QByteArray text = "mdl 1.7;\nexport struct s0 { float a = 1.0; };\nexport struct t0 { float a = 1.0; };\n";
             for (int i = 1; i < 4000; ++i)
                 text += QByteArray("export struct s%1 { s%2 a = s%2(); };\n")
                             .replace("%1", QByteArray::number(i))
                             .replace("%2", QByteArray::number(i - 1));
             for (int i = 1; i < 40; ++i)
                 text += QByteArray("export struct t%1 { t%2 a; t%2 b; };\n")
                             .replace("%1", QByteArray::number(i))
                             .replace("%2", QByteArray::number(i - 1));
             QDir().mkpath(sandbox.path(QStringLiteral("nested")));
             writeText(sandbox.path(QStringLiteral("nested/structs.mdl")), text);
             return QStringList{QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), QStringLiteral("nested"),
                                QStringLiteral("--module-path"), QStringLiteral("::structs"), QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         rlim_t(2 * GiB),
         0,
         QStringLiteral("mdl__structs.json'"),
         {}},
        {"a lossless WebP of 30 bytes declaring 13,312 x 13,312 pixels of a bit each, a package bitmap",
         [&](const VornikSandbox& sandbox) {
             writeText(sandbox.path(mdlRoot + QStringLiteral("/textures/declared.webp")),
                       QByteArray("RIFF\x16\0\0\0WEBPVP8L\x09\0\0\0\x2f\xff\xf3\xff\x0c\x98\x80\x88\x08\0", 30));
             writeText(sandbox.path(distill), fixtureText(sandbox, distill).replace(
                                                  "<format v=\"png\"/><filepath v=\"mdl/textures/quadrants.png\"/>",
                                                  "<format v=\"webp\"/><filepath v=\"mdl/textures/declared.webp\"/>"));
             return QStringList{QStringLiteral("qlm-graph-distill"), distill, QStringLiteral("--mdl-root-dir"), mdlRoot,
                                QStringLiteral("--qlm-graph-url"), QStringLiteral("textured_graph"), QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         rlim_t(GiB),
         1,
         QStringLiteral("declared.webp' refused: damaged WebP file (its lossless stream of 9 bytes cannot hold "
                        "13312x13312 pixels)"),
         {QStringLiteral("[ERROR][App]MDL Graph 'textured_graph': node 1 refers to the texture 'pkg:///quadrants' (the "
                         "file 'mdl/textures/declared.webp'), which does not resolve: damaged WebP file (its lossless "
                         "stream of 9 bytes cannot hold 13312x13312 pixels)")}},
        {"a 32-bit bit-field BMP of a V5 header declaring 4096 x 4096 pixels, cut to 100 bytes of them, a package "
         "bitmap",
         [&](const VornikSandbox& sandbox) {
             writeText(sandbox.path(mdlRoot + QStringLiteral("/textures/cut.bmp")), cutBitFieldBmp());
             writeText(sandbox.path(distill),
                       fixtureText(sandbox, distill)
                           .replace("<format v=\"png\"/><filepath v=\"mdl/textures/quadrants.png\"/>",
                                    "<format v=\"bmp\"/><filepath v=\"mdl/textures/cut.bmp\"/>"));
             return QStringList{QStringLiteral("qlm-graph-export-mdle"),
                                distill,
                                QStringLiteral("--mdl-root-dir"),
                                mdlRoot,
                                QStringLiteral("--qlm-graph-url"),
                                QStringLiteral("textured_graph"),
                                QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         0,
         1,
         QStringLiteral("cut.bmp' refused: BMP pixels beyond the end of the file"),
         {QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'textured_graph': node 1 refers to the texture "
                         "'pkg:///quadrants' (the file 'mdl/textures/cut.bmp'), which does not resolve: BMP pixels "
                         "beyond the end of the file"),
          QStringLiteral("[ERROR][App]Export failed")}},
        {"the same BMP named by a module's texture",
         [&](const VornikSandbox& sandbox) {
             writeText(sandbox.path(mdlRoot + QStringLiteral("/textures/quadrants.png")), cutBitFieldBmp());
             return QStringList{QStringLiteral("qlm-graph-distill"),
                                distill,
                                QStringLiteral("--mdl-root-dir"),
                                mdlRoot,
                                QStringLiteral("--qlm-graph-url"),
                                QStringLiteral("textured"),
                                QStringLiteral("--od"),
                                QStringLiteral("out")};
         },
         0,
         1,
         QStringLiteral("[WARNING][MDL SDK] Image file '"),
         {QStringLiteral(
             "[ERROR][App]Fail to distill material from MDL Graph 'textured': it does not compile: Cannot "
             "compile '::distill::textured': the texture file './textures/quadrants.png' that the module "
             "names gave no texture when the module was loaded; resource './textures/quadrants.png' of "
             "module '::distill' cannot be used: Image file 'SANDBOX/mdl_export/mdl/textures/quadrants.png' "
             "cannot be read: BMP pixels beyond the end of the file.")}},
        {"comments between the elements of a package",
         [&](const VornikSandbox& sandbox) {
             QByteArray text = fixtureText(sandbox, distill);
             text.replace(" <content>", " <!-- the content -->\n <?note?>\n <content>");
             text.replace("<identifier v=\"coated\"/>", "<!-- a graph --><identifier v=\"coated\"/><!-- its uid -->");
             writeText(sandbox.path(QStringLiteral("commented.qlm")), text);
             return QStringList{QStringLiteral("qlm-graph-export-mdle"), QStringLiteral("commented.qlm"),
                                QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--qlm-graph-url"),
                                QStringLiteral("coated"), QStringLiteral("--od"), QStringLiteral("out")};
         },
         0,
         0,
         QStringLiteral("/commented.qlm'"),
         {}},
    };
    for (const Case& c : cases) {
        VornikSandbox sandbox;
        sandbox.copyData(exportFixtures);
        const RunResult result = runLimited(sandbox, c.setup(sandbox), c.addressSpace);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out.toStdString();
        EXPECT_EQ(linesWith(result, c.line).size(), 1) << c.name << "\n" << result.out.toStdString();
        // "SANDBOX/" stands for the sandbox's folder.
        QStringList errors = c.errors;
        errors.replaceInStrings(QStringLiteral("SANDBOX/"), QDir::cleanPath(sandbox.path(QStringLiteral("."))) + QLatin1Char('/'));
        EXPECT_EQ(errorLines(result), errors) << c.name;
        if (c.exitCode == 0) {
            EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("out"))).isEmpty()) << c.name;
        }
    }
}

namespace {

// A run's processor time (user and system, seconds) and peak resident memory (KiB), as its
// parent measures them.
struct Measured
{
    RunResult result;
    double seconds = 0;
    long peakKiB = 0;
};

Measured measuredRun(const VornikSandbox& sandbox, const QStringList& arguments)
{
    // python3 waits for the program and reads what the system counted for it alone.
    const QString measure =
        QStringLiteral("import resource, subprocess, sys\n"
                       "code = subprocess.call(sys.argv[1:])\n"
                       "usage = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
                       "sys.stderr.write('measured %f %d\\n' % (usage.ru_utime + usage.ru_stime, usage.ru_maxrss))\n"
                       "sys.exit(code)\n");
    Measured measured;
    measured.result = sandbox.run(QStringList{QStringLiteral("-c"), measure, VornikTest::programPath()} + arguments,
                                  QStringLiteral("/usr/bin/python3"));
    for (const QString& line : measured.result.err.split(u'\n'))
        if (line.startsWith(QLatin1String("measured "))) {
            measured.seconds = line.section(u' ', 1, 1).toDouble();
            measured.peakKiB = line.section(u' ', 2, 2).toLong();
        }
    EXPECT_GT(measured.peakKiB, 0) << measured.result.err.toStdString();
    return measured;
}

// The example package ceramic.qlm, whose MDL graph instances its compositing graph "glaze":
// what the actions build of a compositing graph is built for that one.
QByteArray ceramicText()
{
    QFile file(
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// `text` with `nodes` (many, each a line) as the last nodes of its graph "glaze".
QByteArray withGlazeNodes(QByteArray text, const QByteArray& nodes)
{
    return text.insert(text.indexOf("</compNodes>"), nodes);
}

// A compositing node of uid `uid` with one output: `body` (its connections) before it.
QByteArray compNode(int uid, const QByteArray& body, const QByteArray& implementation)
{
    return "<compNode><uid v=\"" + QByteArray::number(uid) + "\"/>" + body + "<compOutputs><compOutput><uid v=\"" +
           QByteArray::number(10000000 + uid) +
           "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation>" + implementation +
           "</compImplementation></compNode>\n";
}

const QByteArray fromGlazeNode1 = "<connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/><connRefOutput "
                                  "v=\"11\"/></connection></connections>";

// `n` elements in the metadata of the graph "glaze", three to a key.
QByteArray glazeMetadata(QByteArray text, int n)
{
    QByteArray keys;
    for (int i = 0; i < n / 3; ++i)
        keys += "<treestr><name v=\"k" + QByteArray::number(i) + "\"/><value v=\"v\"/></treestr>";
    return text.replace("<identifier v=\"glaze\"/>", "<identifier v=\"glaze\"/><metadata>" + keys + "</metadata>");
}

// `n` unconnected uniform-colour nodes in the graph "glaze".
QByteArray glazeNodes(QByteArray text, int n)
{
    QByteArray nodes;
    for (int i = 0; i < n; ++i)
        nodes += compNode(1000 + i, {}, "<compFilter><filter v=\"uniform\"/><parameters/></compFilter>");
    return withGlazeNodes(text, nodes);
}

// `n` levels nodes in the graph "glaze", each fed by its node 1.
QByteArray glazeConnections(QByteArray text, int n)
{
    QByteArray nodes;
    for (int i = 0; i < n; ++i)
        nodes += compNode(1000 + i, fromGlazeNode1, "<compFilter><filter v=\"levels\"/><parameters/></compFilter>");
    return withGlazeNodes(text, nodes);
}

// A gradient node of `n` keys in the graph "glaze", fed by its node 1.
QByteArray glazeCells(QByteArray text, int n)
{
    QByteArray cells;
    for (int i = 0; i < n; ++i)
        cells += "<paramsArrayCell><uid v=\"" + QByteArray::number(100000 + i) +
                 "\"/><parameters><parameter><name v=\"position\"/><paramValue><constantValueFloat1 v=\"" +
                 QByteArray::number(double(i) / n) +
                 "\"/></paramValue></parameter><parameter><name v=\"value\"/>"
                 "<paramValue><constantValueFloat4 v=\"1 0 0 "
                 "1\"/></paramValue></parameter></parameters></paramsArrayCell>\n";
    return withGlazeNodes(text, compNode(999, fromGlazeNode1,
                                         "<compFilter><filter v=\"gradient\"/><parameters/><paramsArrays><paramsArray>"
                                         "<name v=\"gradientrgba\"/><uid v=\"998\"/><paramsArrayCells>" +
                                             cells + "</paramsArrayCells></paramsArray></paramsArrays></compFilter>"));
}

} // namespace

// Counts of a package at two sizes ten times apart: the larger takes at most about ten times
// the smaller's processor time and memory (ratios, not times). An element of many attributes
// (known to the reader or not) cost the stream reader n^2 / 2 comparisons (100,000 in 1 MB: 11 s):
// past 256 it is refused before the parse, at either size in the time of a short package.
// Elements, nodes, connections and cells are read, built and exported; elements the reader does
// not know are named by the first few (each line reads the package up to its element: 20,000
// took 29 s).
TEST(HostileBounds, CountsOfAPackageAtTwoSizesCostAtMostTenTimesAsMuch)
{
    struct Count
    {
        const char* name;
        int smaller;
        // The package with `n` of the count; the line (a part of it) the run ends with.
        std::function<QByteArray(int)> grow;
        int exitCode;
        QString line;
    };
    const auto attributes = [](int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += " a" + QByteArray::number(i) + "=\"1\"";
        return text;
    };
    const VornikSandbox fixtures;
    fixtures.copyData(exportFixtures);
    const QByteArray distill = fixtureText(fixtures, exportFixtures + QStringLiteral("/distill.qlm"));
    const QByteArray ceramic = ceramicText();
    const QString overBound = QStringLiteral("has more than 256 attributes, the bound of one element");
    const QString exported = QStringLiteral("out/grown.mdl");
    const Count counts[] = {
        {"attributes of a known element", 10000,
         [&](int n) {
             return QByteArray(distill).replace("<identifier v=\"coated\"/>",
                                                "<identifier v=\"coated\"" + attributes(n) + "/>");
         },
         1, overBound},
        {"attributes of an unknown element", 10000,
         [&](int n) {
             return QByteArray(distill).replace("<identifier v=\"coated\"/>",
                                                "<identifier v=\"coated\"/><unknown" + attributes(n) + "/>");
         },
         1, overBound},
        {"elements the reader does not know", 20000,
         [&](int n) {
             return QByteArray(ceramic).replace("<identifier v=\"glaze\"/>", "<identifier v=\"glaze\"/><metadata>" +
                                                                                 QByteArray("<e/>").repeated(n) +
                                                                                 "</metadata>");
         },
         1, QStringLiteral("more elements the read passed over, from line 11")},
        {"elements", 30000, [&](int n) { return glazeMetadata(ceramic, n); }, 0, exported},
        {"nodes", 2000, [&](int n) { return glazeNodes(ceramic, n); }, 0, exported},
        {"connections", 1000, [&](int n) { return glazeConnections(ceramic, n); }, 0, exported},
        {"cells", 1000, [&](int n) { return glazeCells(ceramic, n); }, 0, exported},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        Measured sizes[2];
        for (int i = 0; i < 2; ++i) {
            const VornikSandbox sandbox;
            writeText(sandbox.path(QStringLiteral("grown.qlm")), c.grow(c.smaller * (i ? 10 : 1)));
            sizes[i] = measuredRun(sandbox, {QStringLiteral("qlm-pkg-export"), QStringLiteral("grown.qlm"),
                                             QStringLiteral("--od"), QStringLiteral("out")});
            EXPECT_EQ(sizes[i].result.exitCode, c.exitCode) << sizes[i].result.out.toStdString();
            EXPECT_EQ(linesWith(sizes[i].result, c.line).size(), 1) << sizes[i].result.out.toStdString();
            if (c.exitCode == 0) {
                EXPECT_TRUE(errorLines(sizes[i].result).isEmpty()) << sizes[i].result.out.toStdString();
            }
        }
        // A tenth of a second of slack for a start that takes the same at both sizes.
        EXPECT_LE(sizes[1].seconds, 10 * sizes[0].seconds + 0.1)
            << sizes[0].seconds << " s, then " << sizes[1].seconds << " s";
        EXPECT_LE(sizes[1].peakKiB, 10 * sizes[0].peakKiB)
            << sizes[0].peakKiB << " KiB, then " << sizes[1].peakKiB << " KiB";
        std::cout << c.name << ": " << c.smaller << " took " << sizes[0].seconds << " s and " << sizes[0].peakKiB
                  << " KiB, " << c.smaller * 10 << " took " << sizes[1].seconds << " s and " << sizes[1].peakKiB
                  << " KiB\n";
    }
}

// One past each bound on the counts of a package is refused over its bytes, before the read
// gives memory to any of it: one line naming the count, its bound and where (the file, and the
// graph and its line), exit 1, in the time of a short package. A package of an older format is
// counted before its format updaters parse it.
TEST(HostileBounds, CountsPastTheirBoundsAreRefusedBeforeTheRead)
{
    const QByteArray ceramic = ceramicText();
    const auto many = [](const QByteArray& element, int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += element;
        return text;
    };
    const struct
    {
        const char* name;
        QByteArray package;
        QString line;
    } cases[] = {
        {"elements",
         QByteArray(ceramic).replace("<identifier v=\"glaze\"/>",
                                     "<identifier v=\"glaze\"/><metadata>" + many("<e/>", 4'000'000) + "</metadata>"),
         QStringLiteral("grown.qlm\" at line 1, column 0: the element 'e' of line 11 is past 4000000 elements, the "
                        "bound of one document")},
        {"nodes", withGlazeNodes(ceramic, many("<compNode/>", 200'000)),
         QStringLiteral("grown.qlm\" at line 1, column 0: the graph 'glaze' of line 10 has more than 200000 nodes, the "
                        "bound of one graph")},
        {"connections", withGlazeNodes(ceramic, many("<connection/>", 800'000)),
         QStringLiteral("grown.qlm\" at line 1, column 0: the graph 'glaze' of line 10 has more than 800000 "
                        "connections, the bound of one graph")},
        {"cells", withGlazeNodes(ceramic, "<compNode>" + many("<paramsArrayCell/>", 100'001) + "</compNode>"),
         QStringLiteral("grown.qlm\" at line 1, column 0: the graph 'glaze' of line 10 has more than 100000 cells, "
                        "the bound of one graph")},
        {"nodes of a package of an older format",
         withGlazeNodes(QByteArray(ceramic).replace("1.1.0.202501", "1.1.0.202302"), many("<compNode/>", 200'000)),
         QStringLiteral("grown.qlm\" at line 1, column 0: the graph 'glaze' of line 10 has more than 200000 nodes, the "
                        "bound of one graph")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VornikSandbox sandbox;
        writeText(sandbox.path(QStringLiteral("grown.qlm")), c.package);
        const Measured run = measuredRun(sandbox, {QStringLiteral("qlm-pkg-export"), QStringLiteral("grown.qlm"),
                                                   QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(run.result.exitCode, 1) << run.result.out.toStdString();
        // One error line, the run's last word, in the words of the current format's read.
        const QStringList errors = errorLines(run.result);
        EXPECT_TRUE(errors.size() == 1 && errors.front() == lastWarningOrError(run.result) &&
                    errors.front().contains(QLatin1String("Xml read error in \"")) && errors.front().endsWith(c.line))
            << run.result.out.toStdString();
        EXPECT_LT(run.seconds, 1.0) << run.result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("out/grown.mdl"))));
    }
}

// MDL graphs whose nodes feed several inputs, of 62 max(a, b) nodes over an exposed constant
// and the animation time (so that nothing folds into a constant before the distiller): on the
// ladder node i takes nodes i-1 and i-2, on the diamond each node's one output feeds both
// inputs of the next. Evaluated along every path instead of once per node, a ladder of 34
// nodes ran out of memory at 6.5 GB and a diamond of 24 doubled its time per node; here each
// export and the distillation end within 60 s of processor time and a 4 GiB address space, and
// the written module holds each node once: a node used twice is a let temporary.
TEST(HostileBounds, SharedNodesOfMDLGraphsAreEvaluatedOnce)
{
    for (const QString& shape : {QStringLiteral("ladder"), QStringLiteral("diamond")}) {
        VornikSandbox sandbox;
        sandbox.copyData(exportFixtures);
        const QString package = sandbox.path(exportFixtures + QStringLiteral("/%1.qlm").arg(shape));
        const QStringList graph{QStringLiteral("--qlm-graph-url"), QStringLiteral("material0")};
        const struct {
            QStringList arguments;
            QString written; // a file the run writes into "out"
        } runs[] = {
            {QStringList{QStringLiteral("qlm-graph-export-mdle"), package} + graph, shape + QStringLiteral("_material0.mdle")},
            {{QStringLiteral("qlm-pkg-export"), package}, shape + QStringLiteral(".mdl")},
            {QStringList{QStringLiteral("qlm-graph-distill"), package} + graph, QStringLiteral("base_color.exr")},
        };
        for (const auto& run : runs) {
            const std::string name = (shape + QLatin1Char(' ') + run.arguments.first()).toStdString();
            const RunResult result =
                runLimited(sandbox, run.arguments + QStringList{QStringLiteral("--od"), QStringLiteral("out")}, rlim_t(4 * GiB), 60);
            EXPECT_EQ(result.exitCode, 0) << name << "\n" << result.out.toStdString();
            EXPECT_TRUE(errorLines(result).isEmpty()) << name << "\n" << result.out.toStdString();
            EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("out/") + run.written)).isFile()) << name;
        }
        const QByteArray module = fixtureText(sandbox, QStringLiteral("out/%1.mdl").arg(shape));
        EXPECT_EQ(module.count("::math::max("), 62) << module.toStdString();
        EXPECT_EQ(module.count(" = ::math::max("), shape == QLatin1String("ladder") ? 60 : 61) << module.toStdString();
        EXPECT_EQ(module.count("::state::animation_time()"), 1) << module.toStdString();
    }
}

namespace {

// A PNG of `side` x `side` RGBA pixels of one colour, as a user's largest texture: 1 MB of deflated
// rows for 16,384 x 16,384 (1 GiB decoded).
void writeLargePng(const QString& path, uint32_t side)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    const auto chunk = [&](const char* type, const QByteArray& body) {
        const QByteArray typed = QByteArray(type, 4) + body;
        const uint32_t length = qToBigEndian(uint32_t(body.size()));
        const uint32_t crc = qToBigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
        file.write(reinterpret_cast<const char*>(&length), 4);
        file.write(typed);
        file.write(reinterpret_cast<const char*>(&crc), 4);
    };
    QByteArray header(13, '\0');
    qToBigEndian(side, header.data());
    qToBigEndian(side, header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = 6; // RGBA
    file.write("\x89PNG\r\n\x1a\n", 8);
    chunk("IHDR", header);
    const QByteArray row = QByteArray(1, '\0') + QByteArray("\x40\x80\xc0\xff", 4).repeated(int(side));
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    QByteArray data, out(1 << 20, '\0');
    for (uint32_t y = 0; y <= side; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = y < side ? uInt(row.size()) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            data.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", data);
    chunk("IEND", QByteArray());
}

// A run whose peak resident size is its own: through a wrapper that waits for the program
// alone and reports it. The size this process keeps of its children is the largest of every
// child it ever had, an earlier test's among them.
struct MeasuredRun
{
    RunResult result;
    uint64_t peakBytes = 0;
};

MeasuredRun runMeasured(const VornikSandbox& sandbox, const QString& program, const QStringList& arguments,
                        const std::function<void()>& inChild)
{
    static const QString wrapper = QStringLiteral("import os, sys\n"
                                                  "pid = os.fork()\n"
                                                  "if pid == 0:\n"
                                                  "    os.execv(sys.argv[1], sys.argv[1:])\n"
                                                  "_, status, usage = os.wait4(pid, 0)\n"
                                                  "sys.stderr.write('\\npeak %d\\n' % (usage.ru_maxrss * 1024))\n"
                                                  "sys.exit(os.waitstatus_to_exitcode(status) & 255)\n");
    MeasuredRun run;
    run.result = sandbox.run(QStringList{QStringLiteral("-c"), wrapper, program} + arguments,
                             QStandardPaths::findExecutable(QStringLiteral("python3")), inChild);
    const qsizetype at = run.result.err.lastIndexOf(QLatin1String("\npeak "));
    EXPECT_GE(at, 0) << run.result.err.toStdString();
    if (at >= 0) {
        run.peakBytes = run.result.err.mid(at + 6).trimmed().toULongLong();
        run.result.err.truncate(at);
    }
    EXPECT_GT(run.peakBytes, 0u) << "no peak read";
    return run;
}

} // namespace

// A valid PNG within the decode budget renders within it: a 1 MB file of 16,384 x 16,384 RGBA
// pixels (1 GiB decoded) read by a bitmap node of a 512 x 512 graph took 2.1 GB, its pixels
// copied whole to swap red and blue before they were scaled; every conversion of a decoded
// image now counts against the budget, and that swap is made where the pixels lie. The file is
// now halved as its rows are decoded: the run holds not a quarter of the decoded image (it
// held 1.3 GB).
TEST(HostileBounds, LargeImagesRenderWithinTheirDecodeBudget)
{
    constexpr uint32_t side = 16384;
    VornikSandbox sandbox;
    writeLargePng(sandbox.makeFile(QStringLiteral("resources/large.png")), side);
    const QByteArray package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"large\"/><formatVersion v=\"1.1.0.202501\"/>"
        "<updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{large}\"/><versionUID v=\"1\"/><dependencies/><content>"
        "<resource><identifier v=\"texture\"/><uid v=\"10\"/><type v=\"bitmap\"/><format v=\"png\"/>"
        "<filepath v=\"resources/large.png\"/></resource><graph><identifier v=\"large\"/><uid v=\"100\"/><graphOutputs>"
        "<graphoutput><identifier v=\"out\"/><uid v=\"600\"/><usages><usage><components v=\"RGBA\"/><name v=\"out\"/>"
        "</usage></usages></graphoutput></graphOutputs><compNodes><compNode><uid v=\"1\"/><compOutputs><compOutput>"
        "<uid v=\"11\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"bitmap\"/>"
        "<parameters><parameter><name v=\"bitmapresourcepath\"/><paramValue><constantValueString v=\"pkg:///texture\"/>"
        "</paramValue></parameter></parameters></compFilter></compImplementation></compNode><compNode><uid v=\"9\"/>"
        "<connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/>"
        "</connection></connections><compImplementation><compOutputBridge><output v=\"600\"/></compOutputBridge>"
        "</compImplementation></compNode></compNodes><baseParameters><parameter><name v=\"outputsize\"/>"
        "<relativeTo v=\"0\"/><paramValue><constantValueInt2 v=\"9 9\"/></paramValue></parameter></baseParameters>"
        "<root/></graph></content></package>\n";
    writeText(sandbox.path(QStringLiteral("large.qlm")), package);
    const MeasuredRun run = runMeasured(sandbox, VornikTest::toolPath(QStringLiteral("vornik-graph")),
                                        {QStringLiteral("render"), sandbox.path(QStringLiteral("large.qlm")),
                                         QStringLiteral("--graph"), QStringLiteral("large"), QStringLiteral("--od"),
                                         sandbox.path(QStringLiteral("out"))},
                                        limits(rlim_t(4 * GiB)));
    const RunResult& result = run.result;
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
    EXPECT_TRUE(linesWith(result, QStringLiteral("Can't decode bitmap")).isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("out/out.png"))));
    const uint64_t decoded = uint64_t(side) * side * 4;
    EXPECT_LT(run.peakBytes, decoded / 4) << run.peakBytes / (1 << 20) << " MiB";
}

// The same PNG as the texture of an MDL module, which the runtime decodes when a bake first
// samples it: loaded by the runtime alone, the module reads the texture's header (over a
// budget of 1.5 GiB, the 2 GiB its decode takes are refused there); a distillation of the
// module's material refuses the texture's 2^26 pixels by what the header declares, before any
// decode; and one of a package graph whose bitmap is the same file decodes it once, in the
// cooker: the runtime's decode of the module's texture at load took it to 3.0 GB beside the
// cooker's, now the run stays within the one decode's budget.
TEST(HostileBounds, LargeTexturesOfModulesDecodeWithinTheirDecodeBudget)
{
    constexpr uint32_t side = 16384;
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    writeLargePng(sandbox.path(exportFixtures + QStringLiteral("/mdl/textures/quadrants.png")), side);
    const QString mdlRoot = sandbox.path(exportFixtures + QStringLiteral("/mdl"));
    uint64_t peakOfAll = 0;
    const auto measured = [&peakOfAll](const MeasuredRun& run) {
        peakOfAll = std::max(peakOfAll, run.peakBytes);
        return run;
    };
    const auto load = [&] {
        return measured(runMeasured(sandbox, VornikTest::toolPath(QStringLiteral("mdl-load")),
                                    {QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("::distill")},
                                    limits(rlim_t(4 * GiB), 60)));
    };
    const MeasuredRun loadRun = load();
    const RunResult& loaded = loadRun.result;
    EXPECT_EQ(loaded.exitCode, 0) << loaded.out.toStdString();
    constexpr uint64_t undecoded = uint64_t(256) << 20;
    EXPECT_LT(loadRun.peakBytes, undecoded) << loadRun.peakBytes / (1 << 20) << " MiB";

    qputenv("VORNIK_DECODE_BUDGET_MIB", "1536");
    const RunResult refused = load().result;
    qunsetenv("VORNIK_DECODE_BUDGET_MIB");
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains(QLatin1String("decoding 16384x16384 pixels takes 2048 MiB, over the budget of 1536 MiB")))
        << refused.out.toStdString();

    const auto distil = [&](const char* graph) {
        return measured(runMeasured(
            sandbox, VornikTest::programPath(),
            {QStringLiteral("qlm-graph-distill"), sandbox.path(exportFixtures + QStringLiteral("/distill.qlm")),
             QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--qlm-graph-url"), QLatin1String(graph),
             QStringLiteral("--od"), QStringLiteral("out")},
            limits(rlim_t(6 * GiB), 60)));
    };
    for (const char* graph : {"textured", "textured_graph"}) {
        const MeasuredRun run = distil(graph);
        const RunResult& distilled = run.result;
        EXPECT_EQ(distilled.exitCode, 1) << graph << "\n" << distilled.out.toStdString();
        const QStringList errors = errorLines(distilled);
        ASSERT_EQ(errors.size(), 1) << graph << "\n" << distilled.out.toStdString();
        EXPECT_TRUE(errors.first().endsWith(QLatin1String("has more than 2^26 pixels, too many to evaluate.")))
            << errors.first().toStdString();
        if (QLatin1String(graph) == QLatin1String("textured")) {
            EXPECT_LT(run.peakBytes, undecoded) << run.peakBytes / (1 << 20) << " MiB";
        }
    }
    // The cooker's decode, counted against the budget of 2 GiB, and the program beside it.
    EXPECT_LT(peakOfAll, 2 * GiB + undecoded) << peakOfAll / (1 << 20) << " MiB";
}

// A tile set's files are bounded together as one texture is: five tiles of 4096 x 4096 pixels
// (each within the bound, 1.3 GB of floats together) are refused by what their headers declare,
// before any decode, with one line; the distil read them all.
TEST(HostileBounds, ATileSetIsBoundedByAllItsFiles)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_sequences"));
    const QString folder = sandbox.path(QStringLiteral("mdl_sequences/mdl/sets/resources"));
    writeLargePng(folder + QStringLiteral("/big.1001.png"), 4096);
    for (const char* tile : {"1002", "1003", "1011", "1012"})
        ASSERT_TRUE(
            QFile::copy(folder + QStringLiteral("/big.1001.png"), folder + QStringLiteral("/big.") + tile + ".png"));
    const QString module = QStringLiteral("mdl_sequences/mdl/sets/frames.mdl");
    writeText(sandbox.path(module), fixtureText(sandbox, module).replace("stone.<UDIM>.png", "big.<UDIM>.png"));
    const MeasuredRun run =
        runMeasured(sandbox, VornikTest::programPath(),
                    {QStringLiteral("qlm-graph-distill"), sandbox.path(QStringLiteral("mdl_sequences/sequences.qlm")),
                     QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_sequences/mdl")),
                     QStringLiteral("--qlm-graph-url"), QStringLiteral("tiles_across"), QStringLiteral("--od"),
                     QStringLiteral("out")},
                    limits(rlim_t(4 * GiB), 60));
    EXPECT_EQ(run.result.exitCode, 1) << run.result.out.toStdString();
    EXPECT_EQ(
        errorLines(run.result),
        QStringList{QStringLiteral("[ERROR][App]Fail to distill material from MDL Graph 'tiles_across': it does not "
                                   "compile: Cannot compile '::sets::frames::tiles_across': the texture "
                                   "'MI_default_texture_") +
                    folder +
                    QStringLiteral("/big.<UDIM>.png_linear' has more than 2^26 pixels in its 5 files, too "
                                   "many to evaluate.")});
    EXPECT_LT(run.peakBytes, uint64_t(256) << 20) << run.peakBytes / (1 << 20) << " MiB";
}

// A decode of a module texture that finds no memory ends the run as any allocation that fails
// does: with exit code 1, the out-of-memory line last, and the output folder as it was. It was
// taken for a damaged file: the texture became an invalid one, and the distillation exited 0
// with maps baked from it. Over 8192 x 8192 pixels (256 MiB decoded), in address spaces where
// the decode runs short (the bake reads the decoded pixels where they lie: 768 MiB is enough).
TEST(HostileBounds, ATextureDecodeWithoutMemoryFailsTheDistillation)
{
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    writeLargePng(sandbox.path(exportFixtures + QStringLiteral("/mdl/textures/quadrants.png")), 8192);
    writeText(sandbox.makeFile(QStringLiteral("out/base_color.exr")), "from an earlier run");
    for (const rlim_t mebibytes : {384, 512}) {
        const RunResult result =
            runLimited(sandbox,
                       {QStringLiteral("qlm-graph-distill"), sandbox.path(exportFixtures + QStringLiteral("/distill.qlm")),
                        QStringLiteral("--mdl-root-dir"), sandbox.path(exportFixtures + QStringLiteral("/mdl")),
                        QStringLiteral("--qlm-graph-url"), QStringLiteral("textured"), QStringLiteral("--od"), QStringLiteral("out")},
                       mebibytes << 20, 60);
        const std::string name = std::to_string(mebibytes) + " MiB\n" + result.out.toStdString();
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.lines().value(result.lines().size() - 1),
                  QStringLiteral("[ERROR][App]Out of memory while running qlm-graph-distill"))
            << name;
        EXPECT_TRUE(linesWith(result, QStringLiteral("cannot be used")).isEmpty()) << name;
        EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList(QStringLiteral("base_color.exr")))
            << name;
        EXPECT_EQ(fixtureText(sandbox, QStringLiteral("out/base_color.exr")), QByteArray("from an earlier run")) << name;
    }
}

// An uncompressed RGBA TIFF of side x side, one strip; FreeImage decodes it bottom-up.
void writeTiff(const QString& path, uint32_t side)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    QByteArray head("II*\0\x08\0\0\0", 8);
    const auto put = [&head](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head.append(char(value >> (8 * i)));
    };
    constexpr uint32_t entries = 11, bitsAt = 8 + 2 + entries * 12 + 4, pixelsAt = bitsAt + 8;
    const uint32_t tags[entries][3] = {{256, 4, side}, {257, 4, side}, {258, 3, bitsAt}, {259, 3, 1}, {262, 3, 2},
                                       {273, 4, pixelsAt}, {277, 3, 4}, {278, 4, side}, {279, 4, side * side * 4},
                                       {284, 3, 1}, {338, 3, 2}};
    put(entries, 2);
    for (const auto& [tag, type, value] : tags) {
        put(tag, 2);
        put(type, 2);
        put(tag == 258 ? 4 : 1, 4);
        put(value, 4);
    }
    put(0, 4);
    for (int i = 0; i < 4; ++i)
        put(8, 2);
    file.write(head);
    const QByteArray row = QByteArray("\x40\x80\xc0\xff", 4).repeated(int(side));
    for (uint32_t y = 0; y < side; ++y)
        file.write(row);
}

// A package bitmap reaching a compositing graph through an MDL graph's texture node is held twice
// while the graph renders: decoded (top row first and red first, the texture's canvas sharing its
// pixels) and imported by the engine. Both count against the decode budget: a 1,024 x 1,024 RGBA
// PNG or TIFF (4 MiB a copy) renders within a budget of 9 MiB and is refused within one of 6 MiB,
// where its decode alone fits, with one line naming the node's input and the bound. The copies
// were not counted: a 16,384 x 16,384 bitmap took 3.25 GB where a decode takes 2 GiB; the canvas
// then held a third copy, its red and blue swapped (and FreeImage's bottom-up rows reversed).
TEST(HostileBounds, ATextureNodeBitmapCountsItsCopiesAgainstTheDecodeBudget)
{
    const QString fixtures = QStringLiteral("e2e/qlm_instances");
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    writeLargePng(sandbox.path(fixtures + QStringLiteral("/maps/pattern.png")), 1024);
    writeTiff(sandbox.path(fixtures + QStringLiteral("/maps/pattern.tif")), 1024);
    const QByteArray package = fixtureText(sandbox, fixtures + QStringLiteral("/instances.qlm"));
    QByteArray tiffPackage = package;
    tiffPackage.replace("<format v=\"png\"/><filepath v=\"maps/pattern.png\"/>",
                        "<format v=\"tif\"/><filepath v=\"maps/pattern.tif\"/>");
    ASSERT_NE(tiffPackage, package);
    writeText(sandbox.path(fixtures + QStringLiteral("/instances_tif.qlm")), tiffPackage);
    const struct
    {
        const char* budget;
        int exitCode;
        const char* package;
    } budgets[] = {{"9", 0, "instances"}, {"6", 1, "instances"}, {"9", 0, "instances_tif"}, {"6", 1, "instances_tif"}};
    for (const auto& b : budgets) {
        const QString out = QStringLiteral("out-%1-%2").arg(QLatin1String(b.budget), QLatin1String(b.package));
        qputenv(Zelk::Image::Checks::kDecodeBudgetVariable, b.budget);
        const RunResult result =
            sandbox.run({QStringLiteral("qlm-graph-export-mdle"),
                         sandbox.path(fixtures + QLatin1Char('/') + QLatin1String(b.package) + QStringLiteral(".qlm")),
                         QStringLiteral("--mdl-root-dir"), sandbox.path(fixtures + QStringLiteral("/mdl")),
                         QStringLiteral("--qlm-graph-url"), QStringLiteral("surface_material"), QStringLiteral("--od"), out});
        qunsetenv(Zelk::Image::Checks::kDecodeBudgetVariable);
        const std::string name = std::string(b.package) + " in " + b.budget + " MiB\n" + result.out.toStdString();
        EXPECT_EQ(result.exitCode, b.exitCode) << name;
        if (b.exitCode == 0)
            continue;
        EXPECT_EQ(linesWith(result, QStringLiteral("over the budget")),
                  QStringList{QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'surface_material': node 2 cannot take the "
                                             "image linked to its input '$1': decoding 1024x1024 pixels takes 8 MiB, over "
                                             "the budget of 6 MiB")})
            << name;
        EXPECT_TRUE(QDir(sandbox.path(out)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << name;
    }
}

// A package bitmap of 16,384 x 16,384 reaching a compositing graph through an MDL graph's texture
// node, in address spaces where its decode or the engine's import of it runs short: each run ends
// with the out-of-memory line, last, and writes nothing; in a space that holds both, its two
// copies (2 GiB) are within the decode budget and the module is exported, and a budget below
// them refuses them before the engine imports. The want of memory was told as a texture that
// does not resolve (after FreeImage's "DIB allocation failed" or "surface type 6 and bitmap type
// 0 mismatched !"), or as the render's failure in the engine's words; the texture's canvas held
// a third copy, its red and blue swapped, and the three (3 GiB) were refused.
TEST(HostileBounds, ATextureNodeBitmapWithoutMemoryFailsTheExport)
{
    const QString fixtures = QStringLiteral("e2e/qlm_instances");
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    writeLargePng(sandbox.path(fixtures + QStringLiteral("/maps/pattern.png")), 16384);
    const QString outOfMemory = QStringLiteral("[ERROR][App]Out of memory while running qlm-graph-export-mdle");
    const QString overBudget = QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'surface_material': node 2 cannot take the "
                                              "image linked to its input '$1': decoding 16384x16384 pixels takes 2048 MiB, "
                                              "over the budget of 1536 MiB");
    const struct
    {
        rlim_t mebibytes;
        const char* budget; // MiB, or none for the default
        const QString* ending; // none: exported
    } spaces[] = {{1536, nullptr, &outOfMemory}, {2048, nullptr, &outOfMemory}, {5120, nullptr, nullptr},
                  {5120, "1536", &overBudget}};
    for (const auto& [mebibytes, budget, ending] : spaces) {
        const QString out = QStringLiteral("out-%1-%2").arg(mebibytes).arg(QLatin1String(budget ? budget : "default"));
        if (budget)
            qputenv(Zelk::Image::Checks::kDecodeBudgetVariable, budget);
        const RunResult result =
            runLimited(sandbox,
                       {QStringLiteral("qlm-graph-export-mdle"), sandbox.path(fixtures + QStringLiteral("/instances.qlm")),
                        QStringLiteral("--mdl-root-dir"), sandbox.path(fixtures + QStringLiteral("/mdl")),
                        QStringLiteral("--qlm-graph-url"), QStringLiteral("surface_material"), QStringLiteral("--od"), out},
                       mebibytes << 20, 120);
        qunsetenv(Zelk::Image::Checks::kDecodeBudgetVariable);
        const std::string name = std::to_string(mebibytes) + " MiB\n" + result.out.toStdString();
        for (const char* misleading : {"does not resolve", "mismatched", "DIB allocation failed", "has no rendered result"})
            EXPECT_TRUE(linesWith(result, QLatin1String(misleading)).isEmpty()) << misleading << " in " << name;
        const QStringList written =
            QDir(sandbox.path(out)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!ending) {
            EXPECT_EQ(result.exitCode, 0) << name;
            EXPECT_EQ(written, QStringList(QStringLiteral("instances_surface_material.mdle"))) << name;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(linesWith(result, QStringLiteral("[ERROR][App]Out of memory")).size() + linesWith(result, overBudget).size(), 1)
            << name;
        EXPECT_FALSE(linesWith(result, *ending).isEmpty()) << name;
        if (ending == &outOfMemory) {
            EXPECT_EQ(result.lines().value(result.lines().size() - 1), outOfMemory) << name;
        }
        EXPECT_TRUE(written.isEmpty()) << name;
    }
}

// No allocation that fails ends a run by an abort: over address spaces from too small to start
// to ample, each run ends with its result or with exit code 1 and an error line, the end of the
// memory with the one line "Out of memory while <what it was doing>", last; these spaces ended some of these runs
// by std::terminate (exit code 134), or left them waiting for a thread that never started.
TEST(HostileBounds, RunsThatFindNoMemoryEndWithOneLine)
{
    VornikSandbox sandbox;
    sandbox.copyData(exportFixtures);
    const QString mdlRoot = sandbox.path(exportFixtures + QStringLiteral("/mdl"));
    const QList<QStringList> runs = {
        {QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--module-path"),
         QStringLiteral("::studio"), QStringLiteral("--od"), QStringLiteral("info")},
        {QStringLiteral("qlm-graph-export-mdle"), sandbox.path(exportFixtures + QStringLiteral("/distill.qlm")),
         QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--qlm-graph-url"), QStringLiteral("coated"),
         QStringLiteral("--od"), QStringLiteral("out")},
    };
    int outOfMemory = 0;
    for (const QStringList& arguments : runs) {
        for (const rlim_t mebibytes : {96, 128, 160, 192, 256, 384, 2048}) {
            const RunResult result = runLimited(sandbox, arguments, mebibytes << 20);
            const std::string name = arguments.first().toStdString() + " in " + std::to_string(mebibytes) + " MiB";
            // Below what the dynamic loader needs, the program does not start: nothing of ours ran.
            if (result.exitCode == 127 && result.err.contains(QLatin1String("error while loading shared libraries")))
                continue;
            EXPECT_FALSE(result.err.contains(QLatin1String("terminate called"))) << name << result.err.toStdString();
            const QStringList ends = linesWith(result, QStringLiteral("Out of memory while"));
            EXPECT_LE(ends.size(), 1) << name << "\n" << result.out.toStdString();
            if (result.exitCode == 0) {
                EXPECT_TRUE(ends.isEmpty()) << name;
                continue;
            }
            EXPECT_EQ(result.exitCode, 1) << name << "\n" << result.out.toStdString();
            // A run that ends for want of memory leaves no stage in its output folder.
            const QStringList stages = QDir(sandbox.path(QStringLiteral("out")))
                                           .entryList({QStringLiteral(".vornik-stage-*")}, QDir::AllEntries | QDir::Hidden);
            EXPECT_TRUE(stages.isEmpty()) << name << " left " << stages.join(u' ').toStdString();
            // A failure that is not the end of the memory names itself ("QLM Engine ... not found").
            EXPECT_FALSE(errorLines(result).isEmpty()) << name << "\n" << result.out.toStdString();
            if (!ends.isEmpty()) {
                ++outOfMemory;
                EXPECT_EQ(result.lines().last(), ends.first()) << name;
                // The package reader names the file it could not read for want of memory.
                const bool readingPackage =
                    arguments.size() > 1 &&
                    ends.first() ==
                        QStringLiteral("[ERROR][Vornik]Out of memory while reading \"%1\"").arg(arguments[1]);
                EXPECT_TRUE(ends.first().startsWith(
                                QStringLiteral("[ERROR][App]Out of memory while starting %1").arg(arguments.first())) ||
                            ends.first() ==
                                QStringLiteral("[ERROR][App]Out of memory while running %1").arg(arguments.first()) ||
                            readingPackage)
                    << name << " " << ends.first().toStdString();
            }
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no address space was too small: the end of a run out of memory went untested";
}

// Structs each holding the one before and functions each defaulting to a call of the one before
// nest as deep as their chain of declarations. At the checker's bound (10,000 levels) the module
// is described by module-info, and so is a module that imports it and defaults to its deepest
// struct and call, and a package whose module does so exports; at 20,000 levels (whose importing
// modules and exports crashed on the main stack) each run ends with exit 1, the first error naming
// the bound.
TEST(HostileBounds, NestingThroughDeclarationsIsBoundedOnEveryPath)
{
    const QString bound = QStringLiteral("member 'a' of struct 's10000' nests structs deeper than 10000 levels");
    for (const int levels : {10000, 20000}) {
        VornikSandbox sandbox;
        sandbox.copyData(exportFixtures);
        QByteArray deep = "mdl 1.7;\nexport float g0(float x = 1.0) { return x; }\nexport struct s0 { float a = 1.0; };\n";
        for (int i = 1; i < levels; ++i)
            deep += QByteArray("export float g%1(float x = g%2()) { return x; }\nexport struct s%1 { s%2 a = s%2(); };\n")
                        .replace("%1", QByteArray::number(i))
                        .replace("%2", QByteArray::number(i - 1));
        writeText(sandbox.path(exportFixtures + QStringLiteral("/mdl/deep.mdl")), deep);
        const QByteArray last = QByteArray::number(levels - 1);
        QByteArray studio = fixtureText(sandbox, exportFixtures + QStringLiteral("/mdl/studio.mdl"));
        studio.replace("import ::state::*;\n", "import ::state::*;\nimport ::deep::*;\n");
        studio += "export float deep_weight(::deep::s" + last + " s = ::deep::s" + last + "(), float x = ::deep::g" + last +
                  "()) { return x; }\n";
        writeText(sandbox.path(exportFixtures + QStringLiteral("/mdl/studio.mdl")), studio);
        const QString mdlRoot = exportFixtures + QStringLiteral("/mdl");
        const auto describe = [&](const char* module) {
            return QStringList{QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), mdlRoot,
                               QStringLiteral("--module-path"), QLatin1String(module), QStringLiteral("--od"),
                               QStringLiteral("out")};
        };
        const QStringList runs[] = {
            describe("::deep"),
            describe("::studio"),
            {QStringLiteral("qlm-pkg-export"), exportFixtures + QStringLiteral("/materials.qlm"), QStringLiteral("--mdl-root-dir"),
             mdlRoot, QStringLiteral("--od"), QStringLiteral("out")},
        };
        for (const QStringList& arguments : runs) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString() + " at " + std::to_string(levels) + " levels");
            QDir(sandbox.path(QStringLiteral("out"))).removeRecursively();
            const RunResult result = runLimited(sandbox, arguments, rlim_t(4 * GiB));
            const QStringList errors = errorLines(result);
            if (levels == 10000) {
                EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
                EXPECT_EQ(errors, QStringList());
                EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("out"))).isEmpty());
                continue;
            }
            EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.first().contains(bound)) << errors.first().toStdString();
            if (arguments.first() == QStringLiteral("module-info")) {
                EXPECT_EQ(linesWith(result, bound).size(), 1) << result.out.toStdString();
            }
            EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("out"))).exists());
        }
    }
}

namespace {

// mdl/distill.mdl of the export fixtures with the metal's tint scaled by `factor`, a call of
// the functions `functions` declares.
void scaleMetalTint(const VornikSandbox& sandbox, const QByteArray& functions, const QByteArray& factor)
{
    const QString module = sandbox.path(exportFixtures + QStringLiteral("/mdl/distill.mdl"));
    QByteArray text = fixtureText(sandbox, exportFixtures + QStringLiteral("/mdl/distill.mdl"));
    text.replace("export material metal(", functions + "export material metal(");
    text.replace("microfacet_ggx_vcavities_bsdf(tint: tint,",
                 "microfacet_ggx_vcavities_bsdf(tint: tint * " + factor + ",");
    writeText(module, text);
}

} // namespace

// A valid module that nests deep: a material calling a chain of functions, each calling the one
// before (f_k(x) = f_(k-1)(x) * 0.99999), or one function summing 9,999 terms (inside the front
// end's bound of 10,000 operations). The MDLE export writes it (the sum as flat as its source)
// up to 50,000 levels counted through the copies of the functions it calls, the distillation
// bakes calls nested up to 4,096 deep and function bodies up to 256; past them each is refused
// with one line naming where, never a crash: every run once overflowed its stack from 2,000
// functions on (the distillation from 5,000) and from the sum, and left its stage behind.
TEST(HostileBounds, DeepValidModulesAreExportedOrRefusedWithOneLine)
{
    struct Run
    {
        const char* name;
        int chain;        // functions in the chain, or 0 for the sum
        bool mdle;        // the MDLE export, else the distillation
        const char* line; // the refusal, or none
    };
    const Run runs[] = {
        {"a chain of 2,000 exported", 2000, true, nullptr},
        {"a chain of 10,000 exported", 10000, true, nullptr},
        {"a chain of 30,000 refused by the export", 30000, true,
         "'::distill::f5003(float)' nests calls deeper than 50000 levels, counted through the functions they call"},
        {"a chain of 2,000 refused by the distillation", 2000, false,
         "Cannot bake 'surface.scattering.tint': calls of function bodies nest deeper than 256 levels in "
         "'::distill::f1743(float)'."},
        {"a chain of 30,000 refused by the distillation", 30000, false,
         "Cannot bake 'surface.scattering.tint': calls of function bodies nest deeper than 256 levels in "
         "'::distill::f29743(float)'."},
        {"a sum of 9,999 terms exported", 0, true, nullptr},
        {"a sum of 9,999 terms refused by the distillation", 0, false,
         "Cannot bake 'surface.scattering.tint': calls nest deeper than 4096 levels in 'operator+(float,float)'."},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        VornikSandbox sandbox;
        sandbox.copyData(exportFixtures);
        QByteArray functions = "export float f0(float x) { return x";
        for (int term = 1; run.chain == 0 && term < 9999; ++term)
            functions += " + x";
        functions += "; }\n";
        for (int k = 1; k < run.chain; ++k)
            functions += "export float f" + QByteArray::number(k) + "(float x) { return f" + QByteArray::number(k - 1) +
                         "(x) * 0.99999; }\n";
        scaleMetalTint(sandbox, functions,
                       run.chain ? "f" + QByteArray::number(run.chain - 1) + "(1.0)" : "f0(0.0001)");
        QStringList arguments{run.mdle ? QStringLiteral("qlm-graph-export-mdle") : QStringLiteral("qlm-graph-distill"),
                              exportFixtures + QStringLiteral("/distill.qlm"),
                              QStringLiteral("--mdl-root-dir"),
                              sandbox.path(exportFixtures + QStringLiteral("/mdl")),
                              QStringLiteral("--qlm-graph-url"),
                              QStringLiteral("metal"),
                              QStringLiteral("--od"),
                              QStringLiteral("out")};
        if (!run.mdle)
            arguments += {QStringLiteral("--target"), QStringLiteral("diffuse")};
        const RunResult result = runLimited(sandbox, arguments, rlim_t(4 * GiB), 120);
        const QDir out(sandbox.path(QStringLiteral("out")));
        EXPECT_EQ(
            QDir(sandbox.path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        if (!run.line) {
            EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
            EXPECT_EQ(out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QStringLiteral("distill_metal.mdle")});
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        EXPECT_EQ(linesWith(result, QLatin1String(run.line)).size(), 1) << result.out.toStdString();
        // The file is named where it would have gone, not in the run's stage.
        EXPECT_EQ(linesWith(result, QStringLiteral(".vornik-stage-")), QStringList()) << result.out.toStdString();
        EXPECT_FALSE(out.exists()) << result.out.toStdString();
    }
}

namespace {

// Package a<i>.qlm of a chain of `count`: its graph "g" instances the graph "g" of a<i+1>.qlm,
// the dependency it lists, and puts out what that puts out; the last one's is a uniform colour.
QByteArray chainedPackage(int i, int count)
{
    const QByteArray next = QByteArray::number(i + 1);
    const bool last = i + 1 == count;
    const QByteArray uniform =
        "<compNode><uid v=\"1101\"/><compOutputs><compOutput><uid v=\"2101\"/><comptype v=\"2\"/>"
        "</compOutput></compOutputs><compImplementation><compFilter><filter v=\"uniform\"/>"
        "<parameters/></compFilter></compImplementation></compNode>";
    const QByteArray instance =
        "<compNode><uid v=\"1103\"/><compOutputs><compOutput><uid v=\"2103\"/><comptype v=\"2\"/>"
        "</compOutput></compOutputs><compImplementation><compInstance><path v=\"pkg:///g?dependency=" +
        QByteArray::number(100 + i + 1) +
        "\"/><parameters/><outputBridgings><outputBridging><uid v=\"2103\"/><identifier v=\"out\"/>"
        "</outputBridging></outputBridgings></compInstance></compImplementation></compNode>";
    const QByteArray bridge = "<compNode><uid v=\"1102\"/><connections><connection><identifier v=\"inputNodeOutput\"/>"
                              "<connRef v=\"" +
                              QByteArray(last ? "1101" : "1103") +
                              "\"/></connection></connections>"
                              "<compImplementation><compOutputBridge><output v=\"3101\"/></compOutputBridge>"
                              "</compImplementation></compNode>";
    const QByteArray dependencies =
        last ? QByteArray("<dependencies/>")
             : "<dependencies><dependency><filename v=\"a" + next + ".qlm\"/><uid v=\"" +
                   QByteArray::number(100 + i + 1) +
                   "\"/><type v=\"package\"/><fileUID v=\"0\"/><versionUID v=\"0\"/></dependency></dependencies>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"a" + QByteArray::number(i) +
           "\"/><formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{a" +
           QByteArray::number(i) + "}\"/><versionUID v=\"1\"/>" + dependencies +
           "<content><graph><identifier v=\"g\"/><uid v=\"100000\"/><graphOutputs><graphoutput><identifier v=\"out\"/>"
           "<uid v=\"3101\"/><usages><usage><components v=\"RGBA\"/><name v=\"mask\"/></usage></usages><channels "
           "v=\"2\"/>"
           "</graphoutput></graphOutputs><compNodes>" +
           uniform + bridge + (last ? QByteArray() : instance) +
           "</compNodes><baseParameters/><root><rootOutputs><rootOutput><output v=\"3101\"/><format v=\"0\"/>"
           "<usertag v=\"\"/></rootOutput></rootOutputs></root></graph></content></package>\n";
}

} // namespace

// Packages whose graphs instance the graph of the package they depend on, in a chain: 64 levels
// cook, one more is refused with one line naming the bound, where each level above the refused
// one also warned of the output it then lacked (129 lines for 70 packages).
TEST(HostileBounds, ChainsOfPackageInstancesAreRefusedPastTheirBoundWithOneLine)
{
    for (const int count : {64, 70}) {
        SCOPED_TRACE(count);
        VornikSandbox sandbox;
        ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("chain"))));
        for (int i = 0; i < count; ++i)
            writeText(sandbox.path(QStringLiteral("chain/a%1.qlm").arg(i)), chainedPackage(i, count));
        const RunResult result = sandbox.run({QStringLiteral("cook"), sandbox.path(QStringLiteral("chain/a0.qlm")),
                                              QStringLiteral("--graph"), QStringLiteral("g"), QStringLiteral("-o"),
                                              sandbox.path(QStringLiteral("g.qlam"))},
                                             VornikTest::toolPath(QStringLiteral("vornik-graph")));
        const QStringList lines = linesWith(result, QStringLiteral("[WARNING]")) + errorLines(result);
        if (count == 64) {
            EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
            EXPECT_EQ(lines, QStringList()) << result.out.toStdString();
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        ASSERT_EQ(lines.size(), 1) << result.out.toStdString();
        EXPECT_TRUE(
            lines.first().startsWith(QStringLiteral("[WARNING][Cooker]Graph instances nested deeper than 64 levels")))
            << lines.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("g.qlam"))));
    }
}

// Cooking generated flat graphs of 1,000 and 10,000 nodes, as a chain of levels nodes and as
// a wide fan-in (uniform nodes reduced pairwise by blends), in deterministic mode, beside the
// reading of the same package file in the same run (BM_PackageRead): the ratio of the two
// times is the cook's cost relative to the read, and the counters split the cook into its
// three stages (front end, passes, writer). BM_CookFxMap cooks one FX-map node of 4,096
// quadrants, BM_CookFunctionGraph one dynamic parameter of 10,000 function nodes (folded, or
// written as a program), and BM_CookInstances 200 graph-instance nodes nested 10 deep, each to
// be read against BM_Cook/1000/1. The node ordering alone
// on 100,000 nodes lives in cooker/NodeOrderingBench.cpp.

#include "cooker/GeneratedGraphs.h"
#include "cooker/CookContext.h"
#include "cooker/GraphCooker.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"

#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using VornikBench::connection;
using VornikBench::filterNode;
using VornikBench::functionGraphPackageText;
using VornikBench::packageText;

// The generated file of one shape and size, written once per run.
const QString& packageFile(int count, bool chain)
{
    static QTemporaryDir folder;
    static std::map<std::pair<int, bool>, QString> files;
    QString& path = files[{count, chain}];
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("g%1%2.qlm").arg(count).arg(chain ? "chain" : "fanin"));
        QFile file(path);
        const QByteArray text = packageText(count, chain);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    return path;
}

std::unique_ptr<Zelk::QLMData::Content::Package> readPackage(const QString& path)
{
    static Zelk::QLMDataControl::PackageReader reader;
    return reader.read(QUrl::fromLocalFile(path), nullptr, nullptr, {}, nullptr, nullptr,
                       Zelk::QLMDataControl::PackageReader::NoBackup);
}

// Reference: reading the package file that the cook below starts from.
void BM_PackageRead(benchmark::State& state)
{
    const QString& path = packageFile(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        auto package = readPackage(path);
        benchmark::DoNotOptimize(package.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The whole cook of the package's graph (read once, outside the timing): the counters give
// the seconds of each stage per cook.
void cookRepeatedly(benchmark::State& state, const QString& path)
{
    auto list = std::make_unique<Zelk::QLMData::Content::PackagesList>();
    auto* package = readPackage(path).release();
    if (!package) {
        state.SkipWithError("the package cannot be read");
        return;
    }
    list->content.pushBackWithoutHistory(package);
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(package->content.itemAt(0));
    double stage[3] = {0, 0, 0};
    std::size_t bytes = 0;
    for (auto _ : state) {
        Zelk::Cooker::OutList outputs;
        outputs.addGraph(graph);
        Zelk::Cooker::CookContext context(3 | Zelk::Cooker::CookContext::OptionDeterministic,
                                          Zelk::QLMDataControl::DataDescAccessor::instance(), {});
        Zelk::Cooker::GraphCooker cooker(context, Zelk::Core::ObjectPathCache());
        const auto start = Clock::now();
        const bool loaded = cooker.loadGraph(outputs, {});
        const auto loadedAt = Clock::now();
        const bool cooked = loaded && cooker.cook();
        const auto cookedAt = Clock::now();
        std::string assembly;
        std::uint32_t contentId = 0;
        const bool written = cooked && cooker.writeAssembly(assembly, contentId);
        const auto writtenAt = Clock::now();
        if (!written) {
            state.SkipWithError("the cook failed");
            return;
        }
        stage[0] += std::chrono::duration<double>(loadedAt - start).count();
        stage[1] += std::chrono::duration<double>(cookedAt - loadedAt).count();
        stage[2] += std::chrono::duration<double>(writtenAt - cookedAt).count();
        bytes = assembly.size();
    }
    const double iterations = double(state.iterations());
    state.counters["frontend_ms"] = stage[0] * 1000 / iterations;
    state.counters["passes_ms"] = stage[1] * 1000 / iterations;
    state.counters["writer_ms"] = stage[2] * 1000 / iterations;
    state.counters["assembly_bytes"] = double(bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Cook(benchmark::State& state)
{
    cookRepeatedly(state, packageFile(int(state.range(0)), state.range(1) != 0));
}

// A package of one FX-map node whose tree holds `count` quadrants, each a child of the one
// count/4 above it (a complete four-way tree), every quadrant with its own disc pattern data.
const QString& fxMapPackageFile(int count)
{
    static QTemporaryDir folder;
    static std::map<int, QString> files;
    QString& path = files[count];
    if (!path.isEmpty())
        return path;
    QByteArray datas;
    QByteArray fxNodes;
    for (int index = 0; index < count; ++index) {
        const QByteArray id = QByteArray::number(index + 1);
        datas += "<paramsGraphData><uid v=\"" + id + "\"/><type v=\"paramset\"/><parameters><parameter><name "
                 "v=\"patterntype\"/><paramValue><constantValueInt1 v=\"3\"/></paramValue></parameter><parameter><name "
                 "v=\"patternsize\"/><paramValue><constantValueFloat2 v=\"0.5 0.5\"/></paramValue></parameter>"
                 "</parameters></paramsGraphData>";
        fxNodes += "<paramsGraphNode><uid v=\"" + id + "\"/><type v=\"paramset\"/><data v=\"" + id + "\"/><connections>";
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const int child = 4 * index + quadrant + 1;
            if (child < count)
                fxNodes += "<connection><identifier v=\"output" + QByteArray::number(quadrant) + "\"/><connRef v=\""
                           + QByteArray::number(child + 1) + "\"/></connection>";
        }
        fxNodes += "</connections></paramsGraphNode>\n";
    }
    const QByteArray extra = "<paramsGraphs><paramsGraph><name v=\"tree\"/><uid v=\"1\"/><rootnode v=\"1\"/>"
                             "<paramsGraphDatas>" + datas + "</paramsGraphDatas><paramsGraphNodes>" + fxNodes
                             + "</paramsGraphNodes></paramsGraph></paramsGraphs>";
    QByteArray nodes = filterNode(1, "fxmaps", {});
    nodes.replace("<parameters/>", "<parameters/>" + extra);
    QByteArray text = packageText(1, true);
    text.replace(filterNode(1, "uniform", {}), nodes);
    path = folder.filePath(QStringLiteral("fxmap%1.qlm").arg(count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// range(0): the number of quadrants of the FX-map; compare with BM_Cook/1000/1 of the same run.
void BM_CookFxMap(benchmark::State& state)
{
    cookRepeatedly(state, fxMapPackageFile(int(state.range(0))));
}

// A package whose blend node's "opacitymult" is a function graph of `count` nodes: a chain of
// additions, each of the previous value and a constant of its own. With `written` the chain starts
// at "$time", so every addition is written as an instruction; otherwise it folds to a constant.
const QString& functionGraphPackageFile(int count, bool written)
{
    static QTemporaryDir folder;
    static std::map<std::pair<int, bool>, QString> files;
    QString& path = files[{count, written}];
    if (!path.isEmpty())
        return path;
    const QByteArray text = functionGraphPackageText(count, written);
    path = folder.filePath(QStringLiteral("function%1_%2.qlm").arg(count).arg(written ? 1 : 0));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// range(0): function-graph nodes; range(1): 1 written as a program, 0 folded. Compare with
// BM_Cook/1000/1 of the same run.
void BM_CookFunctionGraph(benchmark::State& state)
{
    cookRepeatedly(state, functionGraphPackageFile(int(state.range(0)), state.range(1) != 0));
}

// A package whose graph "g" chains `instances` graph-instance nodes of "l1" after a uniform; "lk"
// reads its colour input through an instance of "l(k+1)" and a levels node, down to "l<depth>"
// (input -> levels): instances * depth instance nodes once expanded, nested depth deep.
const QString& instancesPackageFile(int instances, int depth)
{
    static QTemporaryDir folder;
    static std::map<std::pair<int, int>, QString> files;
    QString& path = files[{instances, depth}];
    if (!path.isEmpty())
        return path;
    const auto instanceNode = [](int uid, int level, int source) {
        const QByteArray id = QByteArray::number(uid);
        return "<compNode><uid v=\"" + id + "\"/><connections>" + connection("in", source)
               + "</connections><compOutputs><compOutput><uid v=\"" + id
               + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compInstance><path "
                 "v=\"pkg:///l"
               + QByteArray::number(level) + "\"/><parameters/><outputBridgings><outputBridging><uid v=\"" + id
               + "\"/><identifier v=\"out\"/></outputBridging></outputBridgings></compInstance></compImplementation>"
                 "</compNode>\n";
    };
    const auto outputNode = [](int source) {
        const QByteArray id = QByteArray::number(source);
        return "<compNode><uid v=\"9999999\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\""
               + id + "\"/><connRefOutput v=\"" + id
               + "\"/></connection></connections><compImplementation><compOutputBridge><output v=\"600\"/>"
                 "</compOutputBridge></compImplementation></compNode>\n";
    };
    const auto graph = [](const QByteArray& identifier, const QByteArray& inputs, const QByteArray& nodes) {
        return "<graph><identifier v=\"" + identifier + "\"/><uid v=\"100\"/><paraminputs>" + inputs
               + "</paraminputs><primaryInput v=\"500\"/><graphOutputs><graphoutput><identifier v=\"out\"/><uid "
                 "v=\"600\"/></graphoutput></graphOutputs><compNodes>\n"
               + nodes
               + "</compNodes><baseParameters><parameter><name v=\"outputsize\"/><relativeTo v=\"1\"/><paramValue>"
                 "<constantValueInt2 v=\"0 0\"/></paramValue></parameter></baseParameters><root/></graph>\n";
    };
    QByteArray rootNodes = filterNode(1, "uniform", {});
    for (int index = 0; index < instances; ++index)
        rootNodes += instanceNode(index + 2, 1, index + 1);
    rootNodes += outputNode(instances + 1);
    QByteArray graphs = graph("g", {}, rootNodes);
    graphs.replace("<relativeTo v=\"1\"/><paramValue><constantValueInt2 v=\"0 0\"/>",
                   "<relativeTo v=\"0\"/><paramValue><constantValueInt2 v=\"8 8\"/>");
    const QByteArray input = "<paraminput><identifier v=\"in\"/><uid v=\"500\"/><isConnectable v=\"1\"/><type "
                             "v=\"1\"/><defaultValue><constantValueFloat4 v=\"0 0 0 1\"/></defaultValue><defaultWidget>"
                             "<name v=\"\"/><options/></defaultWidget></paraminput>";
    for (int level = 1; level <= depth; ++level) {
        QByteArray nodes = "<compNode><uid v=\"1\"/><compOutputs><compOutput><uid v=\"1\"/><comptype v=\"1\"/>"
                           "</compOutput></compOutputs><compImplementation><compInputBridge><entry v=\"500\"/>"
                           "<parameters/></compInputBridge></compImplementation></compNode>\n";
        int last = 1;
        if (level < depth) {
            nodes += instanceNode(2, level + 1, 1);
            last = 2;
        }
        nodes += filterNode(3, "levels", connection("input1", last)) + outputNode(3);
        graphs += graph("l" + QByteArray::number(level), input, nodes);
    }
    QByteArray text = packageText(1, true);
    text.replace(text.mid(text.indexOf("<graph>"), text.indexOf("</content>") - text.indexOf("<graph>")), graphs);
    path = folder.filePath(QStringLiteral("instances%1_%2.qlm").arg(instances).arg(depth));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// range(0): instance nodes of the root graph; range(1): nesting depth (200 instance nodes
// nested 10 deep for {20, 10}). Compare with BM_Cook/1000/1 of the same run.
void BM_CookInstances(benchmark::State& state)
{
    cookRepeatedly(state, instancesPackageFile(int(state.range(0)), int(state.range(1))));
}

// range(0): node count; range(1): 1 for the chain, 0 for the fan-in.
BENCHMARK(BM_PackageRead)->ArgsProduct({{1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cook)->ArgsProduct({{1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookFxMap)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookFunctionGraph)->ArgsProduct({{10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookInstances)->Args({20, 10})->Unit(benchmark::kMillisecond);

} // namespace

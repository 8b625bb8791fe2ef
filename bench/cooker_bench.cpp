// Cooking generated flat graphs of 1,000 and 10,000 nodes, as a chain of levels nodes and as
// a wide fan-in (uniform nodes reduced pairwise by blends), in deterministic mode, beside the
// reading of the same package file in the same run (BM_PackageRead): the ratio of the two
// times is the cook's cost relative to the read, and the counters split the cook into its
// three stages (front end, passes, writer). The node ordering alone on 100,000 nodes lives
// in cooker/NodeOrderingBench.cpp.

#include "cooker/Context.h"
#include "cooker/GraphCooker.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "nodes/DataDescAccessor.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Package.h"
#include "qlm/io/PackageReader.h"

#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray filterNode(int uid, const char* filter, const QByteArray& connections)
{
    const QByteArray id = QByteArray::number(uid);
    return "<compNode><uid v=\"" + id + "\"/><connections>" + connections + "</connections><compOutputs><compOutput><uid v=\""
           + id + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\""
           + filter + "\"/><parameters/></compFilter></compImplementation></compNode>\n";
}

QByteArray connection(const char* input, int source)
{
    const QByteArray id = QByteArray::number(source);
    return QByteArray("<connection><identifier v=\"") + input + "\"/><connRef v=\"" + id + "\"/><connRefOutput v=\"" + id
           + "\"/></connection>";
}

// A package of one graph "g" of about `count` filter nodes and one output node.
QByteArray packageText(int count, bool chain)
{
    QByteArray nodes;
    int last = 1;
    if (chain) {
        nodes += filterNode(1, "uniform", {});
        for (int uid = 2; uid <= count; ++uid)
            nodes += filterNode(uid, "levels", connection("input1", uid - 1));
        last = count;
    } else {
        // Half the nodes are sources; each level of blends halves the number of open ends.
        std::vector<int> open;
        int uid = 1;
        for (; uid <= count / 2; ++uid) {
            nodes += filterNode(uid, "uniform", {});
            open.push_back(uid);
        }
        while (open.size() > 1) {
            std::vector<int> next;
            for (std::size_t index = 0; index + 1 < open.size(); index += 2) {
                nodes += filterNode(uid, "blend", connection("source", open[index]) + connection("destination", open[index + 1]));
                next.push_back(uid++);
            }
            if (open.size() % 2)
                next.push_back(open.back());
            open.swap(next);
        }
        last = open.front();
    }
    const QByteArray source = QByteArray::number(last);
    nodes += "<compNode><uid v=\"9999999\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"" + source
             + "\"/><connRefOutput v=\"" + source
             + "\"/></connection></connections><compImplementation><compOutputBridge><output v=\"600\"/>"
               "</compOutputBridge></compImplementation></compNode>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bench\"/><formatVersion v=\"1.1.0.202501\"/>"
           "<updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{bench}\"/><versionUID v=\"1\"/><dependencies/><content>"
           "<graph><identifier v=\"g\"/><uid v=\"100\"/><paraminputs/><graphOutputs><graphoutput><identifier v=\"out\"/>"
           "<uid v=\"600\"/></graphoutput></graphOutputs><compNodes>\n"
           + nodes
           + "</compNodes><baseParameters><parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue>"
             "<constantValueInt2 v=\"8 8\"/></paramValue></parameter></baseParameters><root/></graph></content></package>\n";
}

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
void BM_Cook(benchmark::State& state)
{
    auto list = std::make_unique<Zelk::QLMData::Content::PackagesList>();
    auto* package = readPackage(packageFile(int(state.range(0)), state.range(1) != 0)).release();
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
        Zelk::Cooker::Context context(3 | Zelk::Cooker::Context::OptionDeterministic,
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

// range(0): node count; range(1): 1 for the chain, 0 for the fan-in.
BENCHMARK(BM_PackageRead)->ArgsProduct({{1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cook)->ArgsProduct({{1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace

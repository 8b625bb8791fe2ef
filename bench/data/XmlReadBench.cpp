// Reading speed of the data XML reader against a raw pass of Qt's stream reader over the
// same bytes, measured in the same run.

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/container/ContainerStruct.h"
#include "data/container/MetaBinder.h"
#include "data/xml/XmlDataReader.h"
#include "data/xml/XmlDataWriter.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace Zelk::Data;

namespace {

// The argument must be a string literal, because QStringLiteral turns it into a QString at compile
// time. The function-local static gives each struct one MetaInfo, built on first use and shared by
// all its instances; meta() returns that same object through the virtual interface.
#define BENCH_CLASS_META(elementName)                                                                                  \
    static const MetaInfo& staticMeta()                                                                                \
    {                                                                                                                  \
        static const MetaInfo info{QStringLiteral(elementName), false, 0};                                             \
        return info;                                                                                                   \
    }                                                                                                                  \
    const MetaInfo& meta() const override { return staticMeta(); }

// visitMembers receives the members by hand, so a member added to the struct must also join the
// list in forEachChild, or the visitor never sees it. The same holds for the two structs below.
struct Param : ContainerStruct
{
    BENCH_CLASS_META("param")
    MetaBinder<Attribute<std::string>, MetaTag<"name">> name;
    MetaBinder<Attribute<Vec<float, 4>>, MetaTag<"value">> value;
    MetaBinder<AttributeWithDefault<bool, 1>, MetaTag<"enabled", true>> enabled;
    // Called from the struct's own constructor: while a base constructor runs, these members do
    // not exist yet and virtual calls do not reach the overrides declared here.
    Param() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, name, value, enabled); }
};

struct Node : ContainerStruct
{
    BENCH_CLASS_META("node")
    MetaBinder<Attribute<unsigned int>, MetaTag<"uid">> uid;
    MetaBinder<Attribute<std::string>, MetaTag<"label", true>> label;
    MetaBinder<Attribute<Vec<int, 2>>, MetaTag<"position">> position;
    MetaBinder<ContainerList<Param>, MetaTag<"params">> params;
    Node() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, uid, label, position, params); }
};

struct Graph : ContainerStruct
{
    BENCH_CLASS_META("graph")
    MetaBinder<Attribute<std::string>, MetaTag<"identifier">> identifier;
    MetaBinder<ContainerList<Node>, MetaTag<"nodes">> nodes;
    Graph() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, identifier, nodes); }
};

#undef BENCH_CLASS_META

// About 30 MB of XML.
const QByteArray& generatedDocument()
{
    // Built once, on the first call, which the benchmark makes before its loop, so generation
    // stays out of the figures. The tree holds 40000 nodes with 6 params each, 240000 params in
    // all; only the bytes outlive the lambda.
    static const QByteArray bytes = [] {
        Graph graph;
        graph.identifier.setValueWithoutHistory("bench");
        for (unsigned i = 0; i < 40000; ++i) {
            auto* node = new Node;
            node->uid.setValueWithoutHistory(1000000 + i);
            node->label.setValueWithoutHistory("Node number " + std::to_string(i));
            // The remainder is cast to int before the minus sign, since negating an unsigned value
            // would wrap. Node 1000 gets 1000 % 977 = 23 and -(1000 % 313) = -61.
            node->position.setValueWithoutHistory({{int(i % 977), -int(i % 313)}});
            for (int p = 0; p < 6; ++p) {
                auto* param = new Param;
                param->name.setValueWithoutHistory("parameter_" + std::to_string(p));
                param->value.setValueWithoutHistory({{0.25f * p, 1.5f, float(i) / 7.f, -3.f}});
                param->enabled.setValueWithoutHistory(p % 2 == 0);
                node->params.pushBackWithoutHistory(param);
            }
            graph.nodes.pushBackWithoutHistory(node);
        }
        QByteArray out;
        XmlDataWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.writeDocument(&graph);
        return out;
    }();
    return bytes;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every token read and every attribute value looked at, nothing built.
void rawPass(const QByteArray& bytes)
{
    QBuffer device;
    // Must come before open, as setData does nothing on an open buffer. QByteArray shares its data
    // implicitly, so the document is not copied.
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    qsizetype seen = 0;
    // atEnd also turns true after a parse error, so malformed input ends the loop too.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            seen += reader.attributes().value(QStringLiteral("v")).size();
    }
    // Keeps the sum in use, or the compiler could drop the attribute lookups.
    benchmark::DoNotOptimize(seen);
}

void BM_XmlDataReaderVsRawStream(benchmark::State& state)
{
    const QByteArray& bytes = generatedDocument();
    double rawSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state) {
        // Both passes run in each iteration, so a drift in machine speed weighs on both sums.
        rawSeconds += secondsOf([&] { rawPass(bytes); });
        // A fresh tree per iteration, declared outside the timed lambda so that neither its
        // construction nor its destruction is counted.
        Graph graph;
        const double seconds = secondsOf([&] {
            QBuffer device;
            device.setData(bytes);
            device.open(QIODevice::ReadOnly);
            XmlDataReader reader(&device);
            benchmark::DoNotOptimize(reader.read(&graph));
        });
        readSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double megabytes = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["read_MBps"] = megabytes / readSeconds;
    state.counters["raw_MBps"] = megabytes / rawSeconds;
    // Above 1 the data reader is the faster one: 0.5 s raw against 2 s of reading gives 0.25.
    state.counters["read_vs_raw"] = rawSeconds / readSeconds;
}
BENCHMARK(BM_XmlDataReaderVsRawStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

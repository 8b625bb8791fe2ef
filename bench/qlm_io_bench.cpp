// Reading generated packages of 1, 4, 16 and 64 MB through the package reader, beside Qt's
// raw stream reader over the same file: the ratio shows what the data model costs, and the
// seconds per MB ("s/MB") over the sizes whether the reading stays linear. Every graph after
// the first holds two component instances: one of the first graph (a reference that every
// graph shares) and one of the graph before it.
//
// The reading allocates about four times the file size, and the first touch of each new page
// costs more than the parsing around it. Without care the small sizes (many iterations) would
// mostly reuse pages of the iteration before while the large ones (one iteration) paid every
// first touch, which reads as cost per MB growing with the size. So every size is measured in
// both conditions: BM_PackageReader after an untimed read and with the heap never trimmed
// (pages already touched, as in a process reading one package after another; otherwise the
// allocator hands the pages back whenever the top of the heap happens to be free, which
// depends on what the sizes before left there), BM_PackageReaderFreshHeap with the freed pages
// handed back to the system before each read (as in a process reading its first package).

#include "QtStreamScan.h"
#include "qlm/io/PackageReader.h"
#include "qlm/content/Package.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <limits>
#include <map>
#include <memory>

namespace {

// A node instantiating the graph of that identifier in the same package.
QByteArray instanceText(const QByteArray& uid, const QByteArray& graph)
{
    return "    <compNode>\n     <uid v=\"" + uid + "\"/>\n     <compOutputs>\n      <compOutput>\n       <uid v=\"2" +
           uid.mid(1) + "\"/>\n       <comptype v=\"2\"/>\n      </compOutput>\n     </compOutputs>\n"
           "     <compImplementation>\n      <compInstance>\n       <path v=\"pkg:///" + graph +
           "?dependency=42\"/>\n       <parameters/>\n       <outputBridgings>\n        <outputBridging>\n"
           "         <uid v=\"2" + uid.mid(1) + "\"/>\n         <identifier v=\"out\"/>\n        </outputBridging>\n"
           "       </outputBridgings>\n      </compInstance>\n     </compImplementation>\n    </compNode>\n";
}

// One compositing graph: a uniform colour node feeding an output node, and after the first
// graph the two component instances.
QByteArray graphText(int index)
{
    const QByteArray n = QByteArray::number(index);
    const QByteArray instances =
        index == 0 ? QByteArray()
                   : instanceText("1103", "g0") + instanceText("1104", "g" + QByteArray::number(index - 1));
    return "  <graph>\n   <identifier v=\"g" + n + "\"/>\n   <uid v=\"" + QByteArray::number(100000 + index) +
           "\"/>\n"
           "   <graphOutputs>\n    <graphoutput>\n     <identifier v=\"out\"/>\n     <uid v=\"3101\"/>\n"
           "     <usages>\n      <usage>\n       <components v=\"RGBA\"/>\n       <name v=\"mask\"/>\n"
           "      </usage>\n     </usages>\n     <channels v=\"2\"/>\n    </graphoutput>\n   </graphOutputs>\n"
           "   <compNodes>\n    <compNode>\n     <uid v=\"1101\"/>\n     <GUILayout>\n      <gpos v=\"-200 0 1\"/>\n"
           "     </GUILayout>\n     <compOutputs>\n      <compOutput>\n       <uid v=\"2101\"/>\n"
           "       <comptype v=\"2\"/>\n      </compOutput>\n     </compOutputs>\n     <compImplementation>\n"
           "      <compFilter>\n       <filter v=\"uniform\"/>\n       <parameters>\n        <parameter>\n"
           "         <name v=\"outputcolor\"/>\n         <paramValue>\n"
           "          <constantValueFloat4 v=\"0.5 0.5 0.5 1\"/>\n         </paramValue>\n        </parameter>\n"
           "       </parameters>\n      </compFilter>\n     </compImplementation>\n    </compNode>\n"
           "    <compNode>\n     <uid v=\"1102\"/>\n     <connections>\n      <connection>\n"
           "       <identifier v=\"inputNodeOutput\"/>\n       <connRef v=\"1101\"/>\n"
           "       <connRefOutput v=\"2101\"/>\n      </connection>\n     </connections>\n"
           "     <GUILayout>\n      <gpos v=\"0 0 2\"/>\n     </GUILayout>\n     <compImplementation>\n"
           "      <compOutputBridge>\n       <output v=\"3101\"/>\n      </compOutputBridge>\n"
           "     </compImplementation>\n    </compNode>\n" +
           instances + "   </compNodes>\n   <baseParameters/>\n"
           "   <root>\n    <rootOutputs>\n     <rootOutput>\n      <output v=\"3101\"/>\n      <format v=\"0\"/>\n"
           "      <usertag v=\"\"/>\n     </rootOutput>\n    </rootOutputs>\n   </root>\n  </graph>\n";
}

struct GeneratedPackage
{
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;

    explicit GeneratedPackage(qint64 megabytes)
    {
        path = dir.filePath(QStringLiteral("generated.qlm"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"generated\"/>\n"
                   " <formatVersion v=\"1.1.0.202501\"/>\n <updaterVersion v=\"1.1.0.202501\"/>\n"
                   " <fileUID v=\"{5c1f0d2a-0000-4000-8000-00000000d001}\"/>\n <versionUID v=\"1\"/>\n"
                   " <dependencies>\n  <dependency><filename v=\"?himself\"/><uid v=\"42\"/><type v=\"package\"/>"
                   "<fileUID v=\"0\"/><versionUID v=\"0\"/></dependency>\n </dependencies>\n <content>\n");
        for (int i = 0; file.size() < (megabytes << 20); ++i)
            file.write(graphText(i));
        file.write(" </content>\n</package>\n");
        size = file.size();
    }
};

GeneratedPackage& package(qint64 megabytes)
{
    static std::map<qint64, std::unique_ptr<GeneratedPackage>> generated;
    auto& slot = generated[megabytes];
    if (!slot)
        slot = std::make_unique<GeneratedPackage>(megabytes);
    return *slot;
}

void reportRates(benchmark::State& state, const GeneratedPackage& generated)
{
    state.SetBytesProcessed(state.iterations() * generated.size);
    state.counters["s/MB"] = benchmark::Counter(double(state.iterations()) * double(generated.size) / (1 << 20),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_QtStreamReader(benchmark::State& state)
{
    const GeneratedPackage& generated = package(state.range(0));
    for (auto _ : state) {
        VornikBench::scanWithQtStreamReader(state, generated.path);
    }
    reportRates(state, generated);
}

bool readPackage(benchmark::State& state, Zelk::QLMDataControl::PackageReader& reader,
                 const GeneratedPackage& generated)
{
    auto read = reader.read(QUrl::fromLocalFile(generated.path), nullptr, nullptr, {}, nullptr, nullptr,
                            Zelk::QLMDataControl::PackageReader::NoBackup);
    if (!read) {
        state.SkipWithError("package not read");
        return false;
    }
    benchmark::DoNotOptimize(read.get());
    return true;
}

void BM_PackageReader(benchmark::State& state)
{
    const GeneratedPackage& generated = package(state.range(0));
    auto reader = Zelk::QLMDataControl::PackageReader::create();
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    if (!readPackage(state, *reader, generated))
        return;
    for (auto _ : state)
        readPackage(state, *reader, generated);
    reportRates(state, generated);
}

void BM_PackageReaderFreshHeap(benchmark::State& state)
{
    const GeneratedPackage& generated = package(state.range(0));
    auto reader = Zelk::QLMDataControl::PackageReader::create();
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        readPackage(state, *reader, generated);
    }
    reportRates(state, generated);
}

} // namespace

BENCHMARK(BM_QtStreamReader)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PackageReader)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PackageReaderFreshHeap)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);

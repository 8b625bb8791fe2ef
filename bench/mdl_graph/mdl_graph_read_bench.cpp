// Reading the generated package of MDL graphs (10 graphs of 200 nodes) through the package
// reader, beside Qt's raw stream reader over the same file. Reading is the reference of the
// controller benchmark, which builds the graphs' controllers from the same package.

#include "../QtStreamScan.h"
#include "MDLGraphPackageGenerator.h"

#include "core/components/ComponentsTable.h"
#include "package/mdl/MDLDataFactory.h"
#include "package/mdl/MDLGraph.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

struct GeneratedPackage
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mdl_graphs.qlm"));
    bool written = VornikBench::writeMDLGraphPackage(path);
    qint64 size = QFile(path).size();
};

GeneratedPackage& package()
{
    static GeneratedPackage generated;
    return generated;
}

void BM_QtStreamReader(benchmark::State& state)
{
    for (auto _ : state) {
        VornikBench::scanWithQtStreamReader(state, package().path);
    }
    state.SetBytesProcessed(state.iterations() * package().size);
}

// Counts the nodes of the MDL graphs read, to make sure the graphs were built.
std::size_t countNodes(const Zelk::QLMData::Content::Package& read)
{
    std::size_t nodes = 0;
    for (const Zelk::Data::BaseObject* item : read.content)
        if (const auto* graph = dynamic_cast<const Dyx::MDLData::Content::MDLGraph*>(item))
            nodes += graph->nodes.size();
    return nodes;
}

void BM_ReadMDLGraphPackage(benchmark::State& state)
{
    if (!package().written) {
        state.SkipWithError("package not written");
        return;
    }
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const auto factory = registry->add(new Dyx::MDLData::MDLDataFactory);
    auto reader = Zelk::QLMDataControl::PackageReader::create();
    for (auto _ : state) {
        auto read = reader->read(QUrl::fromLocalFile(package().path), nullptr, nullptr, {}, nullptr, nullptr,
                                 Zelk::QLMDataControl::PackageReader::NoBackup);
        if (!read || countNodes(*read) != 2000u) {
            state.SkipWithError("package not read");
            break;
        }
        benchmark::DoNotOptimize(read.get());
    }
    registry->remove(factory);
    state.SetBytesProcessed(state.iterations() * package().size);
}

} // namespace

BENCHMARK(BM_QtStreamReader)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadMDLGraphPackage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

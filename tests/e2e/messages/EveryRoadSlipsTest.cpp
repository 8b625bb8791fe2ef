// Slips in how a package is written that each road a material is written by (MDLE, preset,
// distil, package export, and an MDL graph of another package over this one as its library)
// reads alike: an MDL graph's instance of a compositing graph bridges each output by its
// identifier, whatever the order of the graph's outputs and whichever it bridges, and a linked
// resource is read from its link whether or not its operand is listed; a bridging that cannot
// stand for one output, or an output fed by nothing, is refused on every road. The fixtures: tests/data/e2e/bridgings
// and the forms example.

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

using Edits = std::vector<std::pair<QByteArray, QByteArray>>;
using Written = std::map<QString, QByteArray>;

// An action and its options; the library road runs on the package that uses the fixture's.
struct Road
{
    const char* name;
    QStringList options;
    bool library = false;
};

const Road roads[] = {
    {"MDLE", {QStringLiteral("qlm-graph-export-mdle")}},
    {"preset", {QStringLiteral("qlm-graph-export-preset")}},
    {"distil", {QStringLiteral("qlm-graph-distill"), QStringLiteral("--size"), QStringLiteral("16")}},
    {"package export", {QStringLiteral("qlm-pkg-export")}},
    {"library", {QStringLiteral("qlm-graph-export-mdle")}, true},
};

// A folder of packages (below the test data) with the package the roads read and, where it
// has one, the package that uses it as its library.
struct Fixture
{
    const char* folder;
    const char* package;
    const char* user = nullptr;
};

const Fixture bridged{"e2e/bridgings", "bridged.qlm", "user.qlm"};
const Fixture forms{"../../examples", "forms.qlm"};

// The fixture's folder copied into `folder` of the sandbox, with each edit made wherever it
// matches in its packages; false when an edit matches in none.
bool writeFixture(const VornikSandbox& sandbox, const QString& folder, const Fixture& fixture, const Edits& edits)
{
    const QDir source(QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QLatin1String(fixture.folder)));
    const QDir target(sandbox.path(folder));
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target.filePath(source.relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(file, copy))
            return false;
    }
    std::vector<bool> matched(edits.size(), false);
    for (const char* name : {fixture.package, fixture.user}) {
        if (!name)
            continue;
        QByteArray text = VornikTest::fileBytes(target.filePath(QLatin1String(name)));
        for (std::size_t i = 0; i < edits.size(); ++i)
            if (text.contains(edits[i].first)) {
                text.replace(edits[i].first, edits[i].second);
                matched[i] = true;
            }
        QFile written(target.filePath(QLatin1String(name)));
        if (!written.open(QIODevice::WriteOnly | QIODevice::Truncate) || written.write(text) != text.size())
            return false;
    }
    return std::all_of(matched.begin(), matched.end(), [](bool found) { return found; });
}

// Every file a run wrote below the folder (its records of what it wrote, hidden, aside), by
// relative path, with its bytes.
Written writtenFiles(const QString& folder)
{
    Written files;
    QDirIterator found(folder, QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString file = found.next();
        files[QDir(folder).relativeFilePath(file)] = VornikTest::fileBytes(file);
    }
    return files;
}

// The sandbox folder of a road's run.
QString folderOf(const Road& road)
{
    return QString::fromLatin1(road.name).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The roads the fixture has: the library road only with a package that uses it.
std::vector<const Road*> roadsOf(const Fixture& fixture)
{
    std::vector<const Road*> chosen;
    for (const Road& road : roads)
        if (!road.library || fixture.user)
            chosen.push_back(&road);
    return chosen;
}

// The runs of the roads on the fixture with those edits, each in a folder of its own, side by
// side (each waits for its render to settle); empty when an edit matches nowhere.
std::vector<RunResult> runRoads(const VornikSandbox& sandbox, const Fixture& fixture,
                                const std::vector<const Road*>& chosen, const char* graph, const Edits& edits)
{
    std::vector<std::unique_ptr<QProcess>> started;
    for (const Road* road : chosen) {
        const QString folder = folderOf(*road);
        if (!writeFixture(sandbox, folder, fixture, edits))
            return {};
        QStringList arguments{
            road->options.front(),
            QDir(sandbox.path(folder)).filePath(QLatin1String(road->library ? fixture.user : fixture.package))};
        if (road->options.front() != QLatin1String("qlm-pkg-export"))
            arguments << QStringLiteral("--qlm-graph-url") << QLatin1String(graph);
        arguments << road->options.mid(1) << QStringLiteral("--od") << sandbox.path(folder + QStringLiteral("/out"));
        started.push_back(sandbox.start(arguments));
    }
    std::vector<RunResult> results;
    for (const auto& process : started)
        results.push_back(VornikSandbox::finish(*process));
    return results;
}

// What each road writes of the fixture with those edits, each run exiting 0 without a warning
// or an error line.
std::vector<Written> writtenOnEveryRoad(const Fixture& fixture, const char* graph, const Edits& edits)
{
    const VornikSandbox sandbox;
    const std::vector<const Road*> chosen = roadsOf(fixture);
    const std::vector<RunResult> results = runRoads(sandbox, fixture, chosen, graph, edits);
    EXPECT_EQ(results.size(), chosen.size()) << "an edit matches nowhere";
    std::vector<Written> written;
    for (std::size_t at = 0; at < results.size(); ++at) {
        SCOPED_TRACE(chosen[at]->name);
        const QString folder = folderOf(*chosen[at]);
        const RunResult& result = results[at];
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_EQ(VornikTest::lastWarningOrError(result), QString()) << result.out.toStdString();
        written.push_back(writtenFiles(sandbox.path(folder + QStringLiteral("/out"))));
        EXPECT_FALSE(written.back().empty());
    }
    return written;
}

// The graph "maps" lists its outputs basecolor, roughness, metallic, cutout (a colour and three
// greys); the material
// "plate" bridges them as 11 to 14 into the diffuse tint, the glossy roughness, the layer's
// weight and the cutout.
const QByteArray basecolorOutput =
    "    <graphoutput><identifier v=\"basecolor\"/><uid v=\"600\"/><usages><usage><components "
    "v=\"RGBA\"/><name v=\"baseColor\"/><colorspace v=\"sRGB\"/></usage></usages>"
    "</graphoutput>\n";
const QByteArray cutoutOutput = "    <graphoutput><identifier v=\"cutout\"/><uid v=\"603\"/><usages><usage><components "
                                "v=\"R\"/><name v=\"opacity\"/><colorspace v=\"Linear\"/></usage></usages><channels "
                                "v=\"2\"/></graphoutput>\n";
const QByteArray roughnessOutput =
    "    <graphoutput><identifier v=\"roughness\"/><uid v=\"601\"/><usages><usage><components "
    "v=\"R\"/><name v=\"roughness\"/><colorspace v=\"Linear\"/></usage></usages><channels "
    "v=\"2\"/></graphoutput>\n";
const QByteArray metallicOutput =
    "    <graphoutput><identifier v=\"metallic\"/><uid v=\"602\"/><usages><usage><components "
    "v=\"R\"/><name v=\"metallic\"/><colorspace v=\"Linear\"/></usage></usages><channels "
    "v=\"2\"/></graphoutput>\n";
const QByteArray roughnessLink = "<identifier v=\"roughness_u\"/><connRef v=\"1\"/><connRefOutput v=\"12\"/>";
const QByteArray weightLink = "<identifier v=\"weight\"/><connRef v=\"1\"/><connRefOutput v=\"13\"/>";

} // namespace

// Each edit writes, on every road, what the package meant writes: the same material with its
// bridgings at their outputs' places, or with its operands listed.
TEST(PackageSlips, eachSlipWritesWhatItsAuthorMeantOnEveryRoad)
{
    const struct
    {
        const char* name;
        const Fixture& fixture;
        const char* graph;
        Edits edits;
        // The package that means the same, written as the roads always read it.
        Edits meant;
    } rows[] = {
        {"the outputs listed in another order",
         bridged,
         "plate",
         {{basecolorOutput + roughnessOutput + metallicOutput, metallicOutput + roughnessOutput},
          {cutoutOutput, cutoutOutput + basecolorOutput}},
         {}},
        {"an output inserted between two",
         bridged,
         "plate",
         {{metallicOutput,
           "    <graphoutput><identifier v=\"ao\"/><uid v=\"604\"/><usages><usage><components v=\"R\"/><name "
           "v=\"ambientOcclusion\"/><colorspace v=\"Linear\"/></usage></usages><channels v=\"2\"/></graphoutput>\n" +
               metallicOutput},
          {"    <compNode>\n     <uid v=\"5\"/>",
           "    <compNode><uid v=\"9\"/><compOutputs><compOutput><uid v=\"91\"/><comptype v=\"2\"/></compOutput>"
           "</compOutputs><compImplementation><compFilter><filter v=\"uniform\"/><parameters><parameter><name "
           "v=\"colorswitch\"/><paramValue><constantValueBool v=\"0\"/></paramValue></parameter></parameters>"
           "</compFilter></compImplementation></compNode>\n"
           "    <compNode><uid v=\"10\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef "
           "v=\"9\"/><connRefOutput v=\"91\"/></connection></connections><compImplementation><compOutputBridge>"
           "<output v=\"604\"/></compOutputBridge></compImplementation></compNode>\n"
           "    <compNode>\n     <uid v=\"5\"/>"},
          {"<rootOutput><output v=\"603\"/><format v=\"0\"/><usertag v=\"\"/></rootOutput>",
           "<rootOutput><output v=\"603\"/><format v=\"0\"/><usertag v=\"\"/></rootOutput><rootOutput><output "
           "v=\"604\"/><format v=\"0\"/><usertag v=\"\"/></rootOutput>"}},
         {}},
        {"the roughness left unbridged",
         bridged,
         "plate",
         {{"<outputBridging><uid v=\"12\"/><identifier v=\"roughness\"/></outputBridging>", ""},
          {"<connection>" + roughnessLink + "</connection>", ""}},
         {{"<connection>" + roughnessLink + "</connection>", ""}}},
        {"two bridgings re-pointed",
         bridged,
         "plate",
         {{"<uid v=\"12\"/><identifier v=\"roughness\"/></outputBridging><outputBridging><uid v=\"13\"/><identifier "
           "v=\"metallic\"/>",
           "<uid v=\"12\"/><identifier v=\"metallic\"/></outputBridging><outputBridging><uid v=\"13\"/><identifier "
           "v=\"roughness\"/>"}},
         {{roughnessLink, "<identifier v=\"roughness_u\"/><connRef v=\"1\"/><connRefOutput v=\"13\"/>"},
          {weightLink, "<identifier v=\"weight\"/><connRef v=\"1\"/><connRefOutput v=\"12\"/>"}}},
        // The form of a hand-written texture material: links only.
        {"a linked texture without its operand",
         forms,
         "stamped",
         {{"<mdloperandvalue><name v=\"texture\"/><type v=\"mdl::texture_2d\"/><value v=\"\"/><mdl_operand_meta_data>"
           "<accept_connection v=\"1\"/></mdl_operand_meta_data></mdloperandvalue>",
           ""}},
         {}},
    };
    // Each package meant is written once.
    std::map<std::pair<const Fixture*, QByteArray>, std::vector<Written>> meant;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::pair<const Fixture*, QByteArray> key{&row.fixture, QByteArray()};
        for (const auto& [from, to] : row.meant)
            key.second += from + '\n' + to + '\n';
        if (!meant.count(key))
            meant[key] = writtenOnEveryRoad(row.fixture, row.graph, row.meant);
        const std::vector<Written>& expected = meant.at(key);
        const std::vector<Written> written = writtenOnEveryRoad(row.fixture, row.graph, row.edits);
        ASSERT_EQ(written.size(), expected.size());
        const std::vector<const Road*> used = roadsOf(row.fixture);
        for (std::size_t road = 0; road < written.size(); ++road) {
            SCOPED_TRACE(used[road]->name);
            QStringList names, expectedNames;
            for (const auto& [name, bytes] : written[road])
                names << name;
            for (const auto& [name, bytes] : expected[road])
                expectedNames << name;
            EXPECT_EQ(names, expectedNames);
            for (const auto& [name, bytes] : written[road])
                EXPECT_TRUE(expected[road].count(name) && expected[road].at(name) == bytes)
                    << name.toStdString() << " differs from what the package meant writes";
        }
    }
}

namespace {

enum class Reach { Every, Library };

} // namespace

// A bridging that cannot stand for one output, and a bridged output fed by nothing, fail every
// road with a line naming them, and nothing is written.
TEST(PackageSlips, aBridgingOfNoOneOutputOrOfNothingIsRefusedOnEveryRoad)
{
    const struct
    {
        const char* name;
        Edits edits;
        const char* graph;
        const char* line;
        // The roads whose packages the edit reaches: every one, or the library road alone.
        Reach reach = Reach::Every;
    } rows[] = {
        {"an output bridged twice",
         {{"<outputBridging><uid v=\"14\"/><identifier v=\"cutout\"/>",
           "<outputBridging><uid v=\"14\"/><identifier v=\"metallic\"/>"}},
         "plate",
         "MDL Graph 'plate': node 1 bridges the output 'metallic' twice, under the uids 13 and 14: each output of the "
         "compositing graph takes one bridging"},
        // A compositing graph's instance of its own package's graph, refused as the package (or
        // the package over it) is read; of the library's graph, refused as it is cooked.
        {"an instance bridging under a uid none of its outputs has",
         {{"<path v=\"pkg:///maps\"/><parameters/><outputBridgings><outputBridging><uid v=\"31\"/>",
           "<path v=\"pkg:///maps\"/><parameters/><outputBridgings><outputBridging><uid v=\"32\"/>"}},
         "framed_plate",
         "Graph 'framed': node 1, instance of 'pkg:///maps', bridges the output 'basecolor' under the uid 32, which is "
         "none of the node's outputs (compOutputs): 31"},
        {"an instance of the library bridging under a uid none of its outputs has",
         {{"<path v=\"pkg:///maps?dependency=1\"/><parameters/><outputBridgings><outputBridging><uid v=\"31\"/>",
           "<path v=\"pkg:///maps?dependency=1\"/><parameters/><outputBridgings><outputBridging><uid v=\"32\"/>"}},
         "framed_plate",
         "Node 1 of graph pkg:///framed, instance of 'pkg:///maps?dependency=1', bridges the output 'basecolor' under "
         "the uid 32, which is none of the node's outputs (compOutputs): 31",
         Reach::Library},
        // In a library too: the package over it renders its graphs.
        {"a bridged output's bridge without its link",
         {{"<connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"4\"/><connRefOutput "
           "v=\"41\"/></connection></connections>",
           ""}},
         "plate",
         "Graph 'maps': node 8, the output bridge of 'cutout', leaves its input \"inputNodeOutput\" unlinked, which "
         "gives the output its image: link the node the output shows into it"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const VornikSandbox sandbox;
        std::vector<const Road*> chosen = roadsOf(bridged);
        if (row.reach == Reach::Library)
            std::erase_if(chosen, [](const Road* road) { return !road->library; });
        const std::vector<RunResult> results = runRoads(sandbox, bridged, chosen, row.graph, row.edits);
        ASSERT_EQ(results.size(), chosen.size()) << "an edit matches nowhere";
        for (std::size_t at = 0; at < results.size(); ++at) {
            SCOPED_TRACE(chosen[at]->name);
            const RunResult& result = results[at];
            EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
            EXPECT_FALSE(VornikTest::errorLines(result).filter(QLatin1String(row.line)).isEmpty())
                << result.out.toStdString();
            EXPECT_TRUE(writtenFiles(sandbox.path(folderOf(*chosen[at]) + QStringLiteral("/out"))).empty());
        }
    }
}

// The format updaters from 1.1.0.201803 on, run one after the other on a generated package
// of about 20 MB (and 2 MB) written at 1.1.0.201803, as the package reader runs them on an old file;
// beside them, in the same run, one DOM parse plus one serialisation of the same bytes
// (what a single updater that changes something costs at least). "MB/s" of both and the
// ratio show what the chain costs per updater that changes the text.
//
// The package holds what the updaters look at: compositing graphs with gradient and input
// nodes, comments and image inputs, and MDL graphs (model graphs among them) with array
// constants, old signatures and ranges.

#include "core/versions/Version.h"
#include "package/io/ReadingExtensions.h"
#include "package/io/UpdaterRegistrations.h"
#include "control/updaters/Updaters.h"

#include <QBuffer>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using Zelk::Core::Extensions::IDataFormatUpdater;
using Zelk::QLMDataControl::UpdaterRecord;

// Only the identifier depends on the index (0 gives g0, 1 gives g1), so graph names stay unique
// within a package, while node uids 11 and 12 repeat from graph to graph. The rest is constant,
// which keeps the work per graph even as the package grows.
QByteArray compGraph(int index)
{
    const QByteArray n = QByteArray::number(index);
    return "  <graph>\n   <identifier v=\"g" + n + "\"/>\n   <tree><option><name v=\"a\"/></option></tree>\n"
           "   <paraminputs>\n    <paraminput><identifier v=\"colour\"/><type v=\"1\"/></paraminput>\n"
           "    <paraminput><identifier v=\"gray\"/><type v=\"2\"/></paraminput>\n   </paraminputs>\n"
           "   <compNodes>\n"
           "    <compNode><uid v=\"11\"/><compImplementation><compFilter><filter v=\"gradient\"/><parameters/>"
           "<paramsArrays><paramsArray><name v=\"gradientalpha\"/></paramsArray><paramsArray><name v=\"gradientrgba\"/>"
           "<paramsArrayCells><paramsArrayCell><parameters><parameter><name v=\"midpoint\"/><paramValue>"
           "<constantValueFloat1 v=\"0.5\"/></paramValue></parameter></parameters></paramsArrayCell>"
           "</paramsArrayCells></paramsArray></paramsArrays></compFilter></compImplementation></compNode>\n"
           "    <compNode><uid v=\"12\"/><compImplementation><compInputBridge><parameters><parameter>"
           "<name v=\"outputsize\"/><paramValue><constantValueInt2 v=\"0 0\"/></paramValue></parameter>"
           "</parameters></compInputBridge></compImplementation></compNode>\n"
           "   </compNodes>\n"
           "   <GUIObjects><GUIObject><type v=\"COMMENT\"/><GUILayout><gpos v=\"10 20\"/></GUILayout></GUIObject>"
           "</GUIObjects>\n  </graph>\n";
}

// Wraps an implementation in the node markup shared by both kinds of MDL graph. The optional rest,
// such as a list of connections, lands between the uid and the implementation. Uids need to be
// unique only among the nodes of one graph.
QByteArray mdlNode(int uid, const QByteArray& implementation, const QByteArray& rest = {})
{
    return "    <mdl_node><uid v=\"" + QByteArray::number(uid) + "\"/>" + rest + "<mdl_node_implementation>" +
           implementation + "</mdl_node_implementation><GUILayout><gpos v=\"100 50 0\"/></GUILayout></mdl_node>\n";
}

// The path goes into a quoted attribute without escaping, so it must hold no quote, ampersand or
// less-than sign. Whatever signature the path names, the instance gets the same single float
// operand "a".
QByteArray instance(const QByteArray& path)
{
    return "<mdl_node_implementation_mdl_instance><mdl_path v=\"" + path +
           "\"/><mdl_operands><mdloperandvalue><name v=\"a\"/><type v=\"float\"/><value v=\"0\"/>"
           "</mdloperandvalue></mdl_operands></mdl_node_implementation_mdl_instance>";
}

// Both variants contain a node with uid 1, because the root reference and the annotated input
// below point at it. A model graph has two structure instances; an ordinary one has five nodes
// with old-style paths and an array constant.
QByteArray mdlGraph(int index, bool model)
{
    const QByteArray item = "<mdloperandvalue><name v=\"%1\"/><type v=\"mdl::float\"/><value v=\"1\"/>"
                            "<mdl_operand_meta_data><accept_connection v=\"0\"/></mdl_operand_meta_data>"
                            "</mdloperandvalue>";
    QByteArray items;
    // The template is copied before the replacement, since replace edits its object in place and
    // the placeholder is needed again for the next name. The result is three array items named a,
    // b and c.
    for (const char* name : {"a", "b", "c"})
        items += QByteArray(item).replace("%1", name);
    const QByteArray array = "<mdl_node_implementation_constant><mdl_operands><mdloperandarray><items>" + items +
                             "</items></mdloperandarray></mdl_operands></mdl_node_implementation_constant>";
    QByteArray text = "  <mdl_graph>\n   <identifier v=\"m" + QByteArray::number(index) + "\"/>\n";
    if (model)
        text += "   <mdl_graph_implementation><structure_graph_implementation/></mdl_graph_implementation>\n";
    text += "   <root_node_uid v=\"1\"/>\n   <nodes>\n";
    if (model) {
        text += mdlNode(1, "<mdl_node_implementation_structure_instance><mdl_path v=\"structure::Structure::NodeTransform\"/>"
                           "<mdl_operands/></mdl_node_implementation_structure_instance>");
        text += mdlNode(2, "<mdl_node_implementation_structure_instance><mdl_path v=\"structure::Structure::NodeBoundingBox\"/>"
                           "<mdl_operands/></mdl_node_implementation_structure_instance>");
    } else {
        text += mdlNode(1, instance("mdl::operator?(bool,float3,float3)"));
        // The connection's identifier matches the array item named b, so one element of the
        // constant is fed by node 1 while a and c keep their literal values.
        text += mdlNode(2, array, "<connections><connection><identifier v=\"b\"/><connRef v=\"1\"/></connection></connections>");
        text += mdlNode(3, instance("mdl::float3(float,float,float).x(float3)"));
        text += mdlNode(4, instance("mdl::tex::lookup_float(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)"));
        text += mdlNode(5, instance("mdl::zelk::materials::blinn::blinn"));
    }
    // The range is one list operand holding both bounds, 0.0 and 1.0, in a single value string.
    text += "   </nodes>\n   <inputs>\n    <mdl_input><nodeuid v=\"1\"/><mdl_annotations><mdl_annotation>"
            "<mdl_path v=\"hard_range\"/><mdl_operands><mdloperandvalue><type v=\"list[2]\"/>"
            "<value v=\"list[2](float(0.0),float(1.0))\"/></mdloperandvalue></mdl_operands></mdl_annotation>"
            "</mdl_annotations></mdl_input>\n   </inputs>\n  </mdl_graph>\n";
    return text;
}

// Appends whole graphs until the target size is reached, so the text stays well-formed and ends
// past the target by at most one pair of graphs plus the closing tags.
QByteArray generatedPackage(qint64 bytes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"generated\"/>\n"
                      " <formatVersion v=\"1.1.0.201803\"/>\n <updaterVersion v=\"1.1.0.201803\"/>\n"
                      " <dependencies/>\n <content>\n";
    // Indices 0, 8, 16 and so on give model graphs, one MDL graph in eight. The first pair already
    // holds one, so even a small package covers that branch.
    for (int i = 0; text.size() < bytes; ++i)
        text += compGraph(i) + mdlGraph(i, i % 8 == 0);
    return text + " </content>\n</package>\n";
}

// Keeps one text per size for the life of the process, as the benchmark library may call a
// benchmark function several times while it settles the iteration count. References stay valid
// when other sizes are added, because map entries do not move.
const QByteArray& package(qint64 megabytes)
{
    static std::map<qint64, QByteArray> generated;
    QByteArray& text = generated[megabytes];
    // A new map entry starts empty, and a generated text never is, so emptiness marks a size not
    // built yet. The shift turns megabytes into bytes: 2 becomes 2,097,152.
    if (text.isEmpty())
        text = generatedPackage(megabytes << 20);
    return text;
}

// The built format updaters above the package's version, in registration order.
std::vector<std::unique_ptr<QObject>> formatUpdaters()
{
    std::vector<std::unique_ptr<QObject>> updaters;
    // The comparison is strict: an updater for 1.1.0.201803 itself is left out, because the
    // package is already at that version. Records for which no object is created are passed over,
    // and the returned vector owns the others.
    for (const UpdaterRecord& record : Zelk::QLMDataControl::updaterRecords())
        if (record.kind == UpdaterRecord::Format && record.version() > Zelk::Core::Version(1, 1, 0, 201803))
            if (QObject* object = Zelk::QLMDataControl::createUpdaterObject(record))
                updaters.emplace_back(object);
    return updaters;
}

// Call it after the timing loop, when the iteration count is final. The input counts once per
// iteration however many updaters ran over it: 4 iterations on 20 MB give about 80 MB, which the
// rate flag divides by the measured time.
void reportRate(benchmark::State& state, const QByteArray& text)
{
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(text.size()) / (1 << 20), benchmark::Counter::kIsRate);
}

void BM_FormatUpdaterChain(benchmark::State& state)
{
    const QByteArray& text = package(state.range(0));
    const auto updaters = formatUpdaters();
    for (auto _ : state) {
        // A new buffer for each iteration puts the chain back on the original text; otherwise
        // later iterations would measure updaters on text already brought up to date. The data is
        // set before opening, as QBuffer ignores setData while open.
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadWrite);
        for (const auto& object : updaters) {
            // The updaters share one buffer, each working on what the one before left. The
            // position is wherever that one stopped, so it goes back to the start first.
            buffer.seek(0);
            if (!dynamic_cast<IDataFormatUpdater*>(object.get())->update(&buffer, nullptr, nullptr)) {
                state.SkipWithError("an updater failed");
                return;
            }
        }
        benchmark::DoNotOptimize(buffer.data().size());
    }
    // Divides the chain's cost into a cost per updater when read beside the rate.
    state.counters["updaters"] = double(updaters.size());
    reportRate(state, text);
}

// One updater alone on the generated text (state.range(1): its place in the chain), to see
// which steps the chain's time goes to.
void BM_SingleUpdater(benchmark::State& state)
{
    const QByteArray& text = package(state.range(0));
    const auto updaters = formatUpdaters();
    // Must come before the indexing below, since the registered places are a fixed range while the
    // number of updaters depends on the records.
    if (std::size_t(state.range(1)) >= updaters.size()) {
        state.SkipWithError("no such updater");
        return;
    }
    // A borrowed pointer: the vector above owns the object and has to outlive the loop.
    const auto* updater = dynamic_cast<IDataFormatUpdater*>(updaters[std::size_t(state.range(1))].get());
    state.SetLabel(Zelk::Core::versionToString(updater->version()).toStdString());
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadWrite);
        benchmark::DoNotOptimize(updater->update(&buffer, nullptr, nullptr));
    }
    reportRate(state, text);
}

// Parsing and writing both fall inside the timed loop, and the document is built anew each time,
// so its destruction is timed too. A text that does not parse ends the benchmark without a rate.
void BM_DomParseAndWrite(benchmark::State& state)
{
    const QByteArray& text = package(state.range(0));
    for (auto _ : state) {
        QDomDocument document;
        if (!document.setContent(text)) {
            state.SkipWithError("not parsed");
            return;
        }
        benchmark::DoNotOptimize(document.toByteArray(1).size());
    }
    reportRate(state, text);
}

} // namespace

// 20 MB is the size the figures are quoted for; 2 MB shows whether the cost stays linear.
BENCHMARK(BM_DomParseAndWrite)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FormatUpdaterChain)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The dense range includes its upper end, so this registers 25 cases, places 0 to 24, on the 2 MB
// text. Places past the end of the chain are reported as skipped; a chain of more than 25 updaters
// needs a higher limit here.
BENCHMARK(BM_SingleUpdater)->ArgsProduct({{2}, benchmark::CreateDenseRange(0, 24, 1)})->Unit(benchmark::kMillisecond);

#include "GraphRender.h"
#include "PngRowSave.h"

#include "cooker/CookContext.h"
#include "cooker/GraphCooker.h"
#include "cooker/OutList.h"
#include "cooker/records/ResourceBytes.h"
#include "cooker/writers/AssemblyQueries.h"
#include "core/cpus/AnotherCpu.h"
#include "core/cpus/UsableCpus.h"
#include "core/log/LogToConsoleDelegate.h"
#include "image/png/PngWriter.h"
#include "image/surfaces/CachedSurface.h"
// This tool builds without Qt's keyword macros; the codec manager's header uses one.
#define signals Q_SIGNALS
#include "image/codecs/SurfaceCodecManager.h"
#undef signals
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "rendering/EngineComponent.h"
#include "rendering/GraphHandle.h"
#include "rendering/concurrency/Executors.h"
#include "rendering/engine/BackEndManager.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/graph/CookOutputs.h"
#include "rendering/graph/EngineInputDefaults.h"
#include "rendering/graph/Linking.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <boost/variant/get.hpp>

#include <chrono>
#include <iomanip>
#include <iostream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

namespace VornikGraph {

namespace {

using Dyx::DataRendering::EngineInputTable;
using Dyx::DataRendering::EngineInputValue;
using Zelk::Cooker::Detail::ParamValue;

int failRender(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

// The program keeps 2 GiB of cached results per handle.
constexpr std::uint64_t memoryBudget = std::uint64_t(2) << 30;

// Counts the engine's Error lines while it lives; the console prints them.
class EngineErrorCounter : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString&) override
    {
        if (level >= Zelk::Core::Log::Error && channel == QStringLiteral("QuelmEngine"))
            ++count;
    }
    int count = 0;
};


Zelk::QLMData::Content::CompNode* graphNode(const Zelk::QLMData::Content::Graph& graph, std::uint32_t uid)
{
    for (std::size_t index = 0; index < graph.compNodes.size(); ++index) {
        Zelk::QLMData::Content::CompNode* node = graph.compNodes.itemAt(index);
        if (node->uid.value() == uid)
            return node;
    }
    return nullptr;
}

// The decoded bitmap resource of an image input's default; null when it has none.
std::shared_ptr<Zelk::Image::Core::CachedSurface> defaultImage(const ParamValue& value)
{
    const auto* resource = boost::get<std::shared_ptr<Zelk::Cooker::Detail::ResourceStruct>>(&value);
    if (!resource || !*resource)
        return nullptr;
    const int noTile[2] = {Dyx::DataRendering::CookOptions::NoTile, Dyx::DataRendering::CookOptions::NoTile};
    Zelk::Cooker::Detail::ResourceBytes bytes = Zelk::Cooker::Detail::readResourceBytes(**resource, noTile);
    if (bytes.bytes.isEmpty())
        return nullptr;
    QBuffer device(&bytes.bytes);
    device.open(QIODevice::ReadOnly);
    std::shared_ptr<Zelk::Surfaces::Surface> surface = Zelk::Image::Codec::SurfaceCodecManager::instance()->load(
        &device, QFileInfo(bytes.filePath).suffix().toLower().toLatin1(), nullptr);
    if (!surface || !surface->hasPixels())
        return nullptr;
    return std::make_shared<Zelk::Image::Core::CachedSurface>(nullptr, surface);
}

// The default of each engine input, in the engine's type; inputs whose default does not fit
// keep the value linked into the buffer.
EngineInputTable defaultInputs(QuelmHandle_* handle, const QList<Zelk::Cooker::Detail::InputDescription>& descriptions)
{
    EngineInputTable table;
    QuelmHandleDesc_ description{};
    Dyx::Engine::handleGetDesc(handle, &description);
    for (std::uint32_t index = 0; index < description.inputCount; ++index) {
        QuelmInputDesc_ input{};
        Dyx::Engine::handleGetInputDesc(handle, index, &input);
        const Zelk::Cooker::Detail::InputDescription* found = nullptr;
        for (const auto& candidate : descriptions)
            if (candidate.uid == input.uid)
                found = &candidate;
        if (!found)
            continue;
        QSharedPointer<EngineInputValue> value;
        if (input.valueType == QuelmValueType_Image) {
            if (auto image = defaultImage(found->defaultValue))
                value.reset(new EngineInputValue(input.uid, std::move(image)));
        } else {
            value = Dyx::DataRendering::defaultInputValue(input, found->defaultValue);
        }
        if (value)
            Dyx::DataRendering::addEngineInput(table, value);
    }
    return table;
}

// A file name in the folder, or empty when the identifier would lead elsewhere.
QString fileInFolder(const QDir& folder, const QString& identifier, const QString& extension)
{
    if (identifier.isEmpty() || identifier.startsWith(QLatin1Char('.')) || identifier.contains(QLatin1Char('/'))
        || identifier.contains(QLatin1Char('\\')) || identifier.contains(QChar(0)))
        return QString();
    const QString path = folder.absoluteFilePath(identifier + extension);
    if (QFileInfo(path).absoluteDir() != QDir(folder.absolutePath()))
        return QString();
    return path;
}

bool isFloatFormat(Zelk::Surfaces::SurfaceFormat format)
{
    using namespace Zelk::Surfaces;
    return format == PF_RGBA32F || format == PF_LUM32F || format == PF_RGBA16F || format == PF_LUM16F;
}

std::string valueText(const Zelk::Module::Value& value)
{
    std::ostringstream text;
    text << std::setprecision(9);
    const auto* data = value.data();
    const auto join = [&text](const auto& components) {
        for (std::size_t i = 0; i < components.size(); ++i)
            text << (i ? " " : "") << components[i];
    };
    if (const float* v = value.getPtr<float>())
        text << *v;
    else if (const int* i = value.getPtr<int>())
        text << *i;
    else if (const auto* f2 = value.getPtr<std::array<float, 2>>())
        join(*f2);
    else if (const auto* f3 = value.getPtr<std::array<float, 3>>())
        join(*f3);
    else if (const auto* f4 = value.getPtr<std::array<float, 4>>())
        join(*f4);
    else if (const auto* i2 = value.getPtr<std::array<int, 2>>())
        join(*i2);
    else if (const auto* i3 = value.getPtr<std::array<int, 3>>())
        join(*i3);
    else if (const auto* i4 = value.getPtr<std::array<int, 4>>())
        join(*i4);
    else if (data)
        text << value.toTypedString();
    return text.str();
}

// How an image output's save ended: written, or why not.
struct SaveOutcome
{
    bool written = false;
    QString reason;
};

// An image output being encoded and written on a thread of its own.
struct PendingSave
{
    bool hasPixels = false;
    QString path; // empty when the identifier leads outside the folder
    std::shared_future<SaveOutcome> outcome; // shared: the render result is copied out of the engine's task
};

struct Rendered
{
    std::vector<Dyx::DataRendering::EngineEvents::OutputCompleted> outputs;
    std::vector<PendingSave> saves; // one per output, in the same order
    std::vector<Dyx::DataRendering::EngineEvents::ProfilingAvailable> timings;
    bool handleMade = false;
};

// Writes an image output into the folder: on a thread of its own (std::launch::async) as soon
// as the engine delivered it, while the engine renders the nodes after it, or on the thread
// that waits for it (std::launch::deferred). Two outputs of one file name are written one after
// the other: the later one stays.
PendingSave startSave(const Dyx::DataRendering::EngineEvents::OutputCompleted& output, const QString& fileName,
                      const QDir& folder, std::vector<PendingSave>& earlier, std::launch policy)
{
    PendingSave save;
    const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&output.value);
    const std::shared_ptr<Zelk::Surfaces::Surface> surface =
        image && *image ? (*image)->acquireSurface(false, true) : nullptr;
    save.hasPixels = surface && surface->hasPixels();
    if (!save.hasPixels)
        return save;
    save.path = fileInFolder(folder, fileName,
                             isFloatFormat(surface->desc.pixelFormat) ? QStringLiteral(".exr") : QStringLiteral(".png"));
    if (save.path.isEmpty())
        return save;
    for (PendingSave& before : earlier)
        if (before.path == save.path && before.outcome.valid())
            before.outcome.wait();
    save.outcome = std::async(policy, [surface, path = save.path] {
        SaveOutcome outcome;
        outcome.written = Zelk::Image::Codec::SurfaceCodecManager::instance()->save(surface, path, nullptr, &outcome.reason);
        return outcome;
    }).share();
    return save;
}

// Sleeps in an event loop (the render thread's posted events still arrive) until the
// future's continuation, posted to this thread, ends it: polling would take a core from
// the engine's workers.
template <typename T>
T waitFor(zentask::v1::future<T> result)
{
    QEventLoop loop;
    const auto resolved =
        result.recover(zentask::v1::main_executor, [&loop](const zentask::v1::future<T>&) { loop.quit(); });
    loop.exec();
    return *result.try_get();
}

// Seconds of each step for --profile (start, compute and release are timed on the render
// thread while the tool's thread waits).
class StepTimes
{
public:
    void end(const char* name)
    {
        const auto now = std::chrono::steady_clock::now();
        m_steps.emplace_back(name, std::chrono::duration<double>(now - m_start).count());
        m_start = now;
    }
    void print() const
    {
        for (const auto& [name, seconds] : m_steps)
            std::cout << "step " << name << ' ' << std::fixed << std::setprecision(6) << seconds << " s\n"
                      << std::defaultfloat;
    }

private:
    std::vector<std::pair<const char*, double>> m_steps;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The request's outputs: the graph's, or the nodes it names; the failure line when one is missing.
QString listOutputs(Zelk::QLMData::Content::Graph& graph, const RenderRequest& request, Zelk::Cooker::OutList& outputs)
{
    if (request.nodes.isEmpty())
        outputs.addGraph(&graph);
    for (const std::uint32_t uid : request.nodes) {
        Zelk::QLMData::Content::CompNode* node = graphNode(graph, uid);
        if (!node)
            return QStringLiteral("no node %1 in the graph").arg(uid);
        outputs.addNode(Zelk::Data::NodeInstancePath(node), true);
    }
    return QString();
}

// The engine of a render that names none.
const QString& defaultEngine()
{
    static const QString id = QStringLiteral("quelm_sse2_blend");
    return id;
}

// The engine bound, as startEngine began it or else here; the failure line, naming the engine
// asked for, when it is not.
QString bindEngine(const RenderRequest& request, EngineStart engine)
{
    if (engine.path.isEmpty()) {
        engine.path = engineFile(request.engine);
        engine.bound = !engine.path.isEmpty() && Dyx::Engine::DynLoad::bindBackEnd(engine.path, &engine.failure);
    }
    if (!engine.bound)
        return QStringLiteral("cannot start the engine %1%2")
            .arg(!request.engine.isEmpty() ? request.engine
                 : !engine.path.isEmpty()  ? engine.path
                                           : defaultEngine(),
                 engine.failure.isEmpty() ? QString() : QStringLiteral(": ") + engine.failure);
    return QString();
}

// The graph cooked and linked for the engine: the linked buffer, the defaults of its inputs and
// the file names of its outputs.
struct CookedGraph
{
    Dyx::DataRendering::LinkedBuffer buffer;
    QList<Zelk::Cooker::Detail::InputDescription> inputs;
    std::map<std::uint32_t, QString> identifiers;

    // The output's identifier, or "output_<uid in hex>" where it has none.
    QString identifierOf(std::uint32_t uid) const
    {
        const auto named = identifiers.find(uid);
        return named != identifiers.end() && !named->second.isEmpty()
                   ? named->second
                   : QStringLiteral("output_%1").arg(uid, 8, 16, QLatin1Char('0'));
    }
};

// Cooks the outputs (mode 3); the failure line when the cook fails or reports an error. What
// the cook could not use is missing from the outputs: vornik fails its export on the same record.
QString cook(Zelk::Cooker::OutList& outputs, const RenderRequest& request, StepTimes& steps,
             Dyx::DataRendering::CookResult& cooked)
{
    Dyx::DataRendering::CookOptions options;
    if (request.size)
        options.outputSize = QSize(request.size->first, request.size->second);
    options.sizeLimit = request.sizeLimit;
    const int mode = request.cookDecodesBitmaps ? 3 : 3 | Zelk::Cooker::CookContext::OptionCarryPngFiles;
    cooked = Dyx::DataRendering::cookOutputs(outputs, &outputs.suppliedOutputs(), options, {}, mode);
    steps.end("cook");
    if (!cooked.errors.isEmpty())
        return QStringLiteral("the cook failed: %1").arg(cooked.errors.front().simplified());
    if (!cooked.cooker || cooked.assembly.empty())
        return QStringLiteral("cook failed");
    return QString();
}

// Links the cooked outputs for the engine; the failure line when it fails.
QString link(Dyx::DataRendering::CookResult& cooked, const RenderRequest& request, QuelmEngineIDEnum engineId,
             StepTimes& steps, CookedGraph& graph)
{
    cooked.cooker->getInputDescriptions(graph.inputs, {});
    QList<Zelk::Cooker::Detail::OutputDescription> outputDescriptions;
    cooked.cooker->getOutputDescriptions(outputDescriptions);
    for (const auto& output : outputDescriptions)
        graph.identifiers[output.uid] = QString::fromStdString(output.identifier);

    Dyx::DataRendering::LinkRequest linkOptions;
    linkOptions.programs = request.programs;
    Dyx::DataRendering::LinkResult linked = Dyx::DataRendering::linkAssembly(cooked.assembly, engineId, linkOptions);
    // Each stage's bytes go as soon as the next holds them: the assembly and the linker's own
    // buffer each hold every embedded bitmap once more.
    std::string().swap(cooked.assembly);
    linked.handle.reset();
    if (linked.buffer.empty())
        return QStringLiteral("link failed");
    graph.buffer = std::move(linked.buffer);
    steps.end("link");
    return QString();
}

// The saves of one render's image outputs as the engine delivers them, on its render thread:
// an output asked for as rows to its PNG file as they come (PngRowSave), a whole one on a thread
// of its own, except the last (see completed).
class OutputSaves
{
public:
    OutputSaves(const QDir& folder, const CookedGraph& graph, std::size_t outputCount,
                std::optional<Zelk::Image::Codec::PngSettings> rowSettings)
        : m_folder(folder), m_graph(graph), m_outputCount(outputCount), m_rowSettings(std::move(rowSettings))
    {
    }

    // Whether an output of the handle is asked for as rows: an 8-bit image output, where rows
    // may stream into a PNG file.
    bool asksRows(const QuelmOutputDesc_& output) const
    {
        return m_rowSettings && output.valueType == QuelmValueType_Image && quelmPixelFormatIs8Bit(output.pixelFormat);
    }

    void completed(const Dyx::DataRendering::EngineEvents::OutputCompleted& event, Rendered& result)
    {
        result.outputs.push_back(event);
        if (event.asRows) {
            result.saves.push_back(finishRows(event.uid));
            return;
        }
        // The last output is written once the engine has let go of its images: encoding it
        // beside them would hold both.
        if (result.outputs.size() < m_outputCount)
            result.saves.push_back(
                startSave(event, m_graph.identifierOf(event.uid), m_folder, result.saves, std::launch::async));
    }

    // Where the engine may write an output's rows before it gives them: in its file's writer.
    void* place(const Dyx::DataRendering::EngineEvents::OutputRows& rows)
    {
        PngRowSave* save = saveOf(rows);
        return save ? save->place(rows) : nullptr;
    }

    void rows(const Dyx::DataRendering::EngineEvents::OutputRows& rows)
    {
        if (PngRowSave* save = saveOf(rows))
            save->add(rows); // a failure is kept, and the end names it with the file
    }

private:
    // The file of an output's rows, opened at its first rows or the first place asked for them.
    PngRowSave* saveOf(const Dyx::DataRendering::EngineEvents::OutputRows& rows)
    {
        const auto [at, first] = m_rowSaves.try_emplace(rows.uid);
        auto& [path, save] = at->second;
        if (first) {
            path = fileInFolder(m_folder, m_graph.identifierOf(rows.uid), QStringLiteral(".png"));
            if (!path.isEmpty())
                save = std::make_unique<PngRowSave>(path, rows, *m_rowSettings);
        }
        return save.get();
    }

    PendingSave finishRows(std::uint32_t uid)
    {
        auto& [path, save] = m_rowSaves[uid];
        SaveOutcome outcome;
        outcome.written = save && save->finish();
        outcome.reason = save ? save->failure() : QStringLiteral("its rows never came");
        std::promise<SaveOutcome> ended;
        ended.set_value(outcome);
        save.reset();
        return {true, path, ended.get_future().share()};
    }

    const QDir& m_folder;
    const CookedGraph& m_graph;
    std::size_t m_outputCount;
    std::optional<Zelk::Image::Codec::PngSettings> m_rowSettings;
    std::map<std::uint32_t, std::pair<QString, std::unique_ptr<PngRowSave>>> m_rowSaves;
};

// The render request: the linked graph loaded into a handle of the program's engine context,
// its inputs' defaults pushed, every output computed once and its image saved as it comes.
Rendered renderOutputs(Dyx::DataRendering::EngineComponent& component, CookedGraph& graph, const RenderRequest& request,
                       const QDir& folder, StepTimes& steps)
{
    return waitFor(component.runWithEngineContext([&](Dyx::DataRendering::EngineContext& context) {
        Rendered result;
        Dyx::DataRendering::GraphHandle handle = context.createHandle(graph.buffer);
        graph.buffer = {}; // the engine keeps its own copy
        if (!handle.handle())
            return result;
        result.handleMade = true;
        handle.setInputs(defaultInputs(handle.handle(), graph.inputs));
        steps.end("start");
        QuelmHandleDesc_ description{};
        Dyx::Engine::handleGetDesc(handle.handle(), &description);
        // What the engine gives whole is saved whole.
        OutputSaves saves(folder, graph, description.outputCount,
                          request.wholeImages ? std::nullopt : streamedPngSettings());
        std::vector<std::uint32_t> uids;
        std::vector<std::uint32_t> rowUids;
        for (std::uint32_t index = 0; index < description.outputCount; ++index) {
            QuelmOutputDesc_ output{};
            Dyx::Engine::handleGetOutputDesc(handle.handle(), index, &output);
            uids.push_back(output.uid);
            if (saves.asksRows(output))
                rowUids.push_back(output.uid);
        }
        // The engine delivers callbacks one at a time; the lock keeps that assumption cheap.
        std::mutex mutex;
        handle.setLastComputation(); // one render, then the handle goes
        handle.computeOutputs(
            uids, rowUids,
            [&](const Dyx::DataRendering::EngineEvents::OutputCompleted& event) {
                std::lock_guard lock(mutex);
                saves.completed(event, result);
            },
            [&](const Dyx::DataRendering::EngineEvents::OutputRows& rows) {
                std::lock_guard lock(mutex);
                saves.rows(rows);
            },
            [&](const Dyx::DataRendering::EngineEvents::OutputRows& rows) {
                std::lock_guard lock(mutex);
                return saves.place(rows);
            },
            request.profile ? Dyx::DataRendering::ProfilingHandler(
                                  [&](const Dyx::DataRendering::EngineEvents::ProfilingAvailable& timing) {
                                      std::lock_guard lock(mutex);
                                      result.timings.push_back(timing);
                                  })
                            : Dyx::DataRendering::ProfilingHandler(),
            {}, {});
        steps.end("compute");
        return result;
    }));
}

// The whole save of the outputs the render left (those it delivered last), here, while the
// earlier ones go on on their own threads.
void saveTheRest(Rendered& rendered, const CookedGraph& graph, const QDir& folder)
{
    while (rendered.saves.size() < rendered.outputs.size()) {
        const auto& event = rendered.outputs[rendered.saves.size()];
        PendingSave save =
            startSave(event, graph.identifierOf(event.uid), folder, rendered.saves, std::launch::deferred);
        if (save.outcome.valid())
            save.outcome.wait();
        rendered.saves.push_back(std::move(save));
    }
}

// A line per output in their order: a value's text, the file its image was written to, or why
// it was not written (their files were started as they arrived). 1 after any such failure, else 0.
int reportOutputs(Rendered& rendered, const CookedGraph& graph)
{
    int exitCode = 0;
    for (std::size_t i = 0; i < rendered.outputs.size(); ++i) {
        const auto& event = rendered.outputs[i];
        const QString identifier = graph.identifierOf(event.uid);
        if (const auto* value = std::get_if<Zelk::Module::Value>(&event.value)) {
            std::cout << identifier.toStdString() << " = " << valueText(*value) << '\n';
            continue;
        }
        PendingSave& save = rendered.saves[i];
        if (!save.hasPixels)
            exitCode = failRender(QStringLiteral("output %1 has no pixels").arg(identifier));
        else if (save.path.isEmpty())
            exitCode = failRender(QStringLiteral("output identifier leads outside the folder: %1").arg(identifier));
        else if (const SaveOutcome& outcome = save.outcome.get(); !outcome.written)
            exitCode = failRender(QStringLiteral("cannot write %1: %2").arg(save.path, outcome.reason));
        else
            std::cout << save.path.toStdString() << '\n';
    }
    return exitCode;
}

} // namespace

namespace {

// The engine component of the current back end, whose render thread begins making the engine
// context (and with it the back end's worker threads) at once.
std::shared_ptr<Dyx::DataRendering::EngineComponent> startComponent()
{
    auto component = std::make_shared<Dyx::DataRendering::EngineComponent>(nullptr);
    component->setHardResourcesField(memoryBudget);
    component->runWithEngineContext([](Dyx::DataRendering::EngineContext&) {}).detach();
    return component;
}

// The engine's file as given, or found in the engines folder next to the tool: no settings read,
// nor the application object asked (the program's file is where it finds it on Linux).
QString engineFileBesideTool(const QString& engine, const Dyx::Engine::DynLoad::BackEndManager& manager)
{
    if (!engine.isEmpty() && QFileInfo(engine).isFile())
        return QFileInfo(engine).absoluteFilePath();
    // bin/tools/vornik-graph: the engines folder is bin/plugins/engines.
    const QString toolFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (toolFolder.isEmpty())
        return QString();
    const QDir engines(QDir(toolFolder).filePath(QStringLiteral("../plugins/engines")));
    const QString& id = engine.isEmpty() ? defaultEngine() : engine;
    return manager.findEngineFile(QDir::cleanPath(engines.absoluteFilePath(id)));
}

} // namespace

QString engineFile(const QString& engine)
{
    const Dyx::Engine::DynLoad::BackEndManager manager;
    QString found = engineFileBesideTool(engine, manager);
    if (found.isEmpty())
        found = manager.findEngineFile(engine.isEmpty() ? defaultEngine() : engine);
    return found;
}

std::future<EngineStart> startEngine(const QString& engine, std::shared_future<void> application)
{
    // The component is made where the engine is bound, so that its context is under way while the
    // package is read, and then handed to the caller's thread, which posts to it and ends it.
    // Asked here first, the caller's thread is the one Qt takes for the main thread.
    QThread* const caller = QThread::currentThread();
    auto task = std::make_shared<std::packaged_task<EngineStart()>>([engine, caller, application] {
        EngineStart start;
        start.path = engineFileBesideTool(engine, Dyx::Engine::DynLoad::BackEndManager());
        start.bound = !start.path.isEmpty() && Dyx::Engine::DynLoad::bindBackEnd(start.path, &start.failure);
        // On one CPU nothing overlaps: the context is made after the read, as before, not in its midst.
        if (start.bound && Zelk::Core::usableCpuCount() > 1) {
            application.wait();
            start.component = startComponent();
            start.component->moveToThread(caller);
        }
        return start;
    });
    std::future<EngineStart> started = task->get_future();
    // Queued behind the caller on its CPU, the binding waited for the caller to block on it,
    // after the package's read (about 0.8 ms at 2048 x 2048 on three CPUs). Once the engine is
    // handed over, the PNG writer's libraries are opened there too, which the first rows' file
    // did on the render thread before the first band's decode (0.4 ms). A library missing is
    // for that file to report.
    Zelk::Core::runOnAnotherCpu([task] {
        (*task)();
        if (Zelk::Core::usableCpuCount() > 1) {
            QString unavailable;
            Zelk::Image::Codec::openPngWriteLibraries(unavailable);
        }
    });
    return started;
}

int renderGraph(Zelk::QLMData::Content::Graph& graph, const RenderRequest& request, std::future<EngineStart> engine)
{
    // The engine first (bound on another CPU while the package was read, as startEngine began it):
    // a failure to start it is the one line, before anything of the cook.
    EngineStart started = engine.get();
    std::shared_ptr<Dyx::DataRendering::EngineComponent> component = std::move(started.component);
    if (const QString failure = bindEngine(request, std::move(started)); !failure.isEmpty())
        return failRender(failure);
    Zelk::Cooker::OutList outputs;
    if (const QString missingNode = listOutputs(graph, request, outputs); !missingNode.isEmpty())
        return failRender(missingNode);

    // The cooker's, linker's and engine's lines go to standard output as they are logged.
    const Zelk::Core::Log::ScopedPushLogDelegate console(
        QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new Zelk::Core::Log::LogToConsoleDelegate));
    const QSharedPointer<EngineErrorCounter> errors(new EngineErrorCounter);
    const Zelk::Core::Log::ScopedPushLogDelegate errorGuard(errors);

    StepTimes steps;
    Dyx::DataRendering::CookResult cooked;
    if (const QString failure = cook(outputs, request, steps, cooked); !failure.isEmpty())
        return failRender(failure);
    // Where the engine was bound here, or the process has one CPU, its component is made here, its
    // context made while the graph links; the component goes (releasing it) once the render is done.
    if (!component)
        component = startComponent();
    CookedGraph linked;
    if (const QString failure = link(cooked, request, Dyx::Engine::getCurrentEngineId(), steps, linked);
        !failure.isEmpty())
        return failRender(failure);
    // The folder is made only now: a render refused before its outputs leaves no folder behind.
    if (!QDir().mkpath(QDir(request.outputFolder).absolutePath()))
        return failRender(QStringLiteral("cannot create %1").arg(request.outputFolder));
    const QDir folder(request.outputFolder);
    Rendered rendered = renderOutputs(*component, linked, request, folder, steps);
    component.reset();
    steps.end("release");
    saveTheRest(rendered, linked, folder);
    std::cout.flush();
    if (!rendered.handleMade)
        return failRender(QStringLiteral("the engine refused the linked graph"));
    const int failedOutput = reportOutputs(rendered, linked);
    const int exitCode = errors->count > 0 ? 1 : failedOutput;
    steps.end("save");
    if (!request.profile)
        return exitCode;
    for (const auto& timing : rendered.timings)
        std::cout << "node " << timing.index << ' ' << std::fixed << std::setprecision(6) << timing.seconds << " s\n"
                  << std::defaultfloat;
    steps.print();
    return exitCode;
}

} // namespace VornikGraph

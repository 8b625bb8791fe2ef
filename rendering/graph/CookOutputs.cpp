/*
 * Turns an output list into an engine assembly by running the cooker's stages in a fixed order:
 * load, cook, write. cookOutputs collects the services registered in the process and hands them to
 * runCooker, which sets up a context from the options and drives the stages. That context also
 * gathers the diagnostics, and a failing stage leaves through one shared exit that copies them and
 * returns no assembly. After a success the result owns both context and cooker, so the cooker can
 * still be used.
 */
#include "rendering/graph/CookOutputs.h"

#include "cooker/CookContext.h"
#include "cooker/GraphCooker.h"
#include "core/components/ComponentsTable.h"
#include "core/FontDatabase.h"
#include "core/log/Log.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/resources/ColourConversion.h"

#include <list>

namespace Dyx::DataRendering {

namespace {

const Zelk::Core::Log::ChannelLogger logger("Cooker");

// The node paths of the supplied outputs, handed to the front end.
std::list<Zelk::Data::NodeInstancePath> suppliedPaths(const std::list<Zelk::Cooker::OutList::SuppliedOutput>* supplied)
{
    // A null pointer means that no outputs were supplied and gives an empty list.
    std::list<Zelk::Data::NodeInstancePath> paths;
    if (supplied)
        for (const auto& output : *supplied)
            paths.push_back(output.node);
    return paths;
}

// The messages of the records of error level.
QStringList errorRecords(const Zelk::Cooker::Errors& errors)
{
    QStringList messages;
    for (const auto& record : errors.errors())
        if (record.level >= Zelk::Cooker::Errors::ErrorLevel)
            messages.append(record.message);
    return messages;
}

} // namespace

// Defaulted here because the header only declares CookContext and GraphCooker, and the unique
// pointers need the complete types to delete them.
CookResult::CookResult() = default;
CookResult::CookResult(CookResult&&) noexcept = default;
CookResult& CookResult::operator=(CookResult&&) noexcept = default;
CookResult::~CookResult() = default;

CookResult runCooker(Zelk::Cooker::OutList& outputs, const std::list<Zelk::Cooker::OutList::SuppliedOutput>* supplied,
                     const CookOptions& options, Zelk::Core::ObjectPathCache cache, const CookServices& services,
                     int mode)
{
    CookResult result;
    // With nothing to cook the result is empty and carries no errors, and onStage is not called.
    if (outputs.entries().empty())
        return result;
    // Lives on the heap so that its address stays the same when ownership passes to the result:
    // the cooker keeps referring to it.
    auto ownedContext = std::make_unique<Zelk::Cooker::CookContext>(mode, services.dataDescriptions, services.fontDatabase);
    Zelk::Cooker::CookContext& context = *ownedContext;
    context.colorEngine = services.colorEngine;
    if (options.sizeLimit)
        context.sizeLimit = *options.sizeLimit;
    // A default QSize is (-1, -1) and so invalid, while (0, 0) is valid. As the values are log2,
    // (10, 9) asks for 1024 x 512.
    if (options.outputSize.isValid())
        context.setOutputSize(options.outputSize.width(), options.outputSize.height());
    // One coordinate other than NoTile is enough for both to be copied.
    if (options.uvTile[0] != CookOptions::NoTile || options.uvTile[1] != CookOptions::NoTile) {
        context.uvTile[0] = options.uvTile[0];
        context.uvTile[1] = options.uvTile[1];
    }
    if (options.exposedParameters)
        context.exposedParameters = *options.exposedParameters;

    // Called before each stage, so a listener hears 0, 1 and 2 of 3.
    const auto stageDone = [&options](int done) {
        if (options.onStage)
            options.onStage(done, 3);
    };
    // Each record was logged as it was added: those of error level are kept for the render,
    // not logged again. A stage that fails without one says so in a line of its own, and that
    // line is the failure's record.
    const auto failed = [&](const char* stage) {
        result.errors = errorRecords(context.errors);
        if (result.errors.isEmpty()) {
            logger.warning(QLatin1String(stage));
            result.errors.append(QLatin1String(stage));
        }
        // A stage may have written part of the text before it failed; clearing it keeps the rule
        // that a failed cook has an empty assembly.
        result.assembly.clear();
        // The move must be spelled out: result is captured by reference and cannot be copied.
        // Context and cooker have not been handed over yet, so they end with runCooker, the cooker
        // first as it was created last.
        return std::move(result);
    };
    auto cooker = std::make_unique<Zelk::Cooker::GraphCooker>(context, std::move(cache));
    stageDone(0);
    if (!cooker->loadGraph(outputs, suppliedPaths(supplied)))
        return failed("Frontend failure while cooking");
    stageDone(1);
    if (!cooker->cook())
        return failed("Optimization failure while cooking");
    stageDone(2);
    if (!cooker->writeAssembly(result.assembly, result.contentId))
        return failed("Backend failure while cooking");
    // Error records can exist even though all stages passed, so a caller should look at them
    // beside a filled assembly.
    result.errors = errorRecords(context.errors);
    // Cleared only after the copy, so that what later use of the cooker reports does not mix with
    // the records of this cook.
    context.errors.clear();
    result.context = std::move(ownedContext);
    result.cooker = std::move(cooker);
    return result;
}

CookResult cookOutputs(Zelk::Cooker::OutList& outputs, const std::list<Zelk::Cooker::OutList::SuppliedOutput>* supplied,
                       const CookOptions& options, Zelk::Core::ObjectPathCache cache, int mode)
{
    using Zelk::Core::ComponentsTable;
    // A service that is not registered leaves its member empty.
    CookServices services;
    // No component of this program provides a colour engine: the cooker then works without one.
    if (const auto provider = ComponentsTable::get<Zelk::QLMDataControl::IColorManagementEngineProvider>())
        services.colorEngine = provider->getColorManagementEngine();
    services.fontDatabase = ComponentsTable::get<Zelk::Font::FontDatabase>();
    if (const auto manager = ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>())
        services.packagesRoot = manager->getRootBox();
    services.dataDescriptions = Zelk::QLMDataControl::DataDescAccessor::instance();
    return runCooker(outputs, supplied, options, std::move(cache), services, mode);
}

} // namespace Dyx::DataRendering

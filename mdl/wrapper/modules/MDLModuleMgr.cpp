/*
 * Turns module names, files, archives and search folders into shared module wrappers kept in a
 * cache under their database names. An import either compiles at once or waits in a queue, and the
 * public entry points that need modules run that queue first. Compiling goes through the runtime
 * inside one transaction; after it ends the wrapper is made, cached, loaded and announced by a
 * signal. Search folders are recorded both in the runtime's path manager and in a list here, which
 * file imports use to derive module names. At the end of the database the modules must be told
 * before the cache lets them go.
 */
#include "mdl/wrapper/modules/MDLModuleMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/archives/MDLArchive.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/context/PathMgr.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <QDir>
#include <QMetaMethod>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace Zelk::IRay {

namespace {

// Queued, and so later compiled, in this order.
const std::vector<std::string> standardModules = {"base", "std", "limits", "anno", "state", "math", "tex", "df"};
// A folder scan picks up these files. An "mdr" file is opened for the modules it lists; the other
// two are imported as modules themselves.
const std::vector<std::string> moduleFileSuffixes = {"mdl", "mdr", "axf"};

} // namespace

MDLModuleMgr::MDLModuleMgr(Context* owner)
    : context(owner)
{
    // The static makes the registration run once per process, however many managers are made. A
    // signal can carry the type through a queued connection only once it is registered.
    static const int registered = qRegisterMetaType<MDLModule::SPtr>("Zelk::IRay::MDLModule::SPtr");
    Q_UNUSED(registered);
}

MDLModuleMgr::~MDLModuleMgr() = default;

// Queued imports run first, so a module that is still waiting is found in the cache and not loaded
// out of turn.
MDLModule::SPtr MDLModuleMgr::getModule(const std::string& dbName)
{
    loadPendingModules();
    return getModule(dbName, false);
}

// Leaves the queue alone, which lets the queue's own loop call it. With `quiet` the new module is
// not announced.
MDLModule::SPtr MDLModuleMgr::getModule(const std::string& dbName, bool quiet)
{
    // "mdl" is an alias that is only looked up: it gives null until the built-ins are cached and
    // never loads them.
    if (dbName == "mdl") {
        const auto found = cache.find(MDLModule::getBuiltinsDBName());
        return found == cache.end() ? nullptr : found->second;
    }
    if (const auto found = cache.find(dbName); found != cache.end())
        return found->second;
    // Cached before loading, so an import cycle finds it instead of loading it again.
    const auto module = std::make_shared<MDLModule>(context, dbName);
    cache[dbName] = module;
    // A module that fails to load must leave the cache again, or the next request would be handed
    // the half-read wrapper.
    if (!module->load(wrapDefinitionsOnLoad)) {
        cache.erase(dbName);
        return nullptr;
    }
    if (!quiet)
        emit signalMDLModuleAdded(module);
    return module;
}

// Unlike getModule, this asks the runtime to load the module when it is not cached. The name fills
// both fields of the reference, of which loadReference reads only the database name.
MDLModule::SPtr MDLModuleMgr::compileModule(const std::string& dbName)
{
    loadPendingModules();
    if (const auto found = cache.find(dbName); found != cache.end())
        return found->second;
    return loadReference({dbName, dbName});
}

// Holds a reason only for a module that failed in a folder scan while scan warnings were on; other
// failures give none here.
std::optional<std::string> MDLModuleMgr::warnedFailure(const std::string& dbName) const
{
    const auto found = warnedFailures.find(dbName);
    return found == warnedFailures.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> MDLModuleMgr::unreadableResources(const std::string& dbName) const
{
    const auto found = unreadable.find(dbName);
    return found == unreadable.end() ? std::vector<std::string>() : found->second;
}

MDLModule::SPtr MDLModuleMgr::getBuiltinsModule()
{
    return getModule(MDLModule::getBuiltinsDBName());
}

std::vector<MDLModule::SPtr> MDLModuleMgr::getModules()
{
    loadPendingModules();
    std::vector<MDLModule::SPtr> modules;
    modules.reserve(cache.size());
    for (const auto& entry : cache)
        modules.push_back(entry.second);
    return modules;
}

// Hands the module over: the cache forgets it, so the caller's reference may be the last, and
// dropping that one removes the module from the database. A module loaded just for this call is
// not announced.
MDLModule::SPtr MDLModuleMgr::takeModule(const std::string& dbName)
{
    loadPendingModules();
    MDLModule::SPtr module = getModule(dbName, true);
    if (!module)
        return module;
    // Searched by pointer, because the name asked for may not be the key: "mdl" finds the module
    // cached under the built-ins' database name.
    const auto found =
        std::find_if(cache.begin(), cache.end(), [&module](const auto& entry) { return entry.second == module; });
    if (found != cache.end())
        cache.erase(found);
    return module;
}

// Null means a failure only when the module is loaded at once; a queued import returns null as
// well.
MDLModule::SPtr MDLModuleMgr::importReference(const ModuleReference& reference, Loading loading, bool scanned)
{
    // Earlier queued imports go first, which keeps modules loading in the order they were asked
    // for.
    if (loading == Loading::Now)
        loadPendingModules();
    context->log("Importing MDL Module '" + reference.path + "'...", 0);
    if (loading == Loading::OnFirstUse) {
        // Whether somebody listens is noted now, as the answer may differ by the time the queue
        // runs.
        pending.push_back({reference, hasModuleListener(), scanned});
        return nullptr;
    }
    return loadReference(reference, scanned);
}

MDLModule::SPtr MDLModuleMgr::loadReference(const ModuleReference& reference, bool scanned)
{
    // Only a context backed by the runtime can compile; any other gives null and records no
    // failure.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext)
        return nullptr;
    mi::Sint32 result = -1;
    {
        TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdkContext);
        // The handle takes over the new object and releases it at the end of the block. Without a
        // factory it stays empty, so the steps below test it before use.
        mi::base::Handle<mi::neuraylib::IMdl_execution_context> executionContext(
            sdkContext->getMdlFactory() ? sdkContext->getMdlFactory()->create_execution_context() : nullptr);
        mi::neuraylib::IMdl_impexp_api* impexp = sdkContext->getImpexpApi();
        if (!impexp || !transaction)
            return nullptr;
        if (executionContext) {
            executionContext->set_option("keep_missing_resources", keepMissingResources);
            executionContext->set_option("decode_resource_images", decodeResourceImages);
        }
        result = impexp->load_module(transaction.get(), stripMdlPrefix(reference.dbName).c_str(), executionContext.get());
        // 0 is a fresh load and 1 a module the database already had; both count as success. Any
        // other result is a failure.
        if (result != 0 && result != 1) {
            // A broken module found by a folder scan is logged as one warning with its reasons,
            // which warnedFailure can return later. One that was asked for directly has its
            // messages logged in full.
            if (scanned && scanFailuresWarned) {
                const std::string reasons = errorMessagesText(executionContext.get());
                context->log("MDL module '" + stripMdlPrefix(reference.dbName) +
                                 "' of an MDL root folder does not compile and is left out: " + reasons,
                             1);
                warnedFailures[reference.dbName] = reasons;
            } else if (auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()))
                logger->logMessages(executionContext.get());
            failed.push_back(reference.dbName);
            return nullptr;
        }
        // The compiler's warnings of a module that loads (an index out of bounds, a resource
        // that is missing or unusable) are shown as well.
        if (auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()); logger && result == 0)
            logger->logMessages(executionContext.get(), true);
        // Picks out the messages on unreadable resources and keeps their text under the module's
        // name for unreadableResources.
        for (mi::Size k = 0; executionContext && k < executionContext->get_messages_count(); ++k) {
            const mi::base::Handle<const mi::neuraylib::IMessage> message(executionContext->get_message(k));
            if (message && message->get_code() == mi::neuraylib::MESSAGE_CODE_UNREADABLE_RESOURCE)
                unreadable[reference.dbName].push_back(message->get_string());
        }
    }
    // The module is visible to the wrapper's own transactions only after this one ended.
    return getModule(reference.dbName);
}

// Takes the file as a module whatever its suffix; importModuleFile also opens archives.
MDLModule::SPtr MDLModuleMgr::importModule(const std::string& file)
{
    return importReference(makeModuleReference(file, searchPaths));
}

MDLModule::SPtr MDLModuleMgr::importModuleFile(const std::string& file)
{
    return importFile(file, Loading::Now, false);
}

// For an archive the result is the last module that loaded, so null can also mean that its modules
// were merely queued.
MDLModule::SPtr MDLModuleMgr::importFile(const std::string& file, Loading loading, bool scanned)
{
    if (Zelk::Core::extension(file) != "mdr")
        return importReference(makeModuleReference(file, searchPaths), loading, scanned);
    // An archive holds a package: its modules are the manifest's "module" names, found by the
    // runtime in archives that lie directly in a search root. Others cannot be loaded.
    const std::optional<std::string> folder = Zelk::Core::parentDirPath(file);
    if (!folder)
        return nullptr;
    // Only the archive's own folder counts: with root "/lib", "/lib/a.mdr" passes and
    // "/lib/sub/a.mdr" does not.
    const bool inRoot = std::any_of(searchPaths.begin(), searchPaths.end(), [&folder](const std::string& root) {
        return QDir(QString::fromStdString(root)).absolutePath().toStdString() == *folder;
    });
    if (!inRoot)
        return nullptr;
    ManifestEntries manifest;
    Context* owner = context;
    if (getMDLArchiveManifest(owner, manifest, file) != ArchiveCode::ManifestRead)
        return nullptr;
    MDLModule::SPtr last;
    for (const auto& [key, name] : manifest) {
        if (key != "module" || name.rfind("::", 0) != 0)
            continue;
        // Turns the module name into the path the module would have beside the archive: "::a::b"
        // in "/lib" becomes "a::b", then "a/b", then "/lib/a/b.mdl".
        std::string relative = name.substr(2);
        for (std::size_t at = relative.find("::"); at != std::string::npos; at = relative.find("::", at + 1))
            relative.replace(at, 2, "/");
        if (MDLModule::SPtr module =
                importReference(makeModuleReference(*folder + "/" + relative + ".mdl", searchPaths), loading, scanned))
            last = module;
    }
    return last;
}

// Compiles nothing: it queues the standard modules and then an entry with an empty path, which
// stands for the built-ins.
void MDLModuleMgr::loadStandardModules()
{
    for (const std::string& name : standardModules)
        importReference(makeModuleReference("${shader}/" + name + ".mdl", {}), Loading::OnFirstUse);
    // No module lists the built-ins as an import, yet every module uses them: cache them
    // with the standard modules so that module listings and the root scope find them.
    pending.push_back({{}, hasModuleListener()});
}

void MDLModuleMgr::loadPendingModules()
{
    if (pending.empty())
        return;
    // Taken first: the loads below open transactions, which call this again.
    const std::vector<PendingImport> queue = std::exchange(pending, {});
    // Imports logged before anyone listened are not announced when compiled, so a late
    // listener sees the same announcements whether or not they were compiled yet; a listener
    // that was there at the import (module descriptions set up before the start) sees them.
    for (const PendingImport& entry : queue) {
        // Made anew for each entry, so silence ends with that entry's load. While it lasts it also
        // mutes modules loaded along the way; given null, the blocker does nothing.
        const QSignalBlocker silent(entry.announced ? nullptr : this);
        if (entry.reference.path.empty())
            getModule(MDLModule::getBuiltinsDBName(), false);
        else
            loadReference(entry.reference, entry.scanned);
    }
}

bool MDLModuleMgr::hasModuleListener() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&MDLModuleMgr::signalMDLModuleAdded));
}

// Compares the text exactly, so "/lib" and "/lib/" are two different folders here.
bool MDLModuleMgr::isSearchPath(const std::string& folder) const
{
    return std::find(searchPaths.begin(), searchPaths.end(), folder) != searchPaths.end();
}

// An empty result means success, otherwise it is the reason. The runtime is asked first, so a
// folder it refuses never enters the list.
std::optional<std::string> MDLModuleMgr::registerFolder(const std::string& folder)
{
    const std::shared_ptr<PathMgr> paths = context->getPathMgr();
    if (!paths)
        return "the runtime is not started: '" + folder + "' is no search folder";
    if (std::optional<std::string> failure = paths->addPath(PathMgr::ModulePath, folder))
        return failure;
    searchPaths.push_back(folder);
    return std::nullopt;
}

// With ByName the folder is only registered and its modules wait until they are asked for. A file
// that fails to import does not stop the scan.
void MDLModuleMgr::scanFolder(const std::string& folder, Loading loading)
{
    if (loading == Loading::ByName)
        return;
    // A search folder that does not exist holds no module.
    const std::vector<std::string> files =
        Zelk::Core::listFiles(folder, moduleFileSuffixes, true).value_or(std::vector<std::string>());
    for (const std::string& file : files)
        importFile(file, loading, true);
}

// A folder already on the list counts as success and is not scanned again.
std::optional<std::string> MDLModuleMgr::addSearchPath(const std::string& folder)
{
    if (isSearchPath(folder))
        return std::nullopt;
    if (std::optional<std::string> failure = registerFolder(folder))
        return failure;
    scanFolder(folder, Loading::Now);
    return std::nullopt;
}

std::vector<std::string> MDLModuleMgr::addSearchPaths(const std::list<std::string>& folders, Loading loading)
{
    // Every folder is on the search path before the first import, so a module may import
    // one of a folder later in the list.
    std::list<std::string> added;
    std::vector<std::string> refusals;
    // A refused folder does not stop the others. Registering extends the list at once, so a folder
    // named twice is added and scanned only once.
    for (const std::string& folder : folders) {
        if (isSearchPath(folder))
            continue;
        if (std::optional<std::string> failure = registerFolder(folder))
            refusals.push_back(std::move(*failure));
        else
            added.push_back(folder);
    }
    for (const std::string& folder : added)
        scanFolder(folder, loading);
    return refusals;
}

// Modules already loaded from the folder stay cached. If the runtime refuses, the list keeps the
// folder, so both still agree.
std::optional<std::string> MDLModuleMgr::removeSearchPath(const std::string& folder)
{
    const std::shared_ptr<PathMgr> paths = context->getPathMgr();
    if (!paths)
        return "the runtime is not started";
    if (std::optional<std::string> failure = paths->removePath(PathMgr::ModulePath, folder))
        return failure;
    searchPaths.remove(folder);
    return std::nullopt;
}

void MDLModuleMgr::clear()
{
    // Emptied before the cache: should a transaction open while modules are being destroyed, no
    // queued import is left for it to start.
    pending.clear();
    cache.clear();
}

void MDLModuleMgr::clearForDatabaseEnd()
{
    // Each module must hear this while the cache still holds it, because clear may drop the last
    // reference, and a module not told would try to remove itself from the database.
    for (const auto& [name, module] : cache)
        if (module)
            module->leaveToDatabaseEnd();
    clear();
}

// May run queued imports and load the module if it is not cached. Null when the definition has no
// context, the context has no manager or the load fails.
MDLModule::SPtr moduleOf(const Definition& definition)
{
    Context* context = definition.getContext();
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    return modules ? modules->getModule(definition.getModuleDBName()) : nullptr;
}

} // namespace Zelk::IRay

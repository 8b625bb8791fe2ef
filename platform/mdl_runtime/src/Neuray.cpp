/*
 * Implements the runtime object and the components it hands out. The runtime, its configuration
 * and the callbacks given to components share one RuntimeState, which lives as long as any of
 * them. Before start(), callers set paths and load plug-ins. start() then builds the database and
 * the services on top of it and connects them with lambdas, get_api_component() finds a component
 * by interface id, and shutdown() drops them. The status only moves forward, so a runtime that was
 * shut down cannot start again.
 */
#include "platform/mdl_runtime/src/Neuray.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include "platform/mdl_runtime/lang/ImpexpApi.h"
#include "platform/mdl_runtime/lang/PackageInspector.h"
#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/distillation/Distiller.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/types/Factories.h"
#include "platform/mdl_runtime/src/GenericData.h"
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"
#include "platform/mdl_runtime/src/archives/MdleApi.h"
#include "platform/mdl_runtime/src/PluginAbi.h"
#include "platform/mdl_runtime/src/resources/ResourceElements.h"
#include "platform/mdl_runtime/src/RuntimeLog.h"
#include "platform/mdl_runtime/src/resources/TextureElement.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mdlrt {
namespace {

using mi::base::IInterface;
namespace nl = mi::neuraylib;
namespace fs = std::filesystem;

// The library is closed when its last user goes (the image codecs may outlive the runtime).
struct LoadedPlugin {
    std::shared_ptr<void> library; // declared first: released after the plug-in object
    Handle<IRuntime_plugin> plugin;
    std::string name;
};

// State shared by the runtime and its components.
struct RuntimeState {
    // A shared pointer, because components built in start() are given the log too and callers may
    // hold them after the runtime is gone.
    std::shared_ptr<RuntimeLog> log = std::make_shared<RuntimeLog>();
    // Not recursive: started() and paths() lock it themselves and must not be called with it held.
    // It is mutable so that these const readers can lock it.
    mutable std::mutex mutex;
    nl::INeuray::Status status = nl::INeuray::PRE_STARTING;
    std::vector<std::string> mdlPaths;
    std::vector<std::string> resourcePaths;
    bool exposeLetNames = true;
    bool lenientVersionChecks = false;
    std::vector<LoadedPlugin> plugins;
    std::shared_ptr<ImageCodecs> imageCodecs = std::make_shared<ImageCodecs>();

    bool started() const
    {
        std::lock_guard lock(mutex);
        return status == nl::INeuray::STARTED;
    }
    // A copy, for readers on other objects.
    std::vector<std::string> paths(const std::vector<std::string> RuntimeState::*list) const
    {
        // The pointer to member lets one locked reader serve both lists, as in
        // paths(&RuntimeState::mdlPaths). The caller can walk the copy without a lock while
        // another thread changes the original.
        std::lock_guard lock(mutex);
        return this->*list;
    }
};

using StatePtr = std::shared_ptr<RuntimeState>;

// A detached copy: writing to it changes nothing in the configuration it was read from.
class StringData final : public mi::base::Interface_implement<mi::IString> {
public:
    explicit StringData(std::string text) : m_text(std::move(text)) {}
    const char* get_type_name() const override { return "String"; }
    const char* get_c_str() const override { return m_text.c_str(); }
    void set_c_str(const char* text) override { m_text = text ? text : ""; }

private:
    std::string m_text;
};

// Both path lists go through the same private helpers and can change in any state of the runtime.
// The two flags are refused with -1 while it is started.
class Configuration final : public mi::base::Interface_implement<nl::IMdl_configuration> {
public:
    explicit Configuration(StatePtr state) : m_state(std::move(state)) {}
    void set_logger(mi::base::ILogger* logger) override { m_state->log->setLogger(logger); }
    mi::base::ILogger* get_logger() const override { return m_state->log->logger(); }

    Sint32 add_mdl_path(const char* path) override { return addPath(m_state->mdlPaths, path); }
    Sint32 remove_mdl_path(const char* path) override { return removePath(m_state->mdlPaths, path); }
    void clear_mdl_paths() override { clearPaths(m_state->mdlPaths); }
    Size get_mdl_paths_length() const override { return pathCount(m_state->mdlPaths); }
    const mi::IString* get_mdl_path(Size index) const override { return pathAt(m_state->mdlPaths, index); }

    Sint32 add_resource_path(const char* path) override { return addPath(m_state->resourcePaths, path); }
    Sint32 remove_resource_path(const char* path) override { return removePath(m_state->resourcePaths, path); }
    void clear_resource_paths() override { clearPaths(m_state->resourcePaths); }
    Size get_resource_paths_length() const override { return pathCount(m_state->resourcePaths); }
    const mi::IString* get_resource_path(Size index) const override { return pathAt(m_state->resourcePaths, index); }

    Sint32 set_expose_names_of_let_expressions(bool value) override { return setFlag(m_state->exposeLetNames, value); }
    bool get_expose_names_of_let_expressions() const override { return m_state->exposeLetNames; }
    Sint32 set_lenient_version_checks(bool value) override { return setFlag(m_state->lenientVersionChecks, value); }
    bool get_lenient_version_checks() const override { return m_state->lenientVersionChecks; }

private:
    // Paths are kept as given, minus trailing separators, so that removal matches additions.
    static std::string normalised(const char* path)
    {
        // "/data/mdl//" becomes "/data/mdl", while a lone "/" stays because the loop stops at one
        // character.
        std::string text(path);
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
    Sint32 addPath(std::vector<std::string>& paths, const char* path)
    {
        if (!path)
            return -1;
        std::error_code error;
        // The disk is asked and the warning is logged before the lock is taken, so a slow folder
        // does not hold up other users of the state.
        if (!fs::is_directory(path, error)) {
            m_state->log->warning(std::string("Search path '") + path + "' is not an existing folder.");
            return -2;
        }
        std::lock_guard lock(m_state->mutex);
        const std::string text = normalised(path);
        // A repeated path counts as success and keeps its old place in the list; "/data/" after
        // "/data" is such a repeat.
        if (std::find(paths.begin(), paths.end(), text) == paths.end())
            paths.push_back(text);
        return 0;
    }
    Sint32 removePath(std::vector<std::string>& paths, const char* path)
    {
        if (!path)
            return -1;
        std::lock_guard lock(m_state->mutex);
        // The disk is not asked here, so a folder deleted in the meantime can still be taken off
        // the list.
        auto it = std::find(paths.begin(), paths.end(), normalised(path));
        if (it == paths.end())
            return -2;
        paths.erase(it);
        return 0;
    }
    void clearPaths(std::vector<std::string>& paths)
    {
        std::lock_guard lock(m_state->mutex);
        paths.clear();
    }
    Size pathCount(const std::vector<std::string>& paths) const
    {
        std::lock_guard lock(m_state->mutex);
        return paths.size();
    }
    const mi::IString* pathAt(const std::vector<std::string>& paths, Size index) const
    {
        std::lock_guard lock(m_state->mutex);
        // The new object's first reference passes to the caller, who must release it.
        return index < paths.size() ? new StringData(paths[index]) : nullptr;
    }
    Sint32 setFlag(bool& flag, bool value)
    {
        if (m_state->started())
            return -1;
        flag = value;
        return 0;
    }

    StatePtr m_state;
};

class PluginConfiguration final : public mi::base::Interface_implement<nl::IPlugin_configuration> {
public:
    explicit PluginConfiguration(StatePtr state) : m_state(std::move(state)) {}

    // Each failure is logged and answered with -1 through refuse(). The codec and plug-in lists
    // are touched only at the end, once the library is open and its object has proved to have the
    // plug-in interface, so a refused library leaves no entry behind.
    Sint32 load_plugin_library(const char* path) override
    {
        if (!path || !*path)
            return refuse("Plug-in library path is empty.");
        const std::string file(path);
        if (m_state->status != nl::INeuray::PRE_STARTING)
            return refuse("Plug-in library '" + file + "' refused: plug-ins load only before the runtime starts.");
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            return refuse("Plug-in library '" + file + "' not found.");
        // Lazily bound like the runtime itself: a run that decodes no image calls none of the
        // plug-in's imports. Left mapped, as the runtime is, until the program's exit.
        void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* reason = dlerror();
            return refuse("Plug-in library '" + file + "' cannot be loaded: " + (reason ? reason : "unknown reason"));
        }
        // From here on every return gives up the library by itself. It is declared before the
        // object and the plug-in, which are therefore destroyed first, while the library is still
        // held.
        const std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });
        auto factory = reinterpret_cast<PluginFactory>(dlsym(handle, pluginEntryName));
        // The entry function is told which ABI version this runtime uses, and the handle takes
        // over the reference it returns. A missing symbol leaves the handle empty and is caught by
        // the same check below as an object of the wrong kind.
        Handle<IInterface> object(factory ? factory(pluginAbiVersion) : nullptr);
        Handle<IRuntime_plugin> plugin(object ? object->get_interface<IRuntime_plugin>() : nullptr);
        if (!plugin) {
            object.reset();
            return refuse("Library '" + file + "' is not a plug-in of this runtime (no usable " + pluginEntryName + ").");
        }
        const std::string name = plugin->get_name() ? plugin->get_name() : file;
        // The codec list is given a share of the library besides the one in the plug-in entry,
        // since the list can live longer than the state.
        if (Handle<const IImage_plugin> codec{plugin->get_interface<IImage_plugin>()})
            m_state->imageCodecs->add(codec, library);
        std::lock_guard lock(m_state->mutex);
        m_state->plugins.push_back({library, plugin, name});
        m_state->log->info("Loaded plug-in '" + name + "' from '" + file + "'.");
        return 0;
    }
    Size get_plugin_length() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->plugins.size();
    }
    const char* get_plugin_name(Size index) const override
    {
        std::lock_guard lock(m_state->mutex);
        // The text belongs to the list entry. Callers should copy it before another plug-in is
        // loaded, since a growing list may move its entries.
        return index < m_state->plugins.size() ? m_state->plugins[index].name.c_str() : nullptr;
    }

private:
    Sint32 refuse(const std::string& reason)
    {
        m_state->log->error(reason);
        return -1;
    }
    StatePtr m_state;
};

class Version final : public mi::base::Interface_implement<nl::IVersion> {
public:
    const char* get_product_name() const override { return productName; }
    const char* get_product_version() const override { return productVersion; }
    const char* get_string() const override { return versionString; }
};

class Neuray final : public mi::base::Interface_implement<nl::INeuray> {
public:
    Neuray()
        : m_state(std::make_shared<RuntimeState>()),
          m_configuration(new Configuration(m_state)),
          m_plugins(new PluginConfiguration(m_state)),
          m_factory(new GenericDataFactory())
    {
    }
    ~Neuray() override
    {
        // Asked first because shutdown() logs an error in any other state.
        if (get_status() == STARTED)
            shutdown(true);
    }

    mi::Uint32 get_interface_version() const override { return interfaceVersion; }
    const char* get_version() const override { return versionString; }

    Sint32 start(bool) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->status != PRE_STARTING) {
                m_state->log->error("The runtime can start only once.");
                return -1;
            }
            // Set under the same lock as the check, so that only one of two threads calling
            // start() gets past it. The lock ends with this block, since the callbacks connected
            // below take it again through paths().
            m_state->status = STARTING;
        }
        Handle<ElementDatabase> database(new ElementDatabase());
        registerTextureClass(*database);
        registerResourceClasses(*database, {[state = m_state] { return state->paths(&RuntimeState::resourcePaths); }, m_state->log,
                                            m_state->imageCodecs});
        m_database = database;
        // The lambdas capture the state and not this object, so they stay usable when a caller
        // keeps a component past the runtime. They ask for the paths at each call, so folders
        // added after the start count as well. The state must never own a component, or the two
        // would keep each other alive.
        const StatePtr state = m_state;
        m_archiveApi = Handle<nl::IMdl_archive_api>(new ArchiveApi(
            m_state->log, [state](const std::string& folder, const std::string& package, const std::vector<std::string>& modules,
                                  ManifestFields& fields, std::vector<std::string>& errors) {
                return lang::inspectPackage(folder, package, modules, state->paths(&RuntimeState::mdlPaths), fields, errors);
            }));
        Handle<lang::ImpexpApi> impexp(new lang::ImpexpApi([state] { return state->paths(&RuntimeState::mdlPaths); },
                                                           [state] { return state->paths(&RuntimeState::resourcePaths); }));
        impexp->setImageCodecs(m_state->imageCodecs);
        m_mdlFactory = Handle<nl::IMdl_factory>(new MdlFactory(
            {[impexp](bool variants, nl::ITransaction* transaction, const char* moduleName, const mi::IArray* data,
                      nl::IMdl_execution_context* context) {
                 return impexp->buildModule(variants ? lang::ModuleBuilder::Kind::Variants : lang::ModuleBuilder::Kind::Materials,
                                            transaction, moduleName, data, context);
             },
             [impexp](const char* moduleName, const char* const* names, mi::Size count) {
                 // `names` must hold `count` non-null texts. They are copied here.
                 return impexp->createMaterialsDraft(moduleName, std::vector<std::string>(names, names + count));
             }}));
        // The built-in module is in the database from the start, like the language's operators:
        // every transaction sees it. It is built when the first transaction opens.
        database->setPreparation([impexp, log = m_state->log](nl::ITransaction* transaction) {
            Handle<ExecutionContext> context(new ExecutionContext());
            // The commit is tried only when storing went well. The callback returns nothing, so
            // the messages of a failure go to the log.
            if (impexp->storeBuiltins(transaction, context.get()) != 0 || transaction->commit() != 0)
                logMessages(*log, *context);
        });
        m_impexp = impexp;
        m_mdleApi = Handle<nl::IMdle_api>(new MdleApi(
            m_state->imageCodecs, [impexp](const std::string& text, std::vector<std::string>& errors) {
                return impexp->mdleMainCompiles(text, errors);
            }));
        // The distiller builds calls of ::df: it reads in a transaction where ::df is loaded.
        m_distiller = Handle<nl::IMdl_distiller_api>(createDistillerApi(
            [database, impexp]() -> Handle<nl::ITransaction> {
                // The module is loaded and committed in a transaction of its own, and the one
                // handed back is opened afterwards so that it sees the module. An empty handle
                // tells that loading or committing failed.
                Handle<nl::ITransaction> loading = database->createTransaction();
                if (impexp->load_module(loading.get(), "::df", nullptr) < 0 || loading->commit() != 0)
                    return {};
                return database->createTransaction();
            },
            m_state->log));
        // Set last: until then get_api_component() gives out none of the members written above.
        // get_status() takes the same mutex, so a thread that reads STARTED also sees those
        // members complete.
        std::lock_guard lock(m_state->mutex);
        m_state->status = STARTED;
        return 0;
    }

    Sint32 shutdown(bool) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->status != STARTED) {
                m_state->log->error("The runtime is not started.");
                return -1;
            }
            // New calls of get_api_component() find none of the started components from here on,
            // before the first one is dropped.
            m_state->status = SHUTTINGDOWN;
        }
        // The distiller goes first because its callback holds the database and the import API, and
        // the database goes last. A reset gives up only this object's reference, so a component
        // still held by a caller lives on.
        m_distiller.reset();
        m_impexp.reset();
        m_mdleApi.reset();
        m_archiveApi.reset();
        m_mdlFactory.reset();
        m_database.reset();
        std::lock_guard lock(m_state->mutex);
        m_state->status = SHUTDOWN;
        return 0;
    }

    Status get_status() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->status;
    }

    IInterface* get_api_component(const mi::base::Uuid& id) const override
    {
        // Every component answers to the base interface, so this id would just match whichever is
        // asked first.
        if (id == IInterface::IID())
            return nullptr;
        // Configuration, plug-ins and data are there from the beginning; the rest only while started.
        for (IInterface* component : {static_cast<IInterface*>(m_configuration.get()),
                                      static_cast<IInterface*>(m_plugins.get()), static_cast<IInterface*>(m_factory.get())})
            if (IInterface* found = component->get_interface(id))
                return found;
        if (get_status() != STARTED)
            return nullptr;
        // The first component that knows the id wins, and get_interface() has already added the
        // reference the caller must release. Null members are skipped.
        for (IInterface* component : {static_cast<IInterface*>(m_database.get()), static_cast<IInterface*>(m_mdlFactory.get()),
                                      static_cast<IInterface*>(m_archiveApi.get()),
                                      static_cast<IInterface*>(m_impexp.get()), static_cast<IInterface*>(m_mdleApi.get()),
                                      static_cast<IInterface*>(m_imageApi.get()),
                                      static_cast<IInterface*>(m_distiller.get())})
            if (IInterface* found = component ? component->get_interface(id) : nullptr)
                return found;
        return nullptr;
    }

private:
    // Writes every message at error level, whatever its own severity. The temporary handle takes
    // over the reference from get_message() and lives until the log call ends, which keeps the
    // text valid.
    static void logMessages(RuntimeLog& log, const ExecutionContext& context)
    {
        for (Size i = 0; i < context.get_messages_count(); ++i)
            log.error(Handle<const nl::IMessage>(context.get_message(i))->get_string());
    }

    // Must stay the first member: the configuration and the plug-in component are constructed from
    // it.
    StatePtr m_state;
    Handle<nl::IMdl_configuration> m_configuration;
    Handle<nl::IPlugin_configuration> m_plugins;
    Handle<nl::IFactory> m_factory;
    Handle<nl::IDatabase> m_database;
    Handle<nl::IMdl_factory> m_mdlFactory;
    Handle<nl::IMdl_archive_api> m_archiveApi;
    Handle<nl::IMdl_impexp_api> m_impexp;
    Handle<nl::IMdle_api> m_mdleApi;
    Handle<nl::IMdl_distiller_api> m_distiller;
    // Made together with this object and not dropped by shutdown(), yet handed out only while the
    // runtime is started.
    Handle<nl::IImage_api> m_imageApi{createImageApi()};
};

} // namespace

// The first reference belongs to the caller. Releasing the last one runs the destructor, which
// shuts down a runtime that is still started.
nl::INeuray* createNeuray() { return new Neuray(); }
nl::IVersion* createVersion() { return new Version(); }

} // namespace mdlrt

#include "mdl/wrapper/context/IRayMgr.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/context/PluginMgr.h"
#include "mdl/wrapper/context/SdkVersion.h"
#include "core/files/ProcessTemporaries.h"
#include "core/files/StopSignalRemovals.h"

#include <mi/MdlRuntime.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace IRayTools {

// The loaded runtime library and its main interface.
struct InitInfo
{
    mi::base::Handle<mi::neuraylib::INeuray> neuray;
    std::string libraryFile;
    void* handle = nullptr;

    bool load(const std::string& sdkPath, const std::shared_ptr<Zelk::IRay::MDLLogMgr>& logger, const char* file);
    bool unloadLibrary(const std::shared_ptr<Zelk::IRay::MDLLogMgr>& logger);
};

namespace {

void warn(const std::shared_ptr<Zelk::IRay::MDLLogMgr>& logger, const std::string& text)
{
    logger->log(text.c_str(), nullptr, 1);
}

// The loader gives a reason but no number: the number is the system's error number when it
// set one, else the closest one for the case.
std::string loaderError(const std::string& what, int fallbackCode)
{
    const int code = errno != 0 ? errno : fallbackCode;
    const char* reason = dlerror();
    return what + " (ErrorCode: " + std::to_string(code) + "): " + (reason ? reason : "");
}

// The runtime's MDLE export keeps the bundled resources in "mdlrt_mdle_<pid>_<random>" of the
// system's temporary folder, or of /tmp when that takes none.
constexpr const char* exportFolderPrefix = "mdlrt_mdle_";

std::vector<std::string> exportFolderParents()
{
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path(noTemporaryFolder);
    std::vector<std::string> parents{"/tmp"};
    if (!noTemporaryFolder && temporaryFolder != "/tmp")
        parents.insert(parents.begin(), temporaryFolder.string());
    return parents;
}

} // namespace

bool InitInfo::load(const std::string& sdkPath, const std::shared_ptr<Zelk::IRay::MDLLogMgr>& logger, const char* file)
{
    const std::string name = file ? file : Zelk::IRay::IRayMgr::defaultLibraryName();
    // Only the named folder is searched; without one the platform's default search applies.
    const std::string path = Zelk::Core::joinPath(sdkPath, name).value_or(name);
    errno = 0;
    // Lazily bound: an archive action calls few of the runtime's imports, and the library is
    // built with the program, so every import it calls is there. Never unmapped before the
    // program's exit, which takes it down with everything else at once.
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const bool missing = !sdkPath.empty() && !Zelk::Core::fileExists(path);
        warn(logger, loaderError("Failed to load library", missing ? ENOENT : ENOEXEC));
        return false;
    }
    handle = library;
    libraryFile = name;
    // The runtime's copy of the removal table is not the program's, so the program names the
    // folders of its MDLE exports for a stop signal. A folder the table has no room for is what
    // the next run removes, as after a kill.
    for (const std::string& folder : exportFolderParents())
        (void)Zelk::Core::removeOnStopSignal(folder, exportFolderPrefix);
    dlerror();
    errno = 0;
    auto factory = reinterpret_cast<mi::neuraylib::Mi_factory_function>(dlsym(library, "mi_factory"));
    if (!factory) {
        warn(logger, loaderError("GetProcAddress error", ENOENT));
        return false;
    }
    mi::base::Handle<mi::base::IInterface> main(factory(mi::neuraylib::INeuray::IID()));
    neuray = main.get_interface<mi::neuraylib::INeuray>();
    if (neuray)
        return true;
    const mi::base::Handle<mi::base::IInterface> versionObject(factory(mi::neuraylib::IVersion::IID()));
    const auto version = versionObject.get_interface<mi::neuraylib::IVersion>();
    if (version && version->get_product_version())
        warn(logger, std::string("Library version ") + version->get_product_version() + " does not match header version " +
                         Zelk::IRay::SdkVersion::product + ".");
    else
        warn(logger, "Incompatible library.");
    return false;
}

bool InitInfo::unloadLibrary(const std::shared_ptr<Zelk::IRay::MDLLogMgr>& logger)
{
    if (!handle)
        return true;
    errno = 0;
    if (dlclose(handle) != 0) {
        warn(logger, loaderError("Failed to unload library", EINVAL));
        return false;
    }
    handle = nullptr;
    return true;
}

} // namespace IRayTools

namespace Zelk::IRay {

struct IRayMgr::Data
{
    InitParams params;
    SDKConfig config;
    std::unique_ptr<IRayContext> context;
    std::shared_ptr<IRayTools::InitInfo> initInfo;
    bool leftToProcessEnd = false;
    std::string failure;

    void log(const char* text, int severity) const
    {
        if (context && context->getLogger())
            context->getLogger()->log(text, nullptr, severity);
    }

    bool runtimeStarted() const
    {
        return initInfo && initInfo->neuray && initInfo->neuray->get_status() == mi::neuraylib::INeuray::STARTED;
    }
};

namespace {

std::string failureText(const char* step, mi::Sint32 code)
{
    return std::string("the runtime's ") + step +
           " failed: " + (code == -1 ? "unspecified failure" : "unmanaged error code " + std::to_string(code));
}

} // namespace

IRayMgr::IRayMgr()
    : data(std::make_unique<Data>())
{
}

IRayMgr::~IRayMgr()
{
    if (data->leftToProcessEnd) {
        (void)data.release();
        return;
    }
    data->context.reset();
    data->initInfo.reset();
}

const char* IRayMgr::defaultLibraryName()
{
    return "libmdl_sdk.so";
}

void IRayMgr::removeDeadExportFolders()
{
    for (const std::string& folder : IRayTools::exportFolderParents())
        Zelk::Core::removeStaleTemporaries(folder, IRayTools::exportFolderPrefix);
}

int IRayMgr::init(const InitParams& params)
{
    if (data->initInfo)
        return AlreadyInitialized;
    data->params = params;
    data->initInfo = std::make_shared<IRayTools::InitInfo>();
    auto logger = std::make_shared<LoggerPrivate>();
    for (const auto& delegate : params.logDelegates)
        logger->addDelegate(delegate);
    if (!data->initInfo->load(params.sdkPath, logger, nullptr))
        return LibraryFailed;

    mi::neuraylib::INeuray& neuray = *data->initInfo->neuray;
    const auto line = [&logger](const std::string& text) { logger->log(text.c_str(), nullptr, 0); };
    line("neuray header  API interface version = " + std::to_string(SdkVersion::interfaceVersion));
    line(std::string("neuray header  API version           = ") + SdkVersion::api);
    line("neuray library API interface version = " + std::to_string(neuray.get_interface_version()));
    const char* build = neuray.get_version();
    line(std::string("neuray library build version string  = ") + (build ? build : ""));

    data->context = std::make_unique<IRayContext>(&neuray);
    if (!data->context->init(logger)) {
        logger->log("IRay context creation failed", nullptr, 1);
        return ContextFailed;
    }
    return InitOk;
}

bool IRayMgr::configure(const SDKConfig& config)
{
    if (!data->initInfo || !data->context)
        return false;
    if (data->runtimeStarted())
        return false;
    data->config = config;
    const std::shared_ptr<PluginMgr> plugins = data->context->getPluginMgr();
    if (!plugins)
        return false;
    plugins->setPluginDirectory(data->params.sdkPath);
    if (config.plugins.empty())
        return plugins->loadAllFromDirectory();
    for (int id : config.plugins)
        if (plugins->loadPlugin(id) != PluginMgr::Loaded)
            return false;
    return true;
}

bool IRayMgr::start(bool nonBlocking)
{
    data->failure.clear();
    if (!data->initInfo || !data->context || !data->initInfo->neuray) {
        data->failure = "the runtime is not initialized";
        return false;
    }
    data->log("Starting IRay...", 0);
    const mi::Sint32 result = data->initInfo->neuray->start(!nonBlocking);
    if (result != 0) {
        data->failure = failureText("start", result);
        return false;
    }
    data->log("   Done.", 0);
    data->context->start();
    // A search folder the runtime refuses is named in the log; the runtime runs without it.
    if (const std::shared_ptr<MDLModuleMgr> modules = data->context->getMDLModuleMgr())
        for (const std::string& refusal :
             modules->addSearchPaths(data->config.mdlPaths, MDLModuleMgr::Loading::OnFirstUse))
            data->context->log(refusal, 1);
    return true;
}

bool IRayMgr::stop(bool nonBlocking)
{
    data->failure.clear();
    if (!data->initInfo || !data->initInfo->neuray || !data->context) {
        data->failure = "the runtime is not initialized";
        return false;
    }
    if (data->leftToProcessEnd)
        return true;
    // The stop is the teardown of a run: its lines are debug ones (-1).
    data->log("Stopping IRay...", -1);
    data->context->stop();
    const mi::Sint32 result = data->initInfo->neuray->shutdown(!nonBlocking);
    if (result != 0) {
        data->failure = failureText("shutdown", result);
        return false;
    }
    data->log("   Done.", -1);
    return true;
}

bool IRayMgr::unload()
{
    if (!data->initInfo || !data->context)
        return false;
    if (data->leftToProcessEnd)
        return true;
    const std::shared_ptr<MDLLogMgr> logger = data->context->getLogger();
    data->context->uninit();
    data->context.reset();
    data->initInfo->neuray.reset();
    if (logger)
        data->initInfo->unloadLibrary(logger);
    data->initInfo.reset();
    return true;
}

void IRayMgr::leaveToProcessEnd()
{
    data->leftToProcessEnd = true;
}

const std::string& IRayMgr::failure() const
{
    return data->failure;
}

Context* IRayMgr::getContext() const
{
    return data->context.get();
}

bool IRayMgr::isStarted() const
{
    return data->runtimeStarted();
}

} // namespace Zelk::IRay

/*
 * Turns a plug-in id into a library path in the configured folder and asks the runtime to load
 * that file. setPluginDirectory has to come first, since loading by id gives up on an empty
 * folder. loadPlugin wraps the attempt in log lines, tryLoadPlugin goes through the suffixes and
 * remembers successes by id, and loadPluginFile makes the runtime call. loadAllFromDirectory skips
 * the ids and works from the folder's file list.
 */
#include "mdl/wrapper/context/PluginMgr.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"

#include <algorithm>

namespace Zelk::IRay {

namespace {

// Shared libraries of this platform.
const char* const pluginSuffix = "so";

// Null for a code outside the enum, in which case loadPlugin logs no result line.
const char* resultMessage(int code)
{
    switch (code) {
    case PluginMgr::Loaded:
        return "   Plugin successfully loaded.";
    case PluginMgr::AlreadyLoaded:
        return "   Plugin already loaded.";
    case PluginMgr::NoDirectory:
        return "   No plugin directory path defined.";
    case PluginMgr::LoadFailed:
        return "   Plugin load failed.";
    case PluginMgr::FileNotFound:
        return "   Plugin file not found.";
    case PluginMgr::NotInitialized:
        return "   IRay not properly initialized.";
    case PluginMgr::NotSupported:
        return "   Plugin not supported by hardware.";
    case PluginMgr::UnknownError:
        return "   Unknown error.";
    default:
        return nullptr;
    }
}

} // namespace

// The context is kept as a plain pointer and used untested for logging, so it must be valid and
// outlive this object.
PluginMgr::PluginMgr(Context* owner)
    : context(owner), suffixes{pluginSuffix}
{
    loaded.reserve(2);
}

std::string PluginMgr::pluginName(int id)
{
    switch (id) {
    case 0:
        return "nv_freeimage";
    case 1:
        return "dds";
    default:
        return std::string();
    }
}

void PluginMgr::setPluginDirectory(const std::string& newFolder)
{
    // Stored even when the folder does not exist: that gives just a warning here, and the failure
    // shows when a plug-in is loaded.
    folder = newFolder;
    context->log("Plugin directory set to '" + folder + "'", 0);
    if (!Zelk::Core::dirExists(folder))
        context->log("Plugin dir don't exist '" + folder + "'", 1);
}

int PluginMgr::loadPlugin(int id)
{
    context->log("Loading plugin '" + pluginName(id) + "'...", 0);
    const int code = tryLoadPlugin(id);
    // Every result but Loaded is logged as a warning, AlreadyLoaded included.
    if (const char* message = resultMessage(code))
        context->log(message, code == Loaded ? 0 : 1);
    return code;
}

int PluginMgr::tryLoadPlugin(int id)
{
    if (folder.empty())
        return NoDirectory;
    if (std::any_of(loaded.begin(), loaded.end(), [id](const LoadedPlugin& entry) { return entry.id == id; }))
        return AlreadyLoaded;
    if (suffixes.empty())
        return FileNotFound;
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        const std::string path =
            Zelk::Core::joinPath(folder, pluginName(id) + "." + suffixes[i]).value_or(std::string());
        const int code = loadPluginFile(path);
        if (code == Loaded) {
            // Recorded on success only, so a plug-in that failed can be tried again under the same
            // id.
            loaded.push_back({id, path});
            return Loaded;
        }
        // Only a missing file moves on to the next suffix; a file that exists but does not load
        // ends the search with its own code.
        if (code != FileNotFound)
            return code;
        context->log("File not found: '" + path + "'", 1);
    }
    return FileNotFound;
}

int PluginMgr::loadPluginFile(const std::string& path)
{
    if (!Zelk::Core::fileExists(path))
        return FileNotFound;
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !sdkContext->getNeuray())
        return NotInitialized;
    // The plug-in's own dependencies may be found relative to its folder.
    const Zelk::Core::ScopedCurrentPath currentFolder(Zelk::Core::absoluteDirPath(path).value_or(std::string()));
    const mi::base::Handle<mi::neuraylib::IPlugin_configuration> configuration(
        sdkContext->getNeuray()->get_api_component<mi::neuraylib::IPlugin_configuration>());
    if (!configuration) {
        context->log("Failed to get Plugin Configuration object", 1);
        return NotInitialized;
    }
    // Any nonzero result of the runtime becomes LoadFailed, so its exact code does not reach the
    // caller.
    return configuration->load_plugin_library(path.c_str()) == 0 ? Loaded : LoadFailed;
}

bool PluginMgr::loadAllFromDirectory()
{
    // No list means failure, but a folder that lists no plug-ins counts as success.
    const std::optional<std::vector<std::string>> files = Zelk::Core::listFiles(folder, {}, false);
    if (!files)
        return false;
    // Every plug-in is tried; one that does not load makes the whole a failure.
    bool loaded = true;
    for (const std::string& file : *files) {
        const std::string suffix = Zelk::Core::extension(file);
        // The load stands left of && so that it runs even after an earlier failure; swapped, the
        // first failure would skip the remaining files. The local flag hides the member list of
        // the same name, and files loaded here are not entered in that list.
        if (std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end())
            loaded = loadPluginFile(file) == Loaded && loaded;
    }
    return loaded;
}

bool PluginMgr::loadAll()
{
    if (folder.empty())
        return false;
    // Both results are taken before either is judged, so the second plug-in is tried even if the
    // first fails.
    const int first = loadPlugin(0);
    const int second = loadPlugin(1);
    // AlreadyLoaded is not accepted: after a call that loaded both, a second call gets 1 for each
    // and returns false.
    const auto fine = [](int code) { return code == Loaded || code == NotSupported; };
    return fine(first) && fine(second);
}

} // namespace Zelk::IRay

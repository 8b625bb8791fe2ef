#pragma once
// Finds the runtime's image plug-ins and hands them to the runtime before it starts.

#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;

// Finds the runtime's image plug-ins in the plug-in folder and hands them to the runtime
// before it starts. Plug-ins are known by id: 0 "nv_freeimage", 1 "dds".
class PluginMgr
{
public:
    enum Result : int {
        Loaded = 0,
        AlreadyLoaded = 1,
        NoDirectory = 2,
        LoadFailed = 3,
        FileNotFound = 4,
        NotInitialized = 5,
        NotSupported = 6,
        UnknownError = 7,
    };

    explicit PluginMgr(Context* context);

    static std::string pluginName(int id);

    void setPluginDirectory(const std::string& folder);
    const std::string& getPluginDirectory() const { return folder; }
    [[nodiscard]] int loadPlugin(int id);
    // Every library of the folder with a plug-in suffix (exact letter case); false when the
    // folder cannot be listed or one of them does not load.
    [[nodiscard]] bool loadAllFromDirectory();
    [[nodiscard]] bool loadAll();

private:
    struct LoadedPlugin
    {
        int id;
        std::string path;
    };

    [[nodiscard]] int tryLoadPlugin(int id);
    [[nodiscard]] int loadPluginFile(const std::string& path);

    Context* context;
    std::string folder;
    std::vector<std::string> suffixes;
    std::vector<LoadedPlugin> loaded;
};

} // namespace Zelk::IRay

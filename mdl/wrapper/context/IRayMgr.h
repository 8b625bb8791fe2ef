#pragma once
// Owns the MDL runtime's life in the process: loading, configuring, starting, stopping, unloading.

#include <QObject>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "mdl/wrapper/context/MDLLogMgr.h"

namespace Zelk::IRay {

class Context;

// Owns the life of the MDL runtime in the process: loads its library, creates the logger
// and the context, loads the plug-ins, starts and stops the runtime and unloads it.
// Order: init, configure, start ... stop, unload.
class IRayMgr : public QObject
{
    Q_OBJECT

public:
    struct InitParams
    {
        // Folder of the runtime library; empty: the platform's default library search.
        std::string sdkPath;
        std::vector<std::shared_ptr<MDLLogMgr::Delegate>> logDelegates;
    };

    struct SDKConfig
    {
        std::list<std::string> mdlPaths;
        std::vector<int> plugins;
    };

    enum InitResult : int { InitOk = 0, AlreadyInitialized = 1, ContextFailed = 2, LibraryFailed = 4 };

    IRayMgr();
    ~IRayMgr() override;

    [[nodiscard]] int init(const InitParams& params);
    [[nodiscard]] bool configure(const SDKConfig& config);
    // False on failure, with the reason in failure() for the caller to pass on.
    [[nodiscard]] bool start(bool nonBlocking);
    [[nodiscard]] bool stop(bool nonBlocking);
    // Why the last start or stop failed; empty after one that succeeded.
    const std::string& failure() const;
    [[nodiscard]] bool unload();
    Context* getContext() const;
    bool isStarted() const;
    // For a process that ends once its outputs are written: the stop, the unload and the
    // destruction leave the runtime, its database and the context's modules to the system,
    // which takes their memory back at exit far faster than freeing them one object at a time.
    void leaveToProcessEnd();

    // The runtime library's file name on this platform.
    static const char* defaultLibraryName();
    // Removes the folders of bundled resources ("mdlrt_mdle_<pid>_...", in the system's
    // temporary folder and in /tmp) that MDLE exports of runs no longer running left: every run
    // settles them at its start, whatever its action, as the next export does.
    static void removeDeadExportFolders();

private:
    struct Data;
    std::unique_ptr<Data> data;
};

} // namespace Zelk::IRay

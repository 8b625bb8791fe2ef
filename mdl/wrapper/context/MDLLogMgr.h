#pragma once
// The one road of MDL-side messages into the system log, and the logger handed to the runtime.

#include <memory>
#include <string>

namespace mi::base {
class ILogger;
}
namespace mi::neuraylib {
class IMdl_execution_context;
}

namespace Zelk::IRay {

class Context;

// The one road of MDL-side messages into the system log: the runtime's own messages and
// those of our MDL code, handed to every delegate. Severities: -1 debug, 0 info, 1 warning,
// 2 error.
class MDLLogMgr
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // category: null for our own messages, a channel name otherwise.
        virtual void message(const char* text, const char* category, int severity) = 0;
    };

    class Data;

    MDLLogMgr();
    virtual ~MDLLogMgr();
    MDLLogMgr(const MDLLogMgr&) = delete;
    MDLLogMgr& operator=(const MDLLogMgr&) = delete;

    void addDelegate(std::shared_ptr<Delegate> delegate);
    [[nodiscard]] bool removeDelegate(const std::shared_ptr<Delegate>& delegate);
    // Delivers to the delegates one message at a time; a delegate must not log from inside.
    void log(const char* text, const char* category, int severity);
    // An error of our runtime's code run without the runtime started (MDLArchive.h's manifest
    // read), logged as the runtime's delegate logs the runtime's own errors.
    static void logRuntimeError(const std::string& text);
    // Installs this logger as the runtime's logger.
    [[nodiscard]] bool connect(const std::shared_ptr<Context>& context);
    [[nodiscard]] bool connect(Context* context);

    // The object the runtime holds.
    mi::base::ILogger* sdkLogger() const;

private:
    Data* data;
};

// The logger the system creates; it also reports the errors an SDK call left behind.
class LoggerPrivate : public MDLLogMgr
{
public:
    ~LoggerPrivate() override;
    // The context's errors, or with `warnings` its warnings (those of a module that loads).
    void logMessages(const mi::neuraylib::IMdl_execution_context* executionContext, bool warnings = false);
};

// The context's error messages joined by "; ", the reason of the failed call for its caller
// to pass on; empty when the runtime left none.
std::string errorMessagesText(const mi::neuraylib::IMdl_execution_context* executionContext);

} // namespace Zelk::IRay

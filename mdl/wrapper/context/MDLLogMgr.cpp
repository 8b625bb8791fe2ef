/*
 * Carries messages from two sources to one list of delegates. The runtime calls the
 * reference-counted logger object directly, while our own code enters through log; both paths meet
 * in one delivery step that holds a mutex across the delegate calls. connect hands the logger to
 * the runtime and needs a context that already has its neuray object. Messages left in an
 * execution context are pulled out instead: logMessages feeds them to log, and errorMessagesText
 * joins them into one string. logRuntimeError goes round the delegates, straight to the system
 * log.
 */
#include "mdl/wrapper/context/MDLLogMgr.h"

#include "core/files/OutputStage.h"
#include "core/log/Log.h"

#include "mdl/wrapper/context/IRayContext.h"

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace Zelk::IRay {

namespace {

const char* const sdkCategory = "MDL SDK";

// Severity of a runtime message on the runtime's own path; debug messages are dropped (-1).
int severityOfSdkMessage(mi::base::Message_severity level)
{
    // Errors share 1 with warnings here and only fatal messages get 2, whereas logMessages grades
    // for itself and gives an error 2.
    switch (level) {
    case mi::base::MESSAGE_SEVERITY_FATAL:
        return 2;
    case mi::base::MESSAGE_SEVERITY_ERROR:
    case mi::base::MESSAGE_SEVERITY_WARNING:
        return 1;
    case mi::base::MESSAGE_SEVERITY_DEBUG:
        return -1;
    default:
        return 0;
    }
}

const char* categoryOfKind(mi::neuraylib::IMessage::Kind kind)
{
    // Indexed by the numeric value of the kind, so the order must follow the enum; a value of 7 or
    // more takes the last entry.
    static const char* const categories[] = {"SDK/COMPILER/CORE",   "SDK/COMPILER/BACKEND",
                                             "SDK/COMPILER/DAG",    "SDK/COMPILER/COMPILER/ARCHIVE TOOL",
                                             "SDK/IMPORT-EXPORT",   "INTEGRATION",
                                             "UNCATEGORIZED"};
    return kind < std::size(categories) ? categories[kind] : categories[6];
}

// A runtime message as the system log shows it, a file written in the run's stage named where
// it goes.
std::string sdkLine(const char* text)
{
    return Zelk::Core::namingFinalPaths(std::string(" ") + (text ? text : ""));
}

} // namespace

// Starts with a reference count of one, which belongs to MDLLogMgr. The private destructor leaves
// release as the way to destroy it, so the runtime can keep the object longer than its manager
// lives.
class MDLLogMgr::Data final : public mi::base::Interface_implement<mi::base::ILogger>
{
public:
    using mi::base::ILogger::message;

    void message(mi::base::Message_severity level, const char*, const mi::base::Message_details&,
                 const char* text) override
    {
        const int severity = severityOfSdkMessage(level);
        if (severity < 0)
            return;
        deliver(sdkLine(text).c_str(), sdkCategory, severity);
    }

    void dispatch(const char* text, const char* category, int severity)
    {
        // A file written in the run's stage is named where it goes.
        deliver(Zelk::Core::namingFinalPaths(text).c_str(), category, severity);
    }

    void deliver(const char* text, const char* category, int severity)
    {
        // Held across the delegate calls, so removeDelegate cannot return while its delegate is
        // still being called. The mutex is not recursive: a delegate that adds or removes
        // delegates from inside message would lock it a second time.
        std::lock_guard lock(mutex);
        for (const std::shared_ptr<Delegate>& delegate : delegates)
            delegate->message(text, category, severity);
    }

    std::vector<std::shared_ptr<Delegate>> delegates;
    std::mutex mutex;

private:
    ~Data() override = default;
};

MDLLogMgr::MDLLogMgr()
    : data(new Data)
{
}

// The runtime may still hold the logger (until its library lets it go): drop only our
// reference, after silencing it, so a late message reaches nobody instead of freed memory.
MDLLogMgr::~MDLLogMgr()
{
    {
        std::lock_guard lock(data->mutex);
        data->delegates.clear();
    }
    // Stands outside the block above because this may drop the last reference: the mutex dies with
    // the object and must be unlocked by then.
    data->release();
}

// Lends the pointer without adding a reference; whoever keeps it beyond this manager's life must
// retain it.
mi::base::ILogger* MDLLogMgr::sdkLogger() const
{
    return data;
}

// Duplicates are kept: a delegate added twice gets each message twice, and removeDelegate takes
// out one entry per call. Null is not allowed, as deliver calls through each entry untested.
void MDLLogMgr::addDelegate(std::shared_ptr<Delegate> delegate)
{
    std::lock_guard lock(data->mutex);
    data->delegates.push_back(std::move(delegate));
}

bool MDLLogMgr::removeDelegate(const std::shared_ptr<Delegate>& delegate)
{
    std::lock_guard lock(data->mutex);
    const auto found = std::find(data->delegates.begin(), data->delegates.end(), delegate);
    if (found == data->delegates.end())
        return false;
    data->delegates.erase(found);
    return true;
}

void MDLLogMgr::log(const char* text, const char* category, int severity)
{
    data->dispatch(text, category, severity);
}

void MDLLogMgr::logRuntimeError(const std::string& text)
{
    Zelk::Core::Log::LogMgr::log(severityOfSdkMessage(mi::base::MESSAGE_SEVERITY_ERROR), QString::fromLatin1(sdkCategory),
                                 QString::fromStdString(sdkLine(text.c_str())));
}

bool MDLLogMgr::connect(const std::shared_ptr<Context>& context)
{
    return connect(context.get());
}

bool MDLLogMgr::connect(Context* context)
{
    // A null context ends here too, since dynamic_cast of a null pointer gives null.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !sdkContext->getNeuray())
        return false;
    const mi::base::Handle<mi::neuraylib::IMdl_configuration> configuration(
        sdkContext->getNeuray()->get_api_component<mi::neuraylib::IMdl_configuration>());
    if (!configuration)
        return false;
    configuration->set_logger(sdkLogger());
    return true;
}

LoggerPrivate::~LoggerPrivate() = default;

void LoggerPrivate::logMessages(const mi::neuraylib::IMdl_execution_context* executionContext, bool warnings)
{
    if (!executionContext)
        return;
    // With warnings the whole message list is walked and filtered below. For one error and two
    // warnings, the plain call logs the error alone, and the call with warnings logs the two
    // warnings alone.
    const mi::Size count = warnings ? executionContext->get_messages_count() : executionContext->get_error_messages_count();
    for (mi::Size i = 0; i < count; ++i) {
        const mi::base::Handle<const mi::neuraylib::IMessage> message(warnings ? executionContext->get_message(i)
                                                                               : executionContext->get_error_message(i));
        if (!message || (warnings && message->get_severity() != mi::base::MESSAGE_SEVERITY_WARNING))
            continue;
        const mi::base::Message_severity level = message->get_severity();
        if (level == mi::base::MESSAGE_SEVERITY_VERBOSE || level == mi::base::MESSAGE_SEVERITY_DEBUG)
            continue;
        // The runtime's scale runs downwards, fatal being the lowest value, so "at most error"
        // covers fatal and error.
        const int severity = level <= mi::base::MESSAGE_SEVERITY_ERROR ? 2
                             : level == mi::base::MESSAGE_SEVERITY_WARNING ? 1
                                                                            : 0;
        const char* text = message->get_string();
        // The category comes from the message kind, not "MDL SDK", so a RuntimeProblem listener
        // ignores these lines.
        log(text ? text : "", categoryOfKind(message->get_kind()), severity);
    }
}

std::string errorMessagesText(const mi::neuraylib::IMdl_execution_context* executionContext)
{
    std::string text;
    // The context is tested in the loop condition, so a null one gives an empty text.
    for (mi::Size i = 0; executionContext && i < executionContext->get_error_messages_count(); ++i) {
        const mi::base::Handle<const mi::neuraylib::IMessage> message(executionContext->get_error_message(i));
        // Empty messages are skipped so that they leave no stray separator: "a", "" and "b" give
        // "a; b".
        if (message && message->get_string() && *message->get_string())
            text += (text.empty() ? "" : "; ") + std::string(message->get_string());
    }
    return text;
}

} // namespace Zelk::IRay

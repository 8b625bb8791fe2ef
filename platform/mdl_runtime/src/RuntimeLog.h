#pragma once
// Where the runtime's messages go: the caller's ILogger when one is installed, else standard
// error (warnings and worse). Safe to use from any thread.

#include "mi/BaseInterface.h"

#include <mutex>
#include <string>

namespace mdlrt {

class RuntimeLog {
public:
    void setLogger(mi::base::ILogger* logger);
    // One reference for the caller, or null for the default logger.
    mi::base::ILogger* logger() const;
    void message(mi::base::Message_severity severity, const char* category, const std::string& text) const;
    void error(const std::string& text) const { message(mi::base::MESSAGE_SEVERITY_ERROR, "MAIN", text); }
    void warning(const std::string& text) const { message(mi::base::MESSAGE_SEVERITY_WARNING, "MAIN", text); }
    void info(const std::string& text) const { message(mi::base::MESSAGE_SEVERITY_INFO, "MAIN", text); }

private:
    mutable std::mutex m_mutex;
    mi::base::Handle<mi::base::ILogger> m_logger;
};

} // namespace mdlrt

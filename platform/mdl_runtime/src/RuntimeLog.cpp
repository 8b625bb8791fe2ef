/*
 * Threads share one logger handle under a mutex, and message() delivers through its own reference,
 * so a concurrent setLogger cannot destroy the logger mid-call.
 */
#include "platform/mdl_runtime/src/RuntimeLog.h"

#include <cstdio>

namespace mdlrt {

void RuntimeLog::setLogger(mi::base::ILogger* logger)
{
    std::lock_guard lock(m_mutex);
    m_logger = mi::base::make_handle_dup(logger);
}

mi::base::ILogger* RuntimeLog::logger() const
{
    std::lock_guard lock(m_mutex);
    // The copied handle adds a reference and extract() gives it up unreleased, so the caller must
    // release it.
    return mi::base::Handle<mi::base::ILogger>(m_logger).extract();
}

void RuntimeLog::message(mi::base::Message_severity severity, const char* category, const std::string& text) const
{
    // Deliver outside the lock: the logger may be slow or log back into us.
    mi::base::Handle<mi::base::ILogger> target(logger());
    if (target) {
        target->message(severity, category, mi::base::Message_details{}, text.c_str());
        return;
    }
    // Lower values are more severe: error (1) prints, info (3) is dropped.
    if (severity <= mi::base::MESSAGE_SEVERITY_WARNING) {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "mdl runtime [%s]: %s\n", category ? category : "", text.c_str());
    }
}

} // namespace mdlrt

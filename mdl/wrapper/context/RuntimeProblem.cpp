#include "mdl/wrapper/context/RuntimeProblem.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/MDLLogMgr.h"

#include <cstring>
#include <mutex>

namespace Zelk::IRay {

class RuntimeProblem::Listener final : public MDLLogMgr::Delegate
{
public:
    void message(const char* text, const char* category, int severity) override
    {
        // Our own messages come without a category; only the runtime's are its problems.
        if (!category || std::strcmp(category, "MDL SDK") != 0 || severity < 1 || !text)
            return;
        std::lock_guard lock(mutex);
        last = text;
    }

    mutable std::mutex mutex;
    std::string last;
};

RuntimeProblem::RuntimeProblem(Context* context)
    : m_logger(context ? context->getLogger() : nullptr)
    , m_listener(std::make_shared<Listener>())
{
    if (m_logger)
        m_logger->addDelegate(m_listener);
}

RuntimeProblem::~RuntimeProblem()
{
    // Added in the constructor; a logger that has it no more has nothing left to remove.
    if (m_logger)
        (void)m_logger->removeDelegate(m_listener);
}

std::string RuntimeProblem::last() const
{
    std::string text;
    {
        std::lock_guard lock(m_listener->mutex);
        text = m_listener->last;
    }
    const std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\n");
    if (text[end] == '.')
        --end;
    return text.substr(start, end - start + 1);
}

} // namespace Zelk::IRay

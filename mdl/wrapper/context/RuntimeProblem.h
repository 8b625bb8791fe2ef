#pragma once
// The last problem the MDL runtime reported during a call, for the line that tells its failure.

#include <memory>
#include <string>

namespace Zelk::IRay {

class Context;
class MDLLogMgr;

// While it lives, keeps the text of the last warning or error that the MDL runtime reported
// through the context's logger (the runtime reports errors at warning level), so that the one
// error line of a failed call can say why.
class RuntimeProblem
{
public:
    explicit RuntimeProblem(Context* context);
    ~RuntimeProblem();
    RuntimeProblem(const RuntimeProblem&) = delete;
    RuntimeProblem& operator=(const RuntimeProblem&) = delete;

    // That text without the blanks around it nor a final full stop; empty when there was none.
    std::string last() const;

private:
    class Listener;
    std::shared_ptr<MDLLogMgr> m_logger;
    std::shared_ptr<Listener> m_listener;
};

} // namespace Zelk::IRay

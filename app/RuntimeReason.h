#pragma once
// An action's failure line with the reason the MDL runtime gave for it. The runtime answers a
// failed call with a code and tells the reason only to its logger: RuntimeProblem listens to
// it during the call, the one form of our failures that is heard rather than returned.

#include "mdl/wrapper/context/RuntimeProblem.h"

#include <QString>

namespace Vornik {

// "<text>: <reason>" without the reason's final full stop, or the text alone without a reason.
inline QString withReason(const QString& text, std::string reason)
{
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason.empty() ? text : text + QStringLiteral(": ") + QString::fromStdString(reason);
}

// "<text>: <the runtime's last problem>", or the text alone when the runtime reported none.
inline QString withRuntimeReason(const QString& text, const Zelk::IRay::RuntimeProblem& problem)
{
    return withReason(text, problem.last());
}

} // namespace Vornik

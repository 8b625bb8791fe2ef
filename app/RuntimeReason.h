#pragma once
// An action's failure line with the reason the MDL runtime gave for it.

#include "mdl/wrapper/context/RuntimeProblem.h"

#include <QString>

namespace Vornik {

// "<text>: <the runtime's last problem>", or the text alone when the runtime reported none.
inline QString withRuntimeReason(const QString& text, const Zelk::IRay::RuntimeProblem& problem)
{
    const std::string reason = problem.last();
    return reason.empty() ? text : text + QStringLiteral(": ") + QString::fromStdString(reason);
}

} // namespace Vornik

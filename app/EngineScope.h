#pragma once
// The engine set-up of a QLM action: the chosen back end made current, its render state reset after.

#include <QString>

namespace Vornik {

class Services;

// The engine set-up of a QLM action: makes the chosen engine back end current and logs
// it; when the scope ends, an engine it initialised has its render state reset.
class EngineScope
{
public:
    // An engine id is looked up among the installed back ends; a path is bound as given.
    EngineScope(Services* services, const QString& engineId);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

    bool isInitialised() const { return initialised; }

private:
    Services* services;
    bool initialised = false;
};

} // namespace Vornik

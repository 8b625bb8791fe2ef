#pragma once
// Carries the engine input values with which a graph is to be rendered.

#include "data/listener/Listener.h"
#include "rendering/EngineInputValue.h"

namespace Dyx::DataRendering {

// Carries the engine input values with which a graph is to be rendered. The graph render
// manager hands the table of the first such listener of a request's root graph to the
// render; it takes no data messages.
class EngineInputTableListener : public Zelk::Data::ListenerSimple<5, 0>
{
public:
    explicit EngineInputTableListener(EngineInputTable table = {})
        : table(std::move(table))
    {
    }

    EngineInputTable table;

protected:
    void handleMessage(const Zelk::Data::DataMessage&) override {}
};

} // namespace Dyx::DataRendering

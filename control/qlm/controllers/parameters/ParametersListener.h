#pragma once
// Watches a parameter list so a waiting parameter controller binds to its parameter once it appears.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/LazySignal.h"

#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

class ParameterModifier;

// Watches one parameter list for insertions, so that a parameter controller waiting for a
// parameter of its name binds to it once it appears. At most one per list; the list owns
// it.
class ParametersListener : public Data::ListenerSimple<7, Data::Inserted | Data::Removed>
{
public:
    using ParameterList = Data::ContainerList<QLMData::Content::Parameter>;

    explicit ParametersListener(ParameterList* list);

    // The list's listener, made and attached when it has none; null for an empty box.
    static ParametersListener* sGetListener(const Data::DataPointerBox<ParameterList>& list);

    bool isOwnedByObject() const override { return true; }

    // The first parameter of the list, in list order, whose name equals name exactly.
    Data::DataPointerBox<QLMData::Content::Parameter> findParameter(const std::string& name) const;

    // The modifiers of the list's described parameters, told of each inserted parameter
    // before the signal's slots (cheaper than one connection each).
    void addWatcher(ParameterModifier* modifier) { watchers.push_back(modifier); }
    void removeWatcher(ParameterModifier* modifier);

    // Once per inserted parameter, in list order, with its name. Removals are not told.
    LazySignal<void(Data::DataPointerBox<QLMData::Content::Parameter>&, const std::string&)>
        parameterInserted;

protected:
    void handleMessage(const Data::DataMessage& message) override;

private:
    Data::DataPointerBox<ParameterList> m_list;
    std::vector<ParameterModifier*> watchers;
};

} // namespace Zelk::QLMDataControl

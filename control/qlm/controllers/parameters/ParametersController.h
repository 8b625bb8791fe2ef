#pragma once
// The parameter controllers of one parameter list, one per selected description.

#include "package/content/descriptions/DescParameter.h"
#include "control/qlm/LazySignal.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

#include <QList>

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

// The parameter controllers of one parameter list, one per selected description of the
// owner's description sets (not per content element). Owned by the graph, node or FX-map
// data controller that holds the list.
//
// Built on first use, the controllers cost nothing for the many nodes an action never asks
// about (eight common parameters a compositing node, some 3.5 KB). Until then the list's one
// listener tells each change of a described parameter, so that a change invalidates the
// owner whether or not a controller was built. A removal is told then with an empty name (the
// removed parameter's description is gone with it), which invalidates in the stricter way.
class ParametersController
{
public:
    using ParameterList = ParameterController::ParameterList;
    using Sets = std::vector<std::shared_ptr<QLMData::Desc::ParametersSet>>;
    enum class Building { Now, OnFirstUse };

    ParametersController(const Data::DataPointerBox<ParameterList>& parameters, const Sets& sets,
                         bool defaultInheritanceFlag, Building building = Building::Now);
    ~ParametersController();
    ParametersController(const ParametersController&) = delete;
    ParametersController& operator=(const ParametersController&) = delete;

    LazySignal<void(unsigned int)> parameterControllerAdded;
    LazySignal<void(unsigned int)> parameterControllerAboutToBeRemoved;
    // The identifier of the description whose controller saw its value change.
    LazySignal<void(const std::string&)> parameterChanged;
    // Runs before parameterChanged's slots: the owning node's own follow-up, kept out of the
    // signal so that a signal nobody else connects costs nothing. Told an empty identifier
    // when a parameter left the list before the controllers were built.
    void setChangeHandler(std::function<void(const std::string&)> handler) { m_changeHandler = std::move(handler); }

    // Deletes every controller (each announced at position 0) and builds anew.
    void resetParameterControllers(const Sets& sets, bool defaultInheritanceFlag);

    const QList<ParameterController*>& getParameterControllers() const;
    ParameterController* getParameterController(const std::string& identifier) const;
    ParameterController* getParameterController(const std::string& identifier, int kind) const;
    // The controller whose current content parameter is this object.
    ParameterController* getParameterController(const Data::DataPointerBox<QLMData::Content::Parameter>& parameter) const;
    const Data::DataPointerBox<ParameterList>& getParameterList() const { return m_parameters; }
    // The description a controller of the identifier has or would have; builds nothing.
    const QLMData::Desc::DescParameter* getDescription(const std::string& identifier) const;

    // The controller its owner keeps for the list: a graph's (its graph controller is
    // built when missing), a filter, instance or input node's (through its graph); null
    // for any other owner, FX-map data included.
    static ParametersController* sGetParametersController(const Data::DataPointerBox<ParameterList>& parameters);

private:
    class Mark;

    void build() const;
    void tellChange(const std::string& identifier) const;
    // A change the list's listener heard; the controllers tell their own once built.
    void onListChanged(const Data::DataMessage& message) const;

    mutable QList<ParameterController*> m_controllers;
    Data::DataPointerBox<ParameterList> m_parameters;
    Sets m_sets;
    std::unique_ptr<Mark> m_mark;
    std::function<void(const std::string&)> m_changeHandler;
    bool m_defaultInheritanceFlag;
    mutable bool m_built = false;
};

} // namespace Zelk::QLMDataControl

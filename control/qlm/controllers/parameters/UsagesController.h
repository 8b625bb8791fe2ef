#pragma once
// One usage controller per entry of a usage list, kept in step with the list.

#include "control/qlm/controllers/parameters/UsageController.h"

#include <QList>

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

namespace Zelk::QLMDataControl {

// One UsageController per usage of a graph input's or output's usage list, in list
// order, in step with every insertion, removal and move.
class UsagesController
{
public:
    using UsageList = Data::ContainerList<QLMData::Content::Usage>;

    explicit UsagesController(UsageList* usages);
    ~UsagesController();
    UsagesController(const UsagesController&) = delete;
    UsagesController& operator=(const UsagesController&) = delete;

    // Once after every handled list message.
    boost::signals2::signal<void()> changed;
    // After the controller was made and listed.
    boost::signals2::signal<void(UsageController*, std::size_t)> usageInserted;
    // Before the controller is deleted.
    boost::signals2::signal<void(UsageController*, std::size_t)> usageRemoved;
    boost::signals2::signal<void(UsageController*, std::size_t, std::size_t)> usageMoved;

    // Replaces the whole list in one command "Set usages".
    void set(const QList<QLMData::UsageRecord>& usages);
    std::vector<UsageController*> getUsageControllers() const;

private:
    void onDataMessage(const Data::DataMessage& message);

    Data::DataPointerBox<UsageList> m_usages;
    std::list<std::unique_ptr<UsageController>> m_controllers;
    Data::ListenerBridge<2, Data::Inserted | Data::Removed | Data::Moved> m_bridge;
};

} // namespace Zelk::QLMDataControl

#pragma once
// The controller of one FX-map data record: the parameters of its set and their signals.

#include "package/content/graphs/FxMapGraph.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <QList>

#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

class ParameterController;
class ParametersController;

// The controller of one FX-map data record: the parameters of its parameter set (the
// "fxmaps" description's set named by the record's type) and their change signals.
// Created and deleted by the FX-map graph controller.
class FxMapDataController
{
public:
    using DataBox = Data::DataPointerBox<QLMData::Content::FxMapData>;

    explicit FxMapDataController(const DataBox& data);
    ~FxMapDataController();
    FxMapDataController(const FxMapDataController&) = delete;
    FxMapDataController& operator=(const FxMapDataController&) = delete;

    const DataBox& getData() const { return data; }
    // 0 once the record is gone.
    unsigned int getUid() const;
    std::string getType() const;
    const QList<ParameterController*>& getParameterControllers() const;
    ParameterController* getParameterController(const std::string& identifier) const;

    // The controller of the record, through its graph's controller (built on first use).
    static FxMapDataController* sGetController(const DataBox& data);

    boost::signals2::signal<void(unsigned int)> parameterAddedSignal;
    boost::signals2::signal<void(unsigned int)> parameterRemovedSignal;
    boost::signals2::signal<void()> parameterChangedSignal;

private:
    DataBox data;
    std::unique_ptr<ParametersController> parametersController;
    boost::signals2::scoped_connection changeConnection;
};

} // namespace Zelk::QLMDataControl

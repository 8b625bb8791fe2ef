#pragma once
// The findings of a module node's value against its hard and soft ranges.

#include "core/messages/Msg.h"
#include "package/mdl/MDLGraph.h"
#include "module/ValueRange.h"

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <memory>

namespace Zelk::QLMDataControl::Errors {
class ErrorMgr;
}

namespace Dyx::ModuleDataControl {

class ModuleNodeController;
class ModuleRangedValueController;

namespace Errors {

// The findings of a module node's ranged value (its value against its hard and soft
// ranges), on the node; checked when made and on every range or value change, removed
// when destroyed while the error manager lives.
class ModuleNodeErrorProviderCheckRanges : public QObject
{
public:
    ModuleNodeErrorProviderCheckRanges(const QSharedPointer<Zelk::QLMDataControl::Errors::ErrorMgr>& manager,
                                       ModuleNodeController* controller,
                                       std::shared_ptr<ModuleRangedValueController> ranged);
    ~ModuleNodeErrorProviderCheckRanges() override;

    void updateErrorMessage();
    static QSharedPointer<Zelk::Core::Msg> checkRanges(const std::shared_ptr<ModuleRangedValueController>& ranged);
    // The same from a range status.
    static QSharedPointer<Zelk::Core::Msg> messageOfStatus(Zelk::Module::RangeCheckReport status);

private:
    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode> node;
    std::shared_ptr<ModuleRangedValueController> rangedValueController;
    QWeakPointer<Zelk::QLMDataControl::Errors::ErrorMgr> errorManager;
};

} // namespace Errors
} // namespace Dyx::ModuleDataControl

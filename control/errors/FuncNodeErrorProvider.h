#pragma once
// The finding on Get and Set nodes of function graphs that name no variable.

#include "package/content/graphs/FuncGraph.h"
#include "control/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// Get and Set nodes of function graphs that name no variable. Changes inside the node's GUI
// layout (moving it) do not check again.
class FuncNodeErrorProvider : public SingleDataErrorProvider<QLMData::Content::FuncNode, QLMData::Content::FuncNode>
{
public:
    FuncNodeErrorProvider();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    QLMData::Content::FuncNode* getMember(QLMData::Content::FuncNode& node) const override;
    QSharedPointer<Core::Msg> check(QLMData::Content::FuncNode& node) const override;
};

} // namespace Zelk::QLMDataControl::Errors
